#pragma once

#include <cstdint>
#include <memory>

#include "PageProvider.h"
#include "platform/graphics/Image.h"
#include "platform/web/WebView.h"

// Prints the document of a web view. The view is shrunk to a strip as wide as the
// document (at most 1480 points, 80000 square points in all), scrolled row by
// row and moved column by column; each snapshot of the strip is drawn into its
// place on the page. Everything it knows about the document comes from scripts
// run in the view. Main thread only.
class WebPageProvider : public PageProvider {
public:
    WebPageProvider() = default;

    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    void setWebView(std::shared_ptr<platform::WebView> v) { webView_ = std::move(v); }

    void start() override;
    void finish() override;
    int32_t marginForPageSize(platform::Size pageSize) override;
    int32_t pageCountInRect(platform::Rect rect) override;
    void drawPage(int32_t page, platform::Rect inRect) override;

    int32_t getPageCount(platform::WebView* webView, platform::Rect targetRect);
    void copyPageImage(platform::WebView* webView, int32_t page, platform::Rect targetRect);
    virtual std::shared_ptr<platform::Image> copySnapshot(platform::WebView* webView);

    platform::Rect initialFrame() const { return initialFrame_; }
    platform::Point initialPosition() const { return initialPosition_; }

private:
    // Web points per page pixel.
    float scaleFor(platform::WebView* webView, platform::Rect targetRect) const;

    std::shared_ptr<platform::WebView> webView_;
    // Starts not yet finished, and the view whose state the first of them saved.
    int uses_ = 0;
    std::shared_ptr<platform::WebView> savedView_;
    platform::Rect initialFrame_;
    platform::Point initialPosition_;
};
