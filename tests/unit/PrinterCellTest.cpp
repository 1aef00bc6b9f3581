/*
 * Checks how a printer cell turns a printer record, the WiFi state and the profile's manual driver
 * into an icon, two lines of text and a badge. The fixture gives a test its own headless app and
 * cell, and answers the cell's WiFi question from a bool that the test can flip. That bool and the
 * manual driver are set before setPrinter is called, and the views are read after it. One test
 * outside the fixture leaves the override out and compares the cell with the live reachability
 * object.
 */
#include "PrinterCell.h"

#include <gtest/gtest.h>

#include "Profile.h"
#include "UiTestSupport.h"
#include "WiFiReachability.h"
#include "platform/graphics/Image.h"

using namespace platform;

namespace {

std::shared_ptr<Printer> makePrinter(int kind, bool online,
                                     std::optional<std::string> description = std::nullopt,
                                     std::optional<std::string> driver = std::nullopt, bool generic = false) {
    auto p = std::make_shared<Printer>();
    p->setPublicId(std::string("id"));
    p->setTitle(std::string("Office LaserJet"));
    p->setType(kind);
    p->setOnline(online);
    p->setDescription(std::move(description));
    p->setDriver(std::move(driver));
    p->setGeneric(generic);
    return p;
}

struct PrinterCellTest : ::testing::Test {
    HeadlessApp app;
    bool wifi = true;
    std::shared_ptr<PrinterCell> cell = std::make_shared<PrinterCell>();
    std::shared_ptr<CellTable> source = std::make_shared<CellTable>();
    void SetUp() override {
        // The override is static and the lambda holds this fixture's address, so TearDown has to
        // clear it before the fixture is destroyed.
        PrinterCell::setWiFiState([this] { return wifi; });
    }
    void TearDown() override { PrinterCell::setWiFiState(nullptr); }
};

TEST_F(PrinterCellTest, IconAndSecondLineByKindAndNetwork) {
    struct Case {
        int kind;
        bool wifi, online;
        std::optional<std::string> description;
        const char* icon;
        const char* second;
    };
    // Kinds 1 and 2 need both the WiFi network and the online flag, while 0 and 7 look at the
    // online flag alone: with WiFi off, kind 2 shows wifi-offline.png but kind 0 keeps
    // inet-online.png. For kind 1 an absent description is replaced by text built from the driver
    // code, whereas an empty one stays empty.
    const Case cases[] = {
        {1, true, true, std::nullopt, "wifi-online.png", "WiFi printer (pcl-g_5e)"},
        {1, true, true, std::string(), "wifi-online.png", ""},
        {2, true, true, std::string("Shared by Anna's Mac"), "wifi-online.png", "Shared by Anna's Mac"},
        {2, true, true, std::nullopt, "wifi-online.png", ""},
        {1, true, false, std::string("x"), "wifi-offline.png", "Not available in WiFi network"},
        {2, false, true, std::string("x"), "wifi-offline.png", "WiFi network is offline"},
        {0, false, true, std::string("User anna"), "inet-online.png", "User anna"},
        {0, true, false, std::string("User anna"), "inet-offline.png", "User anna"},
        {0, true, true, std::nullopt, "inet-online.png", ""},
        {7, false, true, std::string("odd kind"), "inet-online.png", "odd kind"},
    };
    for (const auto& c : cases) {
        wifi = c.wifi;
        // One cell takes the rows in turn, so a text or icon left over from the row before would
        // fail here.
        cell->setPrinter(makePrinter(c.kind, c.online, c.description, std::string("Generic PCL,0,pcl-g_5e")));
        EXPECT_EQ(cell->ivType()->image(), Image::named(c.icon)) << c.kind << " " << c.icon;
        EXPECT_EQ(cell->lOwner()->text(), c.second) << c.kind;
        EXPECT_EQ(cell->lName()->text(), "Office LaserJet");
        EXPECT_TRUE(cell->filled());
        EXPECT_FALSE(cell->ivType()->hidden());
    }
}

TEST(PrinterCellNetworkTest, WithoutAnOverrideTheCellAsksTheReachabilityWatcher) {
    HeadlessApp app;
    ASSERT_TRUE(wifiReachability);
    auto cell = std::make_shared<PrinterCell>();
    cell->setPrinter(makePrinter(2, true, std::string("Peer printer on mac-mini")));
    // The expected values depend on the machine running the test, so it passes with or without a
    // WiFi connection.
    bool connected = wifiReachability->connectedToWiFi();
    EXPECT_EQ(cell->lOwner()->text(), connected ? "Peer printer on mac-mini" : "WiFi network is offline");
    EXPECT_EQ(cell->ivType()->image(), Image::named(connected ? "wifi-online.png" : "wifi-offline.png"));
}

TEST_F(PrinterCellTest, GenericBadgeAndManualDriver) {
    // If the picture failed to load, two missing images would compare equal on the next line and
    // prove nothing.
    ASSERT_TRUE(Image::named("warning.png"));
    EXPECT_EQ(cell->ivGeneric()->image(), Image::named("warning.png"));
    cell->setPrinter(makePrinter(1, true, std::nullopt, std::string("Generic PCL,0,pcl-g_5e"), true));
    EXPECT_FALSE(cell->ivGeneric()->hidden());
    // The manual driver wins over the printer's own: the record below still carries pcl-g_5e, yet
    // the second line shows DJ9xxVIP.
    profile->setManualDriver(std::string("HP DeskJet 990C,1,DJ9xxVIP"));
    cell->setPrinter(makePrinter(1, true, std::nullopt, std::string("Generic PCL,0,pcl-g_5e"), false));
    EXPECT_EQ(cell->lOwner()->text(), "WiFi printer (DJ9xxVIP)");
    EXPECT_TRUE(cell->ivGeneric()->hidden());
    profile->setManualDriver(std::nullopt);
}

TEST_F(PrinterCellTest, EmptyStateAndRefillLayout) {
    auto table = layOutCell(source, cell, 320, TableViewStyle::Plain);
    cell->setPrinter(nullptr);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->lName()->text(), "No printer selected");
    EXPECT_EQ(cell->lOwner()->text(), "");
    EXPECT_TRUE(cell->ivType()->hidden());
    EXPECT_TRUE(cell->ivGeneric()->hidden());
    EXPECT_FALSE(cell->filled());
    float W = cell->contentView()->bounds().width();
    // Without a second line the name sits in the middle of the 48-point row: 14 above, 20 of text,
    // 14 below. Once filled, the lines take 6 to 26 and 26 to 46, and x moves from 10 to 30 to
    // clear the icon, which ends at 24.
    EXPECT_EQ(cell->lName()->frame(), (Rect{10, 14, W - 34, 20}));
    cell->setPrinter(makePrinter(0, true, std::string("User anna"), std::nullopt, true));
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->lName()->frame(), (Rect{30, 6, W - 34, 20}));
    EXPECT_EQ(cell->lOwner()->frame(), (Rect{30, 26, W - 34, 20}));
    EXPECT_EQ(cell->ivType()->frame(), (Rect{8, 8, 16, 16}));
    EXPECT_EQ(cell->ivGeneric()->frame(), (Rect{16, 18, 12, 12}));
    EXPECT_FALSE(cell->ivGeneric()->hidden());
    EXPECT_EQ(PrinterCell::preferredHeight(), 48);
}

}  // namespace
