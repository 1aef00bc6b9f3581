// A photo from the pictures folder, its size changed in the preview's options,
// printed to a nearby HP laser that the program found over Avahi and drives
// through HP's kit (the driver picked from the TXT record's model): only clicks
// a person could make. The test printer on loopback gets the job; its PCL is
// decoded back and the photo on paper is measured and compared with the photo
// on the preview's page.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AvahiPublisher.h"
#include "E2EHarness.h"
#include "PageCompare.h"
#include "PclRaster.h"
#include "PhotoFixtures.h"
#include "TestPrinter.h"
#include "XvfbDisplay.h"

namespace {

using e2e::App;
using e2e::Bitmap;

constexpr int PhotoW = 400, PhotoH = 300;

// A landscape photo in greys (a mono laser prints grey): a black frame round
// four quadrants of different darkness, so that the photo's box is inked to its
// edges and a photo turned or mirrored on paper no longer matches.
uint32_t photoPixel(int x, int y) {
    if (x < 8 || y < 8 || x >= PhotoW - 8 || y >= PhotoH - 8) return 0x000000;
    bool right = x >= PhotoW / 2, bottom = y >= PhotoH / 2;
    static const uint32_t quadrant[4] = {0x303030, 0xD8D8D8, 0x9C9C9C, 0x606060};
    return quadrant[(bottom ? 2 : 0) + (right ? 1 : 0)];
}

// A box in some unit: left, top, right, bottom (exclusive).
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
};

// The box of the pixels of the preview's page darker than half: the photo's frame.
Box photoOnScreen(const Bitmap& page) {
    Box b{page.width, page.height, 0, 0};
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (e2e::darknessOf(page.at(x, y)) > 0.5) {
                b.left = std::min(b.left, x), b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1), b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

class Road3Photo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NE(std::getenv("KESTROVA_AVAHI_CONF"), nullptr) << "run me through avahi-env.sh";
        // The program counts link-local addresses being reachable as being on the wireless
        // network; without that every nearby printer reads "WiFi network is offline".
        ASSERT_EQ(std::system("ip route replace 169.254.0.0/16 dev lo"), 0);
    }
};

TEST_F(Road3Photo, APhotoResizedInThePreviewPrintsAtThatSizeOnANearbyHpLaser) {
    TestPrinter printer;
    AvahiPublisher advert("Office LaserJet", "_printer._tcp", printer.lpdPort(),
                          {"ty=Office LaserJet", "rp=lp", "note=First floor", "product=(HP LaserJet 4000)"});
    ASSERT_TRUE(advert.waitEstablished()) << "avahi-publish";

    // The pictures folder of the program's home, with one photo in it.
    std::string base = std::string(KESTROVA_OUTPUT) + "/road3-photo-files";
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base + "/home/Pictures");
    std::filesystem::create_directories(base + "/config");
    ASSERT_TRUE(photofixtures::writeJpeg(base + "/home/Pictures/frame.jpg", PhotoW, PhotoH, photoPixel));

    App app(
        {.name = "road3-photo", .env = {"HOME=" + base + "/home", "XDG_CONFIG_HOME=" + base + "/config"}});
    ASSERT_TRUE(app.started()) << app.log();

    // Home: the laser found at the start is the current printer.
    ASSERT_TRUE(app.waitFor("Office LaserJet", "label", 30)) << "found over Avahi\n" << app.viewsText();
    app.screenshot("01-home");

    // Photos -> the pictures folder's album -> its one photo.
    ASSERT_TRUE(app.clickText("Photos"));
    ASSERT_TRUE(app.clickText("Pictures (1)", "label")) << app.viewsText();
    auto albumBar = app.waitFor("Pictures", "title");
    ASSERT_TRUE(albumBar) << app.viewsText();
    app.screenshot("02-album");
    // The grid has no text: its first cell is the first thumbnail under the bar.
    auto [W, H] = app.windowSize();
    int columns = std::max(1, (W - 4) / 79),
        gridMargin = std::max(4, (W - columns * 75 - (columns - 1) * 4) / 2);
    ASSERT_TRUE(app.click(gridMargin + 37, albumBar->y + albumBar->height + 4 + 37));

    // The preview of the photo at the stored photo size, 4 x 6 inches.
    ASSERT_TRUE(app.waitFor("Preview", "title")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Page 1 of 1", "label")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Office LaserJet", "label")) << app.viewsText();
    EXPECT_TRUE(app.find("WiFi printer (Mono Laser)", "label")) << "HP's kit, from the TXT record's model\n"
                                                                << app.viewsText();
    ASSERT_TRUE(app.waitFor("4 x 6 in", "label")) << app.viewsText();

    // The page the preview shows, with the photo's box on it.
    auto before = e2e::shownPreviewPage(app, "03-preview-4x6");
    ASSERT_TRUE(before) << "no page in the preview's picture";
    Box small = photoOnScreen(*before);
    ASSERT_FALSE(small.empty()) << "no photo on the preview's page";

    // The photo size, changed in the preview's options: the list, then back to the preview.
    ASSERT_TRUE(app.clickText("Photo Size", "label")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Photo Size", "title")) << app.viewsText();
    app.screenshot("04-photo-sizes");
    ASSERT_TRUE(app.clickText("5 x 7 in", "label")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Preview", "title")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("5 x 7 in", "label")) << app.viewsText();
    auto page = e2e::shownPreviewPage(app, "05-preview-5x7");
    ASSERT_TRUE(page) << "no page in the preview's picture";
    Box large = photoOnScreen(*page);
    ASSERT_FALSE(large.empty()) << "no photo on the preview's page";
    std::printf("preview page %d x %d px: photo %d x %d px at 4 x 6 in, %d x %d px at 5 x 7 in\n",
                page->width, page->height, small.width(), small.height(), large.width(), large.height());
    // The box turned to the landscape photo: 6 x 4 in holds it at 5.33 x 4 in, 7 x 5 in at
    // 6.67 x 5 in, a quarter larger each way.
    EXPECT_NEAR(double(large.width()) / small.width(), 1.25, 0.05);
    EXPECT_NEAR(double(large.height()) / small.height(), 1.25, 0.05);
    EXPECT_EQ(large.left, small.left) << "the photo stays at the printable area's corner";
    EXPECT_EQ(large.top, small.top);

    // Print; the overlay tells the outcome.
    ASSERT_TRUE(app.clickText("Print", "button"));
    ASSERT_TRUE(app.waitFor("Printing complete", "", 90)) << app.viewsText() << app.log();
    app.screenshot("06-printed");

    ASSERT_TRUE(printer.waitForEndedJobs(1, 10));
    auto jobs = printer.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].lpd);
    EXPECT_EQ(jobs[0].queue, "lp") << "the queue of the TXT record";
    EXPECT_TRUE(jobs[0].dataComplete);
    std::string all(jobs[0].data.begin(), jobs[0].data.end());
    std::ofstream(app.outputDir() + "/e2e-road3-photo-job.pcl", std::ios::binary) << all;
    EXPECT_NE(all.find("@PJL ENTER LANGUAGE=PCL"), std::string::npos) << "not the kit's laser framing";
    std::string error;
    auto pages = PclRaster::decode(jobs[0].data, &error);
    ASSERT_TRUE(pages) << error;
    ASSERT_EQ(pages->size(), 1u);
    const auto& raster = pages->front();
    auto ink = raster.inkBox();  // nothing but the photo is on the page
    ASSERT_FALSE(ink.empty()) << "nothing printed";
    double dpi = raster.resolution;
    std::printf(
        "printed raster %d x %d dots at %d dpi (%.2f x %.2f in); photo %d x %d dots at %d,%d: "
        "%.2f x %.2f in\n",
        raster.width, raster.extentRows(), raster.resolution, raster.width / dpi, raster.extentRows() / dpi,
        ink.width(), ink.height(), ink.left, ink.top, ink.width() / dpi, ink.height() / dpi);
    // The kit prints the page image's printable area at its true size: each page pixel
    // (120 an inch) is dpi / 120 dots, and the raster starts at the printable area's
    // corner, 0.25 x 0.2 in (30 x 24 pixels) from the corner of the kit's Letter on this
    // laser; the page image, of the default size (1020 x 1318), shares the paper's centre,
    // so the area starts 23 pixels from its top. The
    // 7 x 5 in box holds the 4:3 photo at 800 x 600 page pixels, 6.67 x 5 in (the 6 x 4 in
    // box it replaced at 640 x 480), placed at the printable corner, one margin (200
    // tenths of a millimetre, 94 page pixels) from the page's edges.
    double scale = dpi / 120.0;
    const double areaLeft = 30, areaTop = 23;
    std::printf("printed photo %.1f x %.1f page pixels at %.1f,%.1f\n", ink.width() / scale,
                ink.height() / scale, areaLeft + ink.left / scale, areaTop + ink.top / scale);
    EXPECT_NEAR(ink.width(), 800 * scale, 1) << "the photo size picked, to a dot";
    EXPECT_NEAR(ink.height(), 600 * scale, 1) << "the photo size picked, to a dot";
    EXPECT_NEAR(areaLeft + ink.left / scale, 94, 1);
    EXPECT_NEAR(areaTop + ink.top / scale, 94, 1);
    // Where the preview shows it: the same share of the page, to a screen pixel.
    double shownPixel = 1.0 / page->width;
    EXPECT_NEAR(ink.width() / scale / 1020, double(large.width()) / page->width, 1.5 * shownPixel);
    EXPECT_NEAR((areaLeft + ink.left / scale) / 1020, double(large.left) / page->width, 1.5 * shownPixel);
    EXPECT_NEAR((areaTop + ink.top / scale) / 1318, double(large.top) / page->height, 1.5 / page->height);
    EXPECT_NEAR(ink.height() / scale / 1318, double(large.height()) / page->height, 1.5 / page->height);

    // The photo on paper against the photo on the preview's page, both at the screen's
    // size: where the ink is, and the quadrants in the same order of darkness.
    Bitmap shown = page->crop(large.left, large.top, large.width(), large.height());
    auto cells = e2e::reduce(
        ink.width(), ink.height(),
        [&](int x, int y) { return raster.dot(ink.left + x, ink.top + y) ? 1.0 : 0.0; }, shown.width,
        shown.height);
    e2e::writeBitmap(app.outputDir() + "/e2e-road3-photo-shown-photo.png", shown);
    e2e::writeCells(app.outputDir() + "/e2e-road3-photo-printed-photo.png", cells, shown.width, shown.height);
    auto match = e2e::matchPage(shown, cells);
    std::printf("photo: %s\n", match.summary().c_str());
    EXPECT_GT(match.same.correlation, 0.85) << "the printed photo is the photo shown";
    for (auto& other : {match.flipped, match.mirrored})
        EXPECT_LT(other.correlation, match.same.correlation - 0.3) << "a turned photo does not pass";
    // The laser's halftone is lighter than the screen's greys, but keeps their order.
    std::vector<std::pair<double, int>> shownOrder, printedOrder;
    for (int q = 0; q < 4; ++q) {
        int x0 = (q % 2) * shown.width / 2, y0 = (q / 2) * shown.height / 2;
        double dark = 0, inked = 0;
        int n = 0;
        // The middle of each quadrant, clear of the frame and of the edges between quadrants.
        for (int y = y0 + shown.height / 8; y < y0 + shown.height * 3 / 8; ++y)
            for (int x = x0 + shown.width / 8; x < x0 + shown.width * 3 / 8; ++x, ++n) {
                dark += e2e::darknessOf(shown.at(x, y));
                inked += cells[static_cast<size_t>(y) * shown.width + x];
            }
        shownOrder.push_back({dark / n, q});
        printedOrder.push_back({inked / n, q});
        std::printf("quadrant %d: shown darkness %.3f, printed ink %.3f\n", q, dark / n, inked / n);
    }
    std::sort(shownOrder.begin(), shownOrder.end());
    std::sort(printedOrder.begin(), printedOrder.end());
    for (int q = 0; q < 4; ++q)
        EXPECT_EQ(printedOrder[q].second, shownOrder[q].second) << "darkness rank " << q;

    EXPECT_TRUE(app.waitGone("Printing complete", "", 20)) << app.viewsText();
    app.screenshot("07-after");
    int status = app.stop();
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << app.log();
}

}  // namespace
