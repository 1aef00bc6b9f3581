// The printers list, the printer search form and its results, the settings
// screen and the driver choice, driven through their tables and bar buttons in
// the headless window. Requests to the print service are answered here by
// calling the screens' callbacks; the real wire is in the peer tests.
#include <gtest/gtest.h>

#include "DriverController.h"
#include "FavoritesController.h"
#include "FoundPrintersController.h"
#include "InetProvider.h"
#include "LoginController.h"
#include "PrinterCell.h"
#include "PrinterSearchController.h"
#include "PrintingPreferencesController.h"
#include "Profile.h"
#include "SettingsController.h"
#include "UiTestSupport.h"
#include "UserDetailsController.h"
#include "Utils.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Responder.h"

using namespace platform;

namespace {

// Builds an online printer without description or driver, which is enough for tests that look at
// titles, ids and kinds.
std::shared_ptr<Printer> makePrinter(int kind, const std::string& id, const std::string& title,
                                     bool generic = false) {
    auto p = std::make_shared<Printer>();
    p->setType(kind);
    p->setPublicId(id);
    p->setTitle(title);
    p->setOnline(true);
    p->setGeneric(generic);
    return p;
}

// Puts a person straight into the shared profile, which is what the screens take as being logged
// in. Nothing is asked of the service and no screen is told, so a screen already shown needs a
// refresh afterwards.
void logIn(const std::string& login = "ann") {
    auto person = std::make_shared<Person>();
    person->setProperty(Person::Login, login);
    profile->setPerson(person);
}

// Common ground for the screen tests: a headless app, a WiFi answer the test controls, and a list
// of the alerts raised. The app is declared first, so it exists before the members that point into
// it and is destroyed after them. The opener is a plain screen at the bottom of a test's stack;
// seeing it on top again shows that the tested screen has closed itself.
struct ScreensTest : ::testing::Test {
    HeadlessApp app;
    bool wifi = true;
    std::vector<std::string> alerts;
    std::shared_ptr<Window> window;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<ViewController> opener = std::make_shared<ViewController>();

    void SetUp() override {
        PrinterCell::setWiFiState([this] { return wifi; });
        // Errors shown through Utils are written down as "title: message" instead of opening a
        // dialog, for example "Error: Service reported error".
        Utils::setAlertPresenter(
            [this](const std::string& m, const std::string& t) { alerts.push_back(t + ": " + m); });
        // Requests these tests start go nowhere: the answers come from the tests.
        Utils::writeSettingForKey("service-url",
                                  PlistValue(std::string("http://127.0.0.1:1/qzService.asmx")));
        window = app.delegate->window();
        // The first tab's stack takes the screens under test; the settings live in the second tab
        // and are fetched by settingsTab.
        nav = std::dynamic_pointer_cast<NavigationController>(
            app.delegate->tabBarController()->viewControllers()[0]);
        nav->pushViewController(opener, false);
    }
    void TearDown() override {
        // Stops the provider before the screens are destroyed, since a test may leave a request
        // under way. It may be absent, hence the check.
        if (inetProvider) inetProvider->stop();
        // Open alerts are kept in a static list, and a test that counts them expects to start from
        // none.
        AlertView::dismissAll();
        PrinterCell::setWiFiState(nullptr);
    }
    // Shows a screen without animation and lays it out at once, so that its table has rows and
    // frames for the calls that follow.
    template <class T>
    std::shared_ptr<T> push(std::shared_ptr<T> screen) {
        nav->pushViewController(screen, false);
        window->layoutIfNeeded();
        return screen;
    }
    // Selects a row the way a finger would, through the window and its hit testing. The row is
    // scrolled into view first, because a tap on a spot outside the visible part would miss it,
    // and its middle is converted from table to window coordinates.
    void tapRow(TableView& table, IndexPath path) {
        table.scrollToRowAtIndexPath(path, TableViewScrollPosition::None, false);
        Rect r = table.rectForRowAtIndexPath(path);
        window->tap(table.convertToWindow({r.midX(), r.midY()}));
        window->layoutIfNeeded();
    }
    // Taps whatever button is on the right of the bar at that moment, so the same call means Edit,
    // Done or Auto-Select depending on the screen's state. The layout beforehand makes sure a
    // button that was just exchanged is the one found.
    void tapRightBarButton() {
        window->layoutIfNeeded();
        auto b = nav->navigationBar()->rightButton();
        ASSERT_TRUE(b);
        Rect r = b->frameInWindow();
        window->tap({r.midX(), r.midY()});
        window->layoutIfNeeded();
    }
    // The waiting overlay is a single view owned by the app delegate, and it counts as shown while
    // it is attached to a parent.
    bool overlayShown() const { return app.delegate->activityView()->superview() != nullptr; }
};

// --- The printers list ---

using FavoritesTest = ScreensTest;

// Printer cells keep their title in a label of their own, other cells in the standard one. A
// missing cell gives "(no cell)", so a failed comparison says so instead of crashing.
std::string cellText(const std::shared_ptr<TableViewCell>& c) {
    if (auto pc = std::dynamic_pointer_cast<PrinterCell>(c)) return pc->lName()->textOrEmpty();
    return c ? c->textLabel()->textOrEmpty() : "(no cell)";
}

TEST_F(FavoritesTest, NothingKnownAndNoNetwork) {
    // The network goes off before the screen is built, so the header and footer are checked as
    // they first come up.
    wifi = false;
    auto screen = push(std::make_shared<FavoritesController>());
    auto table = screen->tableView();
    EXPECT_EQ(screen->title(), "Printers");
    EXPECT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    // The remote group has a row even without printers: the last one leads to the search, or to
    // the login while nobody is logged in. The nearby group has no such row and can be empty.
    EXPECT_EQ(table->numberOfRowsInSection(1), 1);
    EXPECT_EQ(table->numberOfRowsInSection(2), 0);
    EXPECT_EQ(screen->wifiLabel()->text(), "WiFi is off");
    EXPECT_EQ(screen->wifiIndicator()->image(), Image::named("offline.png"));
    EXPECT_EQ(table->footerViewForSection(0), screen->footerWifi());
    EXPECT_EQ(screen->lFooterWifi()->text(), "This feature requires WiFi network");
    EXPECT_FALSE(screen->lFooterWifi()->hidden());
    EXPECT_TRUE(screen->lGeneric()->hidden());
    auto find = table->cellForRowAtIndexPath({1, 0});
    EXPECT_EQ(find, screen->cellFind());
    EXPECT_EQ(cellText(find), "Login to view");
    EXPECT_EQ(find->textLabel()->textAlignment(), TextAlignment::Center);
    EXPECT_EQ(find->accessoryType(), TableViewCellAccessory::None);
    EXPECT_FALSE(screen->btnEdit()->enabled());
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), screen->btnEdit());
    // Geometry of the groups: 46-point headers, 30 and 60 points of footer, 48-point rows.
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 46);
    EXPECT_EQ(table->rectForFooterInSection(0).height(), 30);
    EXPECT_EQ(table->rectForFooterInSection(1).height(), 60);
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).height(), 48);
    EXPECT_EQ(table->rectForHeaderInSection(2).height(), 0);
    // The network comes up while the list is shown: the header and footer follow at once.
    wifi = true;
    // Calls what the reachability watcher would call. With the network up and still no nearby
    // printers, the footer changes from asking for WiFi to "None found".
    screen->wifiReachability_Changed();
    EXPECT_EQ(screen->wifiLabel()->text(), "WiFi is on");
    EXPECT_EQ(screen->wifiIndicator()->image(), Image::named("online.png"));
    EXPECT_EQ(screen->lFooterWifi()->text(), "None found");
}

TEST_F(FavoritesTest, GroupsFollowTheProfileOrderAndMarkTheCurrentPrinter) {
    logIn();
    auto r1 = makePrinter(Printer::Inet, "r1", "Remote one");
    auto n1 = makePrinter(Printer::WiFi, "n1", "Nearby one");
    auto r2 = makePrinter(Printer::Inet, "r2", "Remote two");
    auto p1 = makePrinter(Printer::Ptp, "p1", "Peer one");
    // The kinds alternate in the profile, and the list pulls them apart while keeping their order:
    // n1 and p1 form section 0, r1 and r2 form section 1 ahead of the find row. Row numbers are
    // therefore not positions in the profile.
    profile->setPrinters({r1, n1, r2, p1});
    profile->setPrinter(r2);
    auto screen = push(std::make_shared<FavoritesController>());
    auto table = screen->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    ASSERT_EQ(table->numberOfRowsInSection(1), 3);
    EXPECT_EQ(cellText(table->cellForRowAtIndexPath({0, 0})), "Nearby one");
    EXPECT_EQ(cellText(table->cellForRowAtIndexPath({0, 1})), "Peer one");
    EXPECT_EQ(cellText(table->cellForRowAtIndexPath({1, 0})), "Remote one");
    EXPECT_EQ(cellText(table->cellForRowAtIndexPath({1, 1})), "Remote two");
    EXPECT_EQ(cellText(table->cellForRowAtIndexPath({1, 2})), "Find more remote printers");
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 2})->accessoryType(),
              TableViewCellAccessory::DisclosureIndicator);
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 1})->accessoryType(), TableViewCellAccessory::Checkmark);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->accessoryType(), TableViewCellAccessory::None);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->reuseIdentifier(), "cell");
    EXPECT_TRUE(screen->btnEdit()->enabled());
    // Both lookups work by identity: an equal record elsewhere is not the listed one.
    EXPECT_EQ(screen->printerAtIndexPath({0, 1}), p1);
    // Row 2 is the find row and section 2 is empty, so neither has a printer; the lookup answers
    // null instead of reading past the group.
    EXPECT_EQ(screen->printerAtIndexPath({1, 2}), nullptr);
    EXPECT_EQ(screen->printerAtIndexPath({2, 0}), nullptr);
    EXPECT_EQ(screen->indexPathForPrinter(r2), (IndexPath{1, 1}));
    EXPECT_EQ(screen->indexPathForPrinter(p1), (IndexPath{0, 1}));
    EXPECT_EQ(screen->indexPathForPrinter(makePrinter(Printer::Inet, "r2", "copy")), std::nullopt);
    // Nearby printers without a generic driver: no footer view, the gap stays.
    EXPECT_EQ(table->footerViewForSection(0), nullptr);
    EXPECT_EQ(table->rectForFooterInSection(0).height(), 30);
    // The listed record itself is changed, so the screen has to be told. One generic driver among
    // the nearby printers is enough to bring the footer back, this time with the generic notice in
    // place of the WiFi text.
    n1->setGeneric(true);
    screen->wifiScanner_UpdatedProfile();
    EXPECT_EQ(table->footerViewForSection(0), screen->footerWifi());
    EXPECT_TRUE(screen->lFooterWifi()->hidden());
    EXPECT_FALSE(screen->lGeneric()->hidden());
    EXPECT_EQ(screen->lGeneric()->text(), "Using generic driver");
}

// Follows the Edit button through its states. The order matters: the list must be refreshed while
// someone is logged in before Edit can be tapped, and a tap on a row means something different
// inside and outside editing.
TEST_F(FavoritesTest, SelectingInAndOutOfEditing) {
    logIn();
    auto n1 = makePrinter(Printer::WiFi, "n1", "Nearby one");
    auto r1 = makePrinter(Printer::Inet, "r1", "Remote one");
    profile->setPrinters({n1, r1});
    profile->setPrinter(n1);
    auto screen = push(std::make_shared<FavoritesController>());
    auto table = screen->tableView();
    // Edit: the button turns into Done, remote rows get delete controls, the find row insert.
    tapRightBarButton();
    EXPECT_TRUE(table->editing());
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), screen->btnDone());
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 0})->editingStyle(), TableViewCellEditingStyle::Delete);
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 1})->editingStyle(), TableViewCellEditingStyle::Insert);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->editingStyle(), TableViewCellEditingStyle::None);
    // Selecting while editing moves the check mark and keeps the screen.
    tapRow(*table, {1, 0});
    EXPECT_EQ(profile->printer(), r1);
    // While editing, the accessory in use may differ from the normal one, so the current accessory
    // is asked for here.
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 0})->currentAccessory(), TableViewCellAccessory::Checkmark);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->currentAccessory(), TableViewCellAccessory::None);
    EXPECT_EQ(nav->topViewController(), screen);
    // The choice is also written to the settings, under the printer's public id.
    EXPECT_EQ(Utils::settingForKey("selected-favorite", std::nullopt), PlistValue(std::string("r1")));
    // A logout elsewhere disables Edit at the next refresh but leaves editing on.
    tapRightBarButton();
    EXPECT_FALSE(table->editing());
    profile->setPerson(nullptr);
    screen->refresh();
    EXPECT_FALSE(screen->btnEdit()->enabled());
    logIn();
    screen->refresh();
    // Logs in and starts editing first, then logs out: Edit would be disabled the other way round
    // and editing could not begin.
    tapRightBarButton();
    profile->setPerson(nullptr);
    screen->refresh();
    EXPECT_TRUE(table->editing());
    // Done still works with nobody logged in, so the user is not stuck in editing.
    tapRightBarButton();
    // Out of editing a selection closes the screen.
    tapRow(*table, {0, 0});
    EXPECT_EQ(profile->printer(), n1);
    EXPECT_EQ(nav->topViewController(), opener);
}

TEST_F(FavoritesTest, FindRowOpensTheSearchWithTheListAsDelegate) {
    logIn();
    auto screen = push(std::make_shared<FavoritesController>());
    tapRow(*screen->tableView(), {1, 0});
    auto search = std::dynamic_pointer_cast<PrinterSearchController>(nav->topViewController());
    ASSERT_TRUE(search);
    EXPECT_EQ(search->delegate(), std::static_pointer_cast<FoundPrintersControllerDelegate>(screen));
    EXPECT_EQ(search->tableStyle(), TableViewStyle::Grouped);
    // The insert control in editing opens it too.
    nav->popViewControllerAnimated(false);
    window->layoutIfNeeded();
    tapRightBarButton();
    screen->tableView()->tapEditingControl({1, 0});
    EXPECT_TRUE(std::dynamic_pointer_cast<PrinterSearchController>(nav->topViewController()));
}

// Deletes a remote printer through the table and checks which printer becomes current. If the
// deleted one was current, the first printer left in the profile takes over, whatever its kind:
// from r1, n2, r3 without r1 that is n2. If another was current it stays, and an empty list leaves
// none.
TEST_F(FavoritesTest, DislikeChoosesTheNextCurrentPrinter) {
    struct Case {
        const char* what;
        std::vector<std::string> list;  // "n" nearby, "r" remote; the ids
        std::string current, disliked;
        std::optional<std::string> after;
    } cases[] = {
        {"the only printer, current", {"r1"}, "r1", "r1", std::nullopt},
        {"current and first of the list: the second, though nearby", {"r1", "n2", "r3"}, "r1", "r1", "n2"},
        {"current but not first: the first", {"n1", "r2", "r3"}, "r3", "r3", "n1"},
        {"not current: unchanged", {"r1", "r2", "n3"}, "n3", "r2", "n3"},
    };
    // The cases share one app, so each sets the person, the printers and the current printer anew
    // and pops its screen at the end.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        logIn();
        Profile::PrinterList list;
        // The first letter of the id picks the kind, and the id doubles as the title.
        for (auto& id : c.list)
            list.push_back(makePrinter(id[0] == 'r' ? Printer::Inet : Printer::WiFi, id, id));
        profile->setPrinters(list);
        // Returns the very object handed to the profile, because the screen finds rows by
        // identity. The local list still holds the deleted printer, so it can be looked up after
        // the profile has dropped it.
        auto byId = [&](const std::string& id) {
            for (auto& p : list)
                if (p->publicId() == id) return p;
            return std::shared_ptr<Printer>();
        };
        profile->setPrinter(byId(c.current));
        auto screen = push(std::make_shared<FavoritesController>());
        auto table = screen->tableView();
        tapRightBarButton();
        auto path = screen->indexPathForPrinter(byId(c.disliked));
        ASSERT_TRUE(path);
        // Counts the find row too. As the deleted printer is a remote one in these cases, the
        // number must drop by exactly one.
        int remoteRows = table->numberOfRowsInSection(1);
        table->tapEditingControl(*path);
        table->confirmDeletion(*path);
        // The screen has to remember the row, because the answer to a deletion comes without a
        // printer.
        EXPECT_EQ(screen->rowToDelete(), path->row);
        EXPECT_TRUE(overlayShown());
        // A null answer means the deletion went through. The row disappears at this point and not
        // at the confirmation, so a failure has nothing to undo.
        screen->changePrintersRequestFinished(nullptr);
        EXPECT_FALSE(overlayShown());
        auto now = profile->printer();
        EXPECT_EQ(now ? now->publicId() : std::nullopt, c.after);
        EXPECT_EQ(profile->printers().size(), c.list.size() - 1);
        EXPECT_EQ(screen->indexPathForPrinter(byId(c.disliked)), std::nullopt);
        EXPECT_EQ(table->numberOfRowsInSection(1), remoteRows - 1);
        EXPECT_TRUE(table->editing());
        if (now) {
            // The path is looked up again since rows have moved; the new current printer may even
            // be in the other section, as n2 is in the second case.
            auto at = screen->indexPathForPrinter(now);
            ASSERT_TRUE(at);
            EXPECT_EQ(table->cellForRowAtIndexPath(*at)->currentAccessory(),
                      TableViewCellAccessory::Checkmark);
        }
        nav->popToViewController(opener, false);
    }
}

// Adds printers as if picked in the search and plays the service's answers. The screen uses one
// callback for likes and dislikes, so it must know which of the two it is waiting for: the same
// null that removes a row after a dislike has to be harmless after a like.
TEST_F(FavoritesTest, LikeAddsOrReplacesAndFailuresChangeNothing) {
    logIn();
    auto old = makePrinter(Printer::Inet, "r1", "Old title");
    auto n1 = makePrinter(Printer::WiFi, "n1", "Nearby");
    profile->setPrinters({old, n1});
    profile->setPrinter(n1);
    auto screen = push(std::make_shared<FavoritesController>());
    auto table = screen->tableView();
    // The echo of a like for a printer already listed replaces it in place.
    screen->foundPrintersController_PrinterSelected(makePrinter(Printer::Inet, "r1", "picked"));
    EXPECT_TRUE(overlayShown());
    auto echo = makePrinter(Printer::Inet, "r1", "New title");
    screen->changePrintersRequestFinished(echo);
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(profile->printers().size(), 2u);
    // The replacement keeps place 0, and being liked also makes it current in place of n1.
    EXPECT_EQ(profile->printers()[0], echo);
    EXPECT_EQ(profile->printer(), echo);
    EXPECT_EQ(cellText(table->cellForRowAtIndexPath({1, 0})), "New title");
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 0})->accessoryType(), TableViewCellAccessory::Checkmark);
    // A new one is appended.
    screen->foundPrintersController_PrinterSelected(makePrinter(Printer::Inet, "r9", "nine"));
    screen->changePrintersRequestFinished(makePrinter(Printer::Inet, "r9", "Nine"));
    // Three rows: r1, the new r9 and the find row.
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    EXPECT_EQ(cellText(table->cellForRowAtIndexPath({1, 1})), "Nine");
    // A like answered without a printer removes nothing.
    screen->foundPrintersController_PrinterSelected(makePrinter(Printer::Inet, "r5", "five"));
    screen->changePrintersRequestFinished(nullptr);
    // Still the echo, n1 and r9; the unanswered r5 was not added either.
    EXPECT_EQ(profile->printers().size(), 3u);
    // A failed dislike leaves the row, the editing and shows the error.
    tapRightBarButton();
    table->tapEditingControl({1, 0});
    table->confirmDeletion({1, 0});
    screen->requestFailedWithError("Service reported error");
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(alerts, std::vector<std::string>{"Error: Service reported error"});
    EXPECT_EQ(profile->printers().size(), 3u);
    // Compares with the same three rows as before the failed request, now that the overlay is gone
    // and the alert is recorded.
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    EXPECT_TRUE(table->editing());
}

TEST_F(FavoritesTest, AfterLogoutTheCurrentServicePrinterStaysAboveLoginToView) {
    logIn();
    auto r1 = makePrinter(Printer::Inet, "r1", "Kept offline");
    profile->setPrinters({r1, makePrinter(Printer::Inet, "r2", "Dropped")});
    profile->setPrinter(r1);
    // Logging out drops the remote printers except the current one, so r1 stays and r2 goes. Two
    // rows remain, the kept printer and the login row.
    profile->logout();
    auto screen = push(std::make_shared<FavoritesController>());
    auto table = screen->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(1), 2);
    EXPECT_EQ(cellText(table->cellForRowAtIndexPath({1, 0})), "Kept offline");
    EXPECT_EQ(cellText(table->cellForRowAtIndexPath({1, 1})), "Login to view");
}

TEST_F(FavoritesTest, SubscriptionsDoNotKeepTheListAlive) {
    // The weak pointer tells whether anything still owns the screen after it has been closed.
    std::weak_ptr<FavoritesController> weak;
    {
        // The inner block ends the test's own ownership; with this pointer still alive the check
        // after the block could not hold.
        auto screen = push(std::make_shared<FavoritesController>());
        weak = screen;
        // While shown, both lists reach it: the scanner's news and the watcher's.
        wifi = false;
        // The scanner's news makes the screen read the WiFi state again as well, so the label
        // changes although the watcher has said nothing.
        wifiScanner->notifyDelegates();
        EXPECT_EQ(screen->wifiLabel()->text(), "WiFi is off");
        auto n1 = makePrinter(Printer::WiFi, "n1", "Found meanwhile");
        profile->setPrinters({n1});
        wifi = true;
        wifiReachability->notifyDelegates();
        EXPECT_EQ(screen->wifiLabel()->text(), "WiFi is on");
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);
        // Popping gives up the stack's ownership. After that a subscription holding a strong
        // pointer would be the thing keeping the screen alive.
        nav->popViewControllerAnimated(false);
        window->layoutIfNeeded();
    }
    EXPECT_TRUE(weak.expired());
    // Both lists tell their subscribers without reaching the destroyed screen.
    wifiScanner->notifyDelegates();
    wifiReachability->notifyDelegates();
}

// --- Printer search and results ---

using SearchTest = ScreensTest;

// A printers list that writes down the printers picked in the search. It does not pass them on to
// the base class, so no like request is started and the picks can be checked by themselves.
struct PickRecorder : FavoritesController {
    std::vector<std::shared_ptr<Printer>> picked;
    void foundPrintersController_PrinterSelected(const std::shared_ptr<Printer>& p) override {
        picked.push_back(p);
    }
};

TEST_F(SearchTest, FormStartsFocusedWithTheSwitchOnAndFailuresKeepIt) {
    auto search = push(std::make_shared<PrinterSearchController>());
    // Sent by hand, because the keyword field takes the focus at this step and the checks and
    // typing below depend on it.
    search->viewDidAppear(false);
    auto table = search->tableView();
    EXPECT_EQ(search->title(), "Find Printers");
    EXPECT_FALSE(table->scrollEnabled());
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), search->cellKeyword());
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), search->cellOnline());
    // The second section has no rows and is there for its header view, which carries the help
    // button.
    EXPECT_EQ(table->numberOfRowsInSection(1), 0);
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 25);
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 30);
    EXPECT_EQ(table->headerViewForSection(1), search->headerView2());
    // The button ends 20 points from the right edge, at x = 320 - 18 - 20 = 282. It is centred in
    // the 30-point header: (30 - 19) / 2 = 5.5.
    EXPECT_EQ(search->btnHelp()->frame(), (Rect{320 - 18 - 20, 5.5f, 18, 19}));
    auto field = search->cellKeyword()->textField();
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->placeholder(), "Keyword");
    EXPECT_EQ(field->returnKeyType(), ReturnKeyType::Search);
    EXPECT_EQ(field->autocorrectionType(), TextAutocorrection::No);
    EXPECT_EQ(field->autocapitalizationType(), TextAutocapitalization::None);
    EXPECT_TRUE(search->cellOnline()->checkbox()->on());
    EXPECT_EQ(search->cellOnline()->textLabel()->text(), "Online printers only");
    EXPECT_TRUE(field->enablesReturnKeyAutomatically());
    EXPECT_EQ(field->clearButtonMode(), TextFieldViewMode::Always);
    // The clear button shows over text and empties the field; an empty keyword
    // cannot even be sent: the return key is disabled.
    EXPECT_FALSE(field->showsClearButton());
    window->typeText("abc");
    ASSERT_TRUE(field->showsClearButton());
    Rect clear = field->clearButtonRect();
    // The clear button's rectangle is in the field's own coordinates and has to be converted for a
    // tap on the window.
    window->tap(field->convertToWindow({clear.midX(), clear.midY()}));
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(field->isFirstResponder());
    window->pressReturn();
    // The refusal is checked in two ways: the field answers no to the return key, and no overlay
    // shows that a request had been started.
    EXPECT_FALSE(field->lastReturnAnswer());
    EXPECT_FALSE(overlayShown());
    // A failure hides the overlay, gives the focus back and keeps the form.
    window->typeText("  ");
    window->pressReturn();
    EXPECT_TRUE(overlayShown());
    EXPECT_FALSE(field->isFirstResponder());
    search->requestFailedWithError("Invalid response from service");
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "  ");
    EXPECT_EQ(alerts, std::vector<std::string>{"Error: Invalid response from service"});
    EXPECT_EQ(nav->topViewController(), search);
}

TEST_F(SearchTest, ResultsListTheAnswerAndReturnPastTheForm) {
    // The recorder stands in for the printers list, since the search reports its picks to the list
    // that opened it.
    auto list = push(std::make_shared<PickRecorder>());
    list->findInetPrinters();
    window->layoutIfNeeded();
    auto search = std::dynamic_pointer_cast<PrinterSearchController>(nav->topViewController());
    ASSERT_TRUE(search);
    // Zero results: the screen opens with "No printers found".
    search->searchPrintersRequestFinished({});
    window->layoutIfNeeded();
    auto found = std::dynamic_pointer_cast<FoundPrintersController>(nav->topViewController());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title(), "Found Printers");
    EXPECT_EQ(found->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(found->titleForHeaderInSection(*found->tableView(), 0), "No printers found");
    nav->popViewControllerAnimated(false);
    window->layoutIfNeeded();
    // Two results in the answer's order; picking one tells the list and pops both screens.
    auto a = makePrinter(Printer::Inet, "a", "First"), b = makePrinter(Printer::Inet, "b", "Second");
    // The second printer is given an offline state and a description, so its row can be told from
    // the first one in icon and text as well as in name.
    b->setOnline(false);
    b->setDescription(std::string("Bob's office"));
    search->searchPrintersRequestFinished({a, b});
    window->layoutIfNeeded();
    // The earlier results screen was popped, and the new answer opens another one that has to be
    // fetched from the stack.
    found = std::dynamic_pointer_cast<FoundPrintersController>(nav->topViewController());
    ASSERT_TRUE(found);
    auto table = found->tableView();
    EXPECT_EQ(found->titleForHeaderInSection(*table, 0), std::nullopt);
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    auto second = std::dynamic_pointer_cast<PrinterCell>(table->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->lName()->text(), "Second");
    EXPECT_EQ(second->lOwner()->text(), "Bob's office");
    EXPECT_EQ(second->ivType()->image(), Image::named("inet-offline.png"));
    EXPECT_EQ(second->accessoryType(), TableViewCellAccessory::None);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).height(), 48);
    tapRow(*table, {0, 1});
    ASSERT_EQ(list->picked.size(), 1u);
    // The recorded printer is the same object that came in the answer. Picking row 1 rather than
    // row 0 shows that the row number is used.
    EXPECT_EQ(list->picked[0], b);
    // One tap closes both the results and the form, which leaves the list on top.
    EXPECT_EQ(nav->topViewController(), list);
}

// --- Settings and the driver choice ---

using SettingsTest = ScreensTest;

// Fetches the settings screen that the app itself built, at the bottom of the second tab's stack.
// The result is null if another kind of screen is there, so callers can assert on it.
std::shared_ptr<SettingsController> settingsTab(HeadlessApp& app) {
    auto nav = std::dynamic_pointer_cast<NavigationController>(
        app.delegate->tabBarController()->viewControllers()[1]);
    return std::dynamic_pointer_cast<SettingsController>(nav->viewControllers().front());
}

TEST_F(SettingsTest, RowsFollowTheLoginAndThePrinter) {
    auto settings = settingsTab(app);
    ASSERT_TRUE(settings);
    // Taps go through the window, so the settings tab must be the visible one.
    app.delegate->tabBarController()->setSelectedIndex(1);
    window->layoutIfNeeded();
    auto table = settings->tableView();
    ASSERT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(settings->titleForHeaderInSection(*table, 0), "General");
    EXPECT_EQ(settings->titleForHeaderInSection(*table, 1), "Remote printing");
    EXPECT_EQ(settings->titleForHeaderInSection(*table, 2), "Nearby printing");
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), settings->cellPreferences());
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 0}), settings->cellUserDetails());
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 1}), settings->cellLogout());
    EXPECT_EQ(table->cellForRowAtIndexPath({2, 0}), settings->cellDriver());
    // Nobody logged in, no printer: grey rows without highlight, "Login".
    EXPECT_EQ(settings->cellPreferences()->textLabel()->textColor(), Color::gray(0.5f));
    EXPECT_EQ(settings->cellPreferences()->selectionStyle(), TableViewCellSelectionStyle::None);
    EXPECT_EQ(settings->cellUserDetails()->detailTextLabel()->text(), "");
    EXPECT_EQ(settings->cellUserDetails()->selectionStyle(), TableViewCellSelectionStyle::None);
    EXPECT_EQ(settings->cellLogout()->textLabel()->text(), "Login");
    EXPECT_EQ(settings->cellDriver()->detailTextLabel()->text(), "auto-select");
    auto sNav = settings->navigationController();
    // The grey rows must also ignore touches: there is no printer to set preferences for and no
    // person to show, so the settings stay on top.
    tapRow(*table, {0, 0});
    tapRow(*table, {1, 0});
    EXPECT_EQ(sNav->topViewController(), settings);
    // Logged in with a current printer and a manual driver.
    logIn("ann@example");
    auto p = makePrinter(Printer::WiFi, "n1", "Nearby");
    profile->setPrinters({p});
    profile->setPrinter(p);
    profile->setManualDriver(Printer::composeDriver(1, "bjc-8200", "Canon BJC-8200"));
    // The profile was changed directly, and the rows take over the new state on this call.
    settings->refresh();
    EXPECT_EQ(settings->cellPreferences()->textLabel()->textColor(), Color::black());
    EXPECT_EQ(settings->cellPreferences()->selectionStyle(), TableViewCellSelectionStyle::Blue);
    EXPECT_EQ(settings->cellUserDetails()->detailTextLabel()->text(), "ann@example");
    EXPECT_EQ(settings->cellLogout()->textLabel()->text(), "Logout");
    // The row shows just the code, the last field of "Canon BJC-8200,1,bjc-8200".
    EXPECT_EQ(settings->cellDriver()->detailTextLabel()->text(), "bjc-8200");
    // "No" keeps the person; "Yes" logs out.
    tapRow(*table, {1, 1});
    // The question is an AlertView of its own and does not pass through the recorder set in SetUp,
    // so it is looked up in the list of shown alerts.
    ASSERT_EQ(AlertView::shownAlerts().size(), 1u);
    auto alert = AlertView::shownAlerts().back();
    EXPECT_EQ(alert->title(), "Logout");
    EXPECT_EQ(alert->message(), "Are you sure you want to log out?");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "No");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Yes");
    // Index 0 is "No" and index 1 is "Yes", as checked just above.
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(profile->person());
    tapRow(*table, {1, 1});
    // A count of one again shows that the first question left the list when it was answered.
    ASSERT_EQ(AlertView::shownAlerts().size(), 1u);
    AlertView::shownAlerts().back()->dismissWithClickedButtonIndex(1, false);
    window->layoutIfNeeded();
    EXPECT_FALSE(profile->person());
    EXPECT_EQ(settings->cellLogout()->textLabel()->text(), "Login");
    EXPECT_EQ(settings->cellUserDetails()->detailTextLabel()->text(), "");
    // The driver row opens the driver choice.
    tapRow(*table, {2, 0});
    EXPECT_TRUE(std::dynamic_pointer_cast<DriverController>(sNav->topViewController()));
}

using DriverTest = ScreensTest;

TEST_F(DriverTest, SearchPicksFromTheFilteredListAndAutoSelectClears) {
    auto driver = push(std::make_shared<DriverController>());
    EXPECT_EQ(driver->title(), "Driver");
    EXPECT_EQ(driver->navigationItem()->rightBarButtonItem(), driver->btnReset());
    EXPECT_EQ(driver->btnReset()->title(), "Auto-Select");
    // This and the reference to the shown items further down refer into the controller. They must
    // not be used once the driver pointer is given a fresh screen later in the test.
    auto& items = driver->items();
    ASSERT_GT(items.size(), 500u);
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
    EXPECT_EQ(driver->displayItems(), items);
    auto table = driver->tableView();
    EXPECT_EQ(table->numberOfRowsInSection(0), static_cast<int>(items.size()));
    auto first = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->style(), TableViewCellStyle::Subtitle);
    EXPECT_EQ(first->textLabel()->text(), Printer::driverTitle(items[0]));
    // An entry is a whole driver string, as made by composeDriver; the cell shows its title above
    // its code.
    EXPECT_EQ(first->detailTextLabel()->text(), Printer::driverCode(items[0]));

    // Typing narrows the list as each letter comes, ignoring case.
    Rect bar = driver->searchBar()->frameInWindow();
    window->tap({bar.midX(), bar.midY()});
    // The letters are sent one by one so that the filter runs on each growing text, as it does for
    // a user.
    for (char c : std::string("DESKJET 9")) window->typeText(std::string(1, c));
    window->layoutIfNeeded();
    auto& shown = driver->displayItems();
    ASSERT_FALSE(shown.empty());
    ASSERT_LT(shown.size(), items.size());
    // The match is looked for in the whole entry, so a hit in the code counts as well as one in
    // the title.
    for (auto& s : shown) EXPECT_TRUE(containsIgnoringCase(s, "deskjet 9")) << s;
    // The matches appear in a table of their own, which is the one that has to be tapped.
    auto results = driver->searchDisplayController()->searchResultsTableView();
    EXPECT_EQ(results->numberOfRowsInSection(0), static_cast<int>(shown.size()));
    // Choosing the second match stores that match, not the second entry of the whole list.
    std::string expected = shown.size() > 1 ? shown[1] : shown[0];
    tapRow(*results, {0, shown.size() > 1 ? 1 : 0});
    EXPECT_EQ(profile->manualDriver(), expected);
    // A screen that applied the tapped row number to the full list would have stored this entry.
    EXPECT_NE(profile->manualDriver(), items[1]);
    EXPECT_EQ(nav->topViewController(), opener);
    // Closing the screen must also give up the search bar's focus, or later typing would go to a
    // screen that is gone.
    EXPECT_FALSE(Responder::firstResponder());

    // A fresh screen: no match leaves the results empty, ending the search shows the whole list.
    driver = push(std::make_shared<DriverController>());
    bar = driver->searchBar()->frameInWindow();
    window->tap({bar.midX(), bar.midY()});
    window->typeText("no such driver at all");
    window->layoutIfNeeded();
    EXPECT_TRUE(driver->displayItems().empty());
    // Escape ends the search and drops the filter, so the full list of drivers is back.
    window->pressEscape();
    window->layoutIfNeeded();
    EXPECT_EQ(driver->displayItems(), driver->items());
    EXPECT_EQ(driver->tableView()->numberOfRowsInSection(0), static_cast<int>(driver->items().size()));
    // Auto-Select removes the manual driver that the first half of the test stored, and closes the
    // screen like a choice does.
    tapRightBarButton();
    EXPECT_EQ(profile->manualDriver(), std::nullopt);
    EXPECT_EQ(nav->topViewController(), opener);
}

// --- Through the shared login ---

using LoginPathsTest = ScreensTest;

TEST_F(LoginPathsTest, LoginToViewRefreshesTheListAfterASuccessfulLogin) {
    auto screen = push(std::make_shared<FavoritesController>());
    auto table = screen->tableView();
    // With nobody logged in the remote group has this one row, "Login to view", and it opens the
    // login instead of the search.
    tapRow(*table, {1, 0});
    auto login = LoginController::sharedInstance();
    ASSERT_TRUE(login);
    // The target is the screen to be told of the outcome. The dialog is not on the navigation
    // stack, so the list is still the top screen.
    EXPECT_EQ(login->target(), screen);
    EXPECT_EQ(nav->topViewController(), screen);
    // The dialog succeeds: the person is there and the list shows the find row.
    logIn();
    login->dismissWithSuccess();
    window->layoutIfNeeded();
    // The shared instance exists only while the dialog is open, which makes it the test for
    // whether a login is being asked for.
    EXPECT_FALSE(LoginController::sharedInstance());
    EXPECT_EQ(cellText(table->cellForRowAtIndexPath({1, 0})), "Find more remote printers");
    EXPECT_TRUE(screen->btnEdit()->enabled());
}

// Goes through what decides if a settings row opens its screen: the kind of the current printer
// and whether someone is logged in. The steps share one app, so a step that opens a screen returns
// to the root before the next, and the profile is set up again with a refresh.
TEST_F(LoginPathsTest, SettingsOpensPreferencesAndDetailsOnlyWhenTheyCanShow) {
    auto settings = settingsTab(app);
    app.delegate->tabBarController()->setSelectedIndex(1);
    window->layoutIfNeeded();
    auto sNav = settings->navigationController();
    auto table = settings->tableView();
    // A service printer with nobody logged in: the login first, the preferences after it.
    auto remote = makePrinter(Printer::Inet, "r1", "Remote");
    profile->setPrinters({remote});
    profile->setPrinter(remote);
    settings->refresh();
    tapRow(*table, {0, 0});
    auto login = LoginController::sharedInstance();
    ASSERT_TRUE(login);
    EXPECT_EQ(sNav->topViewController(), settings);
    logIn();
    // Success resumes the tap that was interrupted: the preferences open without the row being
    // touched again.
    login->dismissWithSuccess();
    window->layoutIfNeeded();
    EXPECT_TRUE(std::dynamic_pointer_cast<PrintingPreferencesController>(sNav->topViewController()));
    sNav->popToRootViewControllerAnimated(false);
    window->layoutIfNeeded();
    // A cancelled login opens nothing.
    profile->setPerson(nullptr);
    settings->refresh();
    tapRow(*table, {0, 0});
    ASSERT_TRUE(LoginController::sharedInstance());
    // A plain dismissal ends the login without success, so the interrupted step is dropped.
    LoginController::sharedInstance()->dismiss();
    window->layoutIfNeeded();
    EXPECT_EQ(sNav->topViewController(), settings);
    // A nearby printer: at once, without a login.
    auto nearby = makePrinter(Printer::WiFi, "n1", "Nearby");
    profile->setPrinters({nearby});
    profile->setPrinter(nearby);
    settings->refresh();
    // Nobody is logged in here, as the person was cleared for the cancelled login; the nearby
    // printer alone lets the preferences open.
    tapRow(*table, {0, 0});
    EXPECT_FALSE(LoginController::sharedInstance());
    EXPECT_TRUE(std::dynamic_pointer_cast<PrintingPreferencesController>(sNav->topViewController()));
    sNav->popToRootViewControllerAnimated(false);
    window->layoutIfNeeded();
    // User details with a person; "Login" without one.
    logIn();
    settings->refresh();
    tapRow(*table, {1, 0});
    EXPECT_TRUE(std::dynamic_pointer_cast<UserDetailsController>(sNav->topViewController()));
    sNav->popToRootViewControllerAnimated(false);
    window->layoutIfNeeded();
    profile->setPerson(nullptr);
    settings->refresh();
    // The same row asks about logging out while a person is present and opens the login when there
    // is none.
    tapRow(*table, {1, 1});
    login = LoginController::sharedInstance();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->target(), settings);
    // Closes the dialog, which is shared by the whole app, before the test ends.
    login->dismiss();
}

TEST_F(LoginPathsTest, HelpButtonsOpenTheirTopicsOnTheScreensStack) {
    std::vector<int> topics;
    std::vector<std::shared_ptr<NavigationController>> stacks;
    // Takes the place of the help screen and notes the topic and the stack it was asked to use.
    // The function refers to the two local lists, so it is taken out again before they are
    // destroyed.
    KestrovaAppDelegate::setHelpOpener([&](int topic, const std::shared_ptr<NavigationController>& n) {
        topics.push_back(topic);
        stacks.push_back(n);
    });
    auto list = push(std::make_shared<FavoritesController>());
    auto tap = [&](const View& v) {
        Rect r = v.frameInWindow();
        window->tap({r.midX(), r.midY()});
    };
    tap(*list->btnHelp());
    // Called directly, while the other two help buttons are tapped through the window.
    list->btnGeneric_Touched();
    list->findInetPrinters();
    window->layoutIfNeeded();
    auto search = std::dynamic_pointer_cast<PrinterSearchController>(nav->topViewController());
    ASSERT_TRUE(search);
    tap(*search->btnHelp());
    KestrovaAppDelegate::setHelpOpener(nullptr);
    // The topics come in the order of the calls: 3 from the list's help button, 2 from the generic
    // driver button and 1 from the search form.
    EXPECT_EQ(topics, (std::vector<int>{3, 2, 1}));
    for (auto& s : stacks) EXPECT_EQ(s, nav);
}

}  // namespace
