// The printer scanner end to end: services published through a real
// avahi-daemon in namespaces of the test's own (env/avahi-env.sh), the test
// printer, peer doubles over HTTP, the real Gutenprint bridge and an HP bridge
// of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "AvahiPublisher.h"
#include "CupsScheduler.h"
#include "DriverBridge.h"
#include "Gutenprint.h"
#include "InetProvider.h"
#include "Loopback.h"
#include "PeerDouble.h"
#include "Profile.h"
#include "RunLoopUntil.h"
#include "TempHome.h"
#include "TestPrinter.h"
#include "Utils.h"
#include "WiFiScanner.h"

namespace {

// Knows two HP models; the details of one of them cannot be filled.
struct HpBridge : DriverBridge {
    std::vector<std::string> asked;
    void populateDrivers(std::vector<std::string>&) override {}
    std::optional<std::string> findDriver(const std::string& model) override {
        asked.push_back(model);
        if (model == "HP LaserJet 4000") return Printer::composeDriver(1, "lj4000", model);
        if (model == "HP Broken") return Printer::composeDriver(1, "broken", model);
        return std::nullopt;
    }
    bool setDriverDetails(const std::shared_ptr<Printer>& printer) override {
        if (Printer::driverCode(printer->driver()) == "broken") return false;
        auto paper = std::make_shared<Paper>();
        paper->setServerId(std::string("A4"));
        printer->setPapers(std::make_shared<Printer::PaperList>(Printer::PaperList{paper}));
        return true;
    }
};

// Counts the notifications and notes, at each, which printers were online
// then (kind and id), so a test sees what its subscribers were told.
struct Counter : WiFiScannerDelegate {
    int updates = 0;
    std::vector<std::set<std::string>> seen;
    void wifiScanner_UpdatedProfile() override {
        ++updates;
        std::set<std::string> online;
        for (auto& p : profile->printers())
            if (p->online()) online.insert(std::to_string(p->type()) + " " + p->publicId().value_or(""));
        seen.push_back(online);
    }
    // Whether some notification saw all these online.
    bool sawAll(std::initializer_list<const char*> printers) const {
        for (auto& s : seen) {
            bool all = true;
            for (auto* p : printers) all = all && s.count(p);
            if (all) return true;
        }
        return false;
    }
};

std::shared_ptr<Printer> find(const std::string& publicId, int kind) {
    for (auto& p : profile->printers())
        if (p->publicId() == publicId && p->type() == kind) return p;
    return nullptr;
}

int countOf(const std::string& publicId) {
    auto& list = profile->printers();
    return static_cast<int>(
        std::count_if(list.begin(), list.end(), [&](auto& p) { return p->publicId() == publicId; }));
}

bool onlineSoon(const std::string& publicId, int kind, double seconds = 15) {
    return runLoopUntil(
        [&] {
            auto p = find(publicId, kind);
            return p && p->online();
        },
        seconds);
}

class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        startProfile();
        inetProvider = std::make_shared<InetProvider>();
        gutenprint = std::make_shared<Gutenprint>();
        hp = std::make_shared<HpBridge>();
        hplip = hp;
        counter = std::make_shared<Counter>();
    }
    void startProfile() { profile = std::make_shared<Profile>(); }
    void startScanner() {
        wifiScanner = WiFiScanner::create();
        wifiScanner->subscribe(counter);
        wifiScanner->beginScan();
    }
    void TearDown() override {
        if (wifiScanner) wifiScanner->unsubscribe(counter.get());
        wifiScanner.reset();
        inetProvider->stop();
        inetProvider.reset();
        hplip.reset();
        gutenprint.reset();
        profile.reset();
    }
    TempHome home;
    std::shared_ptr<HpBridge> hp;
    std::shared_ptr<Counter> counter;
};

// First: no nearby service of an earlier test is still in the daemon's cache.
TEST_F(ScannerTest, PeerPrintersJoinWithTheirDescriptions) {
    PeerDouble desk, laptop;
    desk.start();
    laptop.start();
    desk.setAnswer("printers",
                   {200, PeerDouble::printersAnswer(
                             "<printer><public-id>A</public-id><online>0</online></printer>"
                             "<printer><public-id>B</public-id><title>\u202eeeB</title></printer>")});
    laptop.setAnswer("printers",
                     {200, PeerDouble::printersAnswer("<printer><public-id>C</public-id></printer>")});
    AvahiPublisher deskService("Desk", "_kestrova._tcp", desk.port(), {"client=winX2107"});
    AvahiPublisher laptopService("Laptop", "_kestrova._tcp", laptop.port(), {"client=win2107"});
    ASSERT_TRUE(deskService.waitEstablished() && laptopService.waitEstablished());
    startScanner();
    ASSERT_TRUE(onlineSoon("A", Printer::Ptp) && onlineSoon("B", Printer::Ptp) &&
                onlineSoon("C", Printer::Ptp));
    // Subscribers are told once a peer's whole answer has joined: never with
    // one of the desk's printers without the other.
    ASSERT_TRUE(runLoopUntil([&] { return counter->sawAll({"2 A", "2 B", "2 C"}); }, 5));
    for (auto& s : counter->seen) EXPECT_EQ(s.count("2 A"), s.count("2 B"));

    const std::string deskAddress = "kestrova-test.local:" + std::to_string(desk.port());
    const std::string laptopAddress = "kestrova-test.local:" + std::to_string(laptop.port());
    for (auto id : {"A", "B"}) {
        auto p = find(id, Printer::Ptp);
        EXPECT_EQ(p->description(), "Via Kestrova 2.1.07 on Windows") << id;
        EXPECT_EQ(p->ptpAddress(), deskAddress) << id;
    }
    // The peer's name for it loses the override that would draw it as "Bee".
    EXPECT_EQ(find("B", Printer::Ptp)->title(), "eeB");
    EXPECT_EQ(find("C", Printer::Ptp)->description(), "Via Kestrova client");
    EXPECT_EQ(find("C", Printer::Ptp)->ptpAddress(), laptopAddress);
    ASSERT_TRUE(profile->printer());
    EXPECT_EQ(profile->printer()->type(), Printer::Ptp);
    // The peer was asked by the name it advertised.
    ASSERT_FALSE(desk.requests().empty());
    EXPECT_EQ(desk.requests()[0].path, "/printers");
    EXPECT_EQ(desk.requests()[0].header("Host"), deskAddress);

    // The laptop leaves: its printer goes offline; the desk's are asked again and stay.
    auto c = find("C", Printer::Ptp);
    size_t asked = desk.requests().size();
    laptopService.stop();
    ASSERT_TRUE(runLoopUntil([&] { return !c->online() && desk.requests().size() > asked; }, 10));
    ASSERT_TRUE(onlineSoon("A", Printer::Ptp) && onlineSoon("B", Printer::Ptp));
    EXPECT_FALSE(c->online());
    EXPECT_EQ(countOf("C"), 1);
}

TEST_F(ScannerTest, NearbyPrintersGetTheirDriversAndJoinTheProfile) {
    TestPrinter printer;
    AvahiPublisher office("Office Laser", "_printer._tcp", printer.lpdPort(),
                          {"ty=Office\x1b[2J \u2067Laser\u2069", "note=2nd floor\r\n", "rp=lp1\n",
                           "product=(Epson Stylus C88)"});
    AvahiPublisher back("Back Room", "_pdl-datastream._tcp", printer.rawPort(),
                        {"ty=Hewlett-Packard LaserJet 4000"});
    AvahiPublisher broken("Broken", "_printer._tcp", printer.lpdPort(), {"product=HP Broken"});
    AvahiPublisher dualLpd("Dual", "_printer._tcp", printer.lpdPort(), {});
    AvahiPublisher dualRaw("Dual", "_pdl-datastream._tcp", printer.rawPort(), {});
    ASSERT_TRUE(office.waitEstablished() && back.waitEstablished() && broken.waitEstablished() &&
                dualLpd.waitEstablished() && dualRaw.waitEstablished());
    startScanner();
    ASSERT_TRUE(onlineSoon("Office Laser", Printer::WiFi));
    ASSERT_TRUE(onlineSoon("Back Room", Printer::WiFi));
    runLoopUntil([] { return false; }, 1.5);  // any later pass has come by now

    // Texts from the TXT record arrive without their control and direction characters.
    auto o = find("Office Laser", Printer::WiFi);
    EXPECT_EQ(o->title(), "Office[2J Laser");
    EXPECT_EQ(o->location(), "2nd floor");
    EXPECT_EQ(o->queue(), "lp1");
    EXPECT_EQ(o->protocol(), "_printer._tcp.");
    EXPECT_EQ(o->address(), printer.lpdAddress());
    EXPECT_TRUE(o->hasLandscape());
    EXPECT_EQ(o->driver(), Printer::composeDriver(0, "escp2-c88", "Epson Stylus C88"));
    ASSERT_TRUE(o->papers());
    EXPECT_FALSE(o->papers()->empty()) << "details filled by the Gutenprint bridge";
    EXPECT_TRUE(o->hasColor());

    auto b = find("Back Room", Printer::WiFi);
    EXPECT_EQ(b->title(), "Hewlett-Packard LaserJet 4000");
    EXPECT_EQ(b->location(), std::nullopt);
    EXPECT_EQ(b->queue(), std::nullopt);
    EXPECT_EQ(b->protocol(), "_pdl-datastream._tcp.");
    EXPECT_EQ(b->address(), printer.rawAddress());
    EXPECT_EQ(b->driver(), Printer::composeDriver(1, "lj4000", "HP LaserJet 4000"));

    EXPECT_EQ(countOf("Broken"), 0) << "its details could not be filled";
    // Both types under one name are one record, of the type whose pass came last.
    ASSERT_TRUE(onlineSoon("Dual", Printer::WiFi));
    EXPECT_EQ(countOf("Dual"), 1);
    auto dual = find("Dual", Printer::WiFi);
    EXPECT_EQ(dual->address(),
              dual->protocol() == "_printer._tcp." ? printer.lpdAddress() : printer.rawAddress());
    for (auto model : {"Epson Stylus C88", "HP LaserJet 4000", "HP Broken"})
        EXPECT_NE(std::find(hp->asked.begin(), hp->asked.end(), model), hp->asked.end()) << model;

    // No printer was current: the first nearby one in the list became it.
    auto& list = profile->printers();
    auto first = std::find_if(list.begin(), list.end(), [](auto& p) { return p->type() == Printer::WiFi; });
    ASSERT_NE(first, list.end());
    EXPECT_EQ(profile->printer(), *first);
    // The subscribers were told after the printers had joined.
    EXPECT_TRUE(counter->sawAll({"1 Office Laser", "1 Back Room", "1 Dual"}));

    // The last raw-stream service goes: its printer goes offline, the other stays.
    int before = counter->updates;
    back.stop();
    ASSERT_TRUE(runLoopUntil([&] { return !b->online(); }, 10));
    EXPECT_TRUE(o->online());
    EXPECT_GT(counter->updates, before);
}

// A computer that shares a queue through CUPS advertises it over IPP and
// holds the queue's name as an LPD service with port 0 and no TXT: that is
// no printer to list, while a real LPD printer found beside it is.
TEST_F(ScannerTest, AQueueSharedByCupsIsNoNearbyPrinter) {
    if (auto why = CupsScheduler::unavailable(); !why.empty()) GTEST_SKIP() << why;
    // Inside this test's own network only loopback exists: a listener on
    // every address is what makes the scheduler share its queues.
    CupsScheduler cups(
        "<Printer kq>\nInfo Epson Stylus C88\nState Idle\nAccepting Yes\nShared Yes\n"
        "DeviceURI file:///dev/null\n</Printer>\n",
        "Port " + std::to_string(unusedLoopbackPort()) +
            "\nBrowsing Yes\nBrowseLocalProtocols dnssd\nDefaultShared Yes\n");
    ASSERT_TRUE(cups.running());
    startScanner();
    const std::string ghost = "Epson Stylus C88 @ kestrova-test";
    auto held = [&]() -> std::shared_ptr<platform::NetService> {
        for (auto& s : wifiScanner->nsPrinter()->services())
            if (s->name() == ghost && !s->addresses().empty()) return s;
        return nullptr;
    };
    ASSERT_TRUE(runLoopUntil([&] { return held() != nullptr; }, 15))
        << "the scheduler's LPD name was resolved";
    EXPECT_EQ(held()->port(), 0);
    EXPECT_TRUE(NetServices::parseTxtRecord(*held()).empty());

    // The pass that brings the real printer in goes over the held name too.
    TestPrinter printer;
    AvahiPublisher real("Real Laser", "_printer._tcp", printer.lpdPort(), {"product=Epson Stylus C88"});
    ASSERT_TRUE(real.waitEstablished());
    ASSERT_TRUE(onlineSoon("Real Laser", Printer::WiFi));
    EXPECT_EQ(countOf(ghost), 0);
}

TEST_F(ScannerTest, ThePlaceholderOfTheRememberedPrinterIsReplacedAndStaysCurrent) {
    Utils::writeSettingForKey("selected-favorite", platform::PlistValue(std::string("Hall Printer")));
    Utils::writeSettingForKey("printer-type", platform::PlistValue(std::string("wifi")));
    startProfile();
    auto placeholder = profile->printer();
    ASSERT_TRUE(placeholder);
    EXPECT_FALSE(placeholder->protocol());

    TestPrinter printer;
    AvahiPublisher other("Annex", "_printer._tcp", printer.lpdPort(), {"product=Epson Stylus C88"});
    AvahiPublisher hall("Hall Printer", "_printer._tcp", printer.lpdPort(), {"ty=Hall"});
    ASSERT_TRUE(other.waitEstablished() && hall.waitEstablished());
    startScanner();
    ASSERT_TRUE(onlineSoon("Hall Printer", Printer::WiFi));
    ASSERT_TRUE(onlineSoon("Annex", Printer::WiFi));
    auto current = profile->printer();
    EXPECT_NE(current, placeholder);
    EXPECT_EQ(current, find("Hall Printer", Printer::WiFi));
    EXPECT_EQ(current->protocol(), "_printer._tcp.");
    EXPECT_EQ(current->title(), "Hall");
    EXPECT_EQ(countOf("Hall Printer"), 1) << "replaced in place";
    auto& list = profile->printers();
    EXPECT_EQ(std::find(list.begin(), list.end(), placeholder), list.end())
        << "the placeholder left the list";

    // Later passes (another printer joins, the raw-stream browser reports
    // again) keep the same record current and online.
    int before = counter->updates;
    AvahiPublisher third("Third", "_printer._tcp", printer.lpdPort(), {});
    ASSERT_TRUE(third.waitEstablished());
    ASSERT_TRUE(onlineSoon("Third", Printer::WiFi));
    EXPECT_GT(counter->updates, before);
    EXPECT_EQ(profile->printer()->publicId(), "Hall Printer");
    EXPECT_TRUE(profile->printer()->online());
    EXPECT_EQ(countOf("Hall Printer"), 1);
}

}  // namespace
