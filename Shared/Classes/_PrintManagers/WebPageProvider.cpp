#include "WebPageProvider.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Profile.h"
#include "platform/graphics/ImageContext.h"

namespace {

// The strip holds at most this many square web points; documents are printed up to this width.
constexpr int32_t StripArea = 80000;
constexpr int32_t MaxStripWidth = 1480;
// Columns are 370 points apart; each draws a band from 185 points before to 370 after it.
constexpr float ColumnStep = 370, BandLead = 185, BandWidth = 555;

// This engine has no document.width/height: the layout size of the scrolling element.
constexpr const char* DocumentWidthScript = "document.scrollingElement.scrollWidth";
constexpr const char* DocumentHeightScript = "document.scrollingElement.scrollHeight";

// A script's answer as a whole number; a text that is not a number reads as 0.
int32_t wholeNumber(const std::string& text) {
    const char* s = text.c_str();
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (end == s || !std::isfinite(v)) return 0;
    v = std::clamp(v, -2.0e9, 2.0e9);
    return static_cast<int32_t>(v);
}

int32_t evaluateNumber(platform::WebView* webView, const char* script) {
    return wholeNumber(webView->stringByEvaluatingJavaScriptFromString(script));
}

// Scrolls at once: pages that ask for smooth scrolling would otherwise still be on their way
// when the snapshot is taken.
std::string scrollScript(double x, double y) {
    return fmt::format("window.scrollTo({{left: {}, top: {}, behavior: 'instant'}});", x, y);
}

}  // namespace

void WebPageProvider::start() {
    // Uses may nest (a job's page drawn while the preview draws): the first start saves the
    // view's state and the last finish puts it back; a start in between would save the strip.
    if (uses_++ > 0) return;
    auto* view = webView_.get();
    savedView_ = webView_;
    if (!view) return;
    initialFrame_ = view->frame();
    initialPosition_ = {static_cast<float>(evaluateNumber(view, "scrollX")),
                        static_cast<float>(evaluateNumber(view, "scrollY"))};
    int32_t w = std::min(evaluateNumber(view, DocumentWidthScript), MaxStripWidth);
    // A document without a width (or a page that could not answer) gets no strip: an empty
    // view, which has no pages and draws nothing, until finish puts the frame back.
    if (w <= 0) {
        view->setFrame({0, 0, 0, 0});
        return;
    }
    view->setFrame({0, 0, static_cast<float>(w), static_cast<float>(StripArea / w)});
}

void WebPageProvider::finish() {
    if (uses_ == 0 || --uses_ > 0) return;
    auto view = std::move(savedView_);
    if (!view) return;
    view->setFrame(initialFrame_);
    view->stringByEvaluatingJavaScriptFromString(scrollScript(initialPosition_.x, initialPosition_.y));
}

int32_t WebPageProvider::marginForPageSize(platform::Size) {
    return profile ? profile->margin() : 200;
}

int32_t WebPageProvider::pageCountInRect(platform::Rect rect) {
    return getPageCount(webView_.get(), rect);
}

void WebPageProvider::drawPage(int32_t page, platform::Rect inRect) {
    copyPageImage(webView_.get(), page, inRect);
}

float WebPageProvider::scaleFor(platform::WebView* webView, platform::Rect targetRect) const {
    double zoom = profile ? profile->webZoom() : 0;
    if (zoom == 0) {
        if (targetRect.width() <= 0) return 0;
        return webView->bounds().width() / targetRect.width();
    }
    return static_cast<float>(1 / zoom);
}

int32_t WebPageProvider::getPageCount(platform::WebView* webView, platform::Rect targetRect) {
    if (!webView || webView->bounds().width() <= 0) return 0;
    float docH = static_cast<float>(evaluateNumber(webView, DocumentHeightScript));
    if (docH <= 0) return 0;
    float k = scaleFor(webView, targetRect);
    float pageH = k * targetRect.height();
    if (pageH <= 0) return 0;
    if (pageH > docH) pageH = docH;
    return static_cast<int32_t>(std::ceil(docH / pageH));
}

void WebPageProvider::copyPageImage(platform::WebView* webView, int32_t page, platform::Rect targetRect) {
    if (!webView || page < 1) return;
    platform::Context* ctx = platform::ImageContext::current();
    if (!ctx) return;
    float docH = static_cast<float>(evaluateNumber(webView, DocumentHeightScript));
    platform::Size strip = webView->bounds().size;
    float bw = strip.width, bh = strip.height;
    float k = scaleFor(webView, targetRect);
    if (k <= 0 || bw <= 0 || bh <= 0) return;
    float pageH = k * targetRect.height();
    float top = std::min(pageH, docH) * static_cast<float>(page - 1);
    if (docH <= top) return;
    float x = targetRect.x(), y = targetRect.y();

    // Rows overlap by ceil(k) points, about one page pixel. A strip no higher than that would
    // never advance: its rows then follow each other without overlap.
    float step = bh - std::ceil(k);
    if (step <= 0) step = bh;

    ctx->save();
    ctx->clip(targetRect);
    for (float c = 0; c < bw; c += ColumnStep) {
        webView->setFrame({100 - c, 0, bw, bh});
        float bandX = x + (c - BandLead) / k;
        int32_t a = static_cast<int32_t>(top);
        for (float u = 0; u < pageH; u = std::floor(u + step)) {
            webView->stringByEvaluatingJavaScriptFromString(scrollScript(0, static_cast<int32_t>(u) + a));
            float yOff = bh > docH - (u + static_cast<float>(a)) ? (docH - top - bh) / k : u / k;
            auto snapshot = copySnapshot(webView);
            if (!snapshot) continue;
            ctx->save();
            ctx->clip({bandX, y + yOff, BandWidth / k, bh / k});
            ctx->drawImage(*snapshot, {x, y + yOff, bw / k, bh / k});
            ctx->restore();
        }
    }
    ctx->restore();
}

std::shared_ptr<platform::Image> WebPageProvider::copySnapshot(platform::WebView* webView) {
    // The web view's snapshot is already upright in our y-down page space, so it is drawn
    // as it comes, without the flip of a bottom-up image context.
    return webView ? webView->snapshot() : nullptr;
}
