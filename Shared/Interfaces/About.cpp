/*
 * Registers the builder of the "About" screen under its name. When the registry calls it with an
 * owner, the lambda builds the view tree and hands the root view and the two labels to the
 * AboutController. The labels get a font and alignment here but no text, so their contents have to
 * be set through the controller's references.
 */
#include "AboutController.h"
#include "Interfaces.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceRegistry.h"

// The about screen of the main interface: the application's picture, its title and
// version in the middle, and the web-site button below them.
void registerAboutInterface() {
    platform::InterfaceRegistry::registerInterface(
        "About", [](const std::shared_ptr<platform::Object>& owner) {
            auto c = std::dynamic_pointer_cast<AboutController>(owner);
            // An owner of another class, or a null one, fails the cast and gets no view.
            if (!c) return;
            auto view = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 367});
            view->setName("About");
            view->setBackgroundColor(platform::Color{0.86f, 0.88f, 0.91f, 1});
            view->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                      platform::AutoresizingFlexibleHeight);
            auto content = std::make_shared<platform::View>(platform::Rect{0, 40, 320, 300});
            // Only the side margins are flexible, so the block keeps its 320 by 300 size and stays
            // centred on a wider screen, while the root view around it stretches.
            content->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin |
                                         platform::AutoresizingFlexibleRightMargin);
            view->addSubview(content);

            auto picture = std::make_shared<platform::ImageView>(platform::Image::named("tab-print.png"));
            // The children are centred by their numbers within the 320 points of the content: here
            // 130 + 60 + 130, for the labels 20 + 280 + 20, for the button 60 + 200 + 60.
            picture->setFrame({130, 0, 60, 60});
            picture->setContentMode(platform::ContentMode::ScaleAspectFit);
            content->addSubview(picture);

            auto title = std::make_shared<platform::Label>(platform::Rect{20, 80, 280, 30});
            title->setFont(platform::Font::boldSystemFont(24));
            title->setTextAlignment(platform::TextAlignment::Center);
            content->addSubview(title);

            auto version = std::make_shared<platform::Label>(platform::Rect{20, 116, 280, 21});
            version->setFont(platform::Font::systemFont(15));
            version->setTextColor(platform::Color::gray(0.35f));
            version->setTextAlignment(platform::TextAlignment::Center);
            content->addSubview(version);

            auto site = std::make_shared<platform::Button>(platform::ButtonType::RoundedRect,
                                                           platform::Rect{60, 170, 200, 40});
            site->setTitle(std::string("www.kestrova.example"), platform::ControlStateNormal);
            // Touch-up-inside fires when the finger lifts within the button, so sliding off it
            // before lifting cancels the tap.
            site->addTarget(platform::Action(c, &AboutController::btnOpenWebsite_Touched),
                            platform::ControlEventTouchUpInside);
            content->addSubview(site);

            c->setView(view);
            c->setLTitle(title);
            c->setLVersion(version);
        });
}
