/*
 * Tests the page geometry, the drawing of a page and the images handed to a print job, using a
 * fake document. MarkedProvider stamps each page with a mark whose position encodes the page
 * number, shownPage() decodes it from the pixels, and RecordingPrintManager collects the reported
 * progress. The drawing tests set a provider, recalculate the page and only then ask for images,
 * because the geometry is zero until the first recalculation. The fixture gives each test its own
 * profile and an in-memory keychain.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Paper.h"
#include "PrintManager.h"
#include "Printer.h"
#include "Profile.h"
#include "TempHome.h"
#include "platform/foundation/Keychain.h"
#include "platform/graphics/ImageContext.h"

using platform::Rect;
using platform::Size;

namespace {

// A document of `pages` pages; page p draws a black 10 x 10 mark at printRect.x + 20 p, so
// the page an image shows can be read back from it.
class MarkedProvider : public PageProvider {
public:
    // The margin is in tenths of a millimetre: the default 200 is 20 mm, which is 94 pixels at 120
    // dpi (200 / 254 * 120 = 94.5, expected as 94).
    explicit MarkedProvider(int32_t pages, int32_t margin = 200) : pages_(pages), margin_(margin) {}
    void start() override {}
    void finish() override {}
    int32_t marginForPageSize(Size size) override {
        // Kept so that the geometry test can show that the margin is asked for once, with the new
        // page size.
        askedWith.push_back(size);
        return margin_;
    }
    int32_t pageCountInRect(Rect) override { return pages_; }
    void drawPage(int32_t page, Rect inRect) override {
        drawnIn.push_back(inRect);
        auto* ctx = platform::ImageContext::current();
        ctx->setFillColor(platform::Color::black());
        // With the print rectangle at x 94, page 3 marks 154 to 164. Marks are 10 wide and 20
        // apart, so those of different pages do not overlap.
        ctx->fillRect({inRect.x() + 20.0f * page, inRect.y(), 10, 10});
        ctx->translate(500, 500);  // left behind on purpose: the manager restores the state
    }
    std::vector<Size> askedWith;
    std::vector<Rect> drawnIn;

private:
    int32_t pages_, margin_;
};

// Overrides the progress hook to keep the values in the order they are reported.
class RecordingPrintManager : public PrintManager {
public:
    std::vector<float> progress;

protected:
    void setProgress(float value) override { progress.push_back(value); }
};

// The page whose mark an image shows, or 0 when it shows none; -1 when it shows several.
int shownPage(const platform::Image& image, Rect printRect, int pages) {
    int found = 0;
    for (int p = 1; p <= pages; ++p) {
        int x = static_cast<int>(printRect.x()) + 20 * p + 5, y = static_cast<int>(printRect.y()) + 5;
        // A second mark turns the result into -1, and since -1 counts as true, a third leaves it
        // there.
        if (image.pixel(x, y) == 0xFF000000u) found = found ? -1 : p;
    }
    return found;
}

class PrintManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The keychain is installed before the profile is made and removed after the profile is
        // gone, so it is in place for the profile's whole life.
        platform::Keychain::setShared(
            std::make_shared<platform::Keychain>(platform::Keychain::Backend::MemoryOnly));
        profile = std::make_shared<Profile>();
        manager = std::make_shared<RecordingPrintManager>();
    }
    void TearDown() override {
        profile.reset();
        platform::Keychain::setShared(nullptr);
    }
    // A current printer that can print landscape and takes the given papers.
    void usePrinter(const std::vector<std::shared_ptr<Paper>>& papers = {}) {
        auto printer = std::make_shared<Printer>();
        printer->setType(1);
        printer->setPublicId(std::string("printer-1"));
        printer->setHasLandscape(true);
        for (const auto& paper : papers) printer->papers()->push_back(paper);
        profile->setPrinter(printer);
    }

    TempHome home;
    std::shared_ptr<RecordingPrintManager> manager;
};

}  // namespace

TEST_F(PrintManagerTest, GeometryBeforeTheFirstRecalcIsZero) {
    EXPECT_EQ(manager->pageSize(), Size{});
    EXPECT_EQ(manager->printRect(), Rect{});
    EXPECT_EQ(manager->dpi(), 120.0f);
}

// Sizes are tenths of a millimetre converted at 120 dpi and rounded: A4 is 2100 / 254 * 120 = 992
// by 1403, and the custom height 1500 gives 708.7, so 709. The rectangle loses the margin on both
// sides: 992 - 2 * 94 = 804. A margin of 3000 gives 1417 and a width of 1020 - 2834 = -1814:
// negative sizes pass through unclamped.
TEST_F(PrintManagerTest, PageGeometryFromPaperOrientationAndMargin) {
    auto a4 = std::make_shared<Paper>();
    a4->setServerId(std::string("A4"));
    a4->setWidth(2100);
    a4->setHeight(2970);
    auto custom = std::make_shared<Paper>();
    custom->setServerId(std::string("Custom"));
    custom->setCustom(true);
    struct Case {
        const char* name;
        std::shared_ptr<Paper> paper;
        bool landscape;
        int32_t margin;
        Size page;
        Rect rect;
    } cases[] = {
        {"no paper", nullptr, false, 200, {1020, 1318}, {94, 94, 832, 1130}},
        {"no paper, landscape", nullptr, true, 200, {1318, 1020}, {94, 94, 1130, 832}},
        {"A4", a4, false, 200, {992, 1403}, {94, 94, 804, 1215}},
        {"margin 0", nullptr, false, 0, {1020, 1318}, {0, 0, 1020, 1318}},
        {"custom 1000 x 1500", custom, false, 100, {472, 709}, {47, 47, 378, 615}},
        {"margin past half the page", nullptr, false, 3000, {1020, 1318}, {1417, 1417, -1814, -1516}},
    };
    // Set for all cases, yet only the paper flagged as custom uses them; A4 keeps its own size.
    profile->setCustomWidth(1000);
    profile->setCustomHeight(1500);
    for (const auto& c : cases) {
        // A landscape-capable printer has to be current, or the profile would answer portrait in
        // the landscape case.
        usePrinter({a4, custom});
        profile->setPaper(c.paper);
        profile->setLandscape(c.landscape);
        auto provider = std::make_shared<MarkedProvider>(1, c.margin);
        manager->setPageProvider(provider);
        manager->recalcPage();
        EXPECT_EQ(manager->pageSize(), c.page) << c.name;
        EXPECT_EQ(manager->printRect(), c.rect) << c.name;
        // The provider is asked for its margin with the new page size.
        ASSERT_EQ(provider->askedWith.size(), 1u) << c.name;
        EXPECT_EQ(provider->askedWith[0], c.page) << c.name;
    }
}

TEST_F(PrintManagerTest, LandscapeNeedsAPrinterThatHasIt) {
    profile->setLandscape(true);  // no current printer: the profile answers portrait
    auto provider = std::make_shared<MarkedProvider>(1);
    manager->setPageProvider(provider);
    manager->recalcPage();
    EXPECT_EQ(manager->pageSize(), (Size{1020, 1318}));
}

// The argument n counts enabled pages, not document pages, and a page without an entry in the map
// is enabled. With 2 and 4 of 5 off, n = 2 yields page 3. Progress is (n - 1) / pages over the
// whole document, so that request reports 1 / 5 = 0.2 and the last one 0.4.
TEST_F(PrintManagerTest, ImagesOfTheEnabledPagesWithProgress) {
    struct Case {
        const char* name;
        int32_t pages;
        std::map<int32_t, bool> enabled;
        std::vector<int> expected;  // the page shown for n = 1, 2, ...; then nil
        std::vector<float> progress;
    } cases[] = {
        {"all enabled", 4, {}, {1, 2, 3, 4}, {0, 0.25f, 0.5f, 0.75f}},
        {"2 and 4 of 5 off", 5, {{2, false}, {4, false}}, {1, 3, 5}, {0, 0.2f, 0.4f}},
        {"explicit YES entries", 3, {{1, true}, {2, false}, {3, true}}, {1, 3}, {0, 1.0f / 3}},
        {"YES beyond the count", 2, {{7, true}}, {1, 2}, {0, 0.5f}},
        {"every page off", 3, {{1, false}, {2, false}, {3, false}}, {}, {}},
    };
    for (const auto& c : cases) {
        auto provider = std::make_shared<MarkedProvider>(c.pages);
        manager->setPageProvider(provider);
        manager->recalcPage();
        manager->setEnabledPages(c.enabled);
        // The manager is shared by the cases, so the values of the previous one are dropped.
        manager->progress.clear();
        std::vector<int> shown;
        // Goes one past the page count to check that the requests beyond the last enabled page
        // give no image.
        for (int32_t n = 1; n <= c.pages + 1; ++n) {
            auto image = manager->jobSender_ImageForPage(n);
            if (!image) continue;
            EXPECT_EQ(image->pixelWidth(), 1020) << c.name;
            EXPECT_EQ(image->pixelHeight(), 1318) << c.name;
            EXPECT_EQ(image->scale(), 1.0f);
            EXPECT_EQ(image->pixel(5, 5), 0xFFFFFFFFu) << c.name;        // a white page
            EXPECT_EQ(image->pixel(1015, 1310), 0xFFFFFFFFu) << c.name;  // to its corner
            shown.push_back(shownPage(*image, manager->printRect(), c.pages));
        }
        EXPECT_EQ(shown, c.expected) << c.name;
        // Equal counts also show that a request without an image reports no progress.
        ASSERT_EQ(manager->progress.size(), c.progress.size()) << c.name;
        for (size_t i = 0; i < c.progress.size(); ++i)
            EXPECT_FLOAT_EQ(manager->progress[i], c.progress[i]) << c.name;
        for (const auto& r : provider->drawnIn) EXPECT_EQ(r, manager->printRect()) << c.name;
        // Numbering starts at 1, so 0 has no page.
        EXPECT_EQ(manager->jobSender_ImageForPage(0), nullptr);
        EXPECT_EQ(platform::ImageContext::current(), nullptr) << c.name;
    }
}

TEST_F(PrintManagerTest, DrawPageRestoresTheProvidersState) {
    auto provider = std::make_shared<MarkedProvider>(2);
    manager->setPageProvider(provider);
    manager->recalcPage();
    ASSERT_TRUE(platform::ImageContext::begin(manager->pageSize(), 1));
    manager->drawPage(1);
    // Drawn after the page: not moved by the provider's translation.
    auto* ctx = platform::ImageContext::current();
    EXPECT_EQ(ctx->fillColor(), platform::Color::white());
    ctx->setFillColor(platform::Color{1, 0, 0, 1});
    // Had the provider's translation by (500, 500) survived, this square would land there and
    // pixel (1, 1) would not be red. The fill colour above is checked for the same reason: the
    // provider left black.
    ctx->fillRect({0, 0, 4, 4});
    auto image = platform::ImageContext::image();
    platform::ImageContext::end();
    EXPECT_EQ(image->pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(shownPage(*image, manager->printRect(), 2), 1);
}

TEST_F(PrintManagerTest, NoImageWithoutAProviderOrAPageSize) {
    auto provider = std::make_shared<MarkedProvider>(3);
    manager->recalcPage();
    EXPECT_EQ(manager->jobSender_ImageForPage(1), nullptr);  // no provider
    manager->setPageProvider(provider);
    // The manager holds no owning reference, so whoever sets a provider must keep it alive for as
    // long as pages are drawn.
    provider.reset();  // not owned by the manager
    EXPECT_EQ(manager->pageProvider(), nullptr);
    EXPECT_EQ(manager->jobSender_ImageForPage(1), nullptr);

    auto custom = std::make_shared<Paper>();
    custom->setServerId(std::string("Custom"));
    custom->setCustom(true);
    usePrinter({custom});
    profile->setPaper(custom);
    profile->setCustomWidth(0);
    profile->setCustomHeight(0);
    // A live provider again, so the missing image below is due to the empty page size alone.
    provider = std::make_shared<MarkedProvider>(3);
    manager->setPageProvider(provider);
    manager->recalcPage();
    EXPECT_EQ(manager->pageSize(), Size{});
    EXPECT_EQ(manager->jobSender_ImageForPage(1), nullptr);
    // The refused requests leave no drawing context open.
    EXPECT_EQ(platform::ImageContext::current(), nullptr);
}
