/*
 * Registers a builder that assembles the web screen for a WebController. The controller is the
 * delegate of both the address field and the page, and the target of the button, so typing,
 * loading and stopping all meet in one object. The field and the page widen with the view, while
 * the button and spinner keep their distance from the right edge.
 */
#include "Interfaces.h"
#include "WebController.h"
#include "platform/ui/InterfaceRegistry.h"

// The web screen: the address field across the top with the stop/reload button at
// its right end (the spinner beside it), and the page below them.
void registerWebInterface() {
    platform::InterfaceRegistry::registerInterface("Web", [](const std::shared_ptr<platform::Object>& owner) {
        auto c = std::dynamic_pointer_cast<WebController>(owner);
        if (!c) return;
        auto view = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 416});
        view->setName("Web");
        view->setBackgroundColor(platform::Color::gray(0.85f));
        view->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);

        // The field runs from x = 6 to 314 and passes under the button (283 to 314) and the
        // spinner (258 to 278). Those two must be added after it, or it would cover them.
        auto field = std::make_shared<platform::TextField>(platform::Rect{6, 6, 308, 31});
        field->setBorderStyle(platform::TextBorderStyle::RoundedRect);
        field->setPlaceholder(std::string("Address"));
        field->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
        field->setDelegate(c);
        view->addSubview(field);

        auto button =
            std::make_shared<platform::Button>(platform::ButtonType::Custom, platform::Rect{283, 6, 31, 31});
        // Moves the button along with the field's right end: in a view 768 wide the field ends at
        // 6 + 756 = 762, and the button, now at x = 731, ends there too.
        button->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
        button->addTarget(platform::Action(c, &WebController::btnStopReload_Touched),
                          platform::ControlEventTouchUpInside);
        view->addSubview(button);

        auto spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray,
                                                                     platform::Rect{258, 12, 20, 20});
        spinner->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
        view->addSubview(spinner);

        // Starts 6 below the field's lower edge (6 + 31 + 6 = 43) and fills the rest: 43 + 373 =
        // 416.
        auto web = std::make_shared<platform::WebView>(platform::Rect{0, 43, 320, 373});
        web->setBackgroundColor(platform::Color::white());
        web->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
        web->setDelegate(c);
        view->addSubview(web);

        c->setView(view);
        c->setWebView(web);
        c->setTxtUrl(field);
        c->setBtnStopReload(button);
        c->setActivityIndicator(spinner);
    });
}
