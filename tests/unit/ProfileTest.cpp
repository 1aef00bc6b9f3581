#include <gtest/gtest.h>

#include <limits>

#include <atomic>
#include <thread>

#include "DriverBridge.h"
#include "Profile.h"
#include "TempHome.h"
#include "Utils.h"
#include "platform/foundation/Keychain.h"

using platform::PlistValue;

namespace {

// A bridge that knows the drivers whose code starts with its prefix and gives
// each printer one paper named after the driver code.
class PrefixBridge : public DriverBridge {
public:
    explicit PrefixBridge(std::string prefix) : prefix_(std::move(prefix)) {}
    void populateDrivers(std::vector<std::string>& drivers) override { drivers.push_back("T,0," + prefix_); }
    std::optional<std::string> findDriver(const std::string&) override { return std::nullopt; }
    bool setDriverDetails(const std::shared_ptr<Printer>& p) override {
        ++calls;
        auto code = Printer::driverCode(profile->driverForPrinter(p));
        if (!code || code->rfind(prefix_, 0) != 0) return false;
        p->papers()->clear();
        auto paper = std::make_shared<Paper>();
        paper->setServerId(prefix_ + ":" + *code);
        p->papers()->push_back(paper);
        return true;
    }
    int calls = 0;

private:
    std::string prefix_;
};

std::shared_ptr<Printer> makePrinter(int32_t kind, const std::string& id, const std::string& title = "T") {
    auto p = std::make_shared<Printer>();
    p->setType(kind);
    p->setPublicId(id);
    p->setTitle(title);
    return p;
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Keychain::setShared(
            std::make_shared<platform::Keychain>(platform::Keychain::Backend::MemoryOnly));
        gp = std::make_shared<PrefixBridge>("gp");
        hp = std::make_shared<PrefixBridge>("hp");
        gutenprint = gp;
        hplip = hp;
    }
    void TearDown() override {
        profile.reset();
        gutenprint.reset();
        hplip.reset();
        platform::Keychain::setShared(nullptr);
    }
    void start() { profile = std::make_shared<Profile>(); }
    std::optional<PlistValue> setting(const char* key) { return Utils::settingForKey(key, std::nullopt); }

    TempHome home;
    std::shared_ptr<PrefixBridge> gp, hp;
};

}  // namespace

TEST_F(ProfileTest, FirstStartAnswersEveryDefault) {
    start();
    EXPECT_EQ(profile->printer(), nullptr);
    EXPECT_TRUE(profile->printers().empty());
    EXPECT_EQ(profile->getPaperSize(), (std::pair<double, double>{2160, 2790}));
    EXPECT_EQ(profile->color(), 0);
    EXPECT_FALSE(profile->landscape());
    EXPECT_EQ(profile->quality(), std::nullopt);
    EXPECT_EQ(profile->bin(), nullptr);
    EXPECT_EQ(profile->paper(), nullptr);
    EXPECT_EQ(profile->webZoom(), 0.0);
    EXPECT_EQ(profile->photoSize(), (std::pair<double, double>{1016, 1524}));
    EXPECT_EQ(profile->fontSize(), 12);
    EXPECT_EQ(profile->margin(), 200);
    EXPECT_EQ(profile->customWidth(), 2160);
    EXPECT_EQ(profile->customHeight(), 2790);
    EXPECT_FALSE(profile->hasToken());
    EXPECT_EQ(profile->manualDriver(), std::nullopt);
}

TEST_F(ProfileTest, PreferencesAreStoredUnderTheirKeys) {
    start();
    profile->setWebZoom(1.5);
    profile->setCustomWidth(1000);
    profile->setCustomHeight(1500);
    profile->setPhotoSize(25146, 25146);
    profile->setFontSize(18);
    profile->setMargin(0);
    EXPECT_EQ(setting("web-zoom"), PlistValue(1.5));
    EXPECT_EQ(setting("custom-width"), PlistValue(1000));
    EXPECT_EQ(setting("photo-height"), PlistValue(25146.0));
    EXPECT_EQ(setting("font-size"), PlistValue(18));
    EXPECT_EQ(setting("selected-margin"), PlistValue(0));
    // A second profile (the next start) reads the same values: nothing is cached.
    Profile next;
    EXPECT_EQ(next.webZoom(), 1.5);
    EXPECT_EQ(next.customWidth(), 1000);
    EXPECT_EQ(next.customHeight(), 1500);
    EXPECT_EQ(next.photoSize(), (std::pair<double, double>{25146, 25146}));
    EXPECT_EQ(next.fontSize(), 18);
    EXPECT_EQ(next.margin(), 0);
}

TEST_F(ProfileTest, GettersFollowTheCurrentPrinter) {
    start();
    profile->setColor(2);
    profile->setLandscape(true);
    profile->setQuality(std::string("High"));
    auto trayB = std::make_shared<Bin>();
    trayB->setServerId("B");
    profile->setBin(trayB);
    auto a4 = std::make_shared<Paper>();
    a4->setServerId("A4");
    a4->setWidth(2100);
    a4->setHeight(2970);
    profile->setPaper(a4);
    // No current printer: nothing of it is answered, but it is all stored.
    EXPECT_EQ(profile->color(), 0);
    EXPECT_FALSE(profile->landscape());
    EXPECT_EQ(profile->quality(), std::nullopt);
    EXPECT_EQ(profile->bin(), nullptr);
    EXPECT_EQ(profile->paper(), nullptr);
    EXPECT_EQ(setting("selected-color"), PlistValue(2));
    EXPECT_EQ(setting("selected-quality"), PlistValue("High"));

    auto plain = makePrinter(Printer::WiFi, "plain");
    profile->setPrinter(plain);
    EXPECT_EQ(profile->color(), 0);  // no colour on this printer
    EXPECT_FALSE(profile->landscape());
    EXPECT_EQ(profile->quality(), std::nullopt);
    EXPECT_EQ(profile->bin(), nullptr);
    EXPECT_EQ(profile->getPaperSize(), (std::pair<double, double>{2160, 2790}));

    auto rich = makePrinter(Printer::WiFi, "rich");
    rich->setHasColor(true);
    rich->setHasLandscape(true);
    (*rich->qualities())["High"] = "Best";
    auto trayA = std::make_shared<Bin>(), trayB1 = std::make_shared<Bin>(), trayB2 = std::make_shared<Bin>();
    trayA->setServerId("A");
    trayB1->setServerId("B");
    trayB2->setServerId("B");
    *rich->bins() = {trayA, trayB1, trayB2};
    auto paperCopy = std::make_shared<Paper>();
    paperCopy->setServerId("A4");
    paperCopy->setWidth(2100);
    paperCopy->setHeight(2970);
    rich->papers()->push_back(paperCopy);
    profile->setPrinter(rich);
    EXPECT_EQ(profile->color(), 2);
    EXPECT_TRUE(profile->landscape());
    EXPECT_EQ(profile->quality(), "High");
    EXPECT_EQ(profile->bin(), trayB1);  // the first match in list order
    EXPECT_EQ(profile->paper(), paperCopy);
    EXPECT_EQ(profile->getPaperSize(), (std::pair<double, double>{2100, 2970}));

    // A custom paper takes the custom size, whatever its own.
    paperCopy->setCustom(true);
    profile->setCustomWidth(1234);
    EXPECT_EQ(profile->getPaperSize(), (std::pair<double, double>{1234, 2790}));

    profile->setBin(nullptr);
    profile->setQuality(std::nullopt);
    EXPECT_EQ(setting("selected-bin"), std::nullopt);
    EXPECT_EQ(setting("selected-quality"), std::nullopt);
    EXPECT_EQ(profile->bin(), nullptr);
}

TEST_F(ProfileTest, CurrentPrinterIsRememberedAndComesBackAsAPlaceholder) {
    start();
    auto p = makePrinter(Printer::Ptp, "X", "Shared laser");
    p->setDescription("On Ann's desk");
    profile->setPrinter(p);
    EXPECT_EQ(setting("selected-favorite"), PlistValue("X"));
    EXPECT_EQ(setting("printer-type"), PlistValue("ptp"));
    EXPECT_EQ(setting("printer-title"), PlistValue("Shared laser"));
    EXPECT_EQ(setting("printer-description"), PlistValue("On Ann's desk"));

    start();  // the next run
    auto placeholder = profile->printer();
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->publicId(), "X");
    EXPECT_EQ(placeholder->type(), Printer::Ptp);
    EXPECT_EQ(placeholder->title(), "Shared laser");
    EXPECT_EQ(placeholder->description(), "On Ann's desk");
    EXPECT_FALSE(placeholder->online());
    ASSERT_EQ(profile->printers().size(), 1u);
    EXPECT_EQ(profile->printers()[0], placeholder);

    // The peer's own record replaces it in the list and as the current printer.
    auto real = makePrinter(Printer::Ptp, "X", "Laser on ann-pc");
    real->setOnline(true);
    real->setDescription(std::nullopt);
    profile->addPrinter(real);
    EXPECT_EQ(profile->printer(), real);
    ASSERT_EQ(profile->printers().size(), 1u);
    EXPECT_EQ(profile->printers()[0], real);
    EXPECT_EQ(setting("printer-title"), PlistValue("Laser on ann-pc"));
    EXPECT_EQ(setting("printer-description"), std::nullopt);  // absent removes the key

    // No printer: only "selected-favorite" goes; the next start has no current printer.
    profile->setPrinter(nullptr);
    EXPECT_EQ(setting("selected-favorite"), std::nullopt);
    EXPECT_EQ(setting("printer-type"), PlistValue("ptp"));
    start();
    EXPECT_EQ(profile->printer(), nullptr);
    EXPECT_TRUE(profile->printers().empty());
}

TEST_F(ProfileTest, StoredKindWords) {
    struct Case {
        int32_t kind;
        const char* word;
        int32_t readBack;
    } cases[] = {{0, "inet", 0}, {1, "wifi", 1}, {2, "ptp", 2}, {7, "inet", 0}, {-1, "inet", 0}};
    for (const auto& c : cases) {
        start();
        profile->setPrinter(makePrinter(c.kind, "k"));
        EXPECT_EQ(setting("printer-type"), PlistValue(c.word));
        start();
        EXPECT_EQ(profile->printer()->type(), c.readBack);
    }
    Utils::writeSettingForKey("printer-type", PlistValue("WIFI"));
    start();
    EXPECT_EQ(profile->printer()->type(), 0);
    Utils::writeSettingForKey("printer-title", std::nullopt);
    start();
    EXPECT_EQ(profile->printer()->title(), "Default printer");
    Utils::writeSettingForKey("printer-description", std::nullopt);
    start();
    EXPECT_EQ(profile->printer()->description(), "");
}

TEST_F(ProfileTest, AddPrinterReplacesTheLastEqualEntryOrAppends) {
    start();
    auto& list = profile->printers();
    auto p1 = makePrinter(1, "a"), p2 = makePrinter(1, "dup"), p3 = makePrinter(2, "c"),
         p4 = makePrinter(0, "d"), p5 = makePrinter(1, "dup");
    list = {p1, p2, p3, p4, p5};
    auto fresh = makePrinter(1, "dup");
    profile->addPrinter(fresh);
    EXPECT_EQ(list, (Profile::PrinterList{p1, p2, p3, p4, fresh}));  // entry 5 only

    // The current printer object itself: only the list changes.
    profile->setPrinter(p3);
    Utils::writeSettingForKey("printer-title", PlistValue("untouched"));
    profile->addPrinter(p3);
    EXPECT_EQ(setting("printer-title"), PlistValue("untouched"));
    EXPECT_EQ(list.size(), 5u);

    // Equal to the current printer but not in the list: made current and appended.
    auto current = makePrinter(0, "cur", "Old");
    profile->setPrinter(current);
    auto newer = makePrinter(0, "cur", "New");
    profile->addPrinter(newer);
    EXPECT_EQ(profile->printer(), newer);
    EXPECT_EQ(list.back(), newer);
    EXPECT_EQ(list.size(), 6u);
    EXPECT_EQ(setting("printer-title"), PlistValue("New"));

    // A record without publicId equals nothing: appended each time.
    profile->addPrinter(std::make_shared<Printer>());
    profile->addPrinter(std::make_shared<Printer>());
    EXPECT_EQ(list.size(), 8u);
}

TEST_F(ProfileTest, LogoutDropsServicePrintersPersonAndToken) {
    start();
    profile->setPerson(std::make_shared<Person>());
    profile->setToken(std::string("tok-123"));
    auto wifi = makePrinter(1, "w"), s1 = makePrinter(0, "s1"), peer = makePrinter(2, "p"),
         s2 = makePrinter(0, "s2");
    profile->printers() = {wifi, s1, peer, s2};

    profile->setPrinter(wifi);
    profile->logout();
    EXPECT_EQ(profile->person(), nullptr);
    EXPECT_FALSE(profile->hasToken());
    EXPECT_EQ(profile->printers(), (Profile::PrinterList{wifi, peer}));
    EXPECT_EQ(profile->printer(), wifi);

    // With a current service printer: it stays current, offline, at the end.
    s1->setOnline(true);
    profile->printers() = {s1, wifi, s2, peer};
    profile->setPrinter(s1);
    profile->logout();
    EXPECT_EQ(profile->printers(), (Profile::PrinterList{wifi, peer, s1}));
    EXPECT_EQ(profile->printer(), s1);
    EXPECT_FALSE(s1->online());
    EXPECT_EQ(setting("selected-favorite"), PlistValue("s1"));
    start();
    EXPECT_EQ(profile->printer()->type(), Printer::Inet);
    EXPECT_EQ(profile->printer()->publicId(), "s1");
}

// Merging many records in one pass ends exactly as merging them one at a time:
// same list (the last equal entry replaced in place, kinds kept apart, records
// without an id appended) and the same current printer, written once.
TEST_F(ProfileTest, AddPrintersMergesLikeOneAtATime) {
    auto build = [](bool onePass) {
        auto current = makePrinter(Printer::Ptp, "cur", "old");
        Profile::PrinterList list = {makePrinter(Printer::Ptp, "a"), makePrinter(Printer::Inet, "a"), current,
                                     makePrinter(Printer::Ptp, "dup"), makePrinter(Printer::Ptp, "dup")};
        profile->printers() = list;
        profile->setPrinter(current);
        Profile::PrinterList records = {
            makePrinter(Printer::Ptp, "a", "new a"),      makePrinter(Printer::Ptp, "dup", "new dup"),
            makePrinter(Printer::Ptp, "cur", "new cur"),  std::make_shared<Printer>(),
            makePrinter(Printer::Ptp, "fresh"),           makePrinter(Printer::Ptp, "fresh", "fresh again"),
            makePrinter(Printer::WiFi, "a", "other kind")};
        if (onePass) {
            profile->addPrinters(records);
        } else {
            for (auto& r : records) profile->addPrinter(r);
        }
        std::vector<std::string> shown;
        for (auto& p : profile->printers())
            shown.push_back(std::to_string(p->type()) + " " + p->publicId().value_or("-") + " " +
                            p->title().value_or("-"));
        return std::make_pair(shown, profile->printer()->title());
    };
    start();
    auto sequential = build(false);
    start();
    auto bulk = build(true);
    EXPECT_EQ(bulk, sequential);
    EXPECT_EQ(bulk.first,
              (std::vector<std::string>{"2 a new a", "0 a T", "2 cur new cur", "2 dup T", "2 dup new dup",
                                        "0 - -", "2 fresh fresh again", "1 a other kind"}));
    EXPECT_EQ(bulk.second, "new cur");
    EXPECT_EQ(setting("printer-title"), PlistValue("new cur"));
}

TEST_F(ProfileTest, OldTokenStaysInTheFileUntilASecretServiceHoldsIt) {
    // This store is memory only (the Secret Service case is a peer test):
    // the token is there for the run, and the file keeps it for the next one.
    Utils::writeSettingForKey("token", PlistValue("legacy-token"));
    Utils::writeSettingForKey("font-size", PlistValue(10));
    start();
    EXPECT_EQ(setting("token"), PlistValue("legacy-token"));
    EXPECT_TRUE(profile->hasToken());
    EXPECT_EQ(profile->token(), "legacy-token");
    EXPECT_EQ(profile->fontSize(), 10);
    profile->setToken(std::string("newer"));
    EXPECT_EQ(profile->token(), "newer");
    EXPECT_EQ(setting("token"), PlistValue("legacy-token"));  // a new token never goes to the file
    profile->setToken(std::nullopt);
    EXPECT_FALSE(profile->hasToken());
}

TEST_F(ProfileTest, DriverInForceAndWhichBridgeFillsTheDetails) {
    start();
    auto a = makePrinter(1, "a"), b = makePrinter(1, "b"), svc = makePrinter(0, "s");
    a->setDriver(Printer::composeDriver(0, "gp-one", "One"));
    b->setDriver(Printer::composeDriver(1, "hp-two", "Two"));
    profile->printers() = {a, svc, b};
    EXPECT_EQ(profile->driverForPrinter(a), "One,0,gp-one");
    EXPECT_TRUE(profile->setDriverDetails(a));
    EXPECT_TRUE(profile->setDriverDetails(b));
    EXPECT_EQ((*a->papers())[0]->serverId(), "gp:gp-one");
    EXPECT_EQ((*b->papers())[0]->serverId(), "hp:hp-two");
    // A malformed or absent driver goes to Gutenprint, which does not know it.
    svc->setDriver(std::string("broken"));
    int before = gp->calls;
    EXPECT_FALSE(profile->setDriverDetails(svc));
    EXPECT_EQ(gp->calls, before + 1);

    // A manual HP driver applies to every nearby printer; service printers are not refreshed.
    profile->setManualDriver(Printer::composeDriver(1, "hp-manual", "Manual"));
    EXPECT_EQ(setting("manual-driver"), PlistValue("Manual,1,hp-manual"));
    EXPECT_EQ(profile->driverForPrinter(svc), "Manual,1,hp-manual");
    EXPECT_EQ((*a->papers())[0]->serverId(), "hp:hp-manual");
    EXPECT_EQ((*b->papers())[0]->serverId(), "hp:hp-manual");
    EXPECT_EQ(a->papers()->size(), 1u);

    // Removing it gives every nearby printer its own driver's details again at once.
    profile->setManualDriver(std::nullopt);
    EXPECT_EQ(setting("manual-driver"), std::nullopt);
    EXPECT_EQ((*a->papers())[0]->serverId(), "gp:gp-one");
    EXPECT_EQ((*b->papers())[0]->serverId(), "hp:hp-two");

    // Without a bridge there is nothing to ask.
    hplip.reset();
    EXPECT_FALSE(profile->setDriverDetails(b));
}

// The worker reads the current printer and the preferences while the main
// thread replaces the printer and writes settings: it must never see a
// released record or a half-written file.
TEST_F(ProfileTest, WorkerReadsWhileTheMainThreadChangesThePrinterAndSettings) {
    start();
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, bad{0};
    std::thread worker([&] {
        while (!stop) {
            auto p = profile->printer();
            if (p && (!p->publicId() || p->publicId()->size() != 8)) ++bad;
            auto m = profile->margin();
            if (m != 200 && (m < 1000 || m > 1999)) ++bad;
            ++reads;
        }
    });
    for (int i = 0; i < 300; ++i) {
        profile->setPrinter(makePrinter(1, "printer" + std::to_string(i % 10)));
        profile->setMargin(1000 + i);
    }
    stop = true;
    worker.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(bad, 0);
}

// The worker reads the chosen paper and tray while the main thread swaps in
// fresh lists (a driver change): every read must hold the list it walks. Long
// lists of one entry that is never the chosen one make each walk long enough
// for the swaps to land inside it.
TEST_F(ProfileTest, PaperAndTrayReadsHoldTheListWhileItIsSwapped) {
    start();
    auto p = makePrinter(Printer::WiFi, "w1");
    profile->setPrinter(p);
    constexpr std::size_t kLength = 300000;
    auto paper = std::make_shared<Paper>();
    paper->setServerId("Letter");
    auto bin = std::make_shared<Bin>();
    bin->setServerId("Upper");
    p->setPapers(std::make_shared<Printer::PaperList>(kLength, paper));
    p->setBins(std::make_shared<Printer::BinList>(kLength, bin));
    // Chosen ids that no entry has: every read walks the whole list.
    Utils::writeSettingForKey("selected-paper", PlistValue(std::string("A4")));
    Utils::writeSettingForKey("selected-bin", PlistValue(std::string("Lower")));

    std::atomic<bool> done{false};
    std::thread swapper([&] {
        for (int i = 0; i < 60 && !done; ++i) {
            p->setPapers(std::make_shared<Printer::PaperList>(kLength, paper));
            p->setBins(std::make_shared<Printer::BinList>(kLength, bin));
        }
    });
    int misses = 0;
    for (int i = 0; i < 40; ++i) {
        if (!profile->paper()) ++misses;
        if (!profile->bin()) ++misses;
    }
    done = true;
    swapper.join();
    EXPECT_EQ(misses, 80);

    // A printer without lists reads as no choice.
    p->setPapers(nullptr);
    p->setBins(nullptr);
    EXPECT_EQ(profile->paper(), nullptr);
    EXPECT_EQ(profile->bin(), nullptr);
}

TEST_F(ProfileTest, ThirtyTwoBitPreferencesSaturateInsteadOfWrapping) {
    Utils::writeSettingForKey("font-size", PlistValue(1e30));
    Utils::writeSettingForKey("selected-margin", PlistValue(std::int64_t{-5'000'000'000}));
    Utils::writeSettingForKey("custom-width", PlistValue(std::int64_t{4'294'967'297}));
    start();
    EXPECT_EQ(profile->fontSize(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(profile->margin(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(profile->customWidth(), std::numeric_limits<std::int32_t>::max());
}
