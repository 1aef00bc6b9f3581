// The clipboard screen opened, by clicks, while the clipboard is held by a program
// that would keep a reader waiting: one that offers 100 MB, one whose transfer stalls,
// one that never answers, one that sends a byte a second. Each read ends in an alert
// that says why, within the read's deadline, and the window answers taps all along.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ClipboardOwner.h"
#include "E2EHarness.h"

namespace {

using e2e::App;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Seconds from `from` until the view tree shows what `shown` asks (polled every 10 ms),
// or -1 after `limit`.
double timeUntil(const std::function<bool()>& shown, Clock::time_point from, double limit) {
    if (!e2e::waitUntil(shown, limit, 10)) return -1;
    return since(from);
}

// A click whose answer is timed from the moment xdotool starts (its own run, some 0.1 s,
// is included), watched while xdotool is still running: answers those seconds, or -1.
double clickAnswered(const App& app, int x, int y, const std::function<bool()>& answered, double limit) {
    auto t = Clock::now();
    pid_t pid = spawnProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"},
                             {"DISPLAY=" + app.display()});
    if (pid < 0) return -1;
    double seconds = timeUntil(answered, t, limit);
    waitProgram(pid, 10);
    return seconds;
}

// Alert messages are long: the view tree keeps their first 80 characters.
bool shows(const App& app, const std::string& text) {
    for (auto& v : app.views())
        if (v.kind == "label" && v.text == text.substr(0, 80)) return true;
    return false;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ClipboardOwnersE2E, EachReadThatCannotEndEndsInAnAlertWhileTheWindowAnswers) {
    const std::string tooSlow =
        "The clipboard could not be read: the program that holds it did not send all of it within 5 seconds.";
    struct Case {
        const char* what;
        std::vector<std::string> owner;
        std::string message;
        bool waits;  // the read lasts until its deadline
    } cases[] = {
        {"a 100 MB offer",
         {"--bytes", "104857600", "--chunk", "1048576"},
         "The clipboard could not be read: it holds more than 64 MB.",
         false},
        {"a stalled transfer in pieces",
         {"--bytes", "4096", "--incr", "--chunk", "1024", "--stall-after", "0"},
         tooSlow,
         true},
        {"an owner that never answers",
         {"--silent"},
         "The clipboard could not be read: the program that holds it did not answer within 5 seconds.",
         true},
        {"a byte a second",
         {"--text", "nineteen bytes long", "--incr", "--chunk", "1", "--delay", "1"},
         tooSlow,
         true},
    };

    App app({.name = "clipboard-owners"});
    ASSERT_TRUE(app.started()) << app.log();
    auto title = [&] { return app.find("Paste to Print", "title").has_value(); };
    // A tap on the Settings tab, answered once the tab shows as the selected one; then home again.
    auto tapSettings = [&](const char* what) {
        auto tab = app.waitFor("Settings", "tab", 10);
        if (!tab) return -1.0;
        double answered = clickAnswered(
            app, tab->midX(), tab->midY(), [&] { return app.find("Settings", "tab*").has_value(); }, 2);
        EXPECT_GE(answered, 0) << what << ": the Settings tab did not answer\n" << app.viewsText();
        EXPECT_TRUE(app.clickText("Print", "tab")) << what;
        return answered;
    };

    for (auto& c : cases) {
        ClipboardOwner owner(app.display(), c.owner);
        ASSERT_TRUE(owner.owns()) << c.what;
        auto home = app.waitFor("Clipboard", "label");
        ASSERT_TRUE(home) << c.what << "\n" << app.viewsText();
        size_t logged = count(app.log(), "Clipboard not read:");

        // Opened and left to end: the screen at once, then the alert by the deadline.
        auto t0 = Clock::now();
        double screen = clickAnswered(app, home->midX(), home->midY(), title, 3);
        EXPECT_GE(screen, 0) << c.what << ": the screen did not come\n" << app.viewsText();
        // While it reads, the screen turns its spinner; an empty text would pass for an empty clipboard.
        bool spinner = app.find("", "spinner").has_value();
        if (c.waits) {
            EXPECT_TRUE(spinner) << c.what << "\n" << app.viewsText();
        }
        EXPECT_FALSE(app.find("", "textview")) << c.what << "\n" << app.viewsText();
        double alert = timeUntil([&] { return shows(app, c.message); }, t0, 8);
        ASSERT_GE(alert, 0) << c.what << ": no alert\n" << app.viewsText();
        EXPECT_LE(alert, 6) << c.what;
        EXPECT_TRUE(app.find("Error", "label")) << c.what;
        EXPECT_FALSE(app.find("", "textview")) << c.what << "\n" << app.viewsText();
        app.screenshot("alert-" + std::to_string(&c - cases));
        EXPECT_TRUE(e2e::waitUntil([&] { return count(app.log(), "Clipboard not read:") == logged + 1; }, 5))
            << c.what << "\n"
            << app.log();
        ASSERT_TRUE(app.clickText("OK", "button")) << c.what;
        ASSERT_TRUE(app.clickText("Cancel", "button")) << c.what;
        ASSERT_TRUE(app.waitGone("Paste to Print", "title")) << c.what << "\n" << app.viewsText();

        double cancel = -1;
        if (c.waits) {
            // Opened again and closed while it waits: Cancel is answered, and the read ends with
            // the screen (no alert later, no second log line).
            ASSERT_TRUE(app.clickText("Clipboard", "label")) << c.what;
            ASSERT_TRUE(app.waitFor("Paste to Print", "title", 3)) << c.what;
            auto button = app.waitFor("Cancel", "button", 3);
            ASSERT_TRUE(button) << c.what;
            EXPECT_TRUE(app.find("", "spinner")) << c.what << ": the read is under way\n" << app.viewsText();
            cancel = clickAnswered(
                app, button->midX(), button->midY(), [&] { return !title(); }, 2);
            EXPECT_GE(cancel, 0) << c.what << ": Cancel was not answered\n" << app.viewsText();
        }
        double tab = tapSettings(c.what);
        if (c.waits) {
            e2e::waitUntil([] { return false; }, 6.5, 100);
            EXPECT_FALSE(shows(app, c.message)) << c.what << ": an alert from a closed screen";
            EXPECT_EQ(count(app.log(), "Clipboard not read:"), logged + 1) << c.what;
        }
        std::printf(
            "%s: screen %.3f s (spinner %s), alert %.3f s; Cancel during the wait %.3f s (-1: no "
            "wait), then the Settings tab %.3f s\n",
            c.what, screen, spinner ? "shown" : "not seen", alert, cancel, tab);
    }

    int status = app.stop(10);
    ASSERT_GE(status, 0) << "did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << app.log();
    EXPECT_EQ(app.log().find("ERROR: AddressSanitizer"), std::string::npos) << app.log();
}

}  // namespace
