#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

// The application delegate: the start-up sequence that makes every global
// instance, and the services that screens everywhere call on it (the activity
// overlay, phone or tablet, stacked modal screens, help pages, tab switching).
// The main interface file makes it, with the window and the tab bar controller.
class KestrovaAppDelegate : public platform::Object,
                            public platform::ApplicationDelegate,
                            public platform::TabBarControllerDelegate {
public:
    // The program entry: starts the application in its window and runs it until
    // the window closes; answers the exit status.
    static int runApplication(int argc, char** argv);
    // The window the command line asks for: no argument, a phone (320 x 480);
    // "--tablet", a tablet (768 x 1024); "--size=WIDTHxHEIGHT", that size in
    // points. Absent (with `error` set) for anything else.
    static std::optional<platform::LaunchOptions> launchOptionsFrom(int argc, char** argv,
                                                                    std::string& error);
    // Starts the application without a display (tests): the main interface
    // file with a window of this size, then the start-up sequence.
    static std::shared_ptr<KestrovaAppDelegate> startHeadless(platform::Size windowSize = {320, 480});
    // Ends a headless start: drops the window, the overlay and the globals of
    // this file, so that the next start is fresh.
    static void stopHeadless();
    // The interface files of the application, registered by name.
    static void registerInterfaces();
    // The rotation rule of every screen.
    static bool rotationAllowed(platform::InterfaceOrientation orientation);

    void applicationDidFinishLaunching(platform::Application& application) override;
    void applicationWillTerminate(platform::Application&) override {}

    void showActivityView(bool show);
    bool deviceIsPhone() const;
    void presentModalViewController(const std::shared_ptr<platform::ViewController>& controller,
                                    bool animated);
    void openHelpTopic(int topic, const std::shared_ptr<platform::NavigationController>& navCtr);
    bool shouldSelectViewController(platform::TabBarController& tabBarController,
                                    const std::shared_ptr<platform::ViewController>& controller) override;

    // Where help pages are opened; the help screen installs itself here.
    using HelpOpener = std::function<void(int topic, const std::shared_ptr<platform::NavigationController>&)>;
    static void setHelpOpener(HelpOpener opener);

    const std::shared_ptr<platform::Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<platform::Window> w) { window_ = std::move(w); }
    const std::shared_ptr<platform::TabBarController>& tabBarController() const { return tabBarController_; }
    void setTabBarController(std::shared_ptr<platform::TabBarController> t) {
        tabBarController_ = std::move(t);
    }
    const std::shared_ptr<platform::View>& activityView() const { return activityView_; }
    const std::shared_ptr<platform::View>& activitySubview() const { return activitySubview_; }
    const std::shared_ptr<platform::ActivityIndicator>& activityIndicator() const {
        return activityIndicator_;
    }

private:
    static void installAlertPresenter();

    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::TabBarController> tabBarController_;
    std::shared_ptr<platform::View> activityView_;
    std::shared_ptr<platform::View> activitySubview_;
    std::shared_ptr<platform::ActivityIndicator> activityIndicator_;
};

extern std::shared_ptr<KestrovaAppDelegate> appDelegate;
