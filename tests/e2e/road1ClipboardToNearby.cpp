// A text copied by another program, printed from the clipboard screen to a
// nearby printer that the program found over Avahi, in the real window at
// phone and at tablet size: only clicks a person could make. The printer is
// the test printer on loopback; what it received is decoded back and compared
// with the page the preview showed on the screen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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
using e2e::ShownView;
using e2e::writeBitmap;
using e2e::writeCells;

// Lines of different lengths in paragraphs of different sizes, down most of
// the page, so that a page moved by a line, mirrored or turned upside down no
// longer matches.
std::string clipboardText() {
    static const char* const words[] = {"road", "one",     "clipboard", "hall",  "printer", "page",
                                        "line", "preview", "nearby",    "laser", "text",    "paper"};
    std::string text = "Road one: from the clipboard to the hall printer.";
    for (int paragraph = 0; paragraph < 9; ++paragraph) {
        text += "\n\n";
        for (int line = 0; line <= paragraph % 4; ++line) {
            int count = 3 + (paragraph * 7 + line * 5) % 11;
            for (int w = 0; w < count; ++w)
                text += std::string(w ? " " : "") + words[(paragraph + line * 3 + w) % 12];
            text += line == paragraph % 4 ? "." : ",\n";
        }
    }
    return text;
}

// The TXT record of a PCL laser that Gutenprint knows by this model name (and
// HP's kit does not): the program picks its Gutenprint driver from it.
std::vector<std::string> txtFor(const std::string& title, const std::string& queue) {
    return {"ty=" + title, "rp=" + queue, "note=Ground floor", "product=(Fujitsu PrintPartner 8000)"};
}

class Road1 : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        // The namespace's only link is loopback; a route to the link-local network
        // over it is what the program takes for a WiFi network.
        if (std::system("ip route add 169.254.0.0/16 dev lo 2>/dev/null") != 0)
            std::fprintf(stderr, "no link-local route: the program will take WiFi for off\n");
    }

    bool tablet() const { return GetParam(); }
    std::string name() const { return tablet() ? "road1-tablet" : "road1-phone"; }

    // xclip owns the clipboard of the program's display with the text until it is
    // stopped; answers once another client reads the text back from it.
    bool copyToClipboard(const App& app, const std::string& text, const std::string& dir) {
        std::string file = dir + "/clipboard.txt", echo = dir + "/clipboard-echo.txt";
        std::ofstream(file) << text;
        // xclip may lose a race for a fresh display: it is started again, at most three times.
        for (int attempt = 0; attempt < 3; ++attempt) {
            owner_ = spawnProgram({"xclip", "-selection", "clipboard", "-quiet", "-i", file},
                                  {"DISPLAY=" + app.display()});
            if (owner_ < 0) return false;
            bool offered = e2e::waitUntil(
                [&] {
                    if (!app.run({"xclip", "-selection", "clipboard", "-o"}, 5, echo)) return false;
                    std::ifstream in(echo);
                    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    return got == text;
                },
                5, 200);
            if (offered) return true;
            stopProgram(owner_);
            owner_ = -1;
        }
        return false;
    }

    void TearDown() override {
        if (owner_ > 0) stopProgram(owner_);
    }

    pid_t owner_ = -1;
};

TEST_P(Road1, ClipboardTextToTheNearbyPrinterFoundOverAvahi) {
    // Two nearby printers: the annex one is there when the program starts and becomes
    // its printer by itself; the hall one comes later and is the one picked by hand.
    TestPrinter hall, annex;
    AvahiPublisher annexService("Annex Laser", "_printer._tcp", annex.lpdPort(),
                                txtFor("Annex Laser", "annex"));
    ASSERT_TRUE(annexService.waitEstablished()) << "avahi-publish";

    // A pictures folder with one photo, for the tablet's picker.
    std::string base = std::string(KESTROVA_OUTPUT) + "/" + name() + "-files";
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base + "/home/Pictures");
    std::filesystem::create_directories(base + "/config");
    ASSERT_TRUE(photofixtures::writeJpeg(base + "/home/Pictures/quadrants.jpg", 400, 300,
                                         photofixtures::quadrants(400, 300)));

    e2e::AppOptions options;
    options.name = name();
    if (tablet()) options.args = {"--tablet"};
    options.env = {"HOME=" + base + "/home", "XDG_CONFIG_HOME=" + base + "/config"};
    App app(options);
    ASSERT_TRUE(app.started()) << app.log();
    auto [W, H] = app.windowSize();
    EXPECT_EQ(W, tablet() ? 768 : 320);
    EXPECT_EQ(H, tablet() ? 1024 : 480);

    // Home: the printer found at the start is in its printer row.
    ASSERT_TRUE(app.waitFor("Clipboard")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Annex Laser", "label", 30)) << "found over Avahi\n" << app.viewsText();
    app.screenshot("01-home");

    if (tablet()) {
        // Two columns of content buttons, each centred in its half of the screen.
        std::vector<ShownView> buttons;
        for (auto& v : app.views())
            if (v.kind == "button" && v.text.empty() && v.height == 130) buttons.push_back(v);
        ASSERT_EQ(buttons.size(), 4u) << app.viewsText();
        std::sort(buttons.begin(), buttons.end(), [](auto& l, auto& r) {
            return std::pair{l.y, l.x} < std::pair{r.y, r.x};
        });
        int b = (W - 30) / 2 - 36, x1 = (W - 10 - 2 * b) / 2, x2 = x1 + b + 10;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(buttons[i].x, i % 2 ? x2 : x1, 1) << i;
            EXPECT_NEAR(buttons[i].width, b, 1) << i;
        }
        EXPECT_EQ(buttons[0].y, buttons[1].y);
        EXPECT_EQ(buttons[2].y, buttons[3].y);
        EXPECT_GT(buttons[2].y, buttons[0].y + buttons[0].height);
        // Each caption over its own button.
        for (auto [caption, at] :
             {std::pair{"Photos", 0}, {"Contacts", 1}, {"Web page", 2}, {"Clipboard", 3}}) {
            auto v = app.find(caption, "label");
            ASSERT_TRUE(v) << caption;
            EXPECT_NEAR(v->midX(), buttons[at].midX(), 2) << caption;
            EXPECT_TRUE(v->y > buttons[at].y && v->y + v->height < buttons[at].y + buttons[at].height)
                << caption;
        }

        // The photo picker opens in a popover over the home screen, not over the whole
        // window; a touch outside it closes it.
        ASSERT_TRUE(app.clickText("Photos"));
        auto album = app.waitFor("Pictures (1)", "label", 20);
        ASSERT_TRUE(album) << "the pictures folder's album\n" << app.viewsText();
        app.screenshot("02-photo-popover");
        auto albums = app.find("Photo Albums", "title");
        ASSERT_TRUE(albums) << app.viewsText();
        EXPECT_LT(albums->width, W / 2) << "a popover, not the whole window";
        EXPECT_TRUE(app.find("Clipboard")) << "the home screen stays beside the popover\n" << app.viewsText();
        ASSERT_TRUE(app.click(W - 40, H - 120));
        ASSERT_TRUE(app.waitGone("Pictures (1)", "label")) << app.viewsText();
    }

    // The second printer shows up on the network while the program runs.
    AvahiPublisher hallService("Hall Laser", "_printer._tcp", hall.lpdPort(), txtFor("Hall Laser", "lp1"));
    ASSERT_TRUE(hallService.waitEstablished()) << "avahi-publish";

    // Another program copies a text; the clipboard screen shows it.
    ASSERT_TRUE(copyToClipboard(app, clipboardText(), base)) << "xclip did not take the clipboard";
    ASSERT_TRUE(app.clickText("Clipboard"));
    ASSERT_TRUE(app.waitFor("Paste to Print", "title")) << app.viewsText();
    // The view tree shows a text on one line, cut after 80 characters.
    std::string oneLine = clipboardText().substr(0, 80);
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    auto shown = app.waitFor(oneLine, "textview");
    EXPECT_TRUE(shown) << app.viewsText();
    app.screenshot("03-clipboard");

    // Print: the preview, with the printer that is current.
    ASSERT_TRUE(app.clickText("Print", "button"));
    ASSERT_TRUE(app.waitFor("Preview", "title")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Page 1 of 1")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Annex Laser", "label")) << app.viewsText();
    app.screenshot("04-preview");

    // The printer row opens the printers list; both nearby printers are in it.
    ASSERT_TRUE(app.clickText("Annex Laser", "label"));
    ASSERT_TRUE(app.waitFor("Printers", "title")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Nearby printers")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Hall Laser", "label", 30)) << "the later printer\n" << app.viewsText();
    EXPECT_TRUE(app.find("Annex Laser", "label")) << app.viewsText();
    EXPECT_TRUE(app.find("WiFi is on")) << app.viewsText();
    // The driver came from the TXT record's model, through Gutenprint.
    EXPECT_TRUE(app.find("WiFi printer (fujitsu-pp_8000)")) << app.viewsText();
    app.screenshot("05-printers");

    // Picking the hall printer goes back to the preview, which now shows it.
    ASSERT_TRUE(app.clickText("Hall Laser", "label"));
    ASSERT_TRUE(app.waitFor("Preview", "title")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Hall Laser", "label")) << app.viewsText();
    EXPECT_TRUE(app.waitGone("Annex Laser", "label")) << app.viewsText();
    auto printButton = app.waitFor("Print", "button");
    ASSERT_TRUE(printButton) << app.viewsText();
    std::string previewShot = app.screenshot("06-preview-hall");

    // The page the preview shows: its picture sits left of the header's buttons.
    auto shot = e2e::readPng(previewShot);
    ASSERT_TRUE(shot) << previewShot;
    int margin = tablet() ? 45 : 10, side = tablet() ? 480 : 160, gap = tablet() ? 30 : 10;
    int headerX = printButton->x - (side + margin + gap), headerY = printButton->y - 15;
    auto page = e2e::previewPage(*shot, headerX + margin, headerY + 10, side);
    ASSERT_TRUE(page) << "no page in the preview's picture at " << headerX + margin << "," << headerY + 10;
    writeBitmap(app.outputDir() + "/e2e-" + name() + "-preview-page.png", *page);

    // Print, to the picked printer; the overlay tells the outcome.
    ASSERT_TRUE(app.click(printButton->midX(), printButton->midY()));
    auto done = app.waitFor("Printing complete", "", 90);
    ASSERT_TRUE(done) << app.viewsText() << app.log();
    app.screenshot("07-printed");

    ASSERT_TRUE(hall.waitForEndedJobs(1, 10));
    EXPECT_EQ(annex.jobCount(), 0u) << "the job went to the printer picked";
    auto jobs = hall.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].lpd);
    EXPECT_EQ(jobs[0].queue, "lp1") << "the queue of the TXT record";
    EXPECT_TRUE(jobs[0].dataComplete);
    std::string error;
    auto pages = PclRaster::decode(jobs[0].data, &error);
    ASSERT_TRUE(pages) << error;
    ASSERT_EQ(pages->size(), 1u);
    const auto& raster = pages->front();
    std::printf("%s: printed raster %d x %d dots at %d dpi, preview page %d x %d pixels\n", name().c_str(),
                raster.width, raster.extentRows(), raster.resolution, page->width, page->height);

    // The printed page against the shown one, both at the screen's size. The screen
    // draws the page at a fifth (phone) or three fifths (tablet) of a point per
    // point, each glyph placed on a whole pixel and smoothed; the printer got 300 dpi
    // dots, which the reduction turns into the share of ink per screen pixel. So the
    // two agree in where the ink is and how much of it there is, not pixel for pixel:
    // measured here 0.83-0.84 correlation and 8-12 % less ink on paper, while the same
    // page moved by a line, mirrored or upside down falls to 0.4 or below.
    // The printer's raster is its printable area at the page's true size: on Letter
    // 18 x 12 points (75 x 50 dots) from the paper's corner, the page image being the
    // default 8.5 x 10.98 in (1020 x 1318 page pixels).
    EXPECT_EQ(raster.width, 2400) << "8 in of printable width at 300 dpi";
    auto cells = e2e::reduce(raster, 75, 50, 1020 * raster.resolution / 120, 1318 * raster.resolution / 120,
                             page->width, page->height);
    writeCells(app.outputDir() + "/e2e-" + name() + "-printed-page.png", cells, page->width, page->height);
    auto match = e2e::matchPage(*page, cells);
    std::printf("%s: %s\n", name().c_str(), match.summary().c_str());
    double dark = match.shownDarkness, ink = match.printedInk;
    const auto& same = match.same;
    EXPECT_GT(dark, 0.01) << "the preview shows the text";
    EXPECT_GT(same.correlation, 0.75) << "the printed page is the page shown";
    EXPECT_NEAR(ink / dark, 1, 0.25) << "as much ink as the preview shows";
    for (auto& other : {match.flipped, match.moved, match.mirrored})
        EXPECT_LT(other.correlation, same.correlation - 0.3) << "a wrong page does not pass";

    // Five seconds later the overlay goes, and so does the preview.
    EXPECT_TRUE(app.waitGone("Printing complete", "", 20)) << app.viewsText();
    EXPECT_TRUE(app.waitFor("Paste to Print", "title")) << app.viewsText();
    app.screenshot("08-after");

    int status = app.stop();
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << app.log();
}

INSTANTIATE_TEST_SUITE_P(Sizes, Road1, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tablet" : "Phone"; });

}  // namespace
