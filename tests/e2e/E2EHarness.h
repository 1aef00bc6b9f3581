#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TempHome.h"
#include "XvfbDisplay.h"

// The program in its real window under Xvfb, driven the way a person would:
// clicks and typing through xdotool, screenshots of the screen. Where things
// are comes from the view tree the program writes after each frame
// (KESTROVA_VIEWTREE): one line per visible view that shows text or takes
// touches, in window points; the window is moved to the screen's corner, so
// window points are screen pixels.
namespace e2e {

struct ShownView {
    // label, button, field, switch, textview, cell, title, tab, tab* (selected), spinner (turning),
    // input (a web page)
    std::string kind;
    int x = 0, y = 0, width = 0, height = 0;
    std::string text;
    int midX() const { return x + width / 2; }
    int midY() const { return y + height / 2; }
};

struct AppOptions {
    std::string name = "app";       // names its log and screenshots
    std::vector<std::string> args;  // the program's own options (--tablet, --size=WxH)
    std::vector<std::string> env;   // "NAME=value" replaces, "NAME" alone removes
    int screenWidth = 1100, screenHeight = 1100, depth = 24;
    std::string home;  // KESTROVA_HOME; a fresh one when empty
};

// Waits, polling, until `done` holds or `seconds` pass; answers whether it held.
bool waitUntil(const std::function<bool()>& done, double seconds, int pollMs = 100);

class App {
public:
    explicit App(AppOptions options = {});
    ~App();  // stops the program (if still running) and the display
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The display runs, the program runs and its window has shown its first frame.
    bool started() const { return started_; }
    const std::string& display() const { return display_->name(); }
    pid_t pid() const { return pid_; }
    const std::string& home() const { return home_; }
    std::string outputDir() const;

    // What the last frame showed.
    std::vector<ShownView> views() const;
    // The topmost view showing exactly this text (of this kind, if given).
    std::optional<ShownView> find(const std::string& text, const std::string& kind = "") const;
    // Waits for a view showing the text whose place has stopped moving (screens slide in).
    std::optional<ShownView> waitFor(const std::string& text, const std::string& kind = "",
                                     double seconds = 20) const;
    bool waitGone(const std::string& text, const std::string& kind = "", double seconds = 20) const;
    // The whole list as text, for failure messages.
    std::string viewsText() const;

    bool click(int x, int y) const;
    // Waits for the text to show and settle, then clicks its middle.
    bool clickText(const std::string& text, const std::string& kind = "", double seconds = 20) const;
    bool type(const std::string& text) const;
    bool key(const std::string& keyName) const;  // xdotool's names: Return, Escape, BackSpace, ctrl+a

    // A screenshot of the window's area to <test-output>/e2e-<name>-<step>.png; answers the path.
    std::string screenshot(const std::string& step) const;
    // The window's size in points (from the view tree's window line).
    std::pair<int, int> windowSize() const { return {width_, height_}; }

    // SIGTERM, then the wait: answers the wait status, or -1 if it had to be killed.
    int stop(double seconds = 15);
    std::string log() const;

    // Runs a helper program on this display to its end (at most `seconds`); answers success.
    bool run(const std::vector<std::string>& args, double seconds = 20,
             const std::string& output = "/dev/null") const;

private:
    AppOptions options_;
    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<TempHome> tempHome_;
    std::string home_, treePath_, logPath_;
    pid_t pid_ = -1;
    bool started_ = false;
    int width_ = 0, height_ = 0;
};

// Pixels of a PNG (RGB, 0xRRGGBB), for comparing screenshots with printed pages.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // A part of it.
    Bitmap crop(int x, int y, int w, int h) const;
};
std::optional<Bitmap> readPng(const std::string& path);
bool writePng(const std::string& path, const Bitmap& bitmap);

// The page of a print preview inside its picture, searched in the square of `side` at x0, y0:
// the page is drawn white inside a one-point mid-grey frame, so it is the box of that grey,
// less the frame.
std::optional<Bitmap> previewPage(const Bitmap& shot, int x0, int y0, int side);

}  // namespace e2e
