/*
 * Turns a typed address into a page load, follows the load through the web view's callbacks and
 * hands the page to the shared print manager on request. The callbacks keep a count of running
 * loads: a start adds one, a finish or failure takes one away. That count selects the stop or
 * reload image, shows or hides the spinner and holds back the page scripts until nothing is
 * loading. viewDidLoad has to run first, since it creates the page provider and the two bar
 * buttons.
 */
#include "WebController.h"

#include <fmt/format.h>

#include "PrintManager.h"
#include "Utils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"

namespace {

// Run after the last load of a page: no user zooming, and every navigation stays in this view.
constexpr const char* NoZoomScript =
    "var meta = document.createElement('meta'); meta.name = 'viewport'; meta.content = "
    "'user-scalable=false'; document.getElementsByTagName('head')[0].appendChild(meta);";
// Changes just the links present when it runs, so it has to be run again for each newly loaded
// page.
constexpr const char* SameViewLinksScript =
    "{ var a = document.getElementsByTagName(\"a\"); for (var i = 0; i < a.length; i++) { a[i].target = "
    "\"_self\"; } }";
// The new function ignores its second and third arguments and returns nothing, so a page script
// gets no window object back.
constexpr const char* SameViewWindowOpenScript =
    "window.open = function( inurl, blah, blah2 ) {  document.location = inurl; }";
// Used on Cancel, not after a load: it takes the focus away from the page's input elements.
constexpr const char* BlurInputsScript =
    "var a = document.getElementsByTagName(\"input\"); for (var i = 0; i < a.length; i++) { a[i].blur(); }";

}  // namespace

void WebController::viewDidLoad() {
    setTitle(std::string("blank page"));
    webPageProvider_ = std::make_shared<WebPageProvider>();
    // The web view must already be set, as the provider is given it here.
    webPageProvider_->setWebView(webView_);

    if (txtUrl_) {
        // Leaves 6 points free on both sides: a view 320 wide gives a field 308 wide.
        txtUrl_->setFrame({6, 6, view()->frame().width() - 12, 31});
        txtUrl_->setFont(platform::Font::systemFont(15));
        txtUrl_->setReturnKeyType(platform::ReturnKeyType::Go);
        txtUrl_->setAutocorrectionType(platform::TextAutocorrection::No);
        txtUrl_->setKeyboardType(platform::KeyboardType::URL);
        txtUrl_->becomeFirstResponder();
    }
    if (btnStopReload_) btnStopReload_->setHidden(true);
    if (activityIndicator_) {
        // The spinner is started once and keeps running; from here on it is only hidden and shown.
        activityIndicator_->startAnimating();
        activityIndicator_->setHidden(true);
    }

    auto self = std::static_pointer_cast<WebController>(shared_from_this());
    btnCancel_ = std::make_shared<platform::BarButtonItem>(
        std::string("Cancel"), platform::BarButtonItemStyle::Bordered,
        platform::Action(self, &WebController::btnCancel_Touched));
    // Cancel leaves at once, also while the page keeps us waiting.
    btnCancel_->setEndsWaits(true);
    navigationItem()->setRightBarButtonItem(btnCancel_);
    btnPrint_ = std::make_shared<platform::BarButtonItem>(
        std::string("Print"), platform::BarButtonItemStyle::Bordered,
        platform::Action(self, &WebController::btnPrint_Touched));
    // Stays disabled until the first address has been entered.
    btnPrint_->setEnabled(false);
    navigationItem()->setLeftBarButtonItem(btnPrint_);
}

bool WebController::textFieldShouldReturn(platform::TextField& textField) {
    textField.resignFirstResponder();
    std::string text = textField.text();
    if (text.find("://") == std::string::npos) {
        text = fmt::format("http://{}", text);
        textField.setText(text);
    }
    setTitle(text);
    if (btnStopReload_) btnStopReload_->setHidden(false);
    if (btnPrint_) btnPrint_->setEnabled(true);
    if (btnStopReload_) {
        // The field shrinks to end 4 points before the button that has just appeared: with the
        // field at 6 and the button at 280 it becomes 270 wide. The width comes from the button's
        // position, so repeating this on later addresses does not shrink it further.
        platform::Rect f = textField.frame();
        textField.setFrame({f.x(), f.y(), btnStopReload_->frame().x() - f.x() - 4, f.height()});
    }
    if (webView_) webView_->loadRequest(platform::UrlRequest(text));
    return true;
}

bool WebController::shouldStartLoadWithRequest(platform::WebView&, const platform::UrlRequest& request,
                                               platform::WebViewNavigationType navigationType) {
    // With loads already running, a request that is not a tapped link is taken as part of the
    // current page, such as a frame, and must not replace the address shown.
    if ((navigationType == platform::WebViewNavigationType::LinkClicked || requestCount_ == 0) && txtUrl_)
        txtUrl_->setText(request.url());
    return true;
}

void WebController::webViewDidStartLoad(platform::WebView&) {
    incRequestCount();
}

void WebController::incRequestCount() {
    ++requestCount_;
    // Only the step from 0 to 1 changes the display; further loads of the same page just add to
    // the count.
    if (requestCount_ != 1) return;
    if (btnStopReload_) {
        btnStopReload_->setImage(platform::Image::named("web_stop.png"), platform::ControlStateNormal);
        btnStopReload_->setImage(platform::Image::named("web_stop_hlt.png"),
                                 platform::ControlStateHighlighted);
    }
    if (activityIndicator_) activityIndicator_->setHidden(false);
}

void WebController::decRequestCount() {
    // The count stops at 0, so an end without a counted start cannot make it negative and upset
    // the next page's count.
    if (requestCount_ > 0) --requestCount_;
    if (requestCount_ != 0) return;
    if (btnStopReload_) {
        btnStopReload_->setImage(platform::Image::named("web_refresh.png"), platform::ControlStateNormal);
        btnStopReload_->setImage(platform::Image::named("web_refresh_hlt.png"),
                                 platform::ControlStateHighlighted);
    }
    if (activityIndicator_) activityIndicator_->setHidden(true);
}

void WebController::webViewDidFinishLoad(platform::WebView& webView) {
    decRequestCount();
    // With three loads running, the first two finishes leave 2 and 1 and return here; the third
    // reaches 0 and goes on to the scripts and the title.
    if (requestCount_ > 0) return;
    webView.stringByEvaluatingJavaScriptFromString(NoZoomScript);
    webView.stringByEvaluatingJavaScriptFromString(SameViewLinksScript);
    webView.stringByEvaluatingJavaScriptFromString(SameViewWindowOpenScript);
    setTitle(webView.stringByEvaluatingJavaScriptFromString("document.title"));
}

void WebController::didFailLoadWithError(platform::WebView&, const platform::WebError& error) {
    // Must come before the check for a cancelled load, which also ends a counted one; otherwise
    // the spinner and the stop image would remain.
    decRequestCount();
    if (error.code == platform::WebErrorCancelled) return;
    Utils::alertError(error.localizedDescription);
}

// The field took the link's address when it was tapped; the page shown has stayed.
void WebController::webViewDidRefuseDownload(platform::WebView& webView, const platform::UrlRequest&) {
    if (!txtUrl_) return;
    if (auto shown = webView.request()) txtUrl_->setText(shown->url());
}

void WebController::btnStopReload_Touched() {
    if (!webView_) return;
    // The same test that selects the button's image, so a tap does what the image shows.
    if (requestCount_ > 0)
        webView_->stopLoading();
    else
        webView_->reload();
}

void WebController::btnPrint_Touched() {
    // Loading ends before the provider is handed over, so printing starts from what has arrived by
    // then.
    if (webView_) webView_->stopLoading();
    if (!printManager) return;
    printManager->setPageProvider(webPageProvider_);
    printManager->print();
}

void WebController::btnCancel_Touched() {
    if (webView_) {
        webView_->stopLoading();
        // The script runs as an argument of the log call, so removing this line would also leave
        // the page's inputs focused.
        platform::log("{}", webView_->stringByEvaluatingJavaScriptFromString(BlurInputsScript));
    }
    std::weak_ptr<WebController> weak = std::static_pointer_cast<WebController>(shared_from_this());
    // The short delay lets this button handler return before the view is dismissed. The weak
    // pointer keeps the timer from prolonging the controller's life; if it is gone by then,
    // nothing happens.
    platform::RunLoop::main().performAfter(0.01, [weak] {
        if (auto self = weak.lock()) self->dismiss();
    });
}

void WebController::dismiss() {
    if (auto parent = parentViewController()) parent->dismissModalViewControllerAnimated(true);
}
