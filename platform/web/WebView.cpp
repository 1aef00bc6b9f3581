#include "platform/web/WebView.h"

namespace platform {

// The page behind a web view; the browser connection comes next.
class WebPage {};

WebView::WebView() = default;
WebView::WebView(Rect frame) : View(frame) {}
WebView::~WebView() = default;

void WebView::loadRequest(const UrlRequest&) {}
void WebView::loadHTMLString(const std::string&, const std::optional<std::string>&) {}
void WebView::stopLoading() {}
void WebView::reload() {}
bool WebView::isLoading() const {
    return false;
}
std::optional<UrlRequest> WebView::request() const {
    return std::nullopt;
}
std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string&) {
    return "";
}
std::shared_ptr<Image> WebView::snapshot() {
    return nullptr;
}
void WebView::drawSelf(cairo_t*) {}
void WebView::touchBegan(Point) {}
void WebView::touchMoved(Point) {}
void WebView::touchEnded(Point) {}
bool WebView::scrollWheel(float) {
    return false;
}
void WebView::insertText(const std::string&) {}
void WebView::deleteBackward() {}
void WebView::pressReturn() {}
void WebView::stopBrowser() {}
int WebView::browserPid() {
    return 0;
}
void WebView::didMoveToWindow() {}

}  // namespace platform
