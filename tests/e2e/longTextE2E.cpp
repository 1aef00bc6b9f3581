// A 1 MB text copied by another program (the licence file repeated, some 320 letter pages),
// shown on the clipboard screen, previewed to its last pages and those printed to a nearby
// printer found over Avahi, in the real window at phone size: only clicks and keys a person
// could use. What the printer received is decoded and compared with the pages the preview
// showed. The times each step took to show are printed for the record; they are no check.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "AvahiPublisher.h"
#include "E2EHarness.h"
#include "LongText.h"
#include "PageCompare.h"
#include "PclRaster.h"
#include "TestPrinter.h"
#include "XvfbDisplay.h"

namespace {

using e2e::App;
using Clock = std::chrono::steady_clock;

// The label that starts with `prefix`, if the last frame shows one.
std::optional<e2e::ShownView> labelStarting(const App& app, const std::string& prefix) {
    for (auto& v : app.views())
        if (v.kind == "label" && v.text.rfind(prefix, 0) == 0) return v;
    return std::nullopt;
}

// Seconds from the start of `act` (a click) until `done` holds, polled every 5 ms, or -1 when
// the click fails or `done` does not hold after `seconds`. Includes the time the click itself
// takes to reach the window.
double secondsUntil(const std::function<bool()>& act, const std::function<bool()>& done, double seconds) {
    auto t0 = Clock::now();
    if (!act() || !e2e::waitUntil(done, seconds, 5)) return -1;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

class LongTextE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto wrong = e2e::enterPrivateWiFi();
        ASSERT_FALSE(wrong) << *wrong;
    }
    void TearDown() override {
        if (owner_ > 0) stopProgram(owner_);
    }

    pid_t owner_ = -1;
};

TEST_F(LongTextE2E, AMegabyteOfClipboardTextPreviewedToItsLastPagesAndPrinted) {
    TestPrinter printer;
    AvahiPublisher advert("Hall Printer", "_printer._tcp", printer.lpdPort(), {"ty=Hall Printer", "rp=lp"});
    ASSERT_TRUE(advert.waitEstablished()) << "avahi-publish";

    App app({.name = "long-text"});
    ASSERT_TRUE(app.started()) << app.log();
    ASSERT_TRUE(app.waitFor("Hall Printer", "label", 30)) << "found over Avahi\n" << app.viewsText();
    const std::string text = LongText::licence(1 << 20);
    owner_ = e2e::offerClipboard(app, text, app.home() + "/clipboard.txt");
    ASSERT_GT(owner_, 0) << "xclip did not take the clipboard";

    // The clipboard screen, showing the text's beginning.
    auto button = app.waitFor("Clipboard");
    ASSERT_TRUE(button) << app.viewsText();
    double toScreen = secondsUntil([&] { return app.click(button->midX(), button->midY()); },
                                   [&] { return app.find("Paste to Print", "title").has_value(); }, 120);
    ASSERT_GE(toScreen, 0) << app.viewsText();
    // The view tree shows a text on one line, cut after 80 characters.
    std::string oneLine = text.substr(0, 80);
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    ASSERT_TRUE(app.waitFor(oneLine, "textview")) << app.viewsText();
    app.screenshot("01-clipboard");

    // Print: the preview's first page, and the page count.
    auto print = app.waitFor("Print", "button");
    ASSERT_TRUE(print) << app.viewsText();
    double toPreview = secondsUntil([&] { return app.click(print->midX(), print->midY()); },
                                    [&] { return labelStarting(app, "Page 1 of ").has_value(); }, 180);
    ASSERT_GE(toPreview, 0) << app.viewsText() << app.log();
    int pages = std::atoi(labelStarting(app, "Page 1 of ")->text.substr(10).c_str());
    ASSERT_GT(pages, 250) << "a megabyte of letter pages";
    auto page = [&](int n) { return "Page " + std::to_string(n) + " of " + std::to_string(pages); };

    // Next, once from page 1; then on to the last pages, where a turn costs the same.
    auto next = app.waitFor("Next", "button");
    ASSERT_TRUE(next) << app.viewsText();
    auto turn = [&](int to) {
        return secondsUntil([&] { return app.click(next->midX(), next->midY()); },
                            [&] { return app.find(page(to), "label").has_value(); }, 60);
    };
    double toPage2 = turn(2);
    ASSERT_GE(toPage2, 0) << app.viewsText();
    for (int n = 3; n < pages - 1; ++n) ASSERT_TRUE(app.click(next->midX(), next->midY()));
    ASSERT_TRUE(app.waitFor(page(pages - 2), "label", 120)) << app.viewsText();
    double toBeforeLast = turn(pages - 1);
    ASSERT_GE(toBeforeLast, 0) << app.viewsText();
    auto beforeLast = e2e::shownPreviewPage(app, "02-page-before-last");
    ASSERT_TRUE(beforeLast) << "no page in the preview's picture";
    double toLast = turn(pages);
    ASSERT_GE(toLast, 0) << app.viewsText();
    auto last = e2e::shownPreviewPage(app, "03-last-page");
    ASSERT_TRUE(last) << "no page in the preview's picture";
    std::printf(
        "long text: %d pages; clipboard screen %.3f s, first preview page %.3f s, "
        "Next to page 2 %.3f s, to page %d %.3f s, to page %d %.3f s\n",
        pages, toScreen, toPreview, toPage2, pages - 1, toBeforeLast, pages, toLast);

    // Only the last two pages: the range screen.
    ASSERT_TRUE(app.clickText("Page Range", "cell")) << app.viewsText();
    std::string all = "1-" + std::to_string(pages);
    auto field = app.waitFor(all, "field");
    ASSERT_TRUE(field) << app.viewsText();
    ASSERT_TRUE(app.click(field->x + field->width - 5, field->midY()));
    for (size_t i = 0; i < all.size(); ++i) ASSERT_TRUE(app.key("BackSpace"));
    ASSERT_TRUE(app.waitFor("Page Range", "field")) << app.viewsText();
    std::string range = std::to_string(pages - 1) + "-" + std::to_string(pages);
    ASSERT_TRUE(app.type(range));
    ASSERT_TRUE(app.waitFor(range, "field")) << app.viewsText();
    ASSERT_TRUE(app.key("Return"));
    ASSERT_TRUE(app.waitFor("Preview", "title")) << app.viewsText();
    ASSERT_TRUE(app.waitFor(range, "label")) << "the range row shows the pages\n" << app.viewsText();

    // Print: the two pages reach the printer.
    ASSERT_TRUE(app.clickText("Print", "button")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Printing complete", "", 120)) << app.viewsText() << app.log();
    app.screenshot("04-printed");
    ASSERT_TRUE(printer.waitForEndedJobs(2, 10)) << printer.jobCount() << " jobs";
    std::vector<PclRaster::Page> printed;
    for (const auto& job : printer.jobs()) {
        std::string error;
        auto decoded = PclRaster::decode(job.data, &error);
        ASSERT_TRUE(decoded) << error;
        for (auto& p : *decoded) printed.push_back(std::move(p));
    }
    ASSERT_EQ(printed.size(), 2u) << "the pages of the range, no other";

    // Each printed page is the page the preview showed in its place, and not the other one.
    const e2e::Bitmap* shown[] = {&*beforeLast, &*last};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(page(pages - 1 + i));
        // The raster is the generic PCL driver's printable area on Letter at the page's true
        // size: 18 x 12 points (75 x 50 dots) from the paper's corner of the 1020 x 1318 page.
        const auto& raster = printed[i];
        EXPECT_EQ(raster.width, 2400) << "8 in of printable width at 300 dpi";
        auto cells = e2e::reduce(raster, 75, 50, 1020 * raster.resolution / 120,
                                 1318 * raster.resolution / 120, shown[i]->width, shown[i]->height);
        e2e::writeCells(app.outputDir() + "/e2e-long-text-printed-" + std::to_string(i + 1) + ".png", cells,
                        shown[i]->width, shown[i]->height);
        auto match = e2e::matchPage(*shown[i], cells);
        std::printf("long text, %s: %s\n", page(pages - 1 + i).c_str(), match.summary().c_str());
        EXPECT_GT(match.shownDarkness, 0.005) << "the preview shows text";
        EXPECT_GT(match.same.correlation, 0.75) << "the printed page is the page shown";
        EXPECT_NEAR(match.printedInk / match.shownDarkness, 1, 0.3) << "as much ink as the preview shows";
        const e2e::Bitmap& other = *shown[1 - i];
        if (other.width == shown[i]->width && other.height == shown[i]->height) {
            auto wrong = e2e::compare(other, cells, [](int x, int y) { return std::pair{x, y}; });
            EXPECT_LT(wrong.correlation, match.same.correlation - 0.2) << "the other page was printed";
        }
    }

    int status = app.stop();
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << app.log();
}

}  // namespace
