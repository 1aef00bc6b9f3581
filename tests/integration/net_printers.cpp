// The printers list, the printer search and the driver choice in the headless
// application, talking to the print-service double over real HTTP on loopback:
// the bytes of the search, like and dislike requests, what hostile or broken
// answers do to the screens, and the manual driver over the real engines' lists.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "DriverBridge.h"
#include "DriverController.h"
#include "FavoritesController.h"
#include "FoundPrintersController.h"
#include "InetProvider.h"
#include "KestrovaAppDelegate.h"
#include "PrinterCell.h"
#include "PrinterSearchController.h"
#include "Profile.h"
#include "RunLoopUntil.h"
#include "ServiceDouble.h"
#include "SettingsController.h"
#include "TempHome.h"
#include "Utils.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"

using namespace platform;

namespace {

// The envelope around a data element, as the service expects it.
std::string soap(const std::string& action, const std::string& data) {
    // The tests compare request bodies with this text byte for byte, so its odd spacing matters: a
    // space before the ">" of the action element, CRLF after the opening tags, and none between
    // the data and "</Param>".
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
           "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
           "<soap:Body>\r\n<" +
           action + " xmlns=\"http://print.kestrova.example/\" >\r\n<Param>\r\n" + data + "</Param>\r\n</" +
           action + ">\r\n</soap:Body>\r\n</soap:Envelope>";
}

const std::string fields = "<fields>owner.login,owner.nick,owner.name,title</fields>";

// The strings go in as they are, without escaping, so a caller passes markup-ready text: "L&amp;2"
// here is read back as the id "L&2". The owner's name is what the tests later find as the
// printer's description.
std::string printerXml(const std::string& id, const std::string& title, bool online,
                       const std::string& ownerName) {
    return fmt::format(
        "<printer "
        "online=\"{}\"><public-id>{}</public-id><title>{}</title><owner><login>o</login><name>{}</name>"
        "</owner></printer>",
        online ? "true" : "false", id, title, ownerName);
}

// A loopback port nobody listens on: a double's, once it has stopped.
std::string closedEndpoint() {
    ServiceDouble gone;
    gone.start();
    // The address is read while the double still runs. A port that was just given up is a better
    // bet than a fixed number, which some other program on the machine might be using.
    std::string url = gone.endpoint();
    gone.stop();
    return url;
}

// Gives a path for a rendered picture. If the directory cannot be made, the bare name is returned
// and the picture lands in the working directory instead of failing the test.
std::string outputFile(const std::string& name) {
    std::string dir = Paths::resources() + "/../../test-output";
    std::string cmd = "mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) return name;
    return dir + "/" + name;
}

// Runs the whole application without a screen against one double for each test. The tests act
// through taps and typed text where they can, then check three things against each other: the
// requests the double received, the global profile, and what the tables show.
class PrintersPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The double starts first, so the address written to the settings below belongs to a
        // running server.
        service.start();
        app = KestrovaAppDelegate::startHeadless({320, 480});
        ASSERT_TRUE(app);
        Utils::writeSettingForKey("service-url", PlistValue(service.endpoint()));
        // Alerts are collected as "title: message", so an expected "Error: Nope" means the title
        // "Error" and the message "Nope". The list is not emptied during a test, which lets tests
        // count alerts as well as read them.
        Utils::setAlertPresenter(
            [this](const std::string& m, const std::string& t) { alerts.push_back(t + ": " + m); });
        PrinterCell::setWiFiState([] { return true; });
        window = app->window();
        nav = std::dynamic_pointer_cast<NavigationController>(app->tabBarController()->viewControllers()[0]);
    }
    // googletest calls this even when the assertion in SetUp failed, hence the null checks on the
    // globals. The WiFi override and open alerts are process-wide and would otherwise reach the
    // next test.
    void TearDown() override {
        PrinterCell::setWiFiState(nullptr);
        AlertView::dismissAll();
        if (inetProvider) inetProvider->stop();
        if (profile) profile->setToken(std::nullopt);
        KestrovaAppDelegate::stopHeadless();
    }
    // Sets the person and token directly, with no login request, so the double's request log holds
    // just what the test itself causes. "TK" is the token the expected bodies carry.
    void logIn() {
        auto person = std::make_shared<Person>();
        person->setProperty(Person::Login, std::string("ann"));
        profile->setPerson(person);
        profile->setToken(std::string("TK"));
    }
    std::shared_ptr<FavoritesController> openList() {
        auto list = std::make_shared<FavoritesController>();
        nav->pushViewController(list, false);
        window->layoutIfNeeded();
        return list;
    }
    // The tap is delivered at a point of the window, so a row outside the visible part has to be
    // scrolled in first. Its rectangle is in the table's coordinates and is converted before
    // tapping.
    void tapRow(TableView& table, IndexPath path) {
        table.scrollToRowAtIndexPath(path, TableViewScrollPosition::None, false);
        Rect r = table.rectForRowAtIndexPath(path);
        window->tap(table.convertToWindow({r.midX(), r.midY()}));
        window->layoutIfNeeded();
    }
    void tapRightBarButton() { tapRightBarButtonOf(nav); }
    // What the button does depends on the screen on top: it starts editing in the printers list
    // and picks Auto-Select in the driver list. The layout pass comes first so that the button's
    // frame is current after a change of screen.
    void tapRightBarButtonOf(const std::shared_ptr<NavigationController>& on) {
        window->layoutIfNeeded();
        auto b = on->navigationBar()->rightButton();
        ASSERT_TRUE(b);
        Rect r = b->frameInWindow();
        window->tap({r.midX(), r.midY()});
        window->layoutIfNeeded();
    }
    bool overlayShown() const { return app->activityView()->superview() != nullptr; }
    // Waits until the request in flight has come back (the overlay is gone).
    bool settle(double seconds = 10) {
        // Returns true at once when no overlay is up, so a test that must prove a request was
        // started checks overlayShown() before calling this. False means the time ran out.
        bool ok = runLoopUntil([&] { return !overlayShown(); }, seconds);
        window->layoutIfNeeded();
        return ok;
    }
    // Opens the search from the list and sends one keyword with the switch as given.
    std::shared_ptr<PrinterSearchController> search(FavoritesController& list, const std::string& keyword,
                                                    bool onlineOnly) {
        // The list has to be the top screen's starting point, and the result is null if the search
        // form did not open. On return the request is still in flight; the caller waits with
        // settle().
        list.findInetPrinters();
        window->layoutIfNeeded();
        auto form = std::dynamic_pointer_cast<PrinterSearchController>(nav->topViewController());
        if (!form) return nullptr;
        // Called by hand before typing: typeText() names no field, so the keyword goes to whatever
        // has the focus at that moment.
        form->viewDidAppear(false);
        form->cellOnline()->checkbox()->setOn(onlineOnly);
        window->typeText(keyword);
        window->pressReturn();
        return form;
    }

    // Members are destroyed in reverse order, so the home declared first outlives the double and
    // the controllers.
    TempHome home;
    ServiceDouble service;
    std::shared_ptr<KestrovaAppDelegate> app;
    std::shared_ptr<Window> window;
    std::shared_ptr<NavigationController> nav;
    std::vector<std::string> alerts;
};

// Follows one favourite through its life: the profile goes from one printer to two on the like and
// back to one on the dislike, with the current printer changing each time.
TEST_F(PrintersPeerTest, SearchLikeAndDislikeOnTheWire) {
    logIn();
    auto nearby = std::make_shared<Printer>();
    nearby->setType(Printer::WiFi);
    nearby->setPublicId(std::string("n1"));
    nearby->setTitle(std::string("Office"));
    profile->setPrinters({nearby});
    profile->setPrinter(nearby);
    auto list = openList();

    // The search, with "Online printers only" on and then off.
    service.answer("SearchPrinters", "<response success=\"true\">" +
                                         printerXml("L1", "Library one", true, "City") +
                                         printerXml("L&amp;2", "Library two", false, "Town") + "</response>");
    // The keyword " lib <" checks two things at once: the leading space survives and "<" is sent
    // as "&lt;". With the switch off, the online attribute is left out altogether, not sent as
    // "false".
    struct Case {
        bool onlineOnly;
        std::string data;
    } cases[] = {
        {true, "<data online=\"true\" page-size=\"20\" xmlns=\"\"><token>TK</token>" + fields +
                   "<keyword> lib &lt;</keyword></data>"},
        {false, "<data page-size=\"20\" xmlns=\"\"><token>TK</token>" + fields +
                    "<keyword> lib &lt;</keyword></data>"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.onlineOnly ? "online only" : "every printer");
        // Emptied before each round, so that a count of one below proves that this search sent
        // exactly one request.
        service.clearRequests();
        auto form = search(*list, " lib <", c.onlineOnly);
        ASSERT_TRUE(form);
        EXPECT_TRUE(overlayShown());
        ASSERT_TRUE(settle());
        auto reqs = service.requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].body, soap("SearchPrinters", c.data));
        auto found = std::dynamic_pointer_cast<FoundPrintersController>(nav->topViewController());
        ASSERT_TRUE(found);
        ASSERT_EQ(found->printers().size(), 2u);
        EXPECT_EQ(found->printers()[1]->publicId(), "L&2");
        EXPECT_EQ(found->printers()[1]->description(), "Town");
        // The first round returns to the list because a search starts there. The second stays on
        // the results, where the next step taps a row.
        if (c.onlineOnly) nav->popToViewController(list, false);
    }

    // Picking the second printer likes it with echo, and the echo becomes current.
    service.clearRequests();
    // The answer has to be in place before the tap, which sends the request. This echo says
    // online="true" while the search result said "false", so the two copies of the printer can be
    // told apart.
    service.answer("ChangePrinters", "<response success=\"true\">" +
                                         printerXml("L&amp;2", "Library two", true, "Town") + "</response>");
    auto found = std::dynamic_pointer_cast<FoundPrintersController>(nav->topViewController());
    tapRow(*found->tableView(), {0, 1});
    // Results and form are left as soon as the row is tapped, before the service has answered.
    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_TRUE(overlayShown());
    ASSERT_TRUE(settle());
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].body, soap("ChangePrinters",
                                 "<data action=\"like\" echo=\"full\" xmlns=\"\"><token>TK</token><printer>"
                                 "<public-id>L&amp;2</public-id></printer></data>"));
    ASSERT_EQ(profile->printers().size(), 2u);
    auto liked = profile->printers()[1];
    EXPECT_EQ(liked->publicId(), "L&2");
    // True only in the echo: the profile holds the printer the service sent back, not the one from
    // the results.
    EXPECT_TRUE(liked->online());
    EXPECT_EQ(profile->printer(), liked);
    auto table = list->tableView();
    // The favourites section has one row more than there are favourites: one favourite gives 2
    // rows, none gives 1.
    ASSERT_EQ(table->numberOfRowsInSection(1), 2);
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 0})->accessoryType(), TableViewCellAccessory::Checkmark);

    // Deleting it in edit mode dislikes it without echo; the nearby printer becomes current.
    service.clearRequests();
    // The request asked for no echo, so a bare success is all that is needed for the printer to be
    // removed.
    service.answer("ChangePrinters", "<response success=\"true\"/>");
    tapRightBarButton();
    table->tapEditingControl({1, 0});
    table->confirmDeletion({1, 0});
    EXPECT_TRUE(overlayShown());
    ASSERT_TRUE(settle());
    reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].body,
              soap("ChangePrinters",
                   "<data action=\"dislike\" echo=\"none\" xmlns=\"\"><token>TK</token><printer>"
                   "<public-id>L&amp;2</public-id></printer></data>"));
    EXPECT_EQ(profile->printers().size(), 1u);
    EXPECT_EQ(profile->printer(), nearby);
    EXPECT_EQ(table->numberOfRowsInSection(1), 1);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->currentAccessory(), TableViewCellAccessory::Checkmark);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PrintersPeerTest, FailedRequestsLeaveTheScreensUsable) {
    logIn();
    // No type is set, yet the printer is listed in the favourites section, where the deletions
    // below address it as row 0.
    auto kept = std::make_shared<Printer>();
    kept->setPublicId(std::string("K1"));
    kept->setTitle(std::string("Kept"));
    profile->setPrinters({kept});
    auto list = openList();
    // Each answer is arranged just before its own search, since all four cases script the same
    // action and the later one takes the place of the earlier.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string alert;
    } cases[] = {
        {"HTTP 500 with a fault",
         [&] { service.answer("SearchPrinters", "<fault>Server Error</fault>", 500); },
         "Error: Invalid response from service"},
        {"the service says no",
         [&] {
             service.answer("SearchPrinters",
                            "<response success=\"false\"><message>Nope</message></response>");
         },
         "Error: Nope"},
        {"not XML",
         [&] {
             service.setAnswer("SearchPrinters", {200, "<<<not xml", "text/plain"});
         },
         "Error: Invalid response from service"},
        {"cut off mid-answer",
         [&] {
             ScriptedAnswer a;
             a.body = ServiceDouble::soapAnswer(
                 "SearchPrinters",
                 "<response success=\"true\">" + printerXml("X", "x", true, "y") + "</response>");
             // The alert text depends on this length: 40 bytes sent and 493 missing make an answer
             // of 533 bytes. Changing the printer in this case, or the envelope around it, changes
             // the expected number.
             a.truncateAfter = 40;
             service.setAnswer("SearchPrinters", a);
         },
         "Error: transfer closed with 493 bytes remaining to read"},
    };
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        auto form = search(*list, "x", true);
        ASSERT_TRUE(form);
        ASSERT_TRUE(settle());
        // The running count shows that each failure raises exactly one alert, not none and not
        // two.
        ++n;
        ASSERT_EQ(alerts.size(), static_cast<size_t>(n));
        EXPECT_EQ(alerts.back(), c.alert);
        EXPECT_EQ(nav->topViewController(), form);
        // The form keeps both focus and keyword, so the user can press return again without
        // retyping.
        EXPECT_TRUE(form->cellKeyword()->textField()->isFirstResponder());
        EXPECT_EQ(form->cellKeyword()->textField()->text(), "x");
        nav->popToViewController(list, false);
        window->layoutIfNeeded();
    }
    // A dislike that cannot reach the service leaves the favourite; then the list still works.
    Utils::writeSettingForKey("service-url", PlistValue(closedEndpoint()));
    // Enters edit mode once for both attempts. The failed deletion leaves the table editing, so
    // the second attempt does not tap the button again.
    tapRightBarButton();
    list->tableView()->tapEditingControl({1, 0});
    list->tableView()->confirmDeletion({1, 0});
    ASSERT_TRUE(settle());
    // Just the number of alerts is checked here, 4 from the cases above and 1 more, not the
    // wording of the connection error.
    EXPECT_EQ(alerts.size(), static_cast<size_t>(n + 1));
    EXPECT_EQ(profile->printers().size(), 1u);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(1), 2);
    EXPECT_TRUE(list->tableView()->editing());
    // The new address takes effect with the next request, without restarting the application.
    Utils::writeSettingForKey("service-url", PlistValue(service.endpoint()));
    service.answer("ChangePrinters", "<response success=\"true\"/>");
    list->tableView()->tapEditingControl({1, 0});
    list->tableView()->confirmDeletion({1, 0});
    ASSERT_TRUE(settle());
    EXPECT_TRUE(profile->printers().empty());
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(1), 1);
}

TEST_F(PrintersPeerTest, OddAnswersShowWithoutHarm) {
    logIn();
    auto list = openList();
    std::string longName(5000, 'W');
    std::string odd = "Ünïcødé ✓ 打印机 😀 \u202Eevil";
    // As drawn: without the override that would turn "evil" round.
    std::string shown = "Ünïcødé ✓ 打印机 😀 evil";
    // Four printers, from an empty element to one full of odd text. All four must be listed, in
    // this order, because the checks below go by row number.
    service.answer("SearchPrinters",
                   "<response success=\"true\">"
                   "<printer/>"                                         // nothing at all
                   "<printer><title>No id, no owner</title></printer>"  // missing fields
                   "<printer online=\"true\"><public-id>" +
                       longName + "</public-id><title>" + longName + "</title><location>" + longName +
                       "</location><owner><login>" + longName + "</login><nick>" + longName +
                       "</nick><name>" + longName +
                       "</name></owner></printer>"
                       "<printer online=\"true\"><public-id>" +
                       odd + "</public-id><title>" + odd + "</title><location>" + odd +
                       "</location><owner><login>" + odd + "</login><nick>" + odd +
                       "x</nick><name></name></owner></printer>"
                       "</response>");
    auto form = search(*list, odd, false);
    ASSERT_TRUE(form);
    ASSERT_TRUE(settle());
    // The keyword goes out unchanged, direction override included; that character is dropped from
    // what is shown, not from what is sent.
    EXPECT_EQ(service.requests().back().body.find("<keyword>" + odd + "</keyword>") != std::string::npos,
              true);
    auto found = std::dynamic_pointer_cast<FoundPrintersController>(nav->topViewController());
    ASSERT_TRUE(found);
    ASSERT_EQ(found->printers().size(), 4u);
    auto table = found->tableView();
    auto first = std::dynamic_pointer_cast<PrinterCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->lName()->text(), "");
    // With no owner in the answer the label is the prefix followed by an empty name.
    EXPECT_EQ(first->lOwner()->text(), "User ");
    auto fourth = std::dynamic_pointer_cast<PrinterCell>(table->cellForRowAtIndexPath({0, 3}));
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->lName()->text(), shown);
    // The owner's name element is empty here, so the nick is shown instead. The extra "x" is in
    // the nick alone and tells it apart from the login.
    EXPECT_EQ(fourth->lOwner()->text(), shown + "x");
    ASSERT_TRUE(Renderer::renderToPNG(*window, outputFile("found-printers-odd-phone.png")));

    // Liking the long one lists it among the favourites and it still draws.
    service.answer("ChangePrinters",
                   "<response success=\"true\">" + printerXml(odd, odd, true, odd) + "</response>");
    tapRow(*table, {0, 3});
    ASSERT_TRUE(settle());
    ASSERT_EQ(profile->printers().size(), 1u);
    EXPECT_EQ(profile->printers()[0]->title(), shown);
    // An echo without the fields it should carry is taken as it is.
    service.answer("ChangePrinters", "<response success=\"true\"><printer/></response>");
    // The results screen has already been left after the first pick, so the choice is handed to
    // the list directly. The pointer in found keeps its printers alive.
    list->foundPrintersController_PrinterSelected(found->printers()[2]);
    ASSERT_TRUE(settle());
    // The echo has no id, and it is still added beside the first favourite: 2 printers, and so 3
    // rows with the extra one.
    EXPECT_EQ(profile->printers().size(), 2u);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(1), 3);
    ASSERT_TRUE(Renderer::renderToPNG(*window, outputFile("printers-odd-phone.png")));
    EXPECT_TRUE(alerts.empty());
}

// Checks that a manual driver overrides the detected ones without overwriting them: after
// Auto-Select the nearby printers are back on the laser driver they started with.
TEST_F(PrintersPeerTest, ManualDriverFromASearchOfEveryDriverAndCleared) {
    // Two nearby printers with their own detected drivers, and a peer printer.
    std::vector<std::string> all;
    // Both bridges fill the same vector, which makes it the full list that the driver screen is
    // compared with further down.
    gutenprint->populateDrivers(all);
    hplip->populateDrivers(all);
    // Limits the match to pack 0, so a driver with the same code from the other pack is not taken.
    // An empty string means nothing matched.
    auto withCode = [&](const std::string& code) {
        for (auto& d : all)
            if (Printer::driverCode(d) == code && Printer::driverPack(d) == 0) return d;
        return std::string();
    };
    std::string laser = withCode("pcl-4");
    ASSERT_FALSE(laser.empty());
    std::vector<std::shared_ptr<Printer>> nearby;
    for (auto id : {"n1", "n2"}) {
        auto p = std::make_shared<Printer>();
        p->setType(Printer::WiFi);
        p->setPublicId(std::string(id));
        p->setDriver(laser);
        ASSERT_TRUE(profile->setDriverDetails(p));
        nearby.push_back(p);
    }
    auto peer = std::make_shared<Printer>();
    peer->setType(Printer::Ptp);
    // The peer sits between the two nearby printers, so an update that stopped at the first
    // printer of another type would miss nearby[1].
    profile->setPrinters({nearby[0], peer, nearby[1]});
    // The starting point for the colour checks: the laser driver has none, so colour later on
    // proves that the details were filled anew from the chosen driver.
    EXPECT_FALSE(nearby[0]->hasColor());

    app->tabBarController()->setSelectedIndex(1);
    window->layoutIfNeeded();
    auto settingsNav =
        std::dynamic_pointer_cast<NavigationController>(app->tabBarController()->viewControllers()[1]);
    auto settings = std::dynamic_pointer_cast<SettingsController>(settingsNav->viewControllers().front());
    tapRow(*settings->tableView(), {2, 0});
    auto driver = std::dynamic_pointer_cast<DriverController>(settingsNav->topViewController());
    ASSERT_TRUE(driver);
    // Guards the comparison below, which two empty lists would also pass.
    EXPECT_GT(driver->items().size(), 900u);
    EXPECT_EQ(driver->items().size(), all.size());

    Rect bar = driver->searchBar()->frameInWindow();
    // The tap gives the search bar the focus, without which the typed text would not reach it.
    window->tap({bar.midX(), bar.midY()});
    window->typeText("stylus photo r2");
    window->layoutIfNeeded();
    auto shown = driver->displayItems();
    ASSERT_FALSE(shown.empty());
    auto it = std::find_if(shown.begin(), shown.end(),
                           [](const std::string& d) { return Printer::driverCode(d) == "escp2-r2400"; });
    ASSERT_NE(it, shown.end());
    // The position among the filtered items is also the row in the results table, which is a
    // separate table from the one with the full list.
    int row = static_cast<int>(it - shown.begin());
    tapRow(*driver->searchDisplayController()->searchResultsTableView(), {0, row});
    EXPECT_EQ(settingsNav->topViewController(), settings);
    // The setting stores the whole driver string, while the cell in the settings shows just its
    // code.
    EXPECT_EQ(Utils::settingForKey("manual-driver", std::nullopt), PlistValue(*it));
    EXPECT_EQ(settings->cellDriver()->detailTextLabel()->text(), "escp2-r2400");
    for (auto& p : nearby) {
        EXPECT_EQ(profile->driverForPrinter(p), *it);
        EXPECT_TRUE(p->hasColor());
    }
    // The paper list now is the photo printer's, as a fresh read of that driver gives it.
    auto probe = std::make_shared<Printer>();
    // The probe is given no driver of its own, so its details can come only from the manual
    // setting.
    probe->setType(Printer::WiFi);
    ASSERT_TRUE(profile->setDriverDetails(probe));
    // Both lists are pointers that may be null, so this has to stop the test before their sizes
    // are read.
    ASSERT_TRUE(nearby[1]->papers() && probe->papers());
    EXPECT_EQ(nearby[1]->papers()->size(), probe->papers()->size());

    // Auto-Select: the setting goes and every nearby printer is back on its own driver.
    tapRow(*settings->tableView(), {2, 0});
    // Fetched again, because tapping the settings row opened the driver screen anew.
    driver = std::dynamic_pointer_cast<DriverController>(settingsNav->topViewController());
    ASSERT_TRUE(driver);
    tapRightBarButtonOf(settingsNav);
    // The key is gone, not left with an empty value.
    EXPECT_EQ(Utils::settingForKey("manual-driver", std::nullopt), std::nullopt);
    EXPECT_EQ(settings->cellDriver()->detailTextLabel()->text(), "auto-select");
    for (auto& p : nearby) {
        EXPECT_EQ(profile->driverForPrinter(p), laser);
        EXPECT_FALSE(p->hasColor());
    }
}

}  // namespace
