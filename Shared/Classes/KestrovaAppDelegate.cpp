/*
 * Starts the application and serves its screens at window level. Both entries, runApplication with
 * a display and startHeadless without one, register the interfaces and install the alert presenter
 * before the platform loads MainInterfaceName. The launch leads to applicationDidFinishLaunching,
 * which publishes the delegate as the global appDelegate, makes the other global instances and
 * puts the tabs into the window. The overlay and modal methods work on members filled by then, so
 * they are for use after the launch.
 */
#include "KestrovaAppDelegate.h"

#include <fmt/format.h>

#include <cstdio>

#include "Gutenprint.h"
#include "Hplip.h"
#include "InetProvider.h"
#include "Interfaces.h"
#include "PrintManager.h"
#include "Profile.h"
#include "Utils.h"
#include "WiFiReachability.h"
#include "WiFiScanner.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Responder.h"

std::shared_ptr<KestrovaAppDelegate> appDelegate;

namespace {
KestrovaAppDelegate::HelpOpener helpOpener;
}  // namespace

void KestrovaAppDelegate::registerInterfaces() {
    registerApplicationInterfaces();
}

void KestrovaAppDelegate::installAlertPresenter() {
    // The presenter receives the message first, while AlertView takes the title first. The empty
    // weak pointer means that no delegate hears of the button press.
    Utils::setAlertPresenter([](const std::string& message, const std::string& title) {
        auto alert = std::make_shared<platform::AlertView>(
            title, message, std::weak_ptr<platform::AlertViewDelegate>(), "OK");
        alert->show();
    });
}

std::optional<platform::LaunchOptions> KestrovaAppDelegate::launchOptionsFrom(int argc, char** argv,
                                                                              std::string& error) {
    platform::LaunchOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--tablet") {
            options.windowSize = {768, 1024};
            continue;
        }
        if (arg.rfind("--size=", 0) == 0) {
            int w = 0, h = 0;
            char x = 0, rest = 0;
            // The offset 7 skips "--size=". The last %c must find nothing, so exactly three
            // conversions are accepted: "800x600" gives 3, "800x600a" gives 4 and "800x" gives 2.
            // A malformed or out-of-range size falls through to the usage error.
            if (std::sscanf(arg.c_str() + 7, "%d%c%d%c", &w, &x, &h, &rest) == 3 && x == 'x' && w >= 100 &&
                h >= 100 && w <= 4096 && h <= 4096) {
                options.windowSize = {static_cast<float>(w), static_cast<float>(h)};
                continue;
            }
        }
        error =
            fmt::format("usage: {} [--tablet | --size=WIDTHxHEIGHT] (unknown argument: {})", argv[0], arg);
        return std::nullopt;
    }
    return options;
}

int KestrovaAppDelegate::runApplication(int argc, char** argv) {
    std::string error;
    auto options = launchOptionsFrom(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    registerInterfaces();
    installAlertPresenter();
    platform::log("Kestrova Corvial {} starting", platform::Paths::bundleVersion());
    return platform::Application::main(MainInterfaceName, *options);
}

std::shared_ptr<KestrovaAppDelegate> KestrovaAppDelegate::startHeadless(platform::Size windowSize) {
    registerInterfaces();
    installAlertPresenter();
    platform::LaunchOptions options;
    options.windowSize = windowSize;
    options.display = false;
    // The launch runs applicationDidFinishLaunching, which sets the appDelegate returned below; a
    // failed launch gives null.
    if (!platform::Application::shared()->launch(MainInterfaceName, options)) return nullptr;
    return appDelegate;
}

void KestrovaAppDelegate::stopHeadless() {
    platform::Application::shared()->reset();
    Utils::setAlertPresenter(nullptr);
    appDelegate.reset();
}

bool KestrovaAppDelegate::rotationAllowed(platform::InterfaceOrientation orientation) {
    // With no delegate the device counts as a phone, so only Portrait is allowed.
    bool phone = appDelegate ? appDelegate->deviceIsPhone() : true;
    return !phone || orientation == platform::InterfaceOrientation::Portrait;
}

void KestrovaAppDelegate::applicationDidFinishLaunching(platform::Application&) {
    // 1. The delegate itself.
    appDelegate = std::static_pointer_cast<KestrovaAppDelegate>(shared_from_this());
    // What runs killed while writing the settings left beside the file goes before it is read.
    platform::files::removeAbandonedCopies(platform::Paths::documentsFile(Utils::SettingsFile));

    // 2. The global instances, in this order: profile, inetProvider, printManager,
    //    gutenprint, hplip, wifiScanner, wifiReachability.
    profile = std::make_shared<Profile>();
    inetProvider = std::make_shared<InetProvider>();
    // Reads the global at each call instead of capturing this, so once appDelegate is reset it
    // answers false rather than touching a dead object.
    InetProvider::deviceIsPhone = [] { return appDelegate && appDelegate->deviceIsPhone(); };
    printManager = PrintManager::create();
    gutenprint = std::make_shared<Gutenprint>();
    hplip = std::make_shared<Hplip>();
    wifiScanner = WiFiScanner::create();
    wifiReachability = std::make_shared<WiFiReachability>();

    // 3. The shared URL cache would be emptied here: our URL connections keep no
    //    cache at all, so no response is ever stored.

    // 4. The activity overlay, from the window's frame as it is now.
    platform::Rect frame = window_->frame();
    float W = frame.width(), H = frame.height();
    activityView_ = std::make_shared<platform::View>(platform::Rect{0, 0, W, H});
    activityView_->setName("activityView");
    // Positions are relative to the parent view. In a 320 x 480 window this view covers y 65 to
    // 480, and the indicator in it spans x 275 to 315.
    activitySubview_ = std::make_shared<platform::View>(platform::Rect{0, 65, W, H - 65});
    activitySubview_->setBackgroundColor(platform::Color::clear());
    activityView_->addSubview(activitySubview_);
    activityIndicator_ = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray,
                                                                       platform::Rect{W - 45, 5, 40, 40});
    activityIndicator_->startAnimating();
    activitySubview_->addSubview(activityIndicator_);

    // 5. The tabs into the window, once every global exists.
    window_->makeKeyWindow();
    // A window that starts wider than tall starts the screens in landscape.
    if (!tabBarController_->isViewLoaded()) tabBarController_->setInitialOrientation(window_->orientation());
    // Loads the tab bar's view if that has not happened yet, so the initial orientation has to be
    // set before this call.
    auto tabsView = tabBarController_->view();
    tabsView->setFrame(window_->applicationFrame());
    window_->addSubview(tabsView);
    window_->makeKeyAndVisible();
}

// The indicator spins from launch on; this only attaches or detaches the overlay. No count of
// shows is kept, so one hide removes it for every caller.
void KestrovaAppDelegate::showActivityView(bool show) {
    if (show) {
        window_->addSubview(activityView_);
        window_->bringSubviewToFront(activityView_);
    } else {
        activityView_->removeFromSuperview();
    }
}

// Worked out from the window's present width at each call, not from the hardware: 320 is a phone,
// 768 a tablet, and exactly 500 already counts as a tablet.
bool KestrovaAppDelegate::deviceIsPhone() const {
    return window_->frame().width() < 500;
}

void KestrovaAppDelegate::presentModalViewController(
    const std::shared_ptr<platform::ViewController>& controller, bool animated) {
    // Walks to the end of the modal chain, so that the new screen opens above those already up:
    // with A over the tabs and B over A, B presents it.
    std::shared_ptr<platform::ViewController> top = tabBarController_;
    while (top->modalViewController()) top = top->modalViewController();
    top->presentModalViewController(controller, animated);
}

void KestrovaAppDelegate::setHelpOpener(HelpOpener opener) {
    helpOpener = std::move(opener);
}

void KestrovaAppDelegate::openHelpTopic(int topic,
                                        const std::shared_ptr<platform::NavigationController>& navCtr) {
    if (helpOpener)
        helpOpener(topic, navCtr);
    else
        platform::log("No help screen for topic {}", topic);
}

bool KestrovaAppDelegate::shouldSelectViewController(
    platform::TabBarController&, const std::shared_ptr<platform::ViewController>& controller) {
    // A tab that holds a navigation stack goes back to its first screen, unanimated, before it is
    // shown; other controllers are selected as they are.
    if (auto nav = std::dynamic_pointer_cast<platform::NavigationController>(controller))
        nav->popToRootViewControllerAnimated(false);
    return true;
}
