#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/net/UrlRequest.h"
#include "platform/ui/View.h"

namespace platform {

class WebView;
class WebPage;

// What started a navigation, as the delegate hears it before the load.
enum class WebViewNavigationType : int {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

// Why a load failed: a code and a text for the user. A load cancelled by a newer
// one or by stopLoading has the code WebErrorCancelled.
struct WebError {
    int code = 0;
    std::string localizedDescription;
};
inline constexpr int WebErrorCancelled = -999;

// The messages of a web view's loads. Every frame of a page reports its own
// start and its own finish or failure; the page's main frame finishes last.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoadWithRequest(WebView&, const UrlRequest&, WebViewNavigationType) {
        return true;
    }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void didFailLoadWithError(WebView&, const WebError&) {}
    // A navigation of the page that the engine would have made a download: the file is not
    // taken, and the document shown (and its request) stays.
    virtual void webViewDidRefuseDownload(WebView&, const UrlRequest&) {}
};

// A view that shows a web page. All web views share one headless browser process,
// started on first use; each view is one page of it, whose viewport is the view's
// frame size. Scripts and snapshots answer synchronously (the run loop keeps
// delivering other events meanwhile), each within a deadline; delegate messages
// come later, from the main run loop, never from inside one of these calls.
// Main thread only.
class WebView : public View {
public:
    WebView();
    explicit WebView(Rect frame);
    ~WebView() override;

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }

    void loadRequest(const UrlRequest& request);
    // An HTML document given as text; without a base address its relative
    // references do not resolve.
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseUrl);
    void stopLoading();
    void reload();
    bool isLoading() const;
    // The request of the document shown (or being loaded), if any.
    std::optional<UrlRequest> request() const;

    // Runs the script in the page and answers its value as text: a string as
    // itself, a number or a boolean as written, anything else (and any failure,
    // also a deadline passed) as "".
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

    // A fresh bitmap of what the view shows, at its bounds size (one pixel a
    // point); nullptr when the page cannot be captured in time.
    std::shared_ptr<Image> snapshot();

    // The deadline of each synchronous call, in seconds.
    double callTimeout() const { return callTimeout_; }
    void setCallTimeout(double seconds) { callTimeout_ = seconds; }

    // The latest frame shown in the window (screencast), or nullptr.
    std::shared_ptr<Image> displayedFrame() const { return displayed_; }

    // Shows the latest frame; a size change since the last one reaches the page.
    void drawSelf(cairo_t* cr) override;

    // Input from the window, in view points.
    void touchBegan(Point p) override;
    void touchMoved(Point p) override;
    void touchEnded(Point p) override;
    bool scrollWheel(float dy) override;
    bool canBecomeFirstResponder() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void pressReturn() override;

    // Stops the shared browser process (tests, program exit); the next use starts
    // a new one. Every web view's page is then gone.
    static void stopBrowser();
    // The browser's process id, or 0 when it is not running.
    static int browserPid();

    // Called by the page when something arrives; public for the page's own use.
    void setDisplayedFrame(std::shared_ptr<Image> frame) { displayed_ = std::move(frame); }

protected:
    void didMoveToWindow() override;

private:
    friend class WebPage;
    WebPage& page();

    std::weak_ptr<WebViewDelegate> delegate_;
    std::unique_ptr<WebPage> page_;
    std::shared_ptr<Image> displayed_;
    double callTimeout_ = 10.0;
};

}  // namespace platform
