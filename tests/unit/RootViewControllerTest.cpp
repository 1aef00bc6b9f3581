/*
 * Drives the home screen in a headless application and checks its layout, its start-up work, its
 * printer row and the screens its buttons open. Some tests take the screen the application built
 * in its first tab; others create a RecordingHome, which stores delayed actions and login requests
 * so that a test can run them by hand. The tests share state through the globals profile,
 * wifiScanner, wifiReachability and printManager: a test changes the profile or taps a button,
 * then reads the labels, controllers or preview stack that result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClipboardController.h"
#include "ContactController.h"
#include "FavoritesController.h"
#include "KestrovaAppDelegate.h"
#include "PrintManager.h"
#include "Printer.h"
#include "Profile.h"
#include "RootViewController.h"
#include "RotatingNavigationController.h"
#include "UiTestSupport.h"
#include "WebController.h"
#include "WiFiReachability.h"
#include "WiFiScanner.h"
#include "platform/foundation/Log.h"

using platform::Rect;

namespace {

// The home screen with its delayed messages and its login recorded instead of run.
class RecordingHome : public RootViewController {
public:
    // One postponed message. The action is kept unrun, so a test can check its target and delay
    // and then call it at a moment of its choosing.
    struct Delayed {
        double seconds;
        platform::Action action;
    };
    // Kept in the order of the calls: after loading, index 0 is the scan and index 1 the login
    // check.
    std::vector<Delayed> delayed;
    // Holds the success action of each requested login. Calling an entry plays the part of a login
    // that went through; leaving it alone plays one still pending.
    std::vector<platform::Action> logins;

protected:
    void performAfter(double seconds, platform::Action action) override {
        delayed.push_back({seconds, std::move(action)});
    }
    void startLogin(platform::Action success) override { logins.push_back(std::move(success)); }
};

std::shared_ptr<Printer> printerOfType(int32_t type, const std::string& name) {
    auto p = std::make_shared<Printer>();
    p->setType(type);
    p->setTitle(name);
    return p;
}

// Returns the root screen of the first tab, or null if it is of another class, which the callers
// check. The tab itself must hold a navigation controller, because it is used without a check.
std::shared_ptr<RootViewController> tabHome(HeadlessApp& app) {
    auto nav = std::dynamic_pointer_cast<platform::NavigationController>(
        app.delegate->tabBarController()->viewControllers().front());
    return std::dynamic_pointer_cast<RootViewController>(nav->viewControllers().front());
}

TEST(RootViewControllerTest, TabletLayoutCentresTwoColumnsAndFollowsTheRotation) {
    struct Case {
        platform::Size window;
        // b is the button width, x1 and x2 the left edges of the two columns. With margins of 46
        // and a gap of 10, b is (W - 102) / 2: (768 - 102) / 2 = 333, and the second column starts
        // at 46 + 333 + 10 = 389. For 1024 the same sum gives 461 and 517.
        float b, x1, x2;
    };
    // Portrait W = 768 and landscape W = 1024.
    const Case portrait{{768, 1024}, 333, 46, 389}, landscape{{1024, 768}, 461, 46, 517};
    // Started in either orientation (the first step is the start itself), then turned.
    const std::vector<Case> runs[] = {{portrait, landscape, portrait}, {landscape, portrait, landscape}};
    // Each run turns away and back again, so a layout that adds to earlier frames instead of
    // computing them from the window width would drift and fail on the last step.
    for (auto& run : runs) {
        HeadlessApp app(run.front().window);
        auto home = tabHome(app);
        ASSERT_TRUE(home && home->isViewLoaded());
        for (size_t step = 0; step < run.size(); ++step) {
            const Case& c = run[step];
            // Changing the window size is the only trigger; the new frames must follow without any
            // further call from the test.
            app.delegate->window()->setSize(c.window);
            const auto& o = home->outlets();
            std::string at = "started " + std::to_string(static_cast<int>(run.front().window.width)) +
                             " wide, step " + std::to_string(step) + ": " +
                             std::to_string(static_cast<int>(c.window.width));
            EXPECT_EQ(o.btnPhotos->frame(), (Rect{c.x1, 80, c.b, 130})) << at;
            EXPECT_EQ(o.btnWeb->frame(), (Rect{c.x1, 220, c.b, 130})) << at;
            EXPECT_EQ(o.btnContacts->frame(), (Rect{c.x2, 80, c.b, 130})) << at;
            EXPECT_EQ(o.btnClipboard->frame(), (Rect{c.x2, 220, c.b, 130})) << at;
            // Pictures and captions centred on their buttons, their own sizes kept.
            EXPECT_FLOAT_EQ(o.btnPhotosImage->frame().x(), c.x1 + (c.b - 64) / 2) << at;
            // Centring can give half points, hence the float comparison: in portrait the first
            // column's caption sits at 46 + (333 - 130) / 2 = 147.5.
            EXPECT_FLOAT_EQ(o.btnWebText->frame().x(), c.x1 + (c.b - 130) / 2) << at;
            EXPECT_FLOAT_EQ(o.btnContactsImage->frame().x(), c.x2 + (c.b - 64) / 2) << at;
            EXPECT_FLOAT_EQ(o.btnClipboardText2->frame().x(), c.x2 + (c.b - 130) / 2) << at;
            EXPECT_EQ(o.btnClipboardText->frame().size, (platform::Size{130, 20})) << at;
            // The hint widths are read from the views, because only their right edges are fixed
            // against the button: the first ends 5 points beyond it and the second 15 points
            // short. In portrait the button ends at 722, so these edges are 727 and 707.
            float w1 = o.btnClipboardHelp1->frame().width(), w2 = o.btnClipboardHelp2->frame().width();
            EXPECT_FLOAT_EQ(o.btnClipboardHelp1->frame().x(), c.x2 + c.b - w1 + 5) << at;
            EXPECT_FLOAT_EQ(o.btnClipboardHelp2->frame().x(), c.x2 + c.b - w2 - 15) << at;
            // The hint lines ride inside their buttons; the table is not moved.
            EXPECT_EQ(o.lPhoto->superview(), o.btnPhotos);
            EXPECT_EQ(o.tableView->frame().x(), 0) << at;
        }
    }
}

// Both a rotation callback and a wider window are tried, and neither may move the buttons or
// change the reported orientation.
TEST(RootViewControllerTest, APhoneKeepsTheInterfaceFileLayout) {
    HeadlessApp app;
    auto home = tabHome(app);
    ASSERT_TRUE(home);
    home->didRotateFromInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft);
    app.delegate->window()->setSize({480, 320});
    const auto& o = home->outlets();
    EXPECT_EQ(o.btnPhotos->frame(), (Rect{15, 80, 140, 130}));
    EXPECT_EQ(o.btnContacts->frame(), (Rect{165, 220 - 140, 140, 130}));
    EXPECT_EQ(o.btnClipboardHelp2->frame(), (Rect{250, 226, 40, 22}));
    EXPECT_EQ(home->interfaceOrientation(), platform::InterfaceOrientation::Portrait);
}

TEST(RootViewControllerTest, LoadingSchedulesTheFirstScanThenTheLoginCheck) {
    HeadlessApp app;
    auto home = std::make_shared<RecordingHome>();
    // Asking for the view is what loads it, and loading schedules the two delayed actions.
    home->view();
    ASSERT_EQ(home->delayed.size(), 2u);
    // Both delays are equal, so the order of the two calls is what puts the scan ahead of the
    // login check.
    EXPECT_EQ(home->delayed[0].seconds, 0.1);
    EXPECT_EQ(home->delayed[0].action.target(), wifiScanner) << "the scan first";
    EXPECT_EQ(home->delayed[1].seconds, 0.1);
    EXPECT_EQ(home->delayed[1].action.target(), home) << "then the login check";
    EXPECT_EQ(home->navigationItem()->title(), "Kestrova Corvial");
    EXPECT_EQ(home->cellPrinter()->accessoryType(), platform::TableViewCellAccessory::DisclosureIndicator);
    EXPECT_EQ(home->photoPrintStarter()->popoverParent(), home->view());

    // The login check runs only for a service printer.
    struct Case {
        std::shared_ptr<Printer> printer;
        size_t logins;
    };
    const Case cases[] = {{nullptr, 0},
                          {printerOfType(1, "Nearby"), 0},
                          {printerOfType(2, "Peer"), 0},
                          {printerOfType(0, "Service"), 1}};
    for (auto& c : cases) {
        // The same screen serves all cases, so requests recorded by the previous one are cleared
        // first.
        home->logins.clear();
        profile->setPrinter(c.printer);
        // Runs the recorded login check by hand. It reads the printer at this moment, which is why
        // one recorded action can be repeated with a different printer in each case.
        home->delayed[1].action();
        EXPECT_EQ(home->logins.size(), c.logins)
            << (c.printer ? c.printer->title().value_or("") : std::string("none"));
    }
}

TEST(RootViewControllerTest, TheRowFollowsTheScannerTheWatcherAndTheLogin) {
    HeadlessApp app;
    auto home = std::make_shared<RecordingHome>();
    home->view();
    // Reads the label anew on each call, so it shows what the row displays now and not what the
    // profile holds.
    auto name = [&] { return home->cellPrinter()->lName()->textOrEmpty(); };
    profile->setPrinter(printerOfType(1, "Kitchen laser"));
    // A new printer in the profile does not by itself refresh the row; a notification from the
    // scanner or the watcher does.
    wifiScanner->notifyDelegates();
    EXPECT_EQ(name(), "Kitchen laser");
    profile->setPrinter(printerOfType(2, "Study inkjet"));
    wifiReachability->notifyDelegates();
    EXPECT_EQ(name(), "Study inkjet");
    profile->setPrinter(printerOfType(0, "Office"));
    home->delayed[1].action();
    ASSERT_EQ(home->logins.size(), 1u);
    EXPECT_EQ(name(), "Study inkjet") << "not before the login succeeds";
    // Running the stored success action is what finally brings the service printer's name into the
    // row.
    home->logins[0]();
    EXPECT_EQ(name(), "Office");

    // Neither list keeps the screen alive, and it leaves both when it goes.
    std::weak_ptr<RecordingHome> weak = home;
    // The recorded login check targets the screen and is stored inside it. If the action owned its
    // target, the two would keep each other alive and the weak pointer would not expire.
    home.reset();
    EXPECT_TRUE(weak.expired());
    // There is no value to compare here: the calls must simply return without reaching the
    // destroyed screen.
    wifiScanner->notifyDelegates();
    wifiReachability->notifyDelegates();
}

TEST(RootViewControllerTest, ContentButtonsOpenTheirScreensWithTheirOwnPreviewStack) {
    // No contact store for this test: the contacts screen opens on an empty book at once.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrova-bus", 1);
    // Created after the bus address is set, so everything the application starts sees that
    // address.
    HeadlessApp app;
    auto home = tabHome(app);
    ASSERT_TRUE(home);
    auto window = app.delegate->window();
    // Taps are aimed at view frames, so the layout must be settled before the first one is
    // computed.
    window->layoutIfNeeded();
    // Taps the centre of a view through the window, so the touch has to find its target as a real
    // one would, instead of calling the button's action directly.
    auto tap = [&](const std::shared_ptr<platform::View>& v) {
        Rect f = v->frameInWindow();
        window->tap({f.midX(), f.midY()});
    };

    // Contacts: presented by the home screen itself in a new stack, the home screen's
    // contact starter as its delegate. (No contact store answers here: an empty list.)
    tap(home->outlets().btnContacts);
    auto nav = std::dynamic_pointer_cast<RotatingNavigationController>(home->modalViewController());
    ASSERT_TRUE(nav);
    auto contacts = std::dynamic_pointer_cast<ContactController>(nav->viewControllers().front());
    ASSERT_TRUE(contacts);
    // The cast brings the starter to the delegate interface, so both sides are compared as
    // pointers of the same type.
    EXPECT_EQ(contacts->delegate(),
              std::static_pointer_cast<ContactControllerDelegate>(home->contactPrintStarter()));
    EXPECT_EQ(printManager->navCtrForPreview(), nav);
    // Back on the home screen the preview stack is cleared.
    home->dismissModalViewControllerAnimated(false);
    EXPECT_TRUE(home->isVisible());
    EXPECT_FALSE(printManager->navCtrForPreview());

    // Web and Clipboard: presented through the application delegate, each in a new stack.
    struct Case {
        std::shared_ptr<platform::Button> button;
        const char* screen;
    };
    // Unlike the contacts screen, these two are looked up on the tab bar controller, because that
    // is where the application delegate presents them.
    for (auto& c : {Case{home->outlets().btnWeb, "web"}, Case{home->outlets().btnClipboard, "clipboard"}}) {
        tap(c.button);
        auto shown = std::dynamic_pointer_cast<RotatingNavigationController>(
            app.delegate->tabBarController()->modalViewController());
        ASSERT_TRUE(shown) << c.screen;
        auto root = shown->viewControllers().front();
        if (std::string(c.screen) == "web")
            EXPECT_TRUE(std::dynamic_pointer_cast<WebController>(root));
        else
            EXPECT_TRUE(std::dynamic_pointer_cast<ClipboardController>(root));
        EXPECT_EQ(printManager->navCtrForPreview(), shown) << c.screen;
        // Dismissed before the next tap, which needs the home screen uncovered. Dismissing must
        // also clear the preview stack, just as it did for contacts.
        app.delegate->tabBarController()->dismissModalViewControllerAnimated(false);
        EXPECT_FALSE(printManager->navCtrForPreview()) << c.screen;
    }

    // Photos on a phone: the picker itself is the preview stack.
    tap(home->outlets().btnPhotos);
    // No navigation controller is wrapped around the picker: the print manager must hold the very
    // object the photo starter owns.
    EXPECT_EQ(printManager->navCtrForPreview(), home->photoPrintStarter()->imgPicker());
    home->photoPrintStarter()->imgPicker()->dismissPicker();
    EXPECT_FALSE(printManager->navCtrForPreview());

    // The printer row: a new printers list each time, and the row left unselected.
    std::shared_ptr<platform::ViewController> first;
    // The first list stays referenced in first, so its address cannot be reused, and a different
    // pointer on the second pass proves a new list. On the first pass the comparison is with null.
    for (int i = 0; i < 2; ++i) {
        window->layoutIfNeeded();
        auto table = home->outlets().tableView;
        Rect row = table->rectForRowAtIndexPath({0, 0});
        platform::Point p = table->convertToWindow({row.midX(), row.midY()});
        window->tap(p);
        // This nav hides the outer one: it is the home screen's own navigation controller, onto
        // which the list is pushed, not the stack made for contacts.
        auto nav = home->navigationController();
        auto list = std::dynamic_pointer_cast<FavoritesController>(nav->topViewController());
        ASSERT_TRUE(list);
        EXPECT_EQ(list->tableStyle(), platform::TableViewStyle::Grouped);
        EXPECT_NE(list, first);
        first = list;
        EXPECT_FALSE(table->indexPathForSelectedRow());
        // Returns to the home screen, so that the second pass can tap the row again.
        nav->popToRootViewControllerAnimated(false);
    }

    // Help: topic 0 on the home screen's own navigation controller.
    std::vector<std::pair<int, std::shared_ptr<platform::NavigationController>>> help;
    // Replaces the opening of help with a recorder, so no help screen covers the second hint
    // before it is tapped.
    KestrovaAppDelegate::setHelpOpener(
        [&](int topic, const std::shared_ptr<platform::NavigationController>& n) {
            help.emplace_back(topic, n);
        });
    tap(home->outlets().btnClipboardHelp1);
    tap(home->outlets().btnClipboardHelp2);
    // The recorder refers to the local vector, so it is removed before the test can end. No ASSERT
    // stands between setting and removing it, as a failed one would return early and leave the
    // reference behind.
    KestrovaAppDelegate::setHelpOpener(nullptr);
    ASSERT_EQ(help.size(), 2u);
    for (auto& [topic, n] : help) {
        EXPECT_EQ(topic, 0);
        EXPECT_EQ(n, home->navigationController());
    }
}

}  // namespace
