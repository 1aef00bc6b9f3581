/*
 * Registers the builder of the "Help" screen and the function that opens a help topic. The builder
 * stacks the web view, the cover and the spinner in that order and passes all three to the
 * HelpController. Nothing here reveals the page or shows the spinner later; that is left to the
 * controller, which is also the web view's delegate.
 */
#include "HelpController.h"
#include "Interfaces.h"
#include "KestrovaAppDelegate.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Label.h"

// The help screen: the page fills the screen; until the first page has loaded a
// white cover with "Loading..." hides it, and a spinner turns in the middle
// while any page loads.
void registerHelpInterface() {
    platform::InterfaceRegistry::registerInterface(
        "Help", [](const std::shared_ptr<platform::Object>& owner) {
            auto c = std::dynamic_pointer_cast<HelpController>(owner);
            if (!c) return;
            auto view = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 416});
            view->setName("Help");
            view->setBackgroundColor(platform::Color::white());
            view->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                      platform::AutoresizingFlexibleHeight);

            auto web = std::make_shared<platform::WebView>(platform::Rect{0, 0, 320, 416});
            web->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                     platform::AutoresizingFlexibleHeight);
            web->setDelegate(c);
            view->addSubview(web);

            // Added after the web view and with the same frame and resizing, so it lies over the
            // whole page at whatever size the screen takes.
            auto cover = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 416});
            cover->setBackgroundColor(platform::Color::white());
            cover->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                       platform::AutoresizingFlexibleHeight);
            auto loading = std::make_shared<platform::Label>(platform::Rect{20, 230, 280, 21});
            loading->setText(std::string("Loading..."));
            loading->setTextAlignment(platform::TextAlignment::Center);
            loading->setTextColor(platform::Color::gray(0.4f));
            // With the margins above and below both flexible, the text stays near the middle,
            // under the spinner, when the height changes.
            loading->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                         platform::AutoresizingFlexibleTopMargin |
                                         platform::AutoresizingFlexibleBottomMargin);
            cover->addSubview(loading);
            view->addSubview(cover);

            // Centred in 320 by 416: 150 + 20 + 150 across and 198 + 20 + 198 down. It ends at
            // 218, 12 points above the "Loading..." text at 230.
            auto spinner = std::make_shared<platform::ActivityIndicator>(
                platform::ActivityIndicatorStyle::Gray, platform::Rect{150, 198, 20, 20});
            // The spinner runs from the start but is hidden, so showing it takes only a
            // setHidden(false). With hidesWhenStopped off, stopping it would not change its
            // visibility.
            spinner->setHidesWhenStopped(false);
            spinner->startAnimating();
            spinner->setHidden(true);
            spinner->setAutoresizingMask(
                platform::AutoresizingFlexibleLeftMargin | platform::AutoresizingFlexibleRightMargin |
                platform::AutoresizingFlexibleTopMargin | platform::AutoresizingFlexibleBottomMargin);
            // Added last so that it lies above the cover as well as the page.
            view->addSubview(spinner);

            c->setView(view);
            c->setWebView(web);
            c->setActivityView(cover);
            c->setActivityIndicator(spinner);
        });
    // Set at registration, outside the lambda, so help can be requested before this screen has
    // ever been built.
    KestrovaAppDelegate::setHelpOpener(&HelpController::openHelpTopic);
}
