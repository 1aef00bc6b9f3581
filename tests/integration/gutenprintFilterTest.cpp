// The bridge's printer data against what the library's own CUPS filter makes
// of the same pixels with the same options: byte for byte.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Gutenprint.h"
#include "PageSource.h"
#include "Printer.h"
#include "PrinterData.h"
#include "Profile.h"
#include "TempHome.h"
#include "TestPages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The driver tool writes a driver's PPD, the filter turns a raster file into printer data with
// that PPD, and the same pixels then go through the bridge for comparison. SetUp skips the test
// unless both programs can be executed.
constexpr const char* kFilter = "/usr/lib/cups/filter/rastertogutenprint.5.3";
constexpr const char* kDriverTool = "/usr/lib/cups/driver/gutenprint.5.3";
// At 120 dpi the 1020 x 1320 test page is 8.5 x 11 inches, which is Letter, and both sides convert
// to whole points: 1020 * 72 / 120 = 612.
constexpr int kDpi = 120;

// Runs a program with its stdout to a file (and stderr to another), waiting
// for it by its PID; answers its exit status.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& out,
        const fs::path& err, const fs::path& in = "/dev/null") {
    // The child leaves only through execve or _exit, so the test program's exit handlers and
    // buffered output never run a second time in it.
    pid_t pid = fork();
    if (pid == 0) {
        int i = ::open(in.c_str(), O_RDONLY);
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (i < 0 || o < 0 || e < 0) _exit(127);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        // These arrays only point into the caller's strings, which stay alive until execve
        // replaces the process. Both need the closing null, and env is the whole environment:
        // nothing is inherited.
        std::vector<char*> args, envp;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (auto& v : env) envp.push_back(const_cast<char*>(v.c_str()));
        envp.push_back(nullptr);
        execve(argv[0].c_str(), args.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    // The test on pid comes first because waitpid(-1) would wait for any child. A failed fork, a
    // failed wait and a death by signal all answer -1, which no exit status can be.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes readFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    // A file that can't be opened gives an empty result, not an error, so callers have to check
    // the size.
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Pixels of the printed page as both sides get them: grey (0 white .. 255
// black) or RGB, from a page image.
struct Raster {
    int width = 0, height = 0, channels = 1;
    Bytes pixels;
    // Rows are packed without padding. The cast comes first so that the whole product is computed
    // as size_t; y is not checked against the height.
    const std::uint8_t* row(int y) const { return pixels.data() + std::size_t(y) * width * channels; }
};

Raster fromImage(const platform::Image& image, int channels) {
    Raster r{image.pixelWidth(), image.pixelHeight(), channels, {}};
    r.pixels.resize(std::size_t(r.width) * r.height * channels);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            std::uint32_t p = image.pixel(x, y);
            std::uint8_t red = (p >> 16) & 0xff, green = (p >> 8) & 0xff, blue = p & 0xff;
            std::uint8_t* out = r.pixels.data() + (std::size_t(y) * r.width + x) * channels;
            if (channels == 1) {
                // Ink is the inverse of light: white gives 0, black 255, and pure red 255 - 255 /
                // 3 = 170.
                out[0] = std::uint8_t(255 - (red + green + blue) / 3);
            } else {
                out[0] = red;
                out[1] = green;
                out[2] = blue;
            }
        }
    return r;
}

// The pixels of a rectangle of a raster; white where it reaches past the raster.
Raster crop(const Raster& r, const PageRect& area) {
    Raster c{area.width, area.height, r.channels, {}};
    const std::uint8_t white = r.channels == 1 ? 0 : 255;
    c.pixels.assign(std::size_t(area.width) * area.height * r.channels, white);
    int from = std::max(area.x, 0), to = std::min(area.right(), r.width);
    for (int y = 0; y < area.height && to > from; ++y) {
        if (area.y + y < 0 || area.y + y >= r.height) continue;
        const std::uint8_t* in = r.row(area.y + y) + std::size_t(from) * r.channels;
        std::copy(in, in + std::size_t(to - from) * r.channels,
                  c.pixels.begin() + long((std::size_t(y) * area.width + (from - area.x)) * r.channels));
    }
    return c;
}

// The bridge's page source over those pixels, with the content box the
// print manager would give.
class RasterSource : public PageSource {
public:
    RasterSource(const Raster& r, PageRect content) : r_(r), content_(content) {}
    PageRect pageSource_contentRect() override { return content_; }
    void pageSource_getWidth(std::int32_t& width, std::int32_t& height) override {
        width = r_.width;
        height = r_.height;
    }
    void pageSource_populateData(std::uint8_t* data, std::int32_t row, bool mono) override {
        const std::uint8_t* in = r_.row(row);
        for (int x = 0; x < r_.width; ++x) {
            if (r_.channels == 1) {
                if (mono)
                    data[x] = in[x];
                else
                    data[3 * x] = data[3 * x + 1] = data[3 * x + 2] = std::uint8_t(255 - in[x]);
            } else if (mono) {
                data[x] = std::uint8_t(255 - (in[3 * x] + in[3 * x + 1] + in[3 * x + 2]) / 3);
            } else {
                std::memcpy(data + 3 * x, in + 3 * x, 3);
            }
        }
    }

private:
    const Raster& r_;
    PageRect content_;
};

// A raster of those pixels on a page of that size in points.
void writeRaster(const fs::path& path, const Raster& r, unsigned pageWidth, unsigned pageHeight,
                 const std::string& mediaClass) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    cups_raster_t* out = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    ASSERT_TRUE(out);
    cups_page_header2_t h;
    std::memset(&h, 0, sizeof h);
    h.HWResolution[0] = h.HWResolution[1] = kDpi;
    h.PageSize[0] = pageWidth;
    h.PageSize[1] = pageHeight;
    h.ImagingBoundingBox[2] = h.PageSize[0];
    h.ImagingBoundingBox[3] = h.PageSize[1];
    h.NumCopies = 1;
    std::snprintf(h.MediaClass, sizeof h.MediaClass, "%s", mediaClass.c_str());
    h.cupsWidth = unsigned(r.width);
    h.cupsHeight = unsigned(r.height);
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = unsigned(8 * r.channels);
    h.cupsBytesPerLine = unsigned(r.width * r.channels);
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = r.channels == 1 ? CUPS_CSPACE_K : CUPS_CSPACE_RGB;
    h.cupsNumColors = unsigned(r.channels);
    h.cupsPageSize[0] = float(h.PageSize[0]);
    h.cupsPageSize[1] = float(h.PageSize[1]);
    h.cupsImagingBBox[2] = h.cupsPageSize[0];
    h.cupsImagingBBox[3] = h.cupsPageSize[1];
    ASSERT_TRUE(cupsRasterWriteHeader2(out, &h));
    for (int y = 0; y < r.height; ++y)
        cupsRasterWritePixels(out, const_cast<unsigned char*>(r.row(y)), h.cupsBytesPerLine);
    cupsRasterClose(out);
    ::close(fd);
}

class FilterIdentity : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kFilter, X_OK) != 0 || access(kDriverTool, X_OK) != 0)
            GTEST_SKIP() << "the library's print filter is not installed";
        dir = fs::path(home.path()) / "filter";
        fs::create_directories(dir);
        // profile and gutenprint are not members of the fixture, so they would outlive the test if
        // TearDown did not reset them.
        profile = std::make_shared<Profile>();
        bridge = std::make_shared<Gutenprint>();
        gutenprint = bridge;
    }
    void TearDown() override {
        gutenprint.reset();
        profile.reset();
    }

    // What the filter makes of a raster on a page of that size in points with these options.
    Bytes filterOutput(const std::string& driver, const Raster& page, unsigned pageWidth, unsigned pageHeight,
                       const std::string& mediaClass, const std::string& options) {
        auto ppd = dir / (driver + ".ppd");
        EXPECT_EQ(
            run({kDriverTool, "cat", "gutenprint.5.3://" + driver + "/expert"}, {}, ppd, dir / "ppd.err"), 0);
        auto raster = dir / "page.ras";
        writeRaster(raster, page, pageWidth, pageHeight, mediaClass);
        auto out = dir / "filter.out";
        int status = run({kFilter, "1", "user", "title", "1", options, raster.string()},
                         {"PPD=" + ppd.string(), "PATH=/usr/bin:/bin"}, out, dir / "filter.err");
        EXPECT_EQ(status, 0) << readFile(dir / "filter.err").size() << " bytes of messages";
        return readFile(out);
    }

    // The printer record for a driver, made current, with a paper and a tray.
    std::shared_ptr<Printer> nearby(const std::string& code, const std::string& title,
                                    const std::optional<std::string>& tray, const std::string& paperId) {
        auto p = std::make_shared<Printer>();
        p->setType(Printer::WiFi);
        p->setPublicId(code);
        p->setDriver(Printer::composeDriver(0, code, title));
        profile->setPrinter(p);
        EXPECT_TRUE(bridge->setDriverDetails(p));
        profile->setPaper(nullptr);
        for (const auto& paper : *p->papers())
            if (paper->serverId() == paperId) profile->setPaper(paper);
        EXPECT_TRUE(profile->paper()) << paperId;
        profile->setBin(nullptr);
        if (tray)
            for (const auto& bin : *p->bins())
                if (bin->serverId() == *tray) profile->setBin(bin);
        EXPECT_EQ(profile->bin() != nullptr, tray.has_value());
        return p;
    }

    // The image size the filter gave the driver, from its log.
    bool imageSize(int& width, int& height) {
        // The log belongs to the latest filterOutput call, as each run truncates it.
        std::ifstream log(dir / "filter.err");
        std::string line;
        width = height = 0;
        while (std::getline(log, line)) {
            auto at = line.find("cups->adjusted_width = ");
            // 23 is the length of the searched text, so atoi starts at the number; the height's
            // text is one character longer. If a value is logged several times, the last one
            // counts.
            if (at != std::string::npos) width = std::atoi(line.c_str() + at + 23);
            at = line.find("cups->adjusted_height = ");
            if (at != std::string::npos) height = std::atoi(line.c_str() + at + 24);
        }
        return width > 0 && height > 0;
    }

    // The library's printable area for the current job description, in
    // whole raster pixels inside it.
    PageRect printableArea(const std::shared_ptr<Printer>& p) {
        std::lock_guard lock(Gutenprint::libraryLock());
        auto v = bridge->jobDescription(*p, p->driver());
        EXPECT_TRUE(v);
        if (!v) return {};
        stp_dimension_t l, r, b, t;
        stp_get_imageable_area(v.get(), &l, &r, &b, &t);
        std::printf("%s: printable area %.3f..%.3f x %.3f..%.3f pt\n", p->publicId().value_or("").c_str(), l,
                    r, t, b);
        int left = int(std::ceil(l * kDpi / 72)), top = int(std::ceil(t * kDpi / 72));
        return {left, top, int(std::floor(r * kDpi / 72)) - left, int(std::floor(b * kDpi / 72)) - top};
    }

    // Members are destroyed in reverse order, so the bridge reference is dropped before the
    // temporary home goes.
    TempHome home;
    fs::path dir;
    std::shared_ptr<Gutenprint> bridge;
};

// The filter fed the printable area's pixels of a page, and the bridge fed the
// whole page with its content inside the margin: the bridge hands the library
// exactly those pixels, placed as the filter places them.
TEST_F(FilterIdentity, TheBridgeWritesWhatTheFilterWritesForThePrintableArea) {
    struct Case {
        const char* driver;
        const char* title;
        std::optional<std::string> tray;
        int channels;
        std::string options;
        int color = 0;  // the driver's default mode
        std::string paper = "Letter";
    } cases[] = {
        {"pcl-g_5e", "Generic PCL 5e Printer", std::nullopt, 1, "ColorModel=Black"},
        {"pcl-g_5e", "Generic PCL 5e Printer", "Manual", 1, "ColorModel=Black InputSlot=Manual"},
        {"escp2-c88", "Epson Stylus C88", std::nullopt, 3, "ColorModel=RGB"},
        // A dye-sublimation driver has no black-and-white mode: grey prints in its colour mode.
        {"dnp-ds40", "Dai Nippon Printing DS40", std::nullopt, 1, "ColorModel=Black PageSize=w288h432", 1,
         "w288h432"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.driver) + " " + k.options);
        auto p = nearby(k.driver, k.title, k.tray, k.paper);
        profile->setColor(k.color);
        auto paper = profile->paper();
        ASSERT_TRUE(paper);
        // The whole paper at the raster's resolution, its content inside the default margin.
        auto image = TestPages::text(paper->width() * kDpi / 254, paper->height() * kDpi / 254);
        auto page = fromImage(*image, k.channels);
        // The area may reach past the paper (the dye-sublimation driver's does).
        PageRect area = printableArea(p);
        ASSERT_FALSE(area.empty());
        auto expected = filterOutput(k.driver, crop(page, area), unsigned(page.width * 72 / kDpi),
                                     unsigned(page.height * 72 / kDpi), k.tray.value_or(""), k.options);
        ASSERT_GT(expected.size(), 1000u);
        // The filter handed the driver all of them.
        int width = 0, height = 0;
        ASSERT_TRUE(imageSize(width, height));
        EXPECT_EQ(width, area.width);
        EXPECT_EQ(height, area.height);

        RasterSource source(page, TestPages::printRect(page.width, page.height));
        PrinterData out;
        auto result = bridge->printPage(source, *p, p->driver(), out);
        ASSERT_TRUE(result.printed) << result.failure;
        auto ours = out.bytes();
        EXPECT_EQ(ours.size(), expected.size());
        auto diff = std::mismatch(ours.begin(), ours.end(), expected.begin(), expected.end());
        EXPECT_TRUE(diff.first == ours.end() && diff.second == expected.end())
            << "first difference at byte " << (diff.first - ours.begin()) << " of " << ours.size();
    }
}

}  // namespace
