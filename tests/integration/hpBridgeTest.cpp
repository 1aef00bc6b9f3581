// The HP bridge against the real hpijs: its driver list, a printer's details,
// and pages printed through it to the test printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Hplip.h"
#include "PageSource.h"
#include "PclRaster.h"
#include "PlatformServices.h"
#include "Printer.h"
#include "PrinterData.h"
#include "Profile.h"
#include "TempHome.h"
#include "TestPages.h"
#include "platform/apdk/Job.h"
#include "platform/apdk/PrintContext.h"
#include "platform/apdk/Types.h"

namespace {

// A page of w x h pixels: a grey ramp across, a dark band every 100 rows. It
// checks that rows come top to bottom, each once per page, in colour form.
class CountingPage : public PageSource {
public:
    CountingPage(std::int32_t w, std::int32_t h) : w_(w), h_(h) {}
    void pageSource_getWidth(std::int32_t& width, std::int32_t& height) override {
        width = w_;
        height = h_;
    }
    void pageSource_populateData(std::uint8_t* data, std::int32_t row, bool mono) override {
        if (mono || row != next_) ++outOfOrder;
        next_ = (row + 1) % h_;
        ++rows;
        for (std::int32_t x = 0; x < w_; ++x) {
            std::uint8_t v = (row / 50) % 2 ? std::uint8_t(x * 255 / w_) : 255;
            data[3 * x] = data[3 * x + 1] = data[3 * x + 2] = v;
        }
    }
    int rows = 0;
    int outOfOrder = 0;

private:
    std::int32_t w_, h_;
    std::int32_t next_ = 0;
};

std::shared_ptr<Paper> paper(const std::string& id, bool custom = false) {
    auto p = std::make_shared<Paper>();
    p->setServerId(id);
    p->setTitle(id);
    p->setCustom(custom);
    return p;
}

// The PCL page size of the first page (ESC & l # A): 2 Letter, 26 A4, 101 custom.
std::optional<int> pclPageSize(const std::vector<std::uint8_t>& data) {
    for (std::size_t i = 0; i + 3 < data.size(); ++i) {
        if (data[i] != 0x1b || data[i + 1] != '&' || data[i + 2] != 'l') continue;
        std::size_t j = i + 3;
        int value = 0;
        while (j < data.size() && std::isdigit(data[j])) value = value * 10 + (data[j++] - '0');
        if (j > i + 3 && j < data.size() && (data[j] == 'a' || data[j] == 'A')) return value;
    }
    return std::nullopt;
}

// The first PCL command ESC <group> <letter> # <final>, e.g. ("*o", 'M') for the
// print quality (-1 draft, 0 normal, 1 best) or ("&l", 'H') for the paper source.
std::optional<int> pclValue(const std::vector<std::uint8_t>& data, const char* group, char final) {
    for (std::size_t i = 0; i + 3 < data.size(); ++i) {
        if (data[i] != 0x1b || data[i + 1] != std::uint8_t(group[0]) || data[i + 2] != std::uint8_t(group[1]))
            continue;
        std::size_t j = i + 3;
        bool negative = j < data.size() && data[j] == '-';
        if (negative) ++j;
        int value = 0;
        std::size_t digits = j;
        while (j < data.size() && std::isdigit(data[j])) value = value * 10 + (data[j++] - '0');
        if (j > digits && j < data.size() && (data[j] == final || data[j] == std::tolower(final)))
            return negative ? -value : value;
    }
    return std::nullopt;
}

class HplipBridge : public ::testing::Test {
protected:
    void SetUp() override {
        profile = std::make_shared<Profile>();
        bridge = std::make_shared<Hplip>();
        hplip = bridge;
    }
    void TearDown() override {
        hplip.reset();
        profile.reset();
    }

    // A nearby printer whose driver is the given HP family, made current and
    // given its details by the bridge.
    std::shared_ptr<Printer> nearbyPrinter(const std::string& family) {
        auto p = std::make_shared<Printer>();
        p->setType(Printer::WiFi);
        p->setPublicId("printer " + family);
        p->setDriver(Printer::composeDriver(1, family, Hplip::driverTitleFromModel(family)));
        profile->setPrinter(p);
        EXPECT_TRUE(bridge->setDriverDetails(p));
        return p;
    }

    // Renders one page of the current printer through the bridge and answers
    // its printer data; the failure text goes to lastFailure.
    std::vector<std::uint8_t> printPage(PageSource& page, bool expectSuccess = true) {
        auto p = profile->printer();
        PrinterData out;
        auto result = bridge->printPage(page, *p, profile->driverForPrinter(p), out);
        EXPECT_EQ(result.printed, expectSuccess) << result.failure;
        EXPECT_EQ(result.failure.empty(), result.printed);
        lastFailure = result.failure;
        return out.bytes();
    }

    TempHome home;
    std::shared_ptr<Hplip> bridge;
    std::string lastFailure;
};

}  // namespace

TEST_F(HplipBridge, ListsTheKitsThirtyFiveDrivers) {
    std::vector<std::string> drivers{"kept"};
    bridge->populateDrivers(drivers);
    ASSERT_EQ(drivers.size(), 36u);
    EXPECT_EQ(drivers[0], "kept");
    EXPECT_EQ(drivers[1], "HP DeskJet 400,1,DJ400");
    EXPECT_EQ(drivers[9], "HP DeskJet 9xx,1,DJ9xx");
    EXPECT_EQ(drivers[23], "HP Mono Laser,1,Mono Laser");
    EXPECT_EQ(drivers[25], "HP PostScript,1,PostScript");  // listed, though the kit cannot select it
    EXPECT_EQ(drivers[29], "HP LaserJet JetReady,1,LJJetReady");
    EXPECT_EQ(drivers[35], "HP LaserJet ZjsColor,1,LJZjsColor");
}

TEST_F(HplipBridge, FindsDriversForAdvertisedModels) {
    EXPECT_EQ(bridge->findDriver("HP LaserJet 4000"), "HP Mono Laser,1,Mono Laser");
    EXPECT_EQ(bridge->findDriver("HP Officejet Pro 8600"), "HP DeskJet 55xx,1,DJ55xx");
    EXPECT_EQ(bridge->findDriver("HP DeskJet 990c"), "HP DeskJet 9xxVIP,1,DJ9xxVIP");
    EXPECT_EQ(bridge->findDriver("Nobody's Printer"), std::nullopt);
    EXPECT_EQ(bridge->error(), std::nullopt);
}

TEST_F(HplipBridge, DeskJetDetailsComeFromTheKit) {
    auto p = nearbyPrinter("DJ9xx");
    p->setGeneric(true);
    // A print on the worker may be walking the lists it read before: they stay as they were.
    auto heldPapers = p->papers();
    heldPapers->assign(1, paper("kept"));
    auto heldBins = p->bins();
    heldBins->clear();
    auto heldQualities = p->qualities();
    heldQualities->clear();
    ASSERT_TRUE(bridge->setDriverDetails(p));
    ASSERT_EQ(heldPapers->size(), 1u);
    EXPECT_EQ(heldPapers->front()->serverId(), "kept");
    EXPECT_TRUE(heldBins->empty());
    EXPECT_TRUE(heldQualities->empty());
    EXPECT_FALSE(p->generic());
    EXPECT_TRUE(p->hasColor());

    auto papers = *p->papers();
    ASSERT_EQ(papers.size(), 29u);  // this family replaces no paper
    struct Expected {
        std::size_t index;
        const char* id;
        const char* title;
        int width, height;
        bool custom;
    } expected[] = {
        {0, "0", "Letter", 2159, 2794, false},       {5, "1", "A4", 2100, 2969, false},
        {12, "6", "B4", 2572, 3642, false},          {19, "25", "3 in. CD or DVD", 838, 838, false},
        {28, "17", "Custom size", 2159, 2794, true},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.title);
        EXPECT_EQ(papers[e.index]->serverId(), e.id);
        EXPECT_EQ(papers[e.index]->title(), e.title);
        EXPECT_EQ(papers[e.index]->width(), e.width);
        EXPECT_EQ(papers[e.index]->height(), e.height);
        EXPECT_EQ(papers[e.index]->custom(), e.custom);
    }

    std::vector<std::pair<std::string, std::string>> bins;
    for (const auto& b : *p->bins()) bins.emplace_back(*b->serverId(), *b->title());
    EXPECT_EQ(bins, (std::vector<std::pair<std::string, std::string>>{{"1", "Upper"},
                                                                      {"2", "Manual"},
                                                                      {"3", "Envelope"},
                                                                      {"4", "Lower"},
                                                                      {"5", "Large Capacity"},
                                                                      {"6", "Photo"},
                                                                      {"7", "Auto"},
                                                                      {"14", "CD/DVD"}}));
    EXPECT_EQ(*p->qualities(), (Printer::QualityMap{{"0", "Normal"},
                                                    {"1", "Draft"},
                                                    {"2", "Best"},
                                                    {"3", "Highres Photo"},
                                                    {"4", "Fast Draft"},
                                                    {"5", "Auto"},
                                                    {"6", "Fast"}}));
}

TEST_F(HplipBridge, PapersTheKitReplacesAreLeftOut) {
    auto p = nearbyPrinter("QuickConnect");
    std::vector<std::string> ids;
    for (const auto& paper : *p->papers()) ids.push_back(*paper->serverId());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "0"), ids.end());  // Letter is larger than the kit allows
    EXPECT_NE(std::find(ids.begin(), ids.end(), "3"), ids.end());  // 4 x 6 stays
    EXPECT_LT(ids.size(), 29u);
}

TEST_F(HplipBridge, PlugInFamilyFailsSelectionAndLeavesThePrinterAlone) {
    auto p = std::make_shared<Printer>();
    p->setType(Printer::WiFi);
    p->setDriver("HP LaserJet ZjsMono,1,LJZjsMono");
    p->papers()->push_back(paper("kept"));
    EXPECT_FALSE(bridge->setDriverDetails(p));
    EXPECT_EQ(bridge->error(), "Error selecting device: 0x31");
    ASSERT_EQ(p->papers()->size(), 1u);
    EXPECT_EQ(p->papers()->front()->serverId(), "kept");

    p->setDriver("HP PostScript,1,PostScript");
    EXPECT_FALSE(bridge->setDriverDetails(p));
    EXPECT_EQ(bridge->error(), "Error selecting device: 0x30");
    // The next lookup clears the text.
    bridge->findDriver("HP LaserJet 4000");
    EXPECT_EQ(bridge->error(), std::nullopt);
}

// A letter page through a DeskJet family and a LaserJet family: the data
// starts with the kit's framing, and every row of the page was sent once.
TEST_F(HplipBridge, PagesReachThePrinterWithTheKitsFraming) {
    struct Case {
        const char* family;
        std::string start;  // after the leading NULs
        std::string language;
    } cases[] = {
        {"DJ9xxVIP",
         "\x1b"
         "E\x1b%-12345X@PJL",
         "@PJL ENTER LANGUAGE=PCL3GUI"},
        {"Mono Laser", "\x1b%-12345X@PJL", "@PJL ENTER LANGUAGE=PCL\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        auto p = nearbyPrinter(c.family);
        profile->setPaper(p->papers()->front());  // Letter
        CountingPage page(1020, 1320);
        auto data = printPage(page);
        EXPECT_EQ(page.rows, 1320);
        EXPECT_EQ(page.outOfOrder, 0);
        ASSERT_GT(data.size(), 10000u);
        auto first = std::find_if(data.begin(), data.end(), [](std::uint8_t b) { return b != 0; });
        EXPECT_EQ(std::string(first, first + long(c.start.size())), c.start);
        std::string all(data.begin(), data.end());
        EXPECT_NE(all.find(c.language), std::string::npos);
        EXPECT_EQ(all.substr(all.size() - 9), "\x1b%-12345X");
        EXPECT_EQ(pclPageSize(data), 2);
    }
}

TEST_F(HplipBridge, PaperChoicesOnThePage) {
    auto p = nearbyPrinter("DJ9xx");
    // A paper code the kit rejects: the page falls back to Letter.
    p->papers()->push_back(paper("99"));
    struct Case {
        const char* paperId;
        int pclSize;
        const char* why;
    } cases[] = {
        {"1", 26, "A4 with full bleed only warns on this printer: it stays A4"},
        {"99", 2, "rejected: Letter"},
        {"17", 101, "custom size"},
        {nullptr, 2, "no paper: Letter"},
    };
    profile->setCustomWidth(1500);
    profile->setCustomHeight(2000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::shared_ptr<Paper> chosen;
        if (c.paperId)
            for (const auto& candidate : *p->papers())
                if (candidate->serverId() == c.paperId) chosen = candidate;
        profile->setPaper(chosen);
        ASSERT_EQ(profile->paper() != nullptr, c.paperId != nullptr);
        CountingPage page(600, 400);
        auto data = printPage(page);
        EXPECT_EQ(page.rows, 400);
        EXPECT_EQ(pclPageSize(data), c.pclSize);
    }
}

// Quality, colour and tray from the profile reach the page.
TEST_F(HplipBridge, PrintModeAndTrayOnThePage) {
    auto p = nearbyPrinter("DJ9xx");
    std::shared_ptr<Bin> lower;
    for (const auto& b : *p->bins())
        if (b->serverId() == "4") lower = b;
    struct Case {
        std::optional<std::string> quality;
        std::int32_t color;
        std::shared_ptr<Bin> bin;
        int pclQuality;
        int pclSource;
    } cases[] = {
        {std::nullopt, 0, nullptr, 0, 7},  // the kit's own mode and tray
        {"2", 0, nullptr, 1, 7},           // best
        {"1", 2, lower, -1, 4},            // draft, lower tray
    };
    std::vector<std::uint8_t> colour, grey;
    for (const auto& c : cases) {
        profile->setQuality(c.quality);
        profile->setColor(c.color);
        profile->setBin(c.bin);
        CountingPage page(600, 300);
        auto data = printPage(page);
        EXPECT_EQ(pclValue(data, "*o", 'M'), c.pclQuality);
        EXPECT_EQ(pclValue(data, "&l", 'H'), c.pclSource);
    }
    // Grey from colour inks is the kit's own rendering of the same rows.
    profile->setQuality(std::nullopt);
    profile->setBin(nullptr);
    for (std::int32_t color : {2, 1}) {
        profile->setColor(color);
        CountingPage page(600, 300);
        (color == 2 ? colour : grey) = printPage(page);
    }
    EXPECT_NE(colour, grey);
    EXPECT_FALSE(colour.empty());
}

TEST_F(HplipBridge, PrintingWithAFamilyTheKitCannotSelectFails) {
    auto p = std::make_shared<Printer>();
    p->setType(Printer::WiFi);
    p->setPublicId("zjs");
    p->setDriver("HP LaserJet ZjsMono,1,LJZjsMono");
    profile->setPrinter(p);
    CountingPage page(100, 100);
    auto data = printPage(page, false);
    EXPECT_EQ(lastFailure, "SelectDevice failed");
    EXPECT_EQ(page.rows, 0);
    EXPECT_TRUE(data.empty());
}

// A photo's box measured on paper: at its true size within a dot, at its place
// on the page (the raster starts at the printable area's corner, here 0.25 x
// 0.2 in from the paper's); a content too large for the printable area shrunk
// evenly to fit it.
TEST_F(HplipBridge, PhotosPrintAtTheirTrueSize) {
    auto p = nearbyPrinter("Mono Laser");
    std::map<std::string, std::shared_ptr<Paper>> papers;
    for (const auto& paper : *p->papers()) papers[*paper->serverId()] = paper;
    for (const auto& c : TestPages::photoPages()) {
        SCOPED_TRACE(c.why);
        auto paper = papers[c.letter ? "0" : "1"];
        ASSERT_TRUE(paper);
        profile->setPaper(paper);
        ImagePageSource source(TestPages::box(c.pageWidth, c.pageHeight, c.box), c.content);
        auto data = printPage(source);
        std::string error;
        auto page = PclRaster::decodeOne(data, &error);
        ASSERT_TRUE(page) << error;
        double dpi = page->resolution;
        auto ink = page->inkBox();
        std::printf("%s: %d x %d dots at %g dpi, %.3f x %.3f in, at %d,%d dots\n", c.why, ink.width(),
                    ink.height(), dpi, ink.width() / dpi, ink.height() / dpi, ink.left, ink.top);
        EXPECT_EQ(dpi, 600);
        // Shrunk, the kit's own scaling rounds a little more.
        double dots = c.content ? 1 : 2;
        EXPECT_NEAR(ink.width(), c.width * dpi, dots);
        EXPECT_NEAR(ink.height(), c.height * dpi, dots);
        if (c.content) {
            EXPECT_NEAR(ink.left, (c.box.x / 120.0 - 0.25) * dpi, 1);
            EXPECT_NEAR(ink.top, (c.box.y / 120.0 - 0.2) * dpi, 1);
        }
    }
}

// The bridge hands the kit exactly the printable area's pixels: its page is
// byte for byte what the kit makes of those pixels sent on their own, with
// the same paper and print mode, on families that print with margins and to
// the paper's edges (where the area, bleed included, reaches past the page).
TEST_F(HplipBridge, TheKitGetsThePrintableAreasPixels) {
    auto image = TestPages::text(1020, 1320);
    struct Case {
        const char* family;
        PageRect area;  // page pixels: the kit's printable area on Letter with full bleed asked
    } cases[] = {
        {"Mono Laser", {30, 24, 960, 1272}},
        {"DJ55xx", {-6, -6, 1032, 1332}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        auto p = nearbyPrinter(c.family);
        profile->setPaper(p->papers()->front());  // Letter
        ImagePageSource page(image, TestPages::printRect(1020, 1320));
        auto ours = printPage(page);
        ASSERT_GT(ours.size(), 1000u);

        PrinterData bare;
        {
            PlatformServices services;
            services.setOutput(&bare);
            apdk::PrintContext context(&services, std::uint32_t(c.area.width));
            ASSERT_EQ(context.SelectDevice(c.family), apdk::NO_ERROR);
            ASSERT_LE(context.SetPaperSize(apdk::LETTER, true), apdk::NO_ERROR);
            apdk::QUALITY_MODE quality;
            apdk::MEDIATYPE media;
            apdk::COLORMODE color;
            bool deviceText;
            context.GetPrintModeSettings(quality, media, color, deviceText);
            context.SelectPrintMode(quality, media, color, deviceText);
            apdk::Job job(&context);
            ASSERT_EQ(job.constructor_error, apdk::NO_ERROR);
            EXPECT_EQ(job.RowsPerPage(), c.area.height);
            auto pixel = TestPages::darknessFrom(*image, c.area.x, c.area.y);
            std::vector<std::uint8_t> row(std::size_t(c.area.width) * 3);
            for (int y = 0; y < c.area.height; ++y) {
                for (int x = 0; x < c.area.width; ++x)
                    std::memset(&row[std::size_t(x) * 3], 255 - pixel(x, y), 3);
                ASSERT_EQ(job.SendRasters(row.data()), apdk::NO_ERROR);
            }
            ASSERT_EQ(job.NewPage(), apdk::NO_ERROR);
        }
        auto expected = bare.bytes();
        EXPECT_EQ(ours.size(), expected.size());
        EXPECT_TRUE(ours == expected) << "the kit got other pixels";
    }
}
