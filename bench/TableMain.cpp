// kestrova_table [--runs N]: the application's performance table. Each row is
// measured side by side with its anchor in the same run, and every row runs in
// a fresh copy of this program (a child started with posix_spawn, so that it
// shares no memory with this one): no row inherits another's state, and a
// child's peak resident memory (wait4) is its own. Prints, per row, the median
// and the minimum of the runs of both sides and the ratio of the medians.
#include <SDL.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BareGutenprint.h"
#include "ClipboardFlow.h"
#include "HpPage.h"
#include "LoginList.h"
#include "LongText.h"
#include "NearbyPage.h"
#include "PrintManager.h"
#include "ProcessMemory.h"
#include "Profile.h"
#include "TestPages.h"
#include "TextJob.h"
#include "TextPage.h"
#include "WebPage.h"
#include "XvfbDisplay.h"
#include "platform/foundation/Keychain.h"
#include "platform/graphics/Jpeg.h"

// One executable plays three parts, chosen by its arguments in main. As the parent, table() starts
// this same program again for each measurement and reads its figures from a pipe; with --measure
// it is a child that runs one measure function; with --first-frame it is the plain window that the
// cold start is compared with. A child's results travel as text lines on fd 3: emit() and info()
// write them, runChild() splits them into named series, and table() pairs two series into a Row.
// The series names and the measurement names are plain strings, so a change on one side needs the
// same change on the other.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The first number after stdin, stdout and stderr. spawn() puts the pipe's write end here and
// results() opens the same number, so parent and child must agree on it.
constexpr int ResultFd = 3;  // where a child writes its figures
constexpr const char* CupsFilter = "/usr/lib/cups/filter/rastertogutenprint.5.3";
constexpr const char* CupsDriverTool = "/usr/lib/cups/driver/gutenprint.5.3";

double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A folder of its own under the temporary folder, removed with the object.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array. If it
        // fails, path_ stays empty, and a caller can test for that.
        char name[] = "/tmp/kestrova-table-XXXXXX";
        if (mkdtemp(name)) path_ = name;
    }
    ~ScratchDir() {
        std::error_code ignored;
        // The overload with an error code reports a failed removal there instead of throwing out
        // of a destructor.
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    // A copy would own the same folder, and the first of the two destroyed would delete it under
    // the other.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Starts a program with stdin from `in`, stdout to `out` and stderr to `err`
// (empty: to `out`), and, when resultFd >= 0, that descriptor as fd 3. env
// null: this process's.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>* env, const std::string& in,
            const std::string& out, const std::string& err = "", int resultFd = -1) {
    // The child carries these actions out in the order they are added: stdout must be opened
    // before descriptor 2 can be made a copy of it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A duplicated descriptor shares one file offset with stdout, so the two streams append after
    // each other. Opening the same file twice would give two offsets, and each would overwrite the
    // other.
    if (err.empty())
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The copy that dup2 makes does not carry the close-on-exec flag, so fd 3 stays open in the
    // new program while the pipe's original descriptors, made with O_CLOEXEC, close there.
    if (resultFd >= 0) posix_spawn_file_actions_adddup2(&actions, resultFd, ResultFd);
    // These arrays borrow the strings' memory, which the caller keeps alive during the call. Both
    // must end with a null pointer, as posix_spawn gets no length.
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A given env replaces the whole environment: the child sees these variables and inherits none
    // of this process's.
    if (env) {
        for (const auto& v : *env) envp.push_back(const_cast<char*>(v.c_str()));
        envp.push_back(nullptr);
    }
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] has to be a path to the program. It returns an
    // error number rather than setting errno; callers see any failure as -1.
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Returns the raw wait status, not an exit code, or -1 if waiting failed. A wait interrupted by a
// signal is taken up again.
int waitFor(pid_t pid, rusage* usage = nullptr) {
    int status = 0;
    rusage ignored{};
    while (wait4(pid, &status, 0, usage ? usage : &ignored) < 0)
        if (errno != EINTR) return -1;
    return status;
}

bool exitedCleanly(int status) {
    // The first test turns away the -1 of waitFor before the macros interpret it. A child ended by
    // a signal counts as failed, as does a nonzero exit code.
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readText(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// ---- The children: each measures one row and writes "series value" lines
// (and "info text" lines) to fd 3.

FILE* results() {
    // Opened at the first call and kept for the life of the process. It is null when fd 3 is not
    // open, which main checks before it starts a measurement.
    static FILE* f = fdopen(ResultFd, "w");
    return f;
}

void emit(const std::string& series, double value) {
    // runChild splits at the first space, so a series name must not contain one; "ours 0.0123"
    // becomes the value 0.0123 under "ours". The name "info" is taken by info().
    std::fprintf(results(), "%s %.9g\n", series.c_str(), value);
    // Flushed line by line, so figures already measured reach the parent even if the child dies
    // later.
    std::fflush(results());
}

void info(const std::string& text) {
    // The text must stay on one line: whatever follows a newline would be read by the parent as a
    // series of its own.
    std::fprintf(results(), "info %s\n", text.c_str());
    std::fflush(results());
}

int fail(const std::string& why) {
    // The reason goes to stderr, which the parent keeps as the child's log, and to the notes below
    // the table. The returned 1 becomes the child's exit code, and that is what marks the
    // measurement as failed.
    std::fprintf(stderr, "%s\n", why.c_str());
    info("FAILED: " + why);
    return 1;
}

// A CUPS raster in grey (0 white .. 255 black) at 120 pixels per inch of a
// letter page image's pixels on generic PCL's printable area (30..990 x
// 20..1300, the part the bridge hands the driver), on a letter page.
bool writeRaster(const fs::path& path, const platform::Image& image) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    // The raster stream uses the descriptor but does not own it: each way out from here has to
    // close fd itself.
    cups_raster_t* out = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    if (!out) {
        ::close(fd);
        return false;
    }
    // The size is that of the printable area: 990 - 30 = 960 columns and 1300 - 20 = 1280 rows.
    const unsigned dpi = 120, left = 30, top = 20, width = 960, height = 1280;
    cups_page_header2_t h;
    std::memset(&h, 0, sizeof h);
    h.HWResolution[0] = h.HWResolution[1] = dpi;
    // Pixels to points, multiplied first because 72 / 120 is 0 in integers. An image of 1020 x
    // 1320 gives 612 x 792.
    h.PageSize[0] = unsigned(image.pixelWidth()) * 72 / dpi;
    h.PageSize[1] = unsigned(image.pixelHeight()) * 72 / dpi;
    h.ImagingBoundingBox[2] = h.PageSize[0];
    h.ImagingBoundingBox[3] = h.PageSize[1];
    h.NumCopies = 1;
    h.cupsWidth = width;
    h.cupsHeight = height;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 8;
    // One byte per pixel and one colour, so a line has as many bytes as pixels. A change of depth
    // or colours must change this, the row buffer and the count passed to cupsRasterWritePixels
    // together.
    h.cupsBytesPerLine = width;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = CUPS_CSPACE_K;
    h.cupsNumColors = 1;
    h.cupsPageSize[0] = float(h.PageSize[0]);
    h.cupsPageSize[1] = float(h.PageSize[1]);
    h.cupsImagingBBox[2] = h.cupsPageSize[0];
    h.cupsImagingBBox[3] = h.cupsPageSize[1];
    bool ok = cupsRasterWriteHeader2(out, &h);
    std::vector<unsigned char> row(width);
    // Writing stops at the first row that fails. The offsets move the raster's origin into the
    // image: column 0 of row 0 is the image's pixel (30, 20).
    for (unsigned y = 0; ok && y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) row[x] = TestPages::darkness(image, int(left + x), int(top + y));
        ok = cupsRasterWritePixels(out, row.data(), width) == width;
    }
    cupsRasterClose(out);
    // close comes first in the condition so that it runs even after a failed row, and an error it
    // reports also makes the result false.
    return ::close(fd) == 0 && ok;
}

// A letter text page (generic PCL, Standard): the nearby sender's path to the
// test printer, the bare libgutenprint loop on the same image, and CUPS's
// filter on a raster of it (a process per page, as a queue runs it).
int measureGutenprint(int runs) {
    NearbyPage path(1020, 1320);
    ScratchDir scratch;
    fs::path dir = scratch.path();
    if (dir.empty()) return fail("no temporary folder");
    auto ppd = dir / "pcl-g_5e.ppd", raster = dir / "page.ras", out = dir / "filter.out",
         messages = dir / "filter.err";
    // The tool prints the PPD to its stdout, which spawn sends into the file. The filter cannot
    // work without it, so an empty file ends the measurement here.
    pid_t pid = spawn({CupsDriverTool, "cat", "gutenprint.5.3://pcl-g_5e/expert"}, nullptr, "/dev/null",
                      ppd.string());
    if (!exitedCleanly(waitFor(pid)) || fs::file_size(ppd) == 0)
        return fail("no PPD from " + std::string(CupsDriverTool));
    if (!writeRaster(raster, *path.page())) return fail("could not write the raster");
    // The filter finds its printer description through the PPD variable, as CUPS filters do.
    std::vector<std::string> filterEnv = {"PPD=" + ppd.string(), "PATH=/usr/bin:/bin"};
    // The argument order CUPS uses for its filters: program, job id, user, title, copies, options,
    // file.
    std::vector<std::string> filterArgs = {
        CupsFilter,     "1", "user", "title", "1", "PageSize=Letter ColorModel=Black StpQuality=Standard",
        raster.string()};
    // Returns the size of the output, or 0 when the process failed. Its time includes starting the
    // process and reading the raster from disk.
    auto filter = [&]() -> std::size_t {
        pid_t p = spawn(filterArgs, &filterEnv, "/dev/null", out.string(), messages.string());
        if (!exitedCleanly(waitFor(p))) return 0;
        return fs::file_size(out);
    };

    std::vector<std::uint8_t> bareBytes;
    // One untimed pass of each side, to prove that all three produce output and to keep first-use
    // costs out of the figures.
    std::size_t ours = path.send(), bare = bareGutenprintPage(*path.page(), &bareBytes), cups = filter();
    // Less than 1000 bytes from the filter counts as a failure even when it exits with 0.
    if (!ours || !bare || cups < 1000)
        return fail(fmt::format("a side failed: ours {} bare {} filter {} bytes", ours, bare, cups));
    // The filter logs the image size it gave the driver: only the printable area's pixels.
    std::string log = readText(messages);
    // Reads the number that follows the key's first occurrence in the log; atoi stops at the first
    // character that is not a digit. A missing key gives 0.
    auto logged = [&](const std::string& key) {
        auto at = log.find(key);
        return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + key.size());
    };
    info(
        fmt::format("Gutenprint page 1020 x 1320: printer received {} bytes, bare loop wrote {}; "
                    "the filter wrote {} bytes from the {} x {} pixels it handed the driver",
                    ours, bare, cups, logged("cups->adjusted_width = "), logged("cups->adjusted_height = ")));
    // The three sides take turns within each pass, so a slow spell of the machine falls on all of
    // them and not on one side's whole series.
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        if (!path.send()) return fail("the page did not reach the printer");
        emit("ours", secondsSince(t0));
        t0 = Clock::now();
        bareBytes.clear();
        if (!bareGutenprintPage(*path.page(), &bareBytes)) return fail("the bare loop failed");
        emit("bare", secondsSince(t0));
        t0 = Clock::now();
        if (filter() < 1000) return fail("the filter failed");
        emit("cups", secondsSince(t0));
    }
    return 0;
}

// An HP page (DJ9xxVIP, Letter) through the bridge into printer data, and
// hpijs driven bare over IJS with the same rows.
int measureHp(int runs) {
    HpLetterPage page;
    // Prints the page once by each side, handing back both outputs and both times. On false the
    // bare side's time may not have been set, so a caller must not use the times then.
    auto once = [&](std::vector<std::uint8_t>& ours, std::vector<std::uint8_t>& bare, double& tOurs,
                    double& tBare) {
        PrinterData data;
        auto t0 = Clock::now();
        bool ok = page.print(data);
        tOurs = secondsSince(t0);
        if (!ok || data.failed()) return false;
        // Copied after the clock was read, so the copy is in neither side's time.
        ours = data.bytes();
        bare.clear();
        t0 = Clock::now();
        std::size_t n = bareHpijsPage(HpLetterPage::Family, BandedPage::Width, BandedPage::Height,
                                      BandedPage::fillRow, &bare);
        tBare = secondsSince(t0);
        return n > 0;
    };
    std::vector<std::uint8_t> ours, bare;
    double tOurs, tBare;
    // The times of this first pass are dropped; its bytes serve the note that says whether both
    // sides made the same output.
    if (!once(ours, bare, tOurs, tBare)) return fail("an HP page failed");
    info(fmt::format("HP page 1020 x 1320 on {}: bridge {} bytes, bare hpijs {} bytes ({})",
                     HpLetterPage::Family, ours.size(), bare.size(),
                     ours == bare ? "identical" : "different"));
    for (int i = 0; i < runs; ++i) {
        if (!once(ours, bare, tOurs, tBare)) return fail("an HP page failed");
        emit("ours", tOurs);
        emit("bare", tBare);
    }
    return 0;
}

// A text page image as the manager draws it for a job, and the JPEG encoding
// of that image (quality 0.9), which touches every pixel once.
int measureJpeg(int runs) {
    TextPage page;
    auto image = page.manager.jobSender_ImageForPage(1);
    if (!image) return fail("no page image");
    auto jpeg = platform::Jpeg::encode(*image, 0.9f);
    info(fmt::format("page image {} x {}, JPEG {} bytes", image->pixelWidth(), image->pixelHeight(),
                     jpeg.size()));
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        image = page.manager.jobSender_ImageForPage(1);
        emit("ours", secondsSince(t0));
        if (!image) return fail("no page image");
        t0 = Clock::now();
        // The anchor encodes the image drawn just before it, so both times of a pass belong to the
        // same pixels.
        jpeg = platform::Jpeg::encode(*image, 0.9f);
        emit("jpeg", secondsSince(t0));
        if (jpeg.empty()) return fail("no JPEG");
    }
    return 0;
}

// A letter page of a web document as the web provider composes it from the
// browser's strips, and the browser's own single capture of the same area of
// the document (a view of that size, one snapshot).
int measureWeb(int runs) {
    // The in-memory keychain is put in place before the profile and the manager are made. Both of
    // those are globals and are released at the end in reverse order.
    platform::Keychain::setShared(
        std::make_shared<platform::Keychain>(platform::Keychain::Backend::MemoryOnly));
    profile = std::make_shared<Profile>();
    printManager = std::make_shared<PrintManager>();
    int status = 0;
    {
        // The block bounds the page's life: it and its view are gone before the manager, the
        // profile and the browser are taken down below.
        WebPage p;
        if (!p.load()) return fail("the web page did not load");
        p.provider->setWebView(p.view);
        printManager->setPageProvider(p.provider);
        printManager->recalcPage();
        p.provider->start();
        int pages = p.provider->pageCountInRect(printManager->printRect());
        platform::Rect strip = p.view->frame();
        auto target = printManager->printRect();
        // The height of document that fills one page at the strip's width, from the proportions of
        // the print rectangle. A strip 320 wide and a target of 1020 x 1320 would give 320 * 1320
        // / 1020, about 414.
        float areaHeight = strip.width() * target.height() / target.width();
        auto capture = [&](int page) {
            // The provider composes its pages from this same view, so the capture borrows it: it
            // makes the view one page high, takes the snapshot, and puts the strip's frame back
            // before the next page is asked for.
            p.view->setFrame({0, 0, strip.width(), areaHeight});
            // Page n starts n - 1 page heights down, cut to a whole number: with a height of
            // 414.1, page 3 starts at 828. The 'instant' behaviour overrides smooth scrolling set
            // by the document, which could leave the snapshot in mid-scroll. The doubled braces
            // are fmt's escape for single ones.
            p.view->stringByEvaluatingJavaScriptFromString(
                fmt::format("window.scrollTo({{left: 0, top: {}, behavior: 'instant'}});",
                            int(areaHeight * float(page - 1))));
            auto shot = p.view->snapshot();
            p.view->setFrame(strip);
            return shot;
        };
        auto first = printManager->jobSender_ImageForPage(1);
        auto shot = capture(1);
        // This also protects the loop below, which divides by the page count.
        if (pages < 1 || !first || !shot) {
            status = fail("no web page image");
        } else {
            info(
                fmt::format("web document: {} letter pages; a page {} x {} from strips of {} x {}; "
                            "the single capture {} x {}",
                            pages, first->pixelWidth(), first->pixelHeight(), strip.width(), strip.height(),
                            shot->pixelWidth(), shot->pixelHeight()));
            for (int i = 0; i < runs && status == 0; ++i) {
                // Walks through the document and starts again at its end: 5 runs over 3 pages take
                // pages 1, 2, 3, 1, 2.
                int n = 1 + i % pages;
                auto t0 = Clock::now();
                auto image = printManager->jobSender_ImageForPage(n);
                emit("ours", secondsSince(t0));
                t0 = Clock::now();
                shot = capture(n);
                emit("capture", secondsSince(t0));
                // Sets the status instead of returning, so the loop ends but the provider is still
                // finished and the browser stopped.
                if (!image || !shot) status = fail("no web page image");
            }
        }
        p.provider->finish();
    }
    printManager.reset();
    profile.reset();
    platform::WebView::stopBrowser();
    return status;
}

// A 1 MB clipboard text (the licence file repeated: 321 letter pages) against 32 kB of the
// same (11 pages), through the headless application at phone size: the clipboard screen's
// first frame, Print to the preview's first page, Next to page 250 against Next to page 2,
// and a whole job's page images per page.
int measureLongText(int runs) {
    // 1 << 20 is 1,048,576 and 32 << 10 is 32,768, a ratio of 32 to 1.
    const std::string big = LongText::licence(1 << 20), small = LongText::licence(32 << 10);
    ClipboardFlow flow(big);
    // Times one step. The steps store their results in variables outside the lambda, so that the
    // screen and the preview outlive the timing and are not torn down within it.
    auto timed = [](const auto& step) {
        auto t0 = Clock::now();
        step();
        return secondsSince(t0);
    };
    int bigPages = 0, smallPages = 0;
    for (int i = 0; i < runs; ++i) {
        for (const std::string* text : {&big, &small}) {
            // The size is told by the string's address, not by its contents.
            const char* size = text == &big ? "big" : "small";
            flow.setText(*text);
            std::shared_ptr<ClipboardController> screen;
            emit(fmt::format("screen-{}", size), timed([&] { screen = flow.openClipboard(); }));
            std::shared_ptr<PrintPreviewController> preview;
            emit(fmt::format("print-{}", size), timed([&] { preview = flow.print(*screen); }));
            if (!preview) return fail("no preview");
            (text == &big ? bigPages : smallPages) = preview->pageCount();
            if (text == &big) {
                // The press and the frame after it are timed together, so the cost of showing the
                // new page is included.
                emit("next2", timed([&] {
                         preview->btnNext_Touched();
                         flow.frame();
                     }));
                while (preview->pageNumber() < 249) preview->btnNext_Touched();
                emit("next250", timed([&] {
                         preview->btnNext_Touched();
                         flow.frame();
                     }));
                if (preview->pageNumber() != 250) return fail("the preview did not reach page 250");
            }
            // Taken from the global manager after Print has been pressed, so the job below draws
            // the same document as the preview.
            auto provider = std::dynamic_pointer_cast<TextPageProvider>(printManager->pageProvider());
            if (!provider) return fail("no text provider");
            int32_t pages = 0;
            double job = timed([&] { pages = textJobPages(*provider); });
            if (pages <= 0) return fail("a page image failed");
            // Per page, so that jobs of different length compare: 3.21 seconds for 321 pages would
            // be sent as 0.01. The check above keeps the divisor above zero.
            emit(fmt::format("job-{}", size), job / pages);
            flow.close();
        }
    }
    info(fmt::format("long text: 1 MB of the licence file is {} letter pages, 32 kB is {}", bigPages,
                     smallPages));
    return 0;
}

// The time from starting a program under Xvfb to the file it writes after
// presenting its first frame.
double toFirstFrame(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    const std::string& file, const std::string& log) {
    // Starts a program and looks for its file about once a millisecond, which is also the limit of
    // the figure's precision. Returns -1 if the program did not start, ended early or wrote
    // nothing within 60 seconds. The file must not exist beforehand, or the wait ends at once.
    auto t0 = Clock::now();
    pid_t pid = spawnProgram(args, env, log);
    if (pid <= 0) return -1;
    struct stat st;
    double seconds = -1;
    while (secondsSince(t0) < 60) {
        if (stat(file.c_str(), &st) == 0) {
            seconds = secondsSince(t0);
            break;
        }
        int status;
        // A program that exits without its file ends the wait early. waitpid has collected it by
        // then, so pid is cleared to keep stopProgram from acting on a number that is no longer
        // its own.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (pid > 0) stopProgram(pid, 5);
    return seconds;
}

// Cold start of the application to its first frame (the view list its window
// writes after each new frame), against a bare SDL window to its first frame;
// each a fresh process on the same Xvfb.
int measureStart(int runs, const std::string& self) {
    XvfbDisplay display(1024, 768, 24);
    if (display.name().empty()) return fail("no Xvfb");
    ScratchDir scratch;
    if (scratch.path().empty()) return fail("no temporary folder");
    auto once = [&](bool app, int n) {
        // The side and the number make a new folder for each start, so no run finds the
        // first-frame file of an earlier one.
        std::string dir = scratch.path().string() + fmt::format("/run{}{}", app ? "app" : "bare", n);
        fs::create_directories(dir);
        std::string file = dir + "/first-frame";
        std::vector<std::string> env = {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER"};
        if (app) {
            env.push_back("KESTROVA_HOME=" + dir);
            env.push_back("KESTROVA_VIEWTREE=" + file);
            return toFirstFrame({KESTROVA_APP}, env, file, dir + "/log");
        }
        // The anchor is this same executable in its window mode, which main hands to
        // firstFrameWindow().
        return toFirstFrame({self, "--first-frame", file}, env, file, dir + "/log");
    };
    // The first start of each also fills the page cache: not counted.
    if (once(true, 0) < 0 || once(false, 0) < 0) return fail("no first frame");
    info("start: each run a fresh process and a fresh settings folder, page cache warm");
    // Counts from 1 because number 0 belongs to the uncounted starts, whose folders still hold
    // their files.
    for (int i = 1; i <= runs; ++i) {
        double app = once(true, i), bare = once(false, i);
        if (app < 0 || bare < 0) return fail("no first frame");
        emit("ours", app);
        emit("sdl", bare);
    }
    return 0;
}

// A bare SDL window that presents one white frame, then says so with a file.
int firstFrameWindow(const std::string& file) {
    // Asks SDL for a plain software surface, without a renderer behind it. The hint has to be set
    // before the window's surface is first requested.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 480,
                                          SDL_WINDOW_SHOWN);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) return 1;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
    // The fill changed memory alone; this call brings it to the window, so the file is written
    // after it.
    SDL_UpdateWindowSurface(window);
    std::string part = file + ".part";
    // The temporary stream is closed at the end of this statement. The rename then makes the
    // finished file appear under the awaited name in one step.
    std::ofstream(part) << "frame\n";
    std::rename(part.c_str(), file.c_str());
    // The window stays until it is told to quit. SDL by default turns SIGINT and SIGTERM into
    // SDL_QUIT, so a terminated process also leaves through this loop.
    for (SDL_Event e; SDL_WaitEvent(&e);)
        if (e.type == SDL_QUIT) break;
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// A login whose answer lists 10,000 favourite printers, from the request to
// the printers list laid out, and expat alone reading the same answer's bytes.
int measureLogin(int runs) {
    LoginList screen(10000);
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        // An empty string means success; anything else is the reason and ends the measurement.
        if (auto error = screen.loginAndList(); !error.empty()) return fail("login: " + error);
        emit("ours", secondsSince(t0));
        t0 = Clock::now();
        // expat gets the answer of the login just timed, so both sides have worked on the same
        // bytes.
        std::size_t elements = countElementsWithExpat(screen.answer());
        emit("expat", secondsSince(t0));
        if (!elements) return fail("expat did not read the answer");
        if (i == 0)
            info(fmt::format("login answer: {:.1f} MB, {} elements, {} printers listed",
                             double(screen.answer().size()) / (1 << 20), elements, screen.listed()));
    }
    return 0;
}

// One 20-page text job through the print flow in this process; its peak is
// read by the parent.
int measureFlowPeak() {
    TextJob job;
    // Read after the job object is built and before it runs, so the difference to the peak is what
    // the job itself adds. It is in KiB, like the peak the parent gets from wait4.
    emit("before", statusKiB("VmRSS"));
    std::size_t bytes = job.run();
    if (!bytes) return fail("the job did not reach the printer");
    emit("bytes", double(bytes));
    return 0;
}

// The same 20 pages, each drawn by a manager and printed by the bare
// Gutenprint loop, without the application.
int measureBarePeak() {
    std::size_t bytes = bareTextJobAlone();
    if (!bytes) return fail("the bare loop failed");
    emit("bytes", double(bytes));
    return 0;
}

// ---- The parent.

struct ChildRun {
    bool ok = false;
    // Values by series name, in the order they were sent. Asking for a name the child never sent
    // creates an empty list, which the table shows as "-".
    std::map<std::string, std::vector<double>> series;
    std::vector<std::string> info;
    double peakKiB = 0;
    // Filled on failure alone, with at most the last 2000 bytes of the child's output.
    std::string log;
};

ChildRun runChild(const std::string& self, const std::string& what, int runs, const fs::path& logDir) {
    ChildRun r;
    int fds[2];
    // Close-on-exec keeps both of these descriptors out of the new program, whose one link to the
    // pipe is then the copy at fd 3.
    if (pipe2(fds, O_CLOEXEC) != 0) return r;
    fs::path log = logDir / (what + ".log");
    pid_t pid = spawn({self, "--measure", what, std::to_string(runs)}, nullptr, "/dev/null", log.string(), "",
                      fds[1]);
    // The parent must give up its own write end: while it is open, the read below would never
    // report the end of the data. It also lets that loop end at once if the child could not be
    // started.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    // The pipe is emptied before the child is waited for. The other way round, a child that fills
    // the pipe would block on its write while the parent blocks on its exit.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, std::size_t(n));
    }
    close(fds[0]);
    rusage usage{};
    int status = pid > 0 ? waitFor(pid, &usage) : -1;
    r.ok = exitedCleanly(status);
    // Linux gives this in KiB. It stays 0 when no child was started.
    r.peakKiB = double(usage.ru_maxrss);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without its newline, as a dying child may leave, is still taken.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        auto space = line.find(' ');
        // A line without a space has no value and is passed over.
        if (space == std::string::npos) continue;
        std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "info")
            r.info.push_back(value);
        else
            r.series[key].push_back(std::atof(value.c_str()));
    }
    if (!r.ok) {
        std::string all = readText(log);
        r.log = all.size() > 2000 ? all.substr(all.size() - 2000) : all;
    }
    return r;
}

struct Row {
    std::string name;
    // The two lists need not be of equal length: each gets its own median, and the ratio is taken
    // between the medians, not run by run.
    std::vector<double> ours, anchor;
    std::string unit;  // "ms" (values in seconds) or "MB" (values in KiB)
};

// Takes a copy because it sorts. With an even count it averages the middle two: 1, 2, 3, 10 gives
// 2.5. An empty list gives 0, so a ratio needs its divisor checked first.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string cell(const std::vector<double>& v, const std::string& unit) {
    if (v.empty()) return "-";
    // 0.0123 seconds is shown as 12.3 ms, and 204800 KiB as 200.0 MB. Any unit other than "ms" is
    // treated as KiB.
    double scale = unit == "ms" ? 1000.0 : 1.0 / 1024.0;
    double lo = *std::min_element(v.begin(), v.end());
    return fmt::format("{:.1f} {} (min {:.1f})", median(v) * scale, unit, lo * scale);
}

int table(const std::string& self, int runs) {
    // The log folder goes when this function ends; what is needed of a failed child's log has been
    // copied into its ChildRun by then.
    ScratchDir logs;
    const fs::path& logDir = logs.path();
    std::vector<Row> rows;
    std::vector<std::string> notes, failures;
    // Runs one child to its end before the next starts, so measurements do not compete. Progress
    // goes to stderr and leaves stdout to the table. A failed child is recorded but does not stop
    // the rest, and its rows show whatever it managed to send.
    auto child = [&](const std::string& what, int n) {
        std::fprintf(stderr, "measuring %s...\n", what.c_str());
        auto r = runChild(self, what, n, logDir);
        for (auto& i : r.info) notes.push_back(i);
        if (!r.ok) failures.push_back(fmt::format("{} failed; the end of its log:\n{}", what, r.log));
        return r;
    };

    auto g = child("gutenprint", runs);
    rows.push_back(
        {"Gutenprint letter page: app path / bare loop", g.series["ours"], g.series["bare"], "ms"});
    // Uses the same "ours" series as the row above, so both rows compare one set of sends with two
    // anchors.
    rows.push_back(
        {"Gutenprint letter page: app path / CUPS filter", g.series["ours"], g.series["cups"], "ms"});
    auto h = child("hp", runs);
    rows.push_back({"HP letter page: bridge / bare hpijs (IJS)", h.series["ours"], h.series["bare"], "ms"});
    auto j = child("jpeg", 3 * runs);
    rows.push_back({"text page image / its JPEG encoding", j.series["ours"], j.series["jpeg"], "ms"});
    auto w = child("web", runs);
    rows.push_back({"web letter page / one browser capture", w.series["ours"], w.series["capture"], "ms"});
    auto lt = child("longtext", runs);
    rows.push_back({"1 MB text: clipboard screen / with 32 kB", lt.series["screen-big"],
                    lt.series["screen-small"], "ms"});
    rows.push_back({"1 MB text: Print to first preview page / 32 kB", lt.series["print-big"],
                    lt.series["print-small"], "ms"});
    rows.push_back(
        {"1 MB text: preview Next to page 250 / to page 2", lt.series["next250"], lt.series["next2"], "ms"});
    rows.push_back({"1 MB text job, per page / 11-page job, per page", lt.series["job-big"],
                    lt.series["job-small"], "ms"});
    auto l = child("login", runs);
    rows.push_back({"login, 10,000 printers listed / expat alone on the answer", l.series["ours"],
                    l.series["expat"], "ms"});
    auto s = child("start", runs);
    rows.push_back({"cold start to first frame / bare SDL window", s.series["ours"], s.series["sdl"], "ms"});

    std::vector<double> peaks, before, barePeaks;
    // A process's peak never goes down, so one process can give just one sample. The repetition is
    // therefore here, with a new child each time, and not inside the child.
    for (int i = 0; i < runs; ++i) {
        auto f = child("flow-peak", 1);
        // The peak and the figure before the job are added together or not at all, which keeps the
        // two lists about the same children.
        if (f.ok && !f.series["before"].empty()) {
            peaks.push_back(f.peakKiB);
            before.push_back(f.series["before"].front());
        }
        auto b = child("bare-peak", 1);
        if (b.ok) barePeaks.push_back(b.peakKiB);
        if (i == 0 && f.ok && b.ok && !f.series["bytes"].empty() && !b.series["bytes"].empty())
            notes.push_back(fmt::format("20-page job: printer received {:.0f} bytes; bare loop wrote {:.0f}",
                                        f.series["bytes"].front(), b.series["bytes"].front()));
    }
    rows.push_back({"20-page job peak RSS / RSS before the job", peaks, before, "MB"});
    rows.push_back({"20-page job peak RSS / bare loop's peak RSS", peaks, barePeaks, "MB"});

    std::size_t nameWidth = 0;
    for (const auto& r : rows) nameWidth = std::max(nameWidth, r.name.size());
    std::printf("Kestrova Corvial performance table: %d runs per row (%d for the page image), median (min)\n",
                runs, 3 * runs);
    std::printf("%-*s  %-26s  %-26s  %s\n", int(nameWidth), "row", "ours", "anchor", "ratio");
    for (const auto& r : rows) {
        std::string ratio = "-";
        // Without figures on both sides, or with an anchor of 0, the ratio stays "-".
        if (!r.ours.empty() && !r.anchor.empty() && median(r.anchor) > 0)
            ratio = fmt::format("{:.2f}", median(r.ours) / median(r.anchor));
        std::printf("%-*s  %-26s  %-26s  %s\n", int(nameWidth), r.name.c_str(), cell(r.ours, r.unit).c_str(),
                    cell(r.anchor, r.unit).c_str(), ratio.c_str());
    }
    std::printf(
        "\nAnchors: the bare loop is libgutenprint called directly on the image's memory, output in\n"
        "memory; the CUPS filter is %s as a process per page on a\n"
        "CUPS raster of the same page; bare hpijs is the IJS protocol through libijs; the browser\n"
        "capture is one snapshot of a view the size of the page's area of the document; expat alone\n"
        "counts the answer's elements and keeps nothing; peaks are\n"
        "each child process's maximum resident size (wait4), RSS before from /proc/self/status;\n"
        "the long-text rows' anchors are the same steps on 32 kB of the same text, and the turn to\n"
        "page 2 of the same preview.\n",
        CupsFilter);
    for (const auto& n : notes) std::printf("- %s\n", n.c_str());
    for (const auto& f : failures) std::printf("\n%s\n", f.c_str());
    std::fflush(stdout);
    // Any failed child makes the exit code 1, although the table has been printed.
    return failures.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The path of the running binary itself, whatever argv[0] or the working directory say.
    // spawn() needs a real path to start the children.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--first-frame") return firstFrameWindow(args[1]);
    if (args.size() == 3 && args[0] == "--measure") {
        const std::string& what = args[1];
        // atoi gives 0 for text that is not a number, and this raises it to 1, so a measurement
        // runs at least once.
        int runs = std::max(1, std::atoi(args[2].c_str()));
        if (!results()) return 1;
        // These names must match the ones table() passes to child(); an unknown one fails like any
        // other measurement. The two peak measurements take no count, as each does its work once.
        if (what == "gutenprint") return measureGutenprint(runs);
        if (what == "hp") return measureHp(runs);
        if (what == "jpeg") return measureJpeg(runs);
        if (what == "web") return measureWeb(runs);
        if (what == "longtext") return measureLongText(runs);
        if (what == "start") return measureStart(runs, self);
        if (what == "login") return measureLogin(runs);
        if (what == "flow-peak") return measureFlowPeak();
        if (what == "bare-peak") return measureBarePeak();
        return fail("unknown row " + what);
    }
    int runs = 5;
    // "--runs 0" and "--runs x" both end up as 1. Any other arguments print the usage and exit
    // with 2, apart from the 1 that stands for a failed measurement.
    if (args.size() == 2 && args[0] == "--runs")
        runs = std::max(1, std::atoi(args[1].c_str()));
    else if (!args.empty()) {
        std::fprintf(stderr, "usage: kestrova_table [--runs N]\n");
        return 2;
    }
    return table(self, runs);
}
