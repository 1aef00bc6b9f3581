// Starts Xvfb on a free display, runs the application in it, clicks its tabs
// with xdotool and checks the screen with screenshots (import -window root).
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "TempHome.h"

extern char** environ;

namespace {

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
            const std::string& output = "/dev/null") {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The extra variables replace (or, given as "NAME" alone, remove) the inherited ones.
    auto named = [](const std::string& e) { return e.substr(0, e.find('=')); };
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (auto& x : extraEnv) replaced = replaced || named(x) == named(*e);
        if (!replaced) envStrings.push_back(*e);
    }
    for (auto& e : extraEnv)
        if (e.find('=') != std::string::npos) envStrings.push_back(e);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitFor(pid_t pid, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Runs a command to its end (at most 20 s); answers whether it succeeded.
bool run(const std::vector<std::string>& args, const std::string& display,
         const std::string& output = "/dev/null") {
    pid_t pid = spawn(args, {"DISPLAY=" + display}, output);
    if (pid < 0) return false;
    int status = waitFor(pid, 20);
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uint32_t pixel(const std::string& png, int x, int y) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    uint32_t v = 0xFFFFFFFF;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && x < cairo_image_surface_get_width(s) &&
        y < cairo_image_surface_get_height(s)) {
        cairo_surface_flush(s);
        v = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                        y * cairo_image_surface_get_stride(s))[x] &
            0xFFFFFF;
    }
    cairo_surface_destroy(s);
    return v;
}

// How many dark pixels a rectangle of the screenshot holds (text shows as dark pixels).
int darkPixels(const std::string& png, int x0, int y0, int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    int dark = 0;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        int W = cairo_image_surface_get_width(s), H = cairo_image_surface_get_height(s);
        for (int y = y0; y < std::min(H, y0 + h); ++y)
            for (int x = x0; x < std::min(W, x0 + w); ++x) {
                uint32_t v = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                                         y * cairo_image_surface_get_stride(s))[x];
                if ((v & 0xFF) < 0x60) ++dark;
            }
    }
    cairo_surface_destroy(s);
    return dark;
}

struct Display {
    std::string name;
    pid_t pid = -1;
    explicit Display(int depth = 24) {
        // The first display number whose lock file is free.
        for (int n = 90; n < 140 && pid < 0; ++n) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            struct stat st;
            if (stat(lock.c_str(), &st) == 0) continue;
            name = ":" + std::to_string(n);
            pid = spawn(
                {"Xvfb", name, "-screen", "0", "1024x768x" + std::to_string(depth), "-nolisten", "tcp"});
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            for (int i = 0; i < 100; ++i) {
                if (stat(socket.c_str(), &st) == 0) return;
                int status;
                if (waitpid(pid, &status, WNOHANG) == pid) break;  // lost the race: try the next
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitFor(pid, 5);
            }
            pid = -1;
        }
    }
    ~Display() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitFor(pid, 5);
        }
    }
};

std::string readFile(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

pid_t startApp(const Display& display, const TempHome& home, const std::string& log,
               std::vector<std::string> args = {}) {
    args.insert(args.begin(), KESTROVA_APP);
    return spawn(args,
                 {"DISPLAY=" + display.name, "KESTROVA_HOME=" + home.path(), "SDL_VIDEODRIVER",
                  std::string("LSAN_OPTIONS=suppressions=") + KESTROVA_LSAN_SUPP},
                 log);
}

// Without a display the program says so in one line and exits at once,
// instead of running for ever on a driver that draws nowhere.
TEST(WindowE2E, WithoutADisplayItSaysSoAndExits) {
    TempHome home;
    std::string out = KESTROVA_OUTPUT;
    mkdir(out.c_str(), 0755);
    std::string log = out + "/e2e-no-display.log";
    pid_t app = spawn({KESTROVA_APP},
                      {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "KESTROVA_HOME=" + home.path(),
                       std::string("LSAN_OPTIONS=suppressions=") + KESTROVA_LSAN_SUPP},
                      log);
    ASSERT_GT(app, 0);
    int status = waitFor(app, 30);
    ASSERT_GE(status, 0) << "still running: " << readFile(log);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    std::string text = readFile(log);
    size_t lines = 0, at = 0;
    while ((at = text.find("No display", at)) != std::string::npos) ++lines, ++at;
    EXPECT_EQ(lines, 1u) << text;
}

// The first frame is in the window as soon as it shows (never black), on a
// 16-bit display too, and an idle program does not keep drawing.
TEST(WindowE2E, ShowsItsFirstFrameAtOnceAndDrawsOnlyWhenSomethingChanges) {
    for (int depth : {24, 16}) {
        SCOPED_TRACE(depth);
        Display display(depth);
        ASSERT_GT(display.pid, 0) << "Xvfb did not start";
        TempHome home;
        std::string out = KESTROVA_OUTPUT;
        mkdir(out.c_str(), 0755);
        std::string log = out + "/e2e-app-" + std::to_string(depth) + ".log";
        std::string shot = out + "/e2e-first-frame-" + std::to_string(depth) + ".png";
        pid_t app = startApp(display, home, log);
        ASSERT_GT(app, 0);
        ASSERT_TRUE(
            run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Kestrova Corvial"}, display.name))
            << "no window appeared";
        // At once: the home screen where the window is, not a black window.
        ASSERT_TRUE(run({"import", "-window", "root", shot}, display.name));
        std::string where = out + "/e2e-geometry-" + std::to_string(depth) + ".txt";
        ASSERT_TRUE(run({"xdotool", "search", "--name", "Kestrova Corvial", "getwindowgeometry", "--shell"},
                        display.name, where));
        std::string geometry = readFile(where);
        auto value = [&](const char* key) {
            auto at = geometry.find(key);
            return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + std::strlen(key));
        };
        int x = value("X="), y = value("Y=");
        ASSERT_GE(x, 0) << geometry;
        ASSERT_GE(y, 0) << geometry;
        for (int dy : {100, 200, 300})
            EXPECT_NE(pixel(shot, x + 160, y + dy), 0u) << "black at " << x << "," << y;
        // Idle for three seconds: a few frames for the start, none for the idling.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        kill(app, SIGTERM);
        int status = waitFor(app, 10);
        ASSERT_GE(status, 0);
        std::string text = readFile(log);
        auto at = text.find("Window: ");
        ASSERT_NE(at, std::string::npos) << text;
        long frames = std::atol(text.c_str() + at + 8);
        std::printf("frames drawn in a start and 3 s of idling (%d-bit): %ld\n", depth, frames);
        EXPECT_GE(frames, 1);
        EXPECT_LE(frames, 12) << "an idle window keeps drawing";
    }
}

TEST(WindowE2E, StartsInItsWindowAndAnswersClicksOnTheTabs) {
    Display display;
    ASSERT_GT(display.pid, 0) << "Xvfb did not start";
    TempHome home;
    std::string out = KESTROVA_OUTPUT;
    mkdir(out.c_str(), 0755);
    pid_t app = spawn({KESTROVA_APP},
                      {"DISPLAY=" + display.name, "KESTROVA_HOME=" + home.path(),
                       std::string("LSAN_OPTIONS=suppressions=") + KESTROVA_LSAN_SUPP},
                      out + "/e2e-app.log");
    ASSERT_GT(app, 0);
    ASSERT_TRUE(
        run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Kestrova Corvial"}, display.name))
        << "no window appeared";
    // Without a window manager the window sits at the screen's top-left corner.
    ASSERT_TRUE(
        run({"xdotool", "search", "--name", "Kestrova Corvial", "windowmove", "%@", "0", "0"}, display.name));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string home1 = out + "/e2e-home.png", settings = out + "/e2e-settings.png";
    ASSERT_TRUE(run({"import", "-window", "root", home1}, display.name));
    // The home tab: white content buttons on the home screen's grey-blue under the navigation bar.
    EXPECT_EQ(pixel(home1, 20, 230), 0xFFFFFFu);
    EXPECT_EQ(pixel(home1, 160, 200), 0xD7DEE8u);

    // A click on the middle tab (Settings) shows its grouped table.
    ASSERT_TRUE(run({"xdotool", "mousemove", "160", "460", "click", "1"}, display.name));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(run({"import", "-window", "root", settings}, display.name));
    EXPECT_NE(pixel(settings, 160, 200), 0xD7DEE8u);
    EXPECT_NE(pixel(settings, 160, 470), pixel(home1, 160, 470)) << "the selected tab moved";

    // Back to the first tab.
    ASSERT_TRUE(run({"xdotool", "mousemove", "50", "460", "click", "1"}, display.name));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string again = out + "/e2e-home-again.png";
    ASSERT_TRUE(run({"import", "-window", "root", again}, display.name));
    EXPECT_EQ(pixel(again, 20, 230), 0xFFFFFFu);
    EXPECT_EQ(pixel(again, 160, 200), 0xD7DEE8u);

    // SIGTERM ends the run loop and the program exits cleanly.
    kill(app, SIGTERM);
    int status = waitFor(app, 10);
    ASSERT_GE(status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A damaged settings file (texts that cannot be used) must not stop the
// program from starting: it starts with the defaults and says why.
TEST(WindowE2E, DamagedSettingsFilesStartWithTheDefaults) {
    Display display;
    ASSERT_GT(display.pid, 0) << "Xvfb did not start";
    std::string out = KESTROVA_OUTPUT;
    mkdir(out.c_str(), 0755);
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
        std::string log = out + "/e2e-settings-" + c.name + ".log";
        pid_t app = spawn({KESTROVA_APP},
                          {"DISPLAY=" + display.name, "KESTROVA_HOME=" + home.path(),
                           std::string("LSAN_OPTIONS=suppressions=") + KESTROVA_LSAN_SUPP},
                          log);
        ASSERT_GT(app, 0);
        EXPECT_TRUE(
            run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Kestrova Corvial"}, display.name))
            << "no window appeared";
        kill(app, SIGTERM);
        int status = waitFor(app, 10);
        ASSERT_GE(status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::string text = readAll(log);
        EXPECT_NE(text.find("Plist not returned, error: "), std::string::npos) << text;
        EXPECT_EQ(text.find("Assertion"), std::string::npos) << text;
    }
}

// The driver search in the real window: a click on the bar dims the list, typed
// letters filter it, and the Escape key ends the search with the list shown again.
TEST(WindowE2E, DriverSearchTakesClicksTypingAndEscape) {
    Display display;
    ASSERT_GT(display.pid, 0) << "Xvfb did not start";
    TempHome home;
    std::string out = KESTROVA_OUTPUT;
    mkdir(out.c_str(), 0755);
    pid_t app = spawn({KESTROVA_APP},
                      {"DISPLAY=" + display.name, "KESTROVA_HOME=" + home.path(),
                       std::string("LSAN_OPTIONS=suppressions=") + KESTROVA_LSAN_SUPP},
                      out + "/e2e-driver-app.log");
    ASSERT_GT(app, 0);
    ASSERT_TRUE(
        run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Kestrova Corvial"}, display.name))
        << "no window appeared";
    ASSERT_TRUE(
        run({"xdotool", "search", "--name", "Kestrova Corvial", "windowmove", "%@", "0", "0"}, display.name));
    // The first frame and the home screen's start-up come before any click.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Sends the input, then takes screenshots until `shown` holds (a loaded machine
    // may take a while to draw), at most 20 times.
    auto step = [&](std::vector<std::string> input, const std::string& name,
                    const std::function<bool(const std::string&)>& shown) {
        EXPECT_TRUE(run(input, display.name)) << name;
        std::string png = out + "/e2e-driver-" + name + ".png";
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_TRUE(run({"import", "-window", "root", png}, display.name)) << name;
            if (shown(png)) break;
        }
        return png;
    };
    auto white = [](int x, int y) {
        return [=](const std::string& png) { return pixel(png, x, y) == 0xFFFFFFu; };
    };
    // Settings tab, then its Driver row (the last row of the grouped table).
    step({"xdotool", "mousemove", "160", "460", "click", "1"}, "settings",
         [](const std::string& png) { return pixel(png, 160, 200) != 0xFFFFFFu; });
    std::string list = step({"xdotool", "mousemove", "160", "356", "click", "1"}, "list", white(300, 250));
    // A point right of the entries' text: white in the list; the first entry's title in black.
    EXPECT_EQ(pixel(list, 300, 250), 0xFFFFFFu);
    int firstTitle = darkPixels(list, 8, 112, 150, 22);
    EXPECT_GT(firstTitle, 50);
    std::string dimmed = step({"xdotool", "mousemove", "160", "86", "click", "1"}, "dimmed",
                              [](const std::string& png) { return (pixel(png, 300, 250) & 0xFF) < 0x80; });
    EXPECT_LT(pixel(dimmed, 300, 250) & 0xFF, 0x80u) << "the list is not dimmed";
    std::string typed =
        step({"xdotool", "type", "--delay", "50", "zzqx"}, "typed", [](const std::string& png) {
            return pixel(png, 300, 250) == 0xFFFFFFu && darkPixels(png, 8, 112, 150, 22) == 0;
        });
    EXPECT_EQ(pixel(typed, 300, 250), 0xFFFFFFu) << "the results do not cover the dimmed list";
    EXPECT_NE(pixel(typed, 160, 262), 0xFFFFFFu) << "no \"No Results\"";
    EXPECT_EQ(darkPixels(typed, 8, 112, 150, 22), 0) << "entries that do not match are shown";
    std::string back = step({"xdotool", "key", "Escape"}, "escape", [&](const std::string& png) {
        return darkPixels(png, 8, 112, 150, 22) == firstTitle;
    });
    EXPECT_EQ(pixel(back, 300, 250), 0xFFFFFFu);
    EXPECT_EQ(darkPixels(back, 8, 112, 150, 22), firstTitle) << "the whole list is not back";

    kill(app, SIGTERM);
    int status = waitFor(app, 10);
    ASSERT_GE(status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
