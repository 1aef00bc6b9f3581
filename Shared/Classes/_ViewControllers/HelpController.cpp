/*
 * Shows one help page in a web view and can pass it on to the system browser. A topic number is
 * turned into a page name, then into an address that a new screen loads once its view is ready.
 * From then on the web view's callbacks show and hide the progress views.
 */
#include "HelpController.h"

#include "Utils.h"
#include "platform/ui/Application.h"

namespace {
// Fallback page, used when no start address was set and when the web view has none to hand over.
constexpr const char* IndexPage = "iphone-index";
}

std::string HelpController::websiteAddress() {
    return "https://www.kestrova.example";
}

std::string HelpController::helpPageAddress(const std::string& pageName) {
    // The name is inserted without escaping, so it must already be fit for a query string, as the
    // names in this file are.
    return websiteAddress() + "/help?topic=" + pageName;
}

std::optional<std::string> HelpController::pageForTopic(int topic) {
    switch (topic) {
        case 0:
            return std::string("iphone-clipboard");
        case 1:
            return std::string("iphone-findprinter");
        case 2:
            return std::string("iphone-generic-driver");
        case 3:
            return std::string("iphone-printers");
        default:
            return std::nullopt;
    }
}

void HelpController::openHelpTopic(int topic, const std::shared_ptr<platform::NavigationController>& navCtr) {
    auto page = pageForTopic(topic);
    if (!page || !navCtr) return;
    auto help = std::make_shared<HelpController>();
    // Set before the push, because viewDidLoad reads the address once and a later change loads
    // nothing.
    help->setStartUrl(helpPageAddress(*page));
    navCtr->pushViewController(help, true);
}

void HelpController::viewDidLoad() {
    setTitle(std::string("Help"));
    auto self = std::static_pointer_cast<HelpController>(shared_from_this());
    btnSafari_ = std::make_shared<platform::BarButtonItem>(
        std::string("Open in Safari"), platform::BarButtonItemStyle::Bordered,
        platform::Action(self, &HelpController::btnSafari_Touched));
    navigationItem()->setRightBarButtonItem(btnSafari_);
    if (webView_) webView_->loadRequest(platform::UrlRequest(startUrl_.value_or(helpPageAddress(IndexPage))));
}

void HelpController::btnSafari_Touched() {
    std::string url;
    // Takes the address from the web view's request rather than from startUrl_; an absent view,
    // request or address leads to the index page.
    if (webView_)
        if (auto request = webView_->request()) url = request->url();
    if (url.empty()) url = helpPageAddress(IndexPage);
    platform::Application::shared()->openURL(url);
}

void HelpController::webViewDidStartLoad(platform::WebView&) {
    // Only the spinner returns for later loads; activityView_ stays hidden after the first page
    // has finished or failed.
    if (activityIndicator_) activityIndicator_->setHidden(false);
}

void HelpController::webViewDidFinishLoad(platform::WebView&) {
    if (activityIndicator_) activityIndicator_->setHidden(true);
    if (activityView_) activityView_->setHidden(true);
}

// A page that cannot be had (no network, no answer) says why, as the web screen does,
// instead of leaving "Loading..." up; a load cancelled by a newer one says nothing.
void HelpController::didFailLoadWithError(platform::WebView&, const platform::WebError& error) {
    // Leaves before the progress views are hidden, since the newer load still needs them.
    if (error.code == platform::WebErrorCancelled) return;
    if (activityIndicator_) activityIndicator_->setHidden(true);
    if (activityView_) activityView_->setHidden(true);
    Utils::alertError(error.localizedDescription);
}
