#include "AboutController.h"
#include "Interfaces.h"
#include "KestrovaAppDelegate.h"
#include "RootViewController.h"
#include "RotatingTabBarController.h"
#include "SettingsController.h"
#include "platform/graphics/Image.h"
#include "platform/ui/InterfaceRegistry.h"

// The main interface file: the window, the application delegate, the tab bar
// controller with one navigation controller per tab.
void registerMainWindowInterface() {
    platform::InterfaceRegistry::registerInterface(
        MainInterfaceName, [](const std::shared_ptr<platform::Object>& owner) {
            auto app = std::dynamic_pointer_cast<platform::Application>(owner);
            if (!app) return;
            platform::Size size = app->launchOptions().windowSize;
            auto window = std::make_shared<platform::Window>(platform::Rect{0, 0, size.width, size.height});
            auto delegate = std::make_shared<KestrovaAppDelegate>();
            auto tabs = std::make_shared<RotatingTabBarController>();
            tabs->setDelegate(delegate);

            auto tab = [](std::shared_ptr<platform::ViewController> root, const char* title,
                          const char* tabTitle, const char* icon) {
                root->setTitle(std::string(title));
                auto nav = platform::NavigationController::create(root);
                nav->tabBarItem().title = tabTitle;
                nav->tabBarItem().image = platform::Image::named(icon);
                return std::static_pointer_cast<platform::ViewController>(nav);
            };
            tabs->setViewControllers(
                {tab(std::make_shared<RootViewController>(), "Kestrova Corvial", "Print", "tab-print.png"),
                 tab(std::make_shared<SettingsController>(), "Settings", "Settings", "tab-settings.png"),
                 tab(std::make_shared<AboutController>(), "About", "About", "tab-about.png")});

            delegate->setWindow(window);
            delegate->setTabBarController(tabs);
            app->setDelegate(delegate);
        });
}
