/*
 * Starts the program on a virtual X display, drives it with xdotool and reads back what it shows.
 * The App constructor does the whole start in a fixed order (display, home, program, window, size,
 * first view tree) and returns at a failed step with started_ still false. From then on the test
 * and the program share no memory: lookups reread the view tree file at treePath_, so waiting
 * means polling that file. Clicks rely on the window having been moved to the screen's corner. The
 * functions at the end turn PNG files into Bitmap pixels and cut a preview page out of a
 * screenshot by its grey frame.
 */
#include "E2EHarness.h"

#include <cairo.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace e2e {

namespace {

// A file that cannot be opened reads as "", so a view tree not yet written is simply a list
// without views.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A line is five fields, each ended by a tab, and then the text: "button", 10, 20, 80, 30, "Print"
// is a button at 10,20 of size 80x30. A line with fewer than five tabs is skipped.
std::vector<ShownView> parse(const std::string& text) {
    std::vector<ShownView> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        size_t at = 0;
        for (int i = 0; i < 5; ++i) {
            size_t tab = line.find('\t', at);
            if (tab == std::string::npos) break;
            f.push_back(line.substr(at, tab - at));
            at = tab + 1;
        }
        if (f.size() != 5) continue;
        ShownView v;
        v.kind = f[0];
        v.x = std::atoi(f[1].c_str());
        v.y = std::atoi(f[2].c_str());
        v.width = std::atoi(f[3].c_str());
        v.height = std::atoi(f[4].c_str());
        // The text is the whole rest of the line, so it may contain tabs itself or be empty.
        v.text = line.substr(at);
        out.push_back(std::move(v));
    }
    return out;
}

// Asking for "tab" also accepts the selected "tab*"; asking for "tab*" accepts the selected one
// alone.
bool matches(const ShownView& v, const std::string& text, const std::string& kind) {
    if (v.text != text) return false;
    if (kind.empty()) return true;
    return v.kind == kind || (kind == "tab" && v.kind == "tab*");
}

}  // namespace

// The condition is asked before the clock, so it is tried at least once even with zero seconds.
// The deadline does not interrupt `done`: a slow condition can overrun it.
bool waitUntil(const std::function<bool()>& done, double seconds, int pollMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
}

// An X selection lives in the process that offers it, so the xclip started here must keep running
// while the text is needed. The caller receives its pid and has to stop it; -1 means that it could
// not be started or that three attempts failed.
pid_t offerClipboard(const App& app, const std::string& text, const std::string& file) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // xclip reads it.
    std::ofstream(file, std::ios::binary) << text;
    std::string echo = file + ".echo";
    for (int attempt = 0; attempt < 3; ++attempt) {
        pid_t owner = spawnProgram({"xclip", "-selection", "clipboard", "-quiet", "-i", file},
                                   {"DISPLAY=" + app.display()});
        if (owner < 0) return -1;
        // The text counts as offered once a second xclip has read the same bytes back through the
        // display.
        bool offered = waitUntil(
            [&] {
                if (!app.run({"xclip", "-selection", "clipboard", "-o"}, 10, echo)) return false;
                std::ifstream in(echo, std::ios::binary);
                return std::string(std::istreambuf_iterator<char>(in), {}) == text;
            },
            10, 200);
        if (offered) return owner;
        // The failed owner is stopped before the next attempt, so that no two of them compete for
        // the selection.
        stopProgram(owner);
    }
    return -1;
}

// Answers nullopt on success and otherwise the reason why the test cannot run.
std::optional<std::string> enterPrivateWiFi() {
    // Routes are changed below: only ever in the namespaces avahi-env.sh made.
    if (!std::getenv("KESTROVA_AVAHI_CONF")) return "run me through avahi-env.sh";
    // A fresh network namespace has just the loopback interface, so a count other than one line
    // stops us before the host's routes are touched.
    if (std::system("[ \"$(ip -o link show | wc -l)\" -eq 1 ]") != 0) return "not in a namespace of our own";
    // "replace" also succeeds when the route already exists, so a second call does no harm.
    pid_t pid = spawnProgram({"ip", "route", "replace", "169.254.0.0/16", "dev", "lo"});
    int status = pid < 0 ? -1 : waitProgram(pid, 20);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "no link-local route";
    return std::nullopt;
}

App::App(AppOptions options) : options_(std::move(options)) {
    mkdir(outputDir().c_str(), 0755);
    display_ = std::make_unique<XvfbDisplay>(options_.screenWidth, options_.screenHeight, options_.depth);
    if (display_->name().empty()) return;
    if (options_.home.empty()) {
        tempHome_ = std::make_unique<TempHome>();
        home_ = tempHome_->path();
    } else {
        home_ = options_.home;
    }
    treePath_ = home_ + "/viewtree.txt";
    logPath_ = outputDir() + "/e2e-" + options_.name + ".log";
    // The bare SDL_VIDEODRIVER removes that variable, so a value inherited from the caller's shell
    // does not choose the video driver.
    std::vector<std::string> env = {"DISPLAY=" + display_->name(), "KESTROVA_HOME=" + home_,
                                    "KESTROVA_VIEWTREE=" + treePath_, "SDL_VIDEODRIVER",
                                    std::string("LSAN_OPTIONS=suppressions=") + KESTROVA_LSAN_SUPP};
    env.insert(env.end(), options_.env.begin(), options_.env.end());
    std::vector<std::string> args = {KESTROVA_APP};
    args.insert(args.end(), options_.args.begin(), options_.args.end());
    pid_ = spawnProgram(args, env, logPath_);
    if (pid_ <= 0) return;
    // With --sync xdotool itself waits for the window to appear; the 60 seconds limit that wait.
    if (!run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Kestrova Corvial"}, 60)) return;
    // Without a window manager the window may sit anywhere: put it in the corner.
    run({"xdotool", "search", "--name", "Kestrova Corvial", "windowmove", "%@", "0", "0"});
    std::string geometry = outputDir() + "/e2e-" + options_.name + "-geometry.txt";
    run({"xdotool", "search", "--name", "Kestrova Corvial", "getwindowgeometry", "--shell"}, 20, geometry);
    std::string g = readText(geometry);
    // Reads the number after a key in the "WIDTH=1024" lines of --shell; a missing key gives 0,
    // which keeps started_ false in the case of the width.
    auto value = [&](const char* key) {
        auto at = g.find(key);
        return at == std::string::npos ? 0 : std::atoi(g.c_str() + at + std::strlen(key));
    };
    width_ = value("WIDTH=");
    height_ = value("HEIGHT=");
    struct stat st;
    started_ = width_ > 0 && waitUntil([&] { return stat(treePath_.c_str(), &st) == 0; }, 30);
}

// The program is stopped in the body, before the members are destroyed, so its display and
// temporary home still exist while it shuts down.
App::~App() {
    if (pid_ > 0) stop(10);
}

std::string App::outputDir() const {
    return KESTROVA_OUTPUT;
}

std::vector<ShownView> App::views() const {
    return parse(readText(treePath_));
}

std::string App::viewsText() const {
    return readText(treePath_);
}

std::optional<ShownView> App::find(const std::string& text, const std::string& kind) const {
    std::optional<ShownView> found;
    for (auto& v : views())
        if (matches(v, text, kind)) found = v;  // the last drawn is on top
    return found;
}

// Two readings 150 ms apart must agree in place and size. A view sliding in at x 300 and then x
// 120 is tried again; x 0 twice is answered. After the deadline the answer is empty.
std::optional<ShownView> App::waitFor(const std::string& text, const std::string& kind,
                                      double seconds) const {
    std::optional<ShownView> settled;
    waitUntil(
        [&] {
            auto a = find(text, kind);
            if (!a) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            auto b = find(text, kind);
            if (!b || a->x != b->x || a->y != b->y || a->width != b->width || a->height != b->height)
                return false;
            settled = b;
            return true;
        },
        seconds);
    return settled;
}

// One reading without the view is enough, so a text that never appeared also counts as gone.
bool App::waitGone(const std::string& text, const std::string& kind, double seconds) const {
    return waitUntil([&] { return !find(text, kind); }, seconds);
}

bool App::run(const std::vector<std::string>& args, double seconds, const std::string& output) const {
    pid_t pid = spawnProgram(args, {"DISPLAY=" + display_->name()}, output);
    if (pid < 0) return false;
    int status = waitProgram(pid, seconds);
    // The status is tested for a negative value first, because the W macros have a meaning for
    // real wait statuses alone. An end by a signal is a failure too.
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool App::click(int x, int y) const {
    return run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

bool App::clickText(const std::string& text, const std::string& kind, double seconds) const {
    auto v = waitFor(text, kind, seconds);
    return v && click(v->midX(), v->midY());
}

// At 40 ms a keystroke, the 60 seconds are enough for roughly 1500 characters.
bool App::type(const std::string& text) const {
    return run({"xdotool", "type", "--delay", "40", text}, 60);
}

bool App::key(const std::string& keyName) const {
    return run({"xdotool", "key", keyName});
}

// Captures the root window and cuts the window's size from the corner, for example "1024x768+0+0".
// Answers "" when the capture fails.
std::string App::screenshot(const std::string& step) const {
    std::string path = outputDir() + "/e2e-" + options_.name + "-" + step + ".png";
    std::string crop = std::to_string(width_) + "x" + std::to_string(height_) + "+0+0";
    if (!run({"import", "-window", "root", "-crop", crop, "+repage", path})) return "";
    return path;
}

int App::stop(double seconds) {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = waitProgram(pid_, seconds);
    // Forgetting the pid keeps the destructor, or a second stop, from signalling a process number
    // that the system may have given to another process.
    pid_ = -1;
    return status;
}

std::string App::log() const {
    return readText(logPath_);
}

// The part is cut off at the right and bottom edges: from a width of 100, x0 90 and w 20 give 10
// columns, and x0 120 gives none. x0 and y0 must not be negative, as at() checks nothing.
Bitmap Bitmap::crop(int x0, int y0, int w, int h) const {
    Bitmap out;
    out.width = std::max(0, std::min(w, width - x0));
    out.height = std::max(0, std::min(h, height - y0));
    out.pixels.reserve(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.pixels.push_back(at(x0 + x, y0 + y));
    return out;
}

std::optional<Bitmap> readPng(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    // On failure cairo answers an error surface rather than null, and it has to be destroyed as
    // well.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return std::nullopt;
    }
    cairo_surface_flush(s);
    Bitmap b;
    b.width = cairo_image_surface_get_width(s);
    b.height = cairo_image_surface_get_height(s);
    b.pixels.resize(static_cast<size_t>(b.width) * b.height);
    for (int y = 0; y < b.height; ++y) {
        // Rows are found by the stride, in bytes, since cairo may pad them beyond four bytes a
        // pixel.
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                                y * cairo_image_surface_get_stride(s));
        for (int x = 0; x < b.width; ++x) b.pixels[static_cast<size_t>(y) * b.width + x] = row[x] & 0xFFFFFF;
    }
    cairo_surface_destroy(s);
    return b;
}

bool writePng(const std::string& path, const Bitmap& b) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, b.width, b.height);
    cairo_surface_flush(s);
    for (int y = 0; y < b.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                                y * cairo_image_surface_get_stride(s));
        for (int x = 0; x < b.width; ++x) row[x] = b.at(x, y);
    }
    // Cairo has to be told that the pixels were changed behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(s);
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

std::optional<Bitmap> previewPage(const Bitmap& shot, int x0, int y0, int side) {
    // The box starts inside out, so without a grey pixel its size is negative and the check below
    // answers nullopt.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    for (int y = std::max(0, y0); y < std::min(shot.height, y0 + side); ++y)
        for (int x = std::max(0, x0); x < std::min(shot.width, x0 + side); ++x) {
            uint32_t v = shot.at(x, y);
            int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            // Mid-grey means all three channels within 0x7A to 0x86.
            if (std::abs(r - 0x80) > 6 || std::abs(g - 0x80) > 6 || std::abs(b - 0x80) > 6) continue;
            // Grey edges of the text lie inside the frame: they do not widen the box.
            left = std::min(left, x), top = std::min(top, y);
            right = std::max(right, x), bottom = std::max(bottom, y);
        }
    if (right - left < 20 || bottom - top < 20) return std::nullopt;
    // A frame at columns 55 and 205 leaves columns 56 to 204, which is 149 pixels.
    return shot.crop(left + 1, top + 1, right - left - 1, bottom - top - 1);
}

}  // namespace e2e
