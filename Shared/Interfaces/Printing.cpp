#include "Interfaces.h"
#include "PrintingController.h"
#include "platform/ui/InterfaceRegistry.h"

// The progress overlay: a dark cover with a 320 x 460 panel holding the picture,
// the status text, the progress bar, the spinner and the stop button.
void registerPrintingInterface() {
    platform::InterfaceRegistry::registerInterface(
        "Printing", [](const std::shared_ptr<platform::Object>& owner) {
            auto c = std::dynamic_pointer_cast<PrintingController>(owner);
            if (!c) return;
            auto view = std::make_shared<platform::View>(platform::Rect{0, 20, 320, 460});
            view->setBackgroundColor(platform::Color{0, 0, 0, 0.8f});
            view->setName("Printing");
            // A tablet may turn during a job: the cover keeps covering the whole window below
            // the status bar, and the panel stays in its middle.
            view->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                      platform::AutoresizingFlexibleHeight);
            auto content = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 460});
            content->setName("contentView");
            content->setAutoresizingMask(
                platform::AutoresizingFlexibleLeftMargin | platform::AutoresizingFlexibleRightMargin |
                platform::AutoresizingFlexibleTopMargin | platform::AutoresizingFlexibleBottomMargin);
            view->addSubview(content);

            auto image = std::make_shared<platform::ImageView>(platform::Rect{40, 40, 240, 200});
            image->setContentMode(platform::ContentMode::ScaleAspectFit);
            content->addSubview(image);

            auto label = std::make_shared<platform::Label>(platform::Rect{20, 260, 280, 21});
            label->setFont(platform::Font::boldSystemFont(17));
            label->setTextColor(platform::Color::white());
            label->setTextAlignment(platform::TextAlignment::Center);
            label->setNumberOfLines(0);
            content->addSubview(label);

            auto progress = std::make_shared<platform::ProgressView>(platform::ProgressViewStyle::Default,
                                                                     platform::Rect{40, 372, 240, 9});
            content->addSubview(progress);

            auto spinner = std::make_shared<platform::ActivityIndicator>(
                platform::ActivityIndicatorStyle::WhiteLarge, platform::Rect{141, 322, 37, 37});
            spinner->setHidesWhenStopped(false);
            spinner->startAnimating();
            content->addSubview(spinner);

            auto stop = std::make_shared<platform::Button>(platform::ButtonType::RoundedRect,
                                                           platform::Rect{85, 400, 150, 40});
            stop->setTitle(std::string("Stop"), platform::ControlStateNormal);
            stop->addTarget(platform::Action(c, &PrintingController::btnStop_Touched),
                            platform::ControlEventTouchUpInside);
            // Stop is not held back while a page of the job is being drawn.
            stop->setEndsWaits(true);
            content->addSubview(stop);

            c->setView(view);
            c->setContentView(content);
            c->setImageView(image);
            c->setLabel(label);
            c->setProgressView(progress);
            c->setActivityIndicator(spinner);
            c->setStopButton(stop);
        });
}
