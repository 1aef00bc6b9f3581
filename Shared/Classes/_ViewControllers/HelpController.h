#pragma once

#include <memory>
#include <optional>
#include <string>

#include "RotatingViewController.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/web/WebView.h"

// A help page of the product's web site, shown in a web view, with a button
// that hands the page over to the system browser. Its views come from the
// interface file "Help".
class HelpController : public RotatingViewController, public platform::WebViewDelegate {
public:
    HelpController() : RotatingViewController(std::string("Help")) {}

    // The web site's address, and the help pages under it.
    static std::string websiteAddress();
    static std::string helpPageAddress(const std::string& pageName);
    // The page of a help topic, or nothing for a number without one.
    static std::optional<std::string> pageForTopic(int topic);

    // Pushes a help screen for the topic on navCtr; a topic without a page opens nothing.
    static void openHelpTopic(int topic, const std::shared_ptr<platform::NavigationController>& navCtr);

    void viewDidLoad() override;
    void btnSafari_Touched();
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void didFailLoadWithError(platform::WebView& webView, const platform::WebError& error) override;

    const std::optional<std::string>& startUrl() const { return startUrl_; }
    void setStartUrl(std::optional<std::string> url) { startUrl_ = std::move(url); }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    void setWebView(std::shared_ptr<platform::WebView> v) { webView_ = std::move(v); }
    const std::shared_ptr<platform::ActivityIndicator>& activityIndicator() const {
        return activityIndicator_;
    }
    void setActivityIndicator(std::shared_ptr<platform::ActivityIndicator> v) {
        activityIndicator_ = std::move(v);
    }
    const std::shared_ptr<platform::View>& activityView() const { return activityView_; }
    void setActivityView(std::shared_ptr<platform::View> v) { activityView_ = std::move(v); }
    const std::shared_ptr<platform::BarButtonItem>& btnSafari() const { return btnSafari_; }

private:
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::ActivityIndicator> activityIndicator_;
    std::shared_ptr<platform::View> activityView_;
    std::shared_ptr<platform::BarButtonItem> btnSafari_;
    std::optional<std::string> startUrl_;
};
