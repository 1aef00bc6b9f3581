#include "KestrovaAppDelegate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Profile.h"
#include "UiTestSupport.h"
#include "Utils.h"
#include "platform/ui/AlertView.h"

using namespace platform;

namespace {

TEST(KestrovaAppDelegateTest, StartUpBuildsTheTabsAndTheHiddenOverlay) {
    HeadlessApp app;
    ASSERT_TRUE(app.delegate);
    EXPECT_EQ(appDelegate, app.delegate);
    EXPECT_TRUE(profile);
    auto window = app.delegate->window();
    EXPECT_TRUE(window->isKeyWindow());
    auto tabs = app.delegate->tabBarController();
    // Later lines and other tests index the tabs, so the number is settled first.
    ASSERT_EQ(tabs->viewControllers().size(), 3u);
    EXPECT_EQ(tabs->delegate(), app.delegate);
    for (auto& tab : tabs->viewControllers())
        EXPECT_TRUE(std::dynamic_pointer_cast<NavigationController>(tab));
    EXPECT_EQ(tabs->view()->superview(), window);
    // The default app is phone sized, 320 x 480. The top 20 points are left free, so 480 - 20 =
    // 460 remain for the tabs.
    EXPECT_EQ(tabs->view()->frame(), (Rect{0, 20, 320, 460}));
    // The overlay exists but is not shown; its spinner turns from the start.
    auto overlay = app.delegate->activityView();
    EXPECT_FALSE(overlay->superview());
    EXPECT_FALSE(overlay->backgroundColor());
    // The area starts at 65 and reaches the bottom edge: 65 + 415 = 480.
    EXPECT_EQ(app.delegate->activitySubview()->frame(), (Rect{0, 65, 320, 415}));
    // The spinner keeps 5 points from the right edge: 320 - 40 - 5 = 275.
    EXPECT_EQ(app.delegate->activityIndicator()->frame(), (Rect{275, 5, 40, 40}));
    EXPECT_EQ(app.delegate->activityIndicator()->style(), ActivityIndicatorStyle::Gray);
    EXPECT_TRUE(app.delegate->activityIndicator()->isAnimating());
}

// Runs killed while they write the settings leave their temporary copies beside the file;
// the next start removes them, and leaves alone the copy that a live run's write holds and
// every other file.
TEST(KestrovaAppDelegateTest, StartUpRemovesWhatKilledSettingsWritesLeft) {
    TempHome home;
    ASSERT_TRUE(Paths::ensureDocuments());
    const std::string settings = Paths::documentsFile(Utils::SettingsFile);
    Utils::writeSettingForKey("font-size", PlistValue(13));
    auto bytes = plist::toXml(PlistValue(PlistDictionary{{"font-size", PlistValue(13)},
                                                         {"pad", PlistValue(std::string(65536, 'x'))}}),
                              nullptr);
    ASSERT_TRUE(bytes);
    for (int i = 0; i < 40; ++i) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            for (;;) files::writeAtomically(settings, *bytes);
        std::this_thread::sleep_for(std::chrono::microseconds(500 + 250 * (i % 9)));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    auto copies = [&] {
        int n = 0;
        for (auto& e : std::filesystem::directory_iterator(Paths::documents()))
            n += e.path().filename().string().rfind(".data.plist.", 0) == 0;
        return n;
    };
    std::printf("copies left by 40 writes killed mid-way: %d\n", copies());
    // One left for certain, as every killed write leaves it: nobody holds it.
    std::ofstream(Paths::documentsFile(".data.plist.DeAd01")) << "<?xml";
    // Another run's write in progress holds its copy.
    const std::string live = Paths::documentsFile(".data.plist.LiVe01");
    int held = open(live.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    for (const char* other : {".notes.txt.AbCd12", "data.plist.old"})
        std::ofstream(Paths::documentsFile(other)) << "kept";

    auto delegate = KestrovaAppDelegate::startHeadless({320, 480});
    ASSERT_TRUE(delegate);
    EXPECT_EQ(copies(), 1);
    EXPECT_TRUE(std::filesystem::exists(live));
    for (const char* other : {".notes.txt.AbCd12", "data.plist.old"})
        EXPECT_TRUE(std::filesystem::exists(Paths::documentsFile(other))) << other;
    EXPECT_EQ(Utils::settingForKey("font-size", std::nullopt), PlistValue(13));
    KestrovaAppDelegate::stopHeadless();
    close(held);
}

TEST(KestrovaAppDelegateTest, DeviceIsPhoneBelow500PointsOfWidth) {
    struct Case {
        float width;
        bool phone;
    };
    // The limit itself belongs to the tablet side: 499.5 is still a phone and 500 no longer is.
    // The height stays at 1024 throughout, so only the width can make the difference.
    for (auto c : {Case{320, true}, Case{499.5f, true}, Case{500, false}, Case{768, false}}) {
        HeadlessApp app({c.width, 1024});
        EXPECT_EQ(app.delegate->deviceIsPhone(), c.phone) << c.width;
    }
}

TEST(KestrovaAppDelegateTest, OverlayShowsOnceInFrontAndHidesOnce) {
    HeadlessApp app;
    auto window = app.delegate->window();
    app.delegate->showActivityView(true);
    window->addSubview(std::make_shared<View>(Rect{0, 0, 10, 10}));  // something added later
    // The overlay is already in the window but now lies beneath the newer view. A second call has
    // to bring it to the front again without adding it twice.
    app.delegate->showActivityView(true);
    EXPECT_EQ(window->subviews().back(), app.delegate->activityView());
    EXPECT_EQ(std::count(window->subviews().begin(), window->subviews().end(), app.delegate->activityView()),
              1);
    // While shown it takes every touch, so the tabs below get none.
    EXPECT_TRUE(window->hitTestWindow({160, 470})->isDescendantOf(*app.delegate->activityView()));
    // The first point lies near the bottom edge, where the tab bar is, and this one near the top,
    // so the overlay must catch touches at both ends of the window.
    EXPECT_TRUE(window->hitTestWindow({160, 30})->isDescendantOf(*app.delegate->activityView()));
    app.delegate->showActivityView(false);
    // Hiding an overlay that is already hidden must do no harm.
    app.delegate->showActivityView(false);
    EXPECT_FALSE(app.delegate->activityView()->superview());
}

TEST(KestrovaAppDelegateTest, SpinnerKeepsTheStartUpWidthAfterTurning) {
    HeadlessApp app({768, 1024});
    app.delegate->window()->setSize({1024, 768});
    // The position comes from the width at start-up, 768 - 45 = 723. Following the turned window
    // would give 1024 - 45 = 979.
    EXPECT_EQ(app.delegate->activityIndicator()->frame().x(), 768 - 45);
    // Changing the window to wider than tall is what counts as a turn here, and it is reported as
    // landscape right.
    EXPECT_EQ(app.delegate->tabBarController()->interfaceOrientation(), InterfaceOrientation::LandscapeRight);
}

TEST(KestrovaAppDelegateTest, ModalScreensStackOnTheTopmost) {
    HeadlessApp app;
    auto tabs = app.delegate->tabBarController();
    auto first = std::make_shared<ViewController>(), second = std::make_shared<ViewController>(),
         third = std::make_shared<ViewController>();
    // The caller never names a presenter. The delegate has to find the screen on top each time, so
    // the chain grows from the tabs to first, second and third.
    app.delegate->presentModalViewController(first, true);
    EXPECT_EQ(tabs->modalViewController(), first);
    app.delegate->presentModalViewController(second, true);
    EXPECT_EQ(first->modalViewController(), second);
    app.delegate->presentModalViewController(third, false);
    EXPECT_EQ(second->modalViewController(), third);
    EXPECT_FALSE(third->modalViewController());
    // A modal view hangs directly in the window, not inside the view of the screen that presented
    // it.
    EXPECT_EQ(third->view()->superview(), app.delegate->window());
}

TEST(KestrovaAppDelegateTest, TheScreenBelowAModalOneFollowsATurnMadeMeanwhile) {
    HeadlessApp app({768, 1024});
    auto tabs = app.delegate->tabBarController();
    auto modal = std::make_shared<ViewController>();
    app.delegate->presentModalViewController(modal, false);
    // The window turns while the tabs are covered by the modal screen, so they must catch up when
    // they come back.
    app.delegate->window()->setSize({1024, 768});
    EXPECT_EQ(modal->view()->frame(), (Rect{0, 20, 1024, 748}));
    modal->dismissModalViewControllerAnimated(false);
    ASSERT_EQ(tabs->view()->superview(), app.delegate->window());
    // The full height less the top 20 points gives 768 - 20 = 748. A frame kept from before the
    // turn would still be 768 x 1004.
    EXPECT_EQ(tabs->view()->frame(), (Rect{0, 20, 1024, 748}));
    EXPECT_EQ(tabs->interfaceOrientation(), InterfaceOrientation::LandscapeRight);
}

TEST(KestrovaAppDelegateTest, SelectingATabAlsoTheShownOnePopsItToItsRoot) {
    HeadlessApp app;
    auto tabs = app.delegate->tabBarController();
    auto home = std::dynamic_pointer_cast<NavigationController>(tabs->viewControllers()[0]);
    auto settings = std::dynamic_pointer_cast<NavigationController>(tabs->viewControllers()[1]);
    // Home now holds three controllers and settings two, counting their roots, so a size of 1
    // below proves the pop.
    home->pushViewController(std::make_shared<ViewController>(), false);
    home->pushViewController(std::make_shared<ViewController>(), false);
    settings->pushViewController(std::make_shared<ViewController>(), false);
    auto window = app.delegate->window();
    // The tab bar must be laid out before its rectangles are read for tapping.
    window->layoutIfNeeded();
    // Taps the middle of a tab through the window, the way a user's touch arrives, since the pop
    // is tied to the user's selection. The rectangle is in the bar's coordinates and has to be
    // converted first.
    auto tapTab = [&](int i) {
        Rect r = tabs->tabBar()->rectForTab(i);
        window->tap(tabs->tabBar()->convertToWindow({r.midX(), r.midY()}));
    };
    tapTab(0);  // the tab already shown
    EXPECT_EQ(home->viewControllers().size(), 1u);
    EXPECT_EQ(tabs->selectedIndex(), 0);
    tapTab(1);
    EXPECT_EQ(settings->viewControllers().size(), 1u);
    EXPECT_EQ(tabs->selectedIndex(), 1);
}

TEST(KestrovaAppDelegateTest, RotationRule) {
    const InterfaceOrientation all[] = {
        InterfaceOrientation::Portrait, InterfaceOrientation::PortraitUpsideDown,
        InterfaceOrientation::LandscapeLeft, InterfaceOrientation::LandscapeRight};
    {
        // The block ends the phone app before the tablet one starts, so the two never exist
        // together.
        HeadlessApp phone;
        for (auto o : all)
            EXPECT_EQ(phone.delegate->tabBarController()->shouldAutorotateToInterfaceOrientation(o),
                      o == InterfaceOrientation::Portrait);
        // A phone refuses landscape, so even a window that is wider than tall leaves the
        // orientation at portrait.
        phone.delegate->window()->setSize({480, 320});
        EXPECT_EQ(phone.delegate->tabBarController()->interfaceOrientation(), InterfaceOrientation::Portrait);
    }
    HeadlessApp tablet({768, 1024});
    for (auto o : all)
        EXPECT_TRUE(tablet.delegate->tabBarController()->shouldAutorotateToInterfaceOrientation(o));
}

TEST(KestrovaAppDelegateTest, HelpIsForwardedUnchanged) {
    HeadlessApp app;
    // A value the call below does not use, so finding 3 afterwards shows that the opener really
    // ran.
    int topic = -1;
    std::shared_ptr<NavigationController> got;
    KestrovaAppDelegate::setHelpOpener([&](int t, const std::shared_ptr<NavigationController>& nav) {
        topic = t;
        got = nav;
    });
    auto nav = std::dynamic_pointer_cast<NavigationController>(
        app.delegate->tabBarController()->viewControllers()[0]);
    app.delegate->openHelpTopic(3, nav);
    // The opener is kept statically and its lambda refers to local variables, so it must be
    // cleared before they go out of scope.
    KestrovaAppDelegate::setHelpOpener(nullptr);
    EXPECT_EQ(topic, 3);
    EXPECT_EQ(got, nav);
}

TEST(KestrovaAppDelegateTest, CommonAlertsAreAlertViewsWithOneOkButton) {
    HeadlessApp app;
    Utils::alertError("Printer is offline");
    ASSERT_EQ(AlertView::shownAlerts().size(), 1u);
    // The alert is found through the list of shown alerts, as alertError is called without keeping
    // a result.
    auto alert = AlertView::shownAlerts().back();
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), "Printer is offline");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    // The alert takes the touches; its button closes it.
    auto window = app.delegate->window();
    Rect ok = alert->buttonAtIndex(0)->frameInWindow();
    // Tapping through the window also tests that the alert is on top and receives touches.
    window->tap({ok.midX(), ok.midY()});
    EXPECT_TRUE(AlertView::shownAlerts().empty());
}

}  // namespace

namespace {

// The window's size from the command line: a phone unless asked otherwise,
// and a tablet with "--tablet"; anything else is refused with the usage line.
TEST(KestrovaAppDelegateTest, CommandLineChoosesPhoneOrTabletSize) {
    // An empty size means that the arguments must be refused. That covers a size that is well
    // formed but too small, a missing height, text after the height and an unknown option.
    struct Case {
        std::vector<std::string> args;
        std::optional<Size> size;
    } cases[] = {
        {{}, Size{320, 480}},
        {{"--tablet"}, Size{768, 1024}},
        {{"--size=1024x768"}, Size{1024, 768}},
        {{"--size=10x10"}, std::nullopt},
        {{"--size=800"}, std::nullopt},
        {{"--size=800x600junk"}, std::nullopt},
        {{"--phone"}, std::nullopt},
    };
    for (auto& c : cases) {
        std::vector<std::string> words = {"kestrova"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // These pointers lead into the strings in words, so words must not change or go away while
        // argv is in use.
        for (auto& w : words) argv.push_back(w.data());
        std::string error;
        auto options =
            KestrovaAppDelegate::launchOptionsFrom(static_cast<int>(argv.size()), argv.data(), error);
        // Names the failing case by its last argument, which is the program name when there are
        // none.
        SCOPED_TRACE(words.back());
        // Stops on a mismatch, so both values can be read further down.
        ASSERT_EQ(options.has_value(), c.size.has_value()) << error;
        if (!options) {
            EXPECT_NE(error.find("usage: kestrova [--tablet | --size=WIDTHxHEIGHT]"), std::string::npos)
                << error;
            // A refused command line has no size to start an app with.
            continue;
        }
        EXPECT_EQ(options->windowSize, *c.size);
        // The size it starts with decides phone or tablet.
        HeadlessApp app(options->windowSize);
        EXPECT_EQ(app.delegate->deviceIsPhone(), c.size->width < 500);
    }
}

}  // namespace
