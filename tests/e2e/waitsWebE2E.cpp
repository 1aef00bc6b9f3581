// The window while the program waits for the web engine, driven by clicks as a person would:
// taps that come while a page is being drawn or a job started, and a page that never answers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "E2EHarness.h"
#include "ServiceDouble.h"
#include "TempHome.h"
#include "Utils.h"
#include "WebFixtureServer.h"

namespace {

using e2e::App;
using e2e::Bitmap;
using Clock = std::chrono::steady_clock;

// 1480 web points wide (the widest strip, 54 high: four columns of 22 snapshots a page at 1x)
// and 3000 high, a red block at its top left and a blue one at its bottom left. At 1x the
// printable rectangle's 1130 page pixels hold as many web points: three pages, the red block on
// the first, the blue on the third.
constexpr const char* WidePage = R"(<!DOCTYPE html>
<html><head><title>Wide</title></head>
<body style="margin:0;background:#ffffff">
<div style="position:absolute;left:0;top:0;width:100px;height:50px;background:#ff0000"></div>
<div style="position:absolute;left:0;top:2950px;width:100px;height:50px;background:#0000ff"></div>
<div style="width:1480px;height:3000px"></div>
</body></html>
)";

// A page that is slow to answer: its own script takes 0.6 s to tell its scroll position, which
// is what a job asks for first when it starts.
constexpr const char* SlowPage = R"(<!DOCTYPE html>
<html><head><title>Slow</title></head>
<body style="margin:0;background:#ffffff"><p>Slow</p>
<script>
Object.defineProperty(window, 'scrollX', {get: function () {
    var t = Date.now(); while (Date.now() - t < 600) {} return 0; }});
</script>
</body></html>
)";

// A page that loops for ever a second after its load: it never answers again.
constexpr const char* LoopingPage = R"(<!DOCTYPE html>
<html><head><title>Looping</title></head>
<body style="margin:0;background:#ffffff"><p>Looping</p>
<script>window.onload = function () { setTimeout(function () { for (;;) {} }, 1000); };</script>
</body></html>
)";

constexpr const char* PlainPage = R"(<!DOCTYPE html>
<html><head><title>Plain</title></head><body><p>Plain</p></body></html>
)";

std::string pagesFolder() {
    std::string folder = std::string(KESTROVA_OUTPUT) + "/waits-web";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/wide.html") << WidePage;
    std::ofstream(folder + "/slow.html") << SlowPage;
    std::ofstream(folder + "/loop.html") << LoopingPage;
    std::ofstream(folder + "/plain.html") << PlainPage;
    return folder;
}

enum class Block { Red, Blue };
// Whether the picture holds pixels of the block's colour.
bool shows(const Bitmap& b, Block block) {
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            uint32_t v = b.at(x, y);
            int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, bl = v & 0xFF;
            int own = block == Block::Red ? r : bl, other = block == Block::Red ? bl : r;
            if (own >= 200 && g <= 128 && other <= 128) return true;
        }
    return false;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class WaitsWeb : public ::testing::Test {
protected:
    e2e::AppOptions options(const std::string& name) const { return {.name = name, .home = home.path()}; }

    // From the home screen: the web screen with the page loaded; answers where the page lies.
    std::optional<e2e::ShownView> openPage(const App& app, const std::string& path,
                                           const std::string& title) {
        if (!app.clickText("Web page")) return std::nullopt;
        if (!app.waitFor("Address", "field")) return std::nullopt;
        if (!app.type("127.0.0.1:" + std::to_string(web.port()) + path) || !app.key("Return"))
            return std::nullopt;
        if (!app.waitFor(title, "title", 30)) return std::nullopt;
        return app.waitFor("", "input");
    }

    // Clicks twice at the place, `gapMs` apart, in one go of the input tool.
    bool clickTwice(const App& app, const e2e::ShownView& v, int gapMs) {
        return app.run({"xdotool", "mousemove", std::to_string(v.midX()), std::to_string(v.midY()), "click",
                        "--repeat", "2", "--delay", std::to_string(gapMs), "1"});
    }

    // The preview's page picture on the phone, left of its Print button.
    std::optional<Bitmap> shownPage(const App& app, const std::string& step) {
        auto printButton = app.find("Print", "button");
        auto shot = e2e::readPng(app.screenshot(step));
        if (!printButton || !shot) return std::nullopt;
        return e2e::previewPage(*shot, printButton->x - 180 + 10, printButton->y - 15 + 10, 160);
    }

    TempHome home;
    WebFixtureServer web{pagesFolder()};
};

// Next twice in quick succession, the second while the snapshots of the first's page are still
// being taken: the second waits for the first, so the last page is shown with its own picture,
// and the web view is back at its own frame.
TEST_F(WaitsWeb, NextTwiceDuringTheSnapshotsShowsTheLastPageAndTheViewKeepsItsFrame) {
    Utils::writeSettingForKey("web-zoom", platform::PlistValue(1.0));
    App app(options("waits-next"));
    ASSERT_TRUE(app.started()) << app.log();
    auto page = openPage(app, "/wide.html", "Wide");
    ASSERT_TRUE(page) << app.viewsText();
    ASSERT_TRUE(app.clickText("Print", "button")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Page 1 of 3", "label", 30)) << app.viewsText();
    std::optional<Bitmap> first;
    e2e::waitUntil([&] { return (first = shownPage(app, "next-1")) && shows(*first, Block::Red); }, 15, 200);
    ASSERT_TRUE(first && shows(*first, Block::Red)) << "page 1 drawn";

    auto next = app.waitFor("Next", "button");
    ASSERT_TRUE(next) << app.viewsText();
    // Page 2 takes 88 snapshots: the second click comes well inside them.
    ASSERT_TRUE(clickTwice(app, *next, 200));
    ASSERT_TRUE(app.waitFor("Page 3 of 3", "label", 30)) << app.viewsText();
    std::optional<Bitmap> last;
    bool blue = e2e::waitUntil([&] { return (last = shownPage(app, "next-3")) && shows(*last, Block::Blue); },
                               15, 300);
    EXPECT_TRUE(blue) << "the picture is page 3's, with the blue block";
    EXPECT_TRUE(last && !shows(*last, Block::Red)) << "and nothing of page 1";

    // Back on the web screen, the page fills the frame it had before printing.
    ASSERT_TRUE(app.clickText("Wide", "button")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Wide", "title")) << app.viewsText();
    auto after = app.waitFor("", "input");
    ASSERT_TRUE(after) << app.viewsText();
    EXPECT_EQ(std::vector<int>({after->x, after->y, after->width, after->height}),
              std::vector<int>({page->x, page->y, page->width, page->height}))
        << app.viewsText();
    int status = app.stop();
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << app.log();
}

// A double click on Print in the preview of a page that is slow to answer, so that the second
// click comes while the job's start waits for it: one job reaches the print service.
TEST_F(WaitsWeb, ADoubleClickOnPrintSendsOneJob) {
    ServiceDouble service;
    service.start();
    service.answer("Login",
                   "<response success=\"true\"><token>tok-waits</token><user id=\"7\"><login>ann</login>"
                   "<name>Ann Example</name></user><favorites><printer online=\"true\"><public-id>office-7"
                   "</public-id><title>Office Laser</title></printer></favorites></response>");
    service.answer("PrePostJob2", "<response success=\"true\"><job id=\"J7\"/><post-address>" +
                                      service.uploadUrl() + "</post-address></response>");
    service.answer("UpdateJob", "<response success=\"true\"/>");
    // A service printer chosen in an earlier run, and its login token.
    Utils::writeSettingForKey("service-url", platform::PlistValue(service.endpoint()));
    Utils::writeSettingForKey("token", platform::PlistValue(std::string("tok-waits")));
    Utils::writeSettingForKey("selected-favorite", platform::PlistValue(std::string("office-7")));
    Utils::writeSettingForKey("printer-type", platform::PlistValue(std::string("inet")));
    Utils::writeSettingForKey("printer-title", platform::PlistValue(std::string("Office Laser")));

    App app(options("waits-print-twice"));
    ASSERT_TRUE(app.started()) << app.log();
    ASSERT_TRUE(openPage(app, "/slow.html", "Slow")) << app.viewsText();
    ASSERT_TRUE(app.clickText("Print", "button")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Page 1 of 1", "label", 60)) << app.viewsText() << app.log();
    ASSERT_TRUE(app.waitFor("Office Laser", "label")) << app.viewsText();
    auto print = app.waitFor("Print", "button");
    ASSERT_TRUE(print) << app.viewsText();
    ASSERT_TRUE(clickTwice(app, *print, 100));
    ASSERT_TRUE(app.waitFor("Job sent to print service", "", 90)) << app.viewsText() << app.log();
    // A second job would have begun by now.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    int jobs = 0, uploads = 0;
    for (auto& r : service.requests()) {
        jobs += ServiceDouble::actionOf(r) == "PrePostJob2";
        uploads += r.path == "/upload";
    }
    EXPECT_EQ(jobs, 1);
    EXPECT_EQ(uploads, 1);
    int status = app.stop();
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << app.log();
}

// A page that loops for ever: the web screen's Cancel closes the screen at once, whether it
// comes while nothing waits or while the preview waits for the page; Escape while the preview
// waits lets the preview come at once. The page is given up without an alert, and the next load
// starts afresh.
TEST_F(WaitsWeb, CancelAndEscapeOnALoopingPageAreAnsweredAtOnce) {
    App app(options("waits-loop"));
    ASSERT_TRUE(app.started()) << app.log();
    struct Case {
        const char* what;
        bool printFirst;  // Print first: the preview waits for the page when the input comes
        bool escape;      // Escape, else a click on Cancel
    } cases[] = {
        {"Cancel, nothing waits", false, false},
        {"Cancel, the preview waits", true, false},
        {"Escape, the preview waits", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(openPage(app, "/loop.html", "Looping")) << app.viewsText();
        // The loop has begun.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        if (c.printFirst) {
            ASSERT_TRUE(app.clickText("Print", "button")) << app.viewsText();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        auto cancel = app.find("Cancel", "button");
        ASSERT_TRUE(cancel) << app.viewsText();
        // Timed from the key, or from the release of the button: the input tool takes longer to
        // move the pointer and to press than the program takes to answer.
        if (!c.escape) {
            ASSERT_TRUE(app.run({"xdotool", "mousemove", std::to_string(cancel->midX()),
                                 std::to_string(cancel->midY()), "mousedown", "1"}));
        }
        auto start = Clock::now();
        ASSERT_TRUE(c.escape ? app.key("Escape") : app.run({"xdotool", "mouseup", "1"}));
        auto answered = [&] {
            return c.escape ? app.find("Preview", "title").has_value()
                            : !app.find("Looping", "title") && app.find("Web page");
        };
        bool done = e2e::waitUntil(answered, 15, 5);
        double seconds = secondsSince(start);
        std::printf("Looping page, %s: answered %.3f s after the input\n", c.what, seconds);
        ASSERT_TRUE(done) << app.viewsText();
        // Far below the 10 s a call waits for its answer.
        EXPECT_LT(seconds, 3.0);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_FALSE(app.find("Error", "label")) << "a page given up is no error\n" << app.viewsText();
        if (app.find("OK", "button")) app.clickText("OK", "button");
        if (c.escape) {
            ASSERT_TRUE(app.clickText("Cancel", "button")) << app.viewsText();
            ASSERT_TRUE(app.waitFor("Web page")) << app.viewsText();
        }
    }
    ASSERT_TRUE(openPage(app, "/plain.html", "Plain")) << "the next load starts afresh\n"
                                                       << app.viewsText() << app.log();
    int status = app.stop();
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << app.log();
}

}  // namespace
