// A nearby printer found over Avahi, in the real window: a job stopped from the
// progress overlay, and a printer that leaves the network while the preview
// shows it. Runs inside the private avahi-daemon's namespaces (avahi-env.sh),
// where only "lo" exists; the test printer listens there on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AvahiPublisher.h"
#include "E2EHarness.h"
#include "PclRaster.h"
#include "TestPrinter.h"
#include "XvfbDisplay.h"

namespace {

using e2e::App;

// Green pixels of the printer row's kind icon (the online icon is green, the
// offline one grey), found beside the row's title in a screenshot.
int greenInIcon(const App& app, const std::string& png, const std::string& title) {
    auto label = app.find(title, "label");
    auto shot = e2e::readPng(png);
    if (!label || !shot) return -1;
    // The icon sits 22 points left of the title's first line and 2 below its top, 16 wide.
    auto icon = shot->crop(label->x - 22, label->y + 2, 16, 16);
    int green = 0;
    for (uint32_t p : icon.pixels) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (g > r + 40 && g > b + 40) ++green;
    }
    return green;
}

class NearbyE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto wrong = e2e::enterPrivateWiFi();
        ASSERT_FALSE(wrong) << *wrong;
    }

    void TearDown() override {
        if (clipboardOwner_ > 0) stopProgram(clipboardOwner_);
    }

    // xclip owns the window's clipboard with the text for as long as the test runs.
    void offerClipboard(const App& app, const std::string& text) {
        std::string file = app.home() + "/clipboard.txt";
        std::ofstream(file) << text;
        clipboardOwner_ = spawnProgram({"xclip", "-selection", "clipboard", "-quiet", "-i", file},
                                       {"DISPLAY=" + app.display()});
        ASSERT_GT(clipboardOwner_, 0);
        // Owned once xclip answers a read of it.
        ASSERT_TRUE(e2e::waitUntil(
            [&] {
                return app.run({"sh", "-c", "xclip -selection clipboard -o | grep -q ."});
            },
            10, 200))
            << "xclip did not take the clipboard";
    }

    // Home -> Clipboard -> its Print: the preview of the clipboard's text.
    void openPreview(const App& app, const std::string& printerTitle) {
        // The scanner picks the found printer as the current one: the home screen shows it.
        ASSERT_TRUE(app.waitFor(printerTitle, "label", 30)) << app.viewsText();
        app.screenshot("home");
        ASSERT_TRUE(app.clickText("Clipboard")) << app.viewsText();
        ASSERT_TRUE(app.waitFor("Paste to Print", "title")) << app.viewsText();
        app.screenshot("clipboard");
        ASSERT_TRUE(app.clickText("Print", "button")) << app.viewsText();
        ASSERT_TRUE(app.waitFor("Preview", "title")) << app.viewsText();
        ASSERT_TRUE(app.waitFor("Page 1 of 1", "label")) << app.viewsText();
        ASSERT_TRUE(app.waitFor(printerTitle, "label")) << app.viewsText();
    }

    pid_t clipboardOwner_ = -1;
};

// Stop pressed while the printer holds the job back: the overlay says
// "Stopped", goes away after its delay, the printer never receives the page,
// and the next print from the same content goes through.
TEST_F(NearbyE2E, StopDuringANearbyJobEndsItAndTheNextPrintWorks) {
    TestPrinter printer;
    // The first job's receive-job command is answered only after 9 s (within the sender's
    // 10 s wait): the job is still running whatever the machine's load when Stop is pressed.
    printer.addFault({1, 1, TestPrinter::Fault::Stall, 9});
    AvahiPublisher advert("Hall Printer", "_printer._tcp", printer.lpdPort(), {"ty=Hall Printer", "rp=lp"});
    ASSERT_TRUE(advert.waitEstablished());

    App app({.name = "road2-stop"});
    ASSERT_TRUE(app.started()) << app.log();
    ASSERT_NO_FATAL_FAILURE(offerClipboard(app, "Hall printer test page\nStopped before it printed.\n"));
    ASSERT_NO_FATAL_FAILURE(openPreview(app, "Hall Printer"));
    ASSERT_TRUE(app.waitFor("WiFi printer (pcl-g_5e)", "label")) << app.viewsText();
    app.screenshot("preview");

    ASSERT_TRUE(app.clickText("Print", "button")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Printing...", "label")) << app.viewsText();
    // The page is rendered before the connection opens: the job is in progress once
    // the printer has the connection, held at its first answer.
    ASSERT_TRUE(e2e::waitUntil([&] { return printer.jobCount() >= 1; }, 30)) << app.log();
    app.screenshot("printing");
    ASSERT_TRUE(app.clickText("Stop", "button")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Stopped", "label")) << app.viewsText();
    app.screenshot("stopped");
    EXPECT_FALSE(app.find("Stop", "button")) << "the stop button stays after the outcome";

    // The stopped connection is dropped at once, not held until the printer answers.
    ASSERT_TRUE(printer.waitForEndedJobs(1, 5));
    {
        auto jobs = printer.jobs();
        ASSERT_EQ(jobs.size(), 1u);
        // Nothing after the held receive-job command: no control file, no data.
        EXPECT_EQ(jobs[0].commands.size(), 1u) << "the job went on past the held answer";
        EXPECT_TRUE(jobs[0].controlFile.empty());
        EXPECT_FALSE(jobs[0].dataComplete);
        EXPECT_TRUE(jobs[0].data.empty());
        EXPECT_FALSE(jobs[0].closedByPrinter);
    }

    // The overlay goes after its delay and the preview, pushed onto the clipboard
    // screen, goes with it.
    ASSERT_TRUE(app.waitGone("Stopped", "label", 20)) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Paste to Print", "title")) << app.viewsText();
    app.screenshot("after-stop");
    EXPECT_EQ(printer.jobCount(), 1u) << "a page went out after the stop";

    // The same content printed again: a whole job this time.
    ASSERT_TRUE(app.clickText("Print", "button")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Preview", "title")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("WiFi printer (pcl-g_5e)", "label")) << app.viewsText();
    app.screenshot("preview-again");
    ASSERT_TRUE(app.clickText("Print", "button")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Printing complete", "label", 60)) << app.viewsText() << app.log();
    app.screenshot("complete");
    ASSERT_TRUE(printer.waitForEndedJobs(2, 10));
    auto jobs = printer.jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[1].lpd);
    EXPECT_EQ(jobs[1].queue, "lp");
    EXPECT_TRUE(jobs[1].dataComplete);
    std::string error;
    auto pages = PclRaster::decode(jobs[1].data, &error);
    ASSERT_TRUE(pages) << error;
    ASSERT_EQ(pages->size(), 1u);
    int ink = 0;
    for (int y = 0; y < (*pages)[0].height(); ++y)
        for (int x = 0; x < (*pages)[0].width; ++x) ink += (*pages)[0].dot(x, y);
    EXPECT_GT(ink, 100) << "the page holds no text";

    int status = app.stop();
    ASSERT_GE(status, 0) << "the program did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << app.log();
}

// The preview's printer row follows the printer's advertisement: withdrawn, the row
// says so and Print is refused with a message; back again, it is online; then with
// the printer's listener gone, Print ends in the sender's error on the overlay.
TEST_F(NearbyE2E, APrinterThatLeavesTheNetworkWhileThePreviewIsOpen) {
    auto printer = std::make_unique<TestPrinter>();
    auto advert = std::make_unique<AvahiPublisher>("Annex Printer", "_printer._tcp", printer->lpdPort(),
                                                   std::vector<std::string>{"ty=Annex Printer", "rp=lp"});
    ASSERT_TRUE(advert->waitEstablished());

    App app({.name = "road2-gone"});
    ASSERT_TRUE(app.started()) << app.log();
    ASSERT_NO_FATAL_FAILURE(offerClipboard(app, "Annex printer test page\n"));
    ASSERT_NO_FATAL_FAILURE(openPreview(app, "Annex Printer"));
    ASSERT_TRUE(app.waitFor("WiFi printer (pcl-g_5e)", "label")) << app.viewsText();
    EXPECT_GT(greenInIcon(app, app.screenshot("preview-online"), "Annex Printer"), 10);

    // Withdrawn: the daemon says goodbye, the scanner marks the printer offline and the
    // open preview redraws its row.
    advert->stop();
    ASSERT_TRUE(app.waitFor("Not available in WiFi network", "label", 20)) << app.viewsText();
    EXPECT_TRUE(app.find("Annex Printer", "label")) << app.viewsText();
    EXPECT_FALSE(app.find("WiFi printer (pcl-g_5e)", "label"));
    EXPECT_EQ(greenInIcon(app, app.screenshot("preview-offline"), "Annex Printer"), 0)
        << "the row still shows the online icon";

    ASSERT_TRUE(app.clickText("Print", "button")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Printer is offline", "label")) << app.viewsText();
    app.screenshot("offline-alert");
    EXPECT_FALSE(app.find("Printing...", "label")) << "a job started for an offline printer";
    ASSERT_TRUE(app.clickText("OK", "button")) << app.viewsText();
    ASSERT_TRUE(app.waitGone("Printer is offline", "label", 10)) << app.viewsText();
    EXPECT_TRUE(app.find("Preview", "title")) << "the preview did not stay open";
    EXPECT_EQ(printer->jobCount(), 0u);

    // Advertised again under the same name: the same row is online again.
    advert = std::make_unique<AvahiPublisher>("Annex Printer", "_printer._tcp", printer->lpdPort(),
                                              std::vector<std::string>{"ty=Annex Printer", "rp=lp"});
    ASSERT_TRUE(advert->waitEstablished());
    ASSERT_TRUE(app.waitFor("WiFi printer (pcl-g_5e)", "label", 20)) << app.viewsText();
    EXPECT_GT(greenInIcon(app, app.screenshot("preview-back"), "Annex Printer"), 10);

    // Still advertised, but nobody listens any more: Print gives the sender's error.
    printer.reset();
    ASSERT_TRUE(app.clickText("Print", "button")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Check printer (error LPD 5.2)", "label", 30)) << app.viewsText();
    app.screenshot("no-listener");
    ASSERT_TRUE(app.waitGone("Check printer (error LPD 5.2)", "label", 20)) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Paste to Print", "title")) << app.viewsText();
    app.screenshot("after-error");

    int status = app.stop();
    ASSERT_GE(status, 0) << "the program did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << app.log();
}

}  // namespace
