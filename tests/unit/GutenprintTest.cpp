// The Gutenprint bridge on the installed library: driver list, model lookup,
// a printer's details and the job description a page is printed with.
#include <gtest/gtest.h>

#include <algorithm>

#include "Gutenprint.h"
#include "Printer.h"
#include "PrinterData.h"
#include "Profile.h"
#include "TempHome.h"
#include "TestPages.h"
#include "platform/foundation/Log.h"

namespace {

// The driver string that the list must contain and that findDriver answers for a model it cannot
// match.
std::string generic() {
    return Printer::composeDriver(0, "pcl-g_5e", "Generic PCL 5e Printer");
}

// Gives each test a new profile and a new bridge. The usual path is current(), which installs a
// printer and lets the bridge fill its lists, then choices made on the profile, then describe() or
// printWhitePage(), which turn printer and profile into a job.
class GutenprintTest : public ::testing::Test {
protected:
    // The names profile and gutenprint are not members of this fixture, so they are filled here
    // and emptied in TearDown; otherwise a paper, colour or quality chosen in one test could reach
    // the next. Both bridge and gutenprint refer to the same object.
    void SetUp() override {
        profile = std::make_shared<Profile>();
        bridge = std::make_shared<Gutenprint>();
        gutenprint = bridge;
    }
    void TearDown() override {
        gutenprint.reset();
        profile.reset();
    }

    // A nearby printer with the given driver, made current and filled by the bridge.
    std::shared_ptr<Printer> current(const std::string& code, const std::string& title) {
        auto p = std::make_shared<Printer>();
        p->setType(Printer::WiFi);
        p->setPublicId("printer-1");
        p->setDriver(Printer::composeDriver(0, code, title));
        // The printer is made current before the bridge fills it, because filling also touches the
        // profile: a driver without colour puts the stored colour choice back to 0.
        profile->setPrinter(p);
        EXPECT_TRUE(bridge->setDriverDetails(p));
        return p;
    }

    // The job description for the current printer; the caller holds the library lock.
    Gutenprint::JobDescription describe() {
        // The lock has to stay held while the result is read as well, since parameter() and the
        // stp_ getters go into the library too. The tests call current() before they take the
        // lock.
        auto p = profile->printer();
        return bridge->jobDescription(*p, profile->driverForPrinter(p));
    }

    // Prints a small white page for the current printer.
    DriverBridge::PageResult printWhitePage() {
        auto p = profile->printer();
        ImagePageSource source(TestPages::white(120, 120));
        // The printed data is thrown away; callers look only at the page result and the log.
        PrinterData out;
        return bridge->printPage(source, *p, profile->driverForPrinter(p), out);
    }

    static std::string parameter(const Gutenprint::JobDescription& v, const char* name) {
        // The library answers null for a parameter that is not set, and building a std::string
        // from null is undefined. The placeholder also makes a failed comparison readable.
        const char* value = stp_get_string_parameter(v.get(), name);
        return value ? value : "(unset)";
    }

    // Declared before bridge, so it is built first and destroyed last, and it exists throughout
    // SetUp and TearDown.
    TempHome home;
    std::shared_ptr<Gutenprint> bridge;
};

TEST_F(GutenprintTest, DriverListHasEveryLibraryPrinterWithTheGenericOne) {
    // The entry already present shows that the list is appended to and not replaced; it accounts
    // for the extra one in the size check.
    std::vector<std::string> drivers{"kept"};
    bridge->populateDrivers(drivers);
    int count;
    {
        // The block frees the lock as soon as the count is read, and count is declared outside so
        // that it outlives the block.
        std::lock_guard lock(Gutenprint::libraryLock());
        count = stp_printer_model_count();
    }
    EXPECT_GT(count, 3000);
    ASSERT_EQ(drivers.size(), static_cast<size_t>(count) + 1) << "appended, in the library's order";
    EXPECT_EQ(drivers[0], "kept");
    EXPECT_NE(std::find(drivers.begin(), drivers.end(), generic()), drivers.end());
    // Starts at 1 because the first entry is the placeholder, not a composed driver string.
    for (size_t i = 1; i < drivers.size(); ++i) ASSERT_EQ(Printer::driverPack(drivers[i]), 0) << drivers[i];
}

TEST_F(GutenprintTest, ModelIsFoundByLongNameInAnyLetterCaseElseTheGenericDriver) {
    // The whole long name has to match. "Epson Stylus C8" is only the start of a listed name and
    // "Epson Stylus C88 Plus" runs past one, so both get the generic driver, as does an empty
    // model.
    struct Case {
        const char* model;
        std::string driver;
    };
    const std::string c88 = Printer::composeDriver(0, "escp2-c88", "Epson Stylus C88");
    const Case cases[] = {
        {"Epson Stylus C88", c88},
        {"EPSON STYLUS C88", c88},
        {"epson stylus c88", c88},
        {"Epson Stylus C8", generic()},
        {"Epson Stylus C88 Plus", generic()},
        {"", generic()},
    };
    for (const auto& k : cases) EXPECT_EQ(bridge->findDriver(k.model), k.driver) << k.model;
}

TEST_F(GutenprintTest, GenericPrinterDetails) {
    auto p = current("pcl-g_5e", "Generic PCL 5e Printer");
    EXPECT_TRUE(p->generic());
    EXPECT_FALSE(p->hasColor());

    auto papers = p->papers();
    // Stops the test on a wrong count, so that front() is not called on an empty list.
    ASSERT_EQ(papers->size(), 10u);
    const auto& letter = papers->front();
    EXPECT_EQ(letter->serverId(), "Letter");
    EXPECT_EQ(letter->title(), "Letter");
    // Sizes are kept in tenths of a millimetre, converted from points by 254 / 72: 612 * 254 / 72
    // is exactly 2159.
    EXPECT_EQ(letter->width(), 2159) << "612 points";
    EXPECT_EQ(letter->height(), 2794) << "792 points";
    EXPECT_FALSE(letter->custom());
    auto a4 = std::find_if(papers->begin(), papers->end(), [](auto& x) { return x->serverId() == "A4"; });
    ASSERT_NE(a4, papers->end());
    // The integer division drops the fraction: 595 points give 2099.03, stored as 2099, and 842
    // give 2970.39, stored as 2970.
    EXPECT_EQ((*a4)->width(), 595 * 254 / 72);
    EXPECT_EQ((*a4)->height(), 842 * 254 / 72);

    auto bins = p->bins();
    ASSERT_EQ(bins->size(), 11u);
    EXPECT_EQ(bins->front()->serverId(), "Standard");
    EXPECT_EQ((*bins)[1]->serverId(), "ManualAdj");
    EXPECT_EQ((*bins)[1]->title(), "Manual - Movable Guides");

    Printer::QualityMap qualities{
        {"None", "Manual Control"}, {"Draft", "Draft"}, {"Standard", "Standard"}, {"High", "High"}};
    // Comparing the whole map also catches a missing or an additional quality.
    EXPECT_EQ(*p->qualities(), qualities);
}

TEST_F(GutenprintTest, ColourPrinterDetailsAndItsZeroSizedCustomPaper) {
    auto p = current("escp2-c88", "Epson Stylus C88");
    EXPECT_FALSE(p->generic());
    EXPECT_TRUE(p->hasColor());
    auto papers = p->papers();
    auto custom =
        std::find_if(papers->begin(), papers->end(), [](auto& x) { return x->serverId() == "Custom"; });
    ASSERT_NE(custom, papers->end());
    EXPECT_TRUE((*custom)->custom());
    // The custom entry has no size of its own; the job takes it from the custom width and height
    // in the profile.
    EXPECT_EQ((*custom)->width(), 0);
    EXPECT_EQ((*custom)->height(), 0);

    // Changing to a driver without colour clears the flag: a colour choice
    // stored for the old driver would make the library reject every page.
    profile->setColor(2);
    p->setDriver(generic());
    EXPECT_TRUE(bridge->setDriverDetails(p));
    EXPECT_FALSE(p->hasColor());
    EXPECT_EQ(profile->color(), 0);
    EXPECT_EQ(p->papers()->size(), 10u) << "the lists are refilled";
    // With no paper chosen, describe() picks one from the refilled list, so the check does not
    // depend on a paper of the previous driver.
    profile->setPaper(nullptr);
    std::lock_guard lock(Gutenprint::libraryLock());
    // Declared after the lock, so the description is destroyed first, while the lock is still
    // held. The other tests keep the same order.
    auto v = describe();
    ASSERT_TRUE(v);
    // The library answers 1 when it accepts every setting of the job.
    EXPECT_EQ(stp_verify(v.get()), 1);
}

TEST_F(GutenprintTest, UnknownDriverLeavesThePrinterUnchanged) {
    // The capture has to exist before the call whose message is looked for.
    platform::LogCapture log;
    auto p = std::make_shared<Printer>();
    p->setDriver(Printer::composeDriver(0, "no-such-driver", "Nothing"));
    auto papers = p->papers();
    EXPECT_FALSE(bridge->setDriverDetails(p));
    EXPECT_TRUE(log.contains("Can't get printer"));
    // This compares the list pointers, so even swapping in another empty list would count as a
    // change.
    EXPECT_EQ(p->papers(), papers);
    EXPECT_TRUE(p->papers()->empty());
}

TEST_F(GutenprintTest, JobDescriptionColourSettings) {
    current("escp2-c88", "Epson Stylus C88");
    // Choice 0 follows the driver's default, 1 asks for grey and 2 for colour. The mode and the
    // input type are checked together because the image rows sent to the library must be of the
    // type the job announces.
    struct Case {
        int color;
        std::string mode, input;
    };
    {
        // The driver's own default is colour; its rows must be colour rows then.
        std::lock_guard lock(Gutenprint::libraryLock());
        // Built straight from the library's defaults, without the bridge, to establish what the
        // case for choice 0 relies on.
        Gutenprint::JobDescription v(stp_vars_create(), stp_vars_destroy);
        stp_set_printer_defaults(v.get(), stp_get_printer_by_driver("escp2-c88"));
        ASSERT_EQ(parameter(v, "PrintingMode"), "Color");
    }
    const Case cases[] = {
        {0, "Color", "RGB"},
        {1, "BW", "Grayscale"},
        {2, "Color", "RGB"},
    };
    for (const auto& k : cases) {
        profile->setColor(k.color);
        std::lock_guard lock(Gutenprint::libraryLock());
        auto v = describe();
        ASSERT_TRUE(v);
        EXPECT_EQ(parameter(v, "PrintingMode"), k.mode) << "colour " << k.color;
        EXPECT_EQ(parameter(v, "InputImageType"), k.input) << "colour " << k.color;
    }

    // A driver whose default is black and white gets grey rows by default.
    current("pcl-g_5e", "Generic PCL 5e Printer");
    profile->setColor(0);
    {
        std::lock_guard lock(Gutenprint::libraryLock());
        auto v = describe();
        ASSERT_TRUE(v);
        EXPECT_EQ(parameter(v, "PrintingMode"), "BW");
        EXPECT_EQ(parameter(v, "InputImageType"), "Grayscale");
    }

    // Grey asks for the black-and-white mode only of a driver that has one: the dye-sublimation
    // drivers reject it, and print the grey rows in their colour mode.
    const struct {
        const char *code, *title, *mode;
    } grey[] = {
        {"dnp-ds40", "Dai Nippon Printing DS40", "Color"},
        {"shinko-chcs2145", "Shinko CHC-S2145", "Color"},
        {"canon-cp910", "Canon SELPHY CP910", "Color"},
        {"sony-upd895", "Sony UP-D895", "BW"},
    };
    for (const auto& k : grey) {
        SCOPED_TRACE(k.code);
        current(k.code, k.title);
        // Set after current(), since filling in a driver without colour would reset the choice to
        // 0.
        profile->setColor(1);
        std::lock_guard lock(Gutenprint::libraryLock());
        auto v = describe();
        ASSERT_TRUE(v);
        EXPECT_EQ(parameter(v, "PrintingMode"), k.mode);
        EXPECT_EQ(parameter(v, "InputImageType"), "Grayscale");
        EXPECT_EQ(stp_verify(v.get()), 1);
    }
}

TEST_F(GutenprintTest, JobDescriptionPaperQualityAndPlacement) {
    auto p = current("escp2-c88", "Epson Stylus C88");
    auto papers = p->papers();
    auto custom = *std::find_if(papers->begin(), papers->end(), [](auto& x) { return x->custom(); });

    // A custom paper prints on the custom size in whole points.
    profile->setPaper(custom);
    // Tenths of a millimetre become points by 72 / 254 with the fraction dropped: 2160 gives
    // 612.28, so 612, and 2790 gives 790.87, so 790 where rounding would give 791.
    profile->setCustomWidth(2160);
    profile->setCustomHeight(2790);
    profile->setQuality("High");
    {
        std::lock_guard lock(Gutenprint::libraryLock());
        auto v = describe();
        ASSERT_TRUE(v);
        EXPECT_EQ(parameter(v, "PageSize"), "Custom");
        EXPECT_EQ(stp_get_page_width(v.get()), 612);
        EXPECT_EQ(stp_get_page_height(v.get()), 790);
        EXPECT_EQ(parameter(v, "Quality"), "High");
    }

    // No paper chosen: "Letter" from the printer's own list, once even when listed twice;
    // the image covers the printable area.
    auto generic = current("pcl-g_5e", "Generic PCL 5e Printer");
    profile->setPaper(nullptr);
    profile->setQuality(std::nullopt);
    // This is the printer's own list, so the edits below are what describe() sees. With Letter no
    // longer in front, taking simply the first paper would give A4.
    auto list = generic->papers();
    list->push_back(list->front());
    std::rotate(list->begin(), list->begin() + 1, list->end());  // A4 ... first, Letter last twice
    {
        std::lock_guard lock(Gutenprint::libraryLock());
        auto v = describe();
        ASSERT_TRUE(v);
        EXPECT_EQ(parameter(v, "PageSize"), "Letter");
        EXPECT_EQ(stp_get_page_width(v.get()), 612) << "the paper's own size is on the job";
        EXPECT_EQ(stp_get_page_height(v.get()), 792);
        EXPECT_EQ(parameter(v, "Quality"), "Standard") << "the driver's default";
        // The printable area runs from 18 to 594 across and from 12 to 780 down, so the image is
        // 576 x 768 points on the 612 x 792 page.
        EXPECT_EQ(stp_get_left(v.get()), 18);
        EXPECT_EQ(stp_get_top(v.get()), 12);
        EXPECT_EQ(stp_get_width(v.get()), 594 - 18);
        EXPECT_EQ(stp_get_height(v.get()), 780 - 12);
    }

    // A4 chosen, and a tray: both reach the job.
    auto a4 = *std::find_if(list->begin(), list->end(), [](auto& x) { return x->serverId() == "A4"; });
    profile->setPaper(a4);
    auto bins = generic->bins();
    // The match is on the full id, as the list also holds "ManualAdj".
    auto manual = std::find_if(bins->begin(), bins->end(), [](auto& b) { return b->serverId() == "Manual"; });
    ASSERT_NE(manual, bins->end());
    profile->setBin(*manual);
    std::lock_guard lock(Gutenprint::libraryLock());
    auto v = describe();
    ASSERT_TRUE(v);
    EXPECT_EQ(parameter(v, "PageSize"), "A4");
    EXPECT_EQ(stp_get_page_width(v.get()), 595);
    EXPECT_EQ(stp_get_page_height(v.get()), 842);
    EXPECT_EQ(parameter(v, "InputSlot"), "Manual");
}

TEST_F(GutenprintTest, PrintFailsForAnUnknownDriverAndARejectedJob) {
    platform::LogCapture log;
    // Built by hand because current() expects the bridge to know the driver, which would fail the
    // test here.
    auto p = std::make_shared<Printer>();
    p->setType(Printer::WiFi);
    p->setPublicId("x");
    p->setDriver(Printer::composeDriver(0, "no-such-driver", "Nothing"));
    profile->setPrinter(p);
    auto result = printWhitePage();
    EXPECT_FALSE(result.printed);
    EXPECT_EQ(result.failure, "Check printer (error SRD)");
    EXPECT_TRUE(log.contains("Failed to get printer Nothing,0,no-such-driver"));

    // A paper the driver does not list is rejected by verification.
    auto generic = current("pcl-g_5e", "Generic PCL 5e Printer");
    auto odd = std::make_shared<Paper>();
    odd->setServerId("NoSuchPaper");
    generic->papers()->push_back(odd);
    profile->setPaper(odd);
    // Clearing the log first means the message found below can only come from the next print.
    log.clear();
    EXPECT_FALSE(printWhitePage().printed);
    EXPECT_TRUE(log.contains("stp_verify failed"));

    // A quality the driver cannot print passes verification, and then the
    // page itself fails: that page was not printed.
    profile->setPaper(nullptr);
    (*generic->qualities())["NoSuchQuality"] = "Nothing";
    profile->setQuality("NoSuchQuality");
    // Confirms that the profile kept the made-up quality. Had it fallen back to a real one, the
    // page could print and the failure below would not be exercised.
    ASSERT_EQ(profile->quality(), "NoSuchQuality");
    log.clear();
    EXPECT_FALSE(printWhitePage().printed);
    // This message differs from the one for a rejected job, which shows that the settings got past
    // verification and the failure came from printing the page.
    EXPECT_TRUE(log.contains("stp_print failed"));
}

}  // namespace
