// Pages printed through the Gutenprint bridge to the test printer, read back
// with the PCL raster reader and compared with the page image.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "Gutenprint.h"
#include "PclRaster.h"
#include "Printer.h"
#include "PrinterData.h"
#include "Profile.h"
#include "TempHome.h"
#include "TestPages.h"

namespace {

class GutenprintPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        profile = std::make_shared<Profile>();
        bridge = std::make_shared<Gutenprint>();
        gutenprint = bridge;
        auto p = std::make_shared<Printer>();
        p->setType(Printer::WiFi);
        p->setPublicId("generic");
        p->setDriver(Printer::composeDriver(0, "pcl-g_5e", "Generic PCL 5e Printer"));
        profile->setPrinter(p);
        // A fatal failure in SetUp keeps the test body from running with a printer whose driver
        // details are missing.
        ASSERT_TRUE(bridge->setDriverDetails(p));
    }
    void TearDown() override {
        gutenprint.reset();
        profile.reset();
    }

    // Prints one page of the image through the bridge for the current
    // printer; answers the printer data.
    std::vector<std::uint8_t> printPage(const std::shared_ptr<platform::Image>& image,
                                        std::shared_ptr<ImagePageSource>* sourceOut = nullptr,
                                        std::optional<PageRect> content = {}) {
        auto source = std::make_shared<ImagePageSource>(image, content);
        auto p = profile->printer();
        PrinterData out;
        auto result = bridge->printPage(*source, *p, profile->driverForPrinter(p), out);
        EXPECT_TRUE(result.printed) << result.failure;
        if (sourceOut) *sourceOut = source;
        return out.bytes();
    }

    TempHome home;
    std::shared_ptr<Gutenprint> bridge;
};

// The page's printable area (pcl-g_5e on Letter: 18..594 x 12..780 points, 30..990 x 20..1300
// page pixels) comes out at 300 dpi, a page pixel to 2.5 dots.
TEST_F(GutenprintPrintTest, TextPageDecodesBackToThePageImage) {
    auto image = TestPages::text();
    ASSERT_TRUE(image);
    std::shared_ptr<ImagePageSource> source;
    auto data = printPage(image, &source, TestPages::printRect(1020, 1318));
    ASSERT_GT(data.size(), 1000u);
    EXPECT_EQ(data[0], 0x1b);
    EXPECT_EQ(data[1], 'E');
    EXPECT_GT(source->rowsAsked(), 0);
    EXPECT_EQ(source->monoRows(), source->rowsAsked()) << "the generic driver takes grey rows";

    std::string error;
    auto pages = PclRaster::decode(data, &error);
    ASSERT_TRUE(pages) << error;
    ASSERT_EQ(pages->size(), 1u);
    const auto& page = pages->front();
    EXPECT_EQ(page.resolution, 300);
    EXPECT_EQ(page.width, 2400) << "8 inches of printable width";
    EXPECT_EQ(page.declaredHeight, 3200) << "10.67 inches of printable height";
    EXPECT_EQ(page.compressionModes, std::vector<int>{2});
    auto area = bridge->printableArea(*profile->printer(), profile->driverForPrinter(profile->printer()));
    EXPECT_EQ(area.x, 30);
    EXPECT_EQ(area.y, 20);
    ASSERT_EQ(area.width, 960);
    ASSERT_EQ(area.height, 1280);

    auto dark = TestPages::darknessFrom(*image, area.x, area.y, 2);
    auto same = PclRaster::compare(page, area.width / 2, area.height / 2, dark);
    std::printf("text page: mean error %.4f, ink error %.3f, darkness %.4f, registration %d,%d dots\n",
                same.meanError, same.inkError, same.darkness, same.offsetX, same.offsetY);
    RecordProperty("meanError", std::to_string(same.meanError));
    EXPECT_GT(same.darkness, 0.03) << "the page carries text";
    EXPECT_LT(same.meanError, 0.02);
    EXPECT_LT(same.inkError, 0.25);

    // The comparison tells a wrong page: shifted by 6 pixels, or inverted.
    auto shifted = PclRaster::compare(page, area.width / 2, area.height / 2,
                                      TestPages::darknessFrom(*image, area.x - 6, area.y, 2));
    auto inverted = PclRaster::compare(page, area.width / 2, area.height / 2,
                                       [&](int x, int y) { return std::uint8_t(255 - dark(x, y)); });
    std::printf("shifted by 6 pixels: mean error %.4f; inverted: %.4f\n", shifted.meanError,
                inverted.meanError);
    EXPECT_GT(shifted.meanError, 3 * same.meanError);
    EXPECT_GT(inverted.meanError, 0.8);
}

// A photo's box measured on paper: at its true size within a dot, at its place on the page;
// a content too large for the printable area shrunk evenly to fit it.
TEST_F(GutenprintPrintTest, PhotosPrintAtTheirTrueSize) {
    std::map<std::string, std::shared_ptr<Paper>> papers;
    for (const auto& paper : *profile->printer()->papers()) papers[*paper->serverId()] = paper;
    for (const auto& c : TestPages::photoPages()) {
        SCOPED_TRACE(c.why);
        auto paper = papers[c.letter ? "Letter" : "A4"];
        ASSERT_TRUE(paper);
        profile->setPaper(paper);
        auto data = printPage(TestPages::box(c.pageWidth, c.pageHeight, c.box), nullptr, c.content);
        std::string error;
        auto page = PclRaster::decodeOne(data, &error);
        ASSERT_TRUE(page) << error;
        double dpi = page->resolution;
        auto ink = page->inkBox();
        std::printf("%s: %d x %d dots at %g dpi, %.3f x %.3f in, at %d,%d dots\n", c.why, ink.width(),
                    ink.height(), dpi, ink.width() / dpi, ink.height() / dpi, ink.left, ink.top);
        EXPECT_NEAR(ink.width(), c.width * dpi, 1);
        EXPECT_NEAR(ink.height(), c.height * dpi, 1);
        if (c.content) {
            // Where the page has it: the raster starts at the printable area's corner.
            auto area =
                bridge->printableArea(*profile->printer(), profile->driverForPrinter(profile->printer()));
            EXPECT_NEAR(ink.left, (c.box.x - area.x) * dpi / 120, 1);
            EXPECT_NEAR(ink.top, (c.box.y - area.y) * dpi / 120, 1);
        }
    }
}

TEST_F(GutenprintPrintTest, WhitePagePrintsNoInk) {
    auto data = printPage(TestPages::white());
    std::string error;
    auto pages = PclRaster::decode(data, &error);
    ASSERT_TRUE(pages) << error;
    ASSERT_EQ(pages->size(), 1u);
    int ink = 0;
    for (int y = 0; y < pages->front().height(); ++y)
        for (int x = 0; x < pages->front().width; ++x) ink += pages->front().dot(x, y);
    EXPECT_EQ(ink, 0);
}

// The library aborts the process when two threads are inside it at once: driver
// operations on this (main) thread while pages print on a worker must be safe.
TEST_F(GutenprintPrintTest, DriverOperationsWhilePagesPrintOnAWorker) {
    auto image = TestPages::text();
    // The flags and the count are atomic because both threads use them. The outputs vector is not:
    // only the worker touches it until the join.
    std::atomic<bool> done{false}, printing{false};
    std::atomic<int> printed{0};
    constexpr int pages = 8;
    // Printer and driver are looked up before the worker starts, so its loop doesn't read the
    // profile from a second thread.
    auto current = profile->printer();
    auto driver = profile->driverForPrinter(current);
    std::vector<std::vector<std::uint8_t>> outputs;
    std::thread worker([&] {
        for (int i = 0; i < pages; ++i) {
            ImagePageSource source(image);
            PrinterData out;
            printing = true;
            if (bridge->printPage(source, *current, driver, out).printed) ++printed;
            printing = false;
            outputs.push_back(out.bytes());
        }
        done = true;
    });
    // Drivers not described before, so that the library is really called meanwhile.
    std::vector<std::string> codes;
    {
        std::vector<std::string> all;
        bridge->populateDrivers(all);
        // Spreads about 40 picks over the whole list: with 4000 drivers the step is 100, giving
        // indexes 7, 107, 207 and so on.
        for (size_t i = 7; i < all.size(); i += all.size() / 40)
            codes.push_back(*Printer::driverCode(all[i]));
    }
    int operations = 0, duringPrint = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; !done && std::chrono::steady_clock::now() < deadline; ++round) {
        // Counts rounds that begin while a page prints; without any such round the test would
        // prove nothing about overlap.
        if (printing) ++duringPrint;
        auto p = std::make_shared<Printer>();
        p->setDriver(Printer::composeDriver(0, codes[round % codes.size()], "t"));
        EXPECT_TRUE(bridge->setDriverDetails(p));
        std::vector<std::string> drivers;
        bridge->populateDrivers(drivers);
        bridge->findDriver("Epson Stylus C88");
        {
            // These calls go to the library directly, past the bridge, so they take its lock
            // themselves. The scope releases it before the next round calls the bridge again.
            std::lock_guard lock(Gutenprint::libraryLock());
            stp_parameter_t desc;
            stp_describe_parameter(
                stp_printer_get_defaults(stp_get_printer_by_driver(codes[round % codes.size()].c_str())),
                "Resolution", &desc);
            // The description holds memory allocated by the describe call, which has to be given
            // back each round.
            stp_parameter_description_destroy(&desc);
        }
        ++operations;
    }
    // Only after the join may this thread read the outputs.
    worker.join();
    EXPECT_EQ(printed, pages);
    EXPECT_GE(operations, 2);
    EXPECT_GE(duringPrint, 1) << "driver operations started while a page printed";
    ASSERT_EQ(outputs.size(), size_t(pages));
    // A driver operation that disturbed the library's state during a page would show as a
    // difference from the first output.
    for (const auto& data : outputs) EXPECT_EQ(data, outputs.front()) << "every page came out the same";
}

}  // namespace
