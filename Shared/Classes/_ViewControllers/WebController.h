#pragma once

#include <memory>

#include "RotatingViewController.h"
#include "WebPageProvider.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/web/WebView.h"

// A small browser for printing web pages: an address field, a stop/reload
// button with a spinner, the page, and Print and Cancel in the navigation bar.
// Its views come from the interface file "Web". After the last load of a page
// it turns off the user's zooming and keeps new windows in the same view.
class WebController : public RotatingViewController,
                      public platform::WebViewDelegate,
                      public platform::TextFieldDelegate {
public:
    WebController() : RotatingViewController(std::string("Web")) {}

    void viewDidLoad() override;

    bool textFieldShouldReturn(platform::TextField& textField) override;

    bool shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                    platform::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void didFailLoadWithError(platform::WebView& webView, const platform::WebError& error) override;
    void webViewDidRefuseDownload(platform::WebView& webView, const platform::UrlRequest& request) override;

    void incRequestCount();
    void decRequestCount();

    void btnStopReload_Touched();
    void btnPrint_Touched();
    void btnCancel_Touched();
    void dismiss();

    // Outlets of the interface file.
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    void setWebView(std::shared_ptr<platform::WebView> v) { webView_ = std::move(v); }
    const std::shared_ptr<platform::TextField>& txtUrl() const { return txtUrl_; }
    void setTxtUrl(std::shared_ptr<platform::TextField> v) { txtUrl_ = std::move(v); }
    const std::shared_ptr<platform::Button>& btnStopReload() const { return btnStopReload_; }
    void setBtnStopReload(std::shared_ptr<platform::Button> v) { btnStopReload_ = std::move(v); }
    const std::shared_ptr<platform::ActivityIndicator>& activityIndicator() const {
        return activityIndicator_;
    }
    void setActivityIndicator(std::shared_ptr<platform::ActivityIndicator> v) {
        activityIndicator_ = std::move(v);
    }

    const std::shared_ptr<platform::BarButtonItem>& btnCancel() const { return btnCancel_; }
    const std::shared_ptr<platform::BarButtonItem>& btnPrint() const { return btnPrint_; }
    const std::shared_ptr<WebPageProvider>& webPageProvider() const { return webPageProvider_; }
    int requestCount() const { return requestCount_; }

private:
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::TextField> txtUrl_;
    std::shared_ptr<platform::Button> btnStopReload_;
    std::shared_ptr<platform::ActivityIndicator> activityIndicator_;
    std::shared_ptr<platform::BarButtonItem> btnCancel_, btnPrint_;
    std::shared_ptr<WebPageProvider> webPageProvider_;
    int requestCount_ = 0;
};
