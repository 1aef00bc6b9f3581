// The program in its window under Xvfb: start-up, the first frame, clicks,
// typing and damaged settings files, checked by the view tree and screenshots.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "E2EHarness.h"

namespace {

using e2e::App;
using e2e::AppOptions;

uint32_t pixel(const std::string& png, int x, int y) {
    auto b = e2e::readPng(png);
    return b && x < b->width && y < b->height ? b->at(x, y) : 0xFFFFFFFF;
}

// How many dark pixels a rectangle of the screenshot holds (text shows as dark pixels).
int darkPixels(const std::string& png, const e2e::ShownView& v) {
    auto b = e2e::readPng(png);
    int dark = 0;
    if (b)
        for (int y = v.y; y < std::min(b->height, v.y + v.height); ++y)
            for (int x = v.x; x < std::min(b->width, v.x + v.width); ++x)
                if ((b->at(x, y) & 0xFF) < 0x60) ++dark;
    return dark;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void expectCleanExit(App& app) {
    int status = app.stop(10);
    ASSERT_GE(status, 0) << "did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << app.log();
}

// Without a display the program says so in one line and exits at once,
// instead of running for ever on a driver that draws nowhere.
TEST(WindowE2E, WithoutADisplayItSaysSoAndExits) {
    TempHome home;
    std::string out = KESTROVA_OUTPUT;
    mkdir(out.c_str(), 0755);
    std::string log = out + "/e2e-no-display.log";
    pid_t app = spawnProgram({KESTROVA_APP},
                             {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "KESTROVA_HOME=" + home.path(),
                              std::string("LSAN_OPTIONS=suppressions=") + KESTROVA_LSAN_SUPP},
                             log);
    ASSERT_GT(app, 0);
    int status = waitProgram(app, 30);
    ASSERT_GE(status, 0) << "still running: " << readAll(log);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    std::string text = readAll(log);
    size_t lines = 0, at = 0;
    while ((at = text.find("No display", at)) != std::string::npos) ++lines, ++at;
    EXPECT_EQ(lines, 1u) << text;
}

// The first frame is in the window as soon as it shows (never black), on a
// 16-bit display too, and an idle program does not keep drawing.
TEST(WindowE2E, ShowsItsFirstFrameAtOnceAndDrawsOnlyWhenSomethingChanges) {
    for (int depth : {24, 16}) {
        SCOPED_TRACE(depth);
        AppOptions options;
        options.name = "first-frame-" + std::to_string(depth);
        options.depth = depth;
        App app(options);
        ASSERT_TRUE(app.started()) << app.log();
        std::string shot = app.screenshot("shown");
        ASSERT_FALSE(shot.empty());
        for (int dy : {100, 200, 300}) EXPECT_NE(pixel(shot, 160, dy), 0u) << "black at 160," << dy;
        // Idle for three seconds: a few frames for the start, none for the idling.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        expectCleanExit(app);
        std::string text = app.log();
        auto at = text.find("Window: ");
        ASSERT_NE(at, std::string::npos) << text;
        long frames = std::atol(text.c_str() + at + 8);
        std::printf("frames drawn in a start and 3 s of idling (%d-bit): %ld\n", depth, frames);
        EXPECT_GE(frames, 1);
        EXPECT_LE(frames, 12) << "an idle window keeps drawing";
    }
}

TEST(WindowE2E, StartsInItsWindowAndAnswersClicksOnTheTabs) {
    App app({.name = "tabs"});
    ASSERT_TRUE(app.started()) << app.log();
    ASSERT_TRUE(app.waitFor("Print", "tab*"));
    std::string home = app.screenshot("home");
    // The home tab: white content buttons on the home screen's grey-blue under the navigation bar.
    EXPECT_EQ(pixel(home, 20, 230), 0xFFFFFFu);
    EXPECT_EQ(pixel(home, 160, 200), 0xD7DEE8u);

    // A click on the Settings tab shows its grouped table.
    ASSERT_TRUE(app.clickText("Settings", "tab"));
    ASSERT_TRUE(app.waitFor("Settings", "tab*")) << app.viewsText();
    ASSERT_TRUE(app.waitGone("Photos", "label")) << app.viewsText();
    std::string settings = app.screenshot("settings");
    EXPECT_NE(pixel(settings, 160, 200), 0xD7DEE8u);
    EXPECT_NE(pixel(settings, 160, 470), pixel(home, 160, 470)) << "the selected tab moved";

    // Back to the first tab.
    ASSERT_TRUE(app.clickText("Print", "tab"));
    ASSERT_TRUE(app.waitFor("Photos", "label")) << app.viewsText();
    std::string again = app.screenshot("home-again");
    EXPECT_EQ(pixel(again, 20, 230), 0xFFFFFFu);
    EXPECT_EQ(pixel(again, 160, 200), 0xD7DEE8u);

    // SIGTERM ends the run loop and the program exits cleanly.
    expectCleanExit(app);
}

std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A damaged settings file (texts that cannot be used) must not stop the
// program from starting: it starts with the defaults and says why.
TEST(WindowE2E, DamagedSettingsFilesStartWithTheDefaults) {
    const struct {
        const char* name;
        const char* hex;
    } cases[] = {
        {"xml-nul",
         "3c706c6973743e3c646963743e3c6b65793e6b3c2f6b65793e3c737472696e673e003c2f737472696e673e3c2f646963743"
         "e3c"
         "2f706c6973743e"},
        {"binary-nul",
         "62706c697374303061000008000000000000010100000000000000010000000000000000000000000000000b"},
        {"latin1",
         "3c706c6973743e3c646963743e3c6b65793e6b3c2f6b65793e3c737472696e673ee93c2f737472696e673e3c2f646963743"
         "e"
         "3c2f706c6973743e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        mkdir(home.documents().c_str(), 0755);
        std::ofstream(home.documents() + "/data.plist", std::ios::binary) << fromHex(c.hex);
        App app({.name = std::string("settings-") + c.name, .home = home.path()});
        EXPECT_TRUE(app.started()) << "no window appeared";
        EXPECT_TRUE(app.waitFor("Print", "tab*")) << app.viewsText();
        expectCleanExit(app);
        std::string text = app.log();
        EXPECT_NE(text.find("Plist not returned, error: "), std::string::npos) << text;
        EXPECT_EQ(text.find("Assertion"), std::string::npos) << text;
    }
}

// The driver search in the real window: a click on the bar dims the list, typed
// letters filter it, and the Escape key ends the search with the list shown again.
TEST(WindowE2E, DriverSearchTakesClicksTypingAndEscape) {
    App app({.name = "driver"});
    ASSERT_TRUE(app.started()) << app.log();
    ASSERT_TRUE(app.clickText("Settings", "tab"));
    ASSERT_TRUE(app.clickText("Driver", "label")) << app.viewsText();
    // The list of drivers: its first entry's title, and no search yet.
    ASSERT_TRUE(app.waitGone("Driver", "label")) << app.viewsText();
    auto cells = app.views();
    auto first =
        std::find_if(cells.begin(), cells.end(), [](auto& v) { return v.kind == "label" && v.y > 100; });
    ASSERT_NE(first, cells.end()) << app.viewsText();
    std::string list = app.screenshot("list");
    EXPECT_EQ(pixel(list, 300, 250), 0xFFFFFFu);
    int firstTitle = darkPixels(list, *first);
    EXPECT_GT(firstTitle, 50) << "the first entry's title is not drawn";

    // A click on the search bar dims the list.
    auto bar = std::find_if(cells.begin(), cells.end(), [](auto& v) { return v.kind == "field"; });
    ASSERT_NE(bar, cells.end()) << app.viewsText();
    ASSERT_TRUE(app.click(bar->midX(), bar->midY()));
    std::string dimmed;
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            dimmed = app.screenshot("dimmed");
            return (pixel(dimmed, 300, 250) & 0xFF) < 0x80;
        },
        20, 300))
        << "the list is not dimmed";

    // Letters that match nothing: "No Results", none of the entries.
    ASSERT_TRUE(app.type("zzqx"));
    EXPECT_TRUE(app.waitFor("No Results")) << app.viewsText();
    std::string typed = app.screenshot("typed");
    EXPECT_EQ(darkPixels(typed, *first), 0) << "entries that do not match are shown";
    EXPECT_EQ(pixel(typed, 300, 250), 0xFFFFFFu) << "the results do not cover the dimmed list";

    // Escape: the whole list is back.
    ASSERT_TRUE(app.key("Escape"));
    EXPECT_TRUE(app.waitGone("No Results")) << app.viewsText();
    std::string back;
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            back = app.screenshot("escape");
            return darkPixels(back, *first) == firstTitle;
        },
        20, 300))
        << "the whole list is not back";
    EXPECT_EQ(pixel(back, 300, 250), 0xFFFFFFu);
    expectCleanExit(app);
}

// Ended with screens open (the preview holds the scanner's and the watcher's
// subscriptions): the program still exits cleanly, with nothing left dangling.
TEST(WindowE2E, EndsCleanlyWithThePreviewOpen) {
    App app({.name = "exit-preview"});
    ASSERT_TRUE(app.started()) << app.log();
    ASSERT_TRUE(app.clickText("Clipboard", "label")) << app.viewsText();
    ASSERT_TRUE(app.clickText("Print", "button")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Preview", "title")) << app.viewsText();
    app.screenshot("preview");
    expectCleanExit(app);
    EXPECT_EQ(app.log().find("ERROR: AddressSanitizer"), std::string::npos) << app.log();
}

// The login dialog by keys alone: Tab moves from the user ID to the password and Shift+Tab
// back, so what is typed lands where the focus shows; and a user ID longer than its field
// scrolls with the caret while it is typed.
TEST(WindowE2E, LoginFieldsTakeTabShiftTabAndScrollWithTheCaret) {
    App app({.name = "login-keys"});
    ASSERT_TRUE(app.started()) << app.log();
    ASSERT_TRUE(app.clickText("Settings", "tab"));
    ASSERT_TRUE(app.clickText("Login", "label")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Server Account", "title")) << app.viewsText();
    auto user = app.waitFor("User ID", "field");
    ASSERT_TRUE(user && app.waitFor("Password", "field")) << app.viewsText();
    ASSERT_TRUE(app.click(user->midX(), user->midY()));
    ASSERT_TRUE(app.type("ann"));
    ASSERT_TRUE(app.key("Tab"));
    ASSERT_TRUE(app.type("pw"));
    EXPECT_TRUE(app.waitFor("\u2022\u2022", "field")) << "the password, as bullets\n" << app.viewsText();
    EXPECT_TRUE(app.find("ann", "field")) << app.viewsText();
    ASSERT_TRUE(app.key("shift+Tab"));
    ASSERT_TRUE(app.type(".lee"));
    EXPECT_TRUE(app.waitFor("ann.lee", "field")) << app.viewsText();
    EXPECT_TRUE(app.find("\u2022\u2022", "field")) << app.viewsText();

    // Typed on past the field's end: each letter shows, next to the caret.
    ASSERT_TRUE(app.type("@a.long.mail.domain.example.org"));
    ASSERT_TRUE(app.waitFor("ann.lee@a.long.mail.domain.example.org", "field")) << app.viewsText();
    auto field = *app.find("ann.lee@a.long.mail.domain.example.org", "field");
    auto before = e2e::readPng(app.screenshot("long-user-id"));
    ASSERT_TRUE(app.type("W"));
    ASSERT_TRUE(app.waitFor("ann.lee@a.long.mail.domain.example.orgW", "field")) << app.viewsText();
    auto after = e2e::readPng(app.screenshot("long-user-id-W"));
    ASSERT_TRUE(before && after);
    auto shown = [&](const e2e::Bitmap& b) {
        return b.crop(field.x, field.y, field.width, field.height).pixels;
    };
    EXPECT_TRUE(shown(*before) != shown(*after)) << "the letter typed last is out of view";
    expectCleanExit(app);
}

}  // namespace
