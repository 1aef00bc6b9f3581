/*
 * Prints a page with HP's driver in two ways: HpLetterPage goes through the application's Hplip
 * bridge, while bareHpijsPage starts hpijs itself and speaks the IJS protocol to it. In the
 * second, parameters and pixel rows go to the child over libijs's pipes, and the printer data
 * comes back over a separate pipe that a thread empties. BandedPage supplies a computed test
 * pattern, row by row.
 */
#include "HpPage.h"

#include <dirent.h>
#include <fcntl.h>
#include <ijs/ijs.h>
#include <ijs/ijs_client.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "Profile.h"

void BandedPage::fillRow(std::uint8_t* data, std::int32_t row) {
    for (int x = 0; x < Width; ++x) {
        bool margin = x < Margin || x >= Width - Margin || row < Margin || row >= Height - Margin;
        // Inside the margin, one 40-pixel square in three along a row carries a ramp and the
        // others hold 255. At row 80, x 300 the sum is 2 + 7 = 9, so v is 300 % 256 = 44 and the
        // pixel is 44, 211, 128.
        std::uint8_t v = margin || (row / 40 + x / 40) % 3 ? 255 : std::uint8_t(x % 256);
        data[3 * x] = v;
        data[3 * x + 1] = std::uint8_t(255 - v);
        data[3 * x + 2] = 128;
    }
}

HpLetterPage::HpLetterPage() {
    profile = std::make_shared<Profile>();
    bridge_ = std::make_shared<Hplip>();
    // The global shares ownership with bridge_, so resetting it in the destructor leaves the
    // bridge alive until the member goes.
    hplip = bridge_;
    printer_ = std::make_shared<Printer>();
    printer_->setType(Printer::WiFi);
    printer_->setPublicId("bench");
    printer_->setDriver(Printer::composeDriver(1, Family, Hplip::driverTitleFromModel(Family)));
    profile->setPrinter(printer_);
    bridge_->setDriverDetails(printer_);
    profile->setPaper(printer_->papers()->front());
}

HpLetterPage::~HpLetterPage() {
    hplip.reset();
    profile.reset();
}

bool HpLetterPage::print(PrinterData& out) {
    return bridge_->printPage(page_, *printer_, printer_->driver(), out).printed;
}

namespace {

std::set<int> openDescriptors() {
    std::set<int> fds;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            char* end = nullptr;
            long fd = std::strtol(entry->d_name, &end, 10);
            // The entries "." and ".." fail the number test, and the descriptor of this listing
            // itself is left out because it is closed below.
            if (*end == '\0' && fd != dirfd(dir)) fds.insert(int(fd));
        }
        closedir(dir);
    }
    return fds;
}

bool setParam(IjsClientCtx* ctx, const std::string& key, const std::string& value) {
    return ijs_client_set_param(ctx, 0, key.c_str(), value.data(), int(value.size())) >= 0;
}

std::string getParam(IjsClientCtx* ctx, const std::string& key) {
    char buffer[256];
    int n = ijs_client_get_param(ctx, 0, key.c_str(), buffer, int(sizeof buffer));
    // The length comes from the call, not from a terminator; an error and an empty value both give
    // an empty string.
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

}  // namespace

std::size_t bareHpijsPage(const std::string& family, int width, int height,
                          const std::function<void(std::uint8_t*, std::int32_t)>& fillRow,
                          std::vector<std::uint8_t>* keep) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return 0;
    // Only the write end may survive the exec: hpijs inherits it under the same number, which
    // OutputFD names to it later. The read end stays close-on-exec.
    fcntl(out[1], F_SETFD, 0);
    // libijs keeps its pipe ends to itself: the descriptors it adds are
    // closed at the end, which is what makes hpijs exit.
    auto before = openDescriptors();
    // An empty environment: hpijs talks to a real device when it sees DEVICE_URI.
    IjsClientCtx* ctx = ijs_invoke_server("exec /usr/bin/env -i /usr/bin/hpijs 2>/dev/null");
    auto after = openDescriptors();
    // The child now holds the write end. If this copy stayed open, the drain thread would never
    // see the end of the data.
    close(out[1]);
    if (!ctx) {
        close(out[0]);
        return 0;
    }
    std::vector<int> ijsFds;
    for (int fd : after)
        if (!before.count(fd)) ijsFds.push_back(fd);

    std::size_t written = 0;
    // Reads while the page is being sent; otherwise hpijs could block on a full output pipe while
    // this side blocks sending it rows. The count is read only after the join.
    std::thread drain([&] {
        std::uint8_t buffer[65536];
        for (;;) {
            ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += std::size_t(n);
            if (keep) keep->insert(keep->end(), buffer, buffer + n);
        }
    });

    // The model is read back after it is set, so a family that hpijs does not report as its own
    // ends the job here.
    bool ok = ijs_client_open(ctx) >= 0 && ijs_client_begin_job(ctx, 0) >= 0 &&
              setParam(ctx, "OutputFD", std::to_string(out[1])) && setParam(ctx, "DeviceModel", family) &&
              getParam(ctx, "DeviceModel") == family && setParam(ctx, "PaperSize", "8.5000x11.0000");
    // The page's pixels on the printable area (the page at 120 pixels an inch,
    // its corner on the paper's), in rows of the area's width, as many as fill
    // the area as hpijs scales them.
    float areaWidth = 0, areaHeight = 0, areaLeft = 0, areaTop = 0;
    std::string dpi = ok ? getParam(ctx, "Dpi") : "";
    ok = ok && std::sscanf(getParam(ctx, "PrintableArea").c_str(), "%fx%f", &areaWidth, &areaHeight) == 2 &&
         std::sscanf(getParam(ctx, "PrintableTopLeft").c_str(), "%fx%f", &areaLeft, &areaTop) == 2 &&
         areaWidth > 0 && !dpi.empty();
    int left = int(std::lround(areaLeft * 120.0)), top = int(std::lround(areaTop * 120.0));
    int rowWidth = int(std::lround(areaWidth * 120.0));
    // Keeps the area's proportions: 8 x 10.5 inches gives 960 pixels a row and 10.5 * 960 / 8 =
    // 1260 rows. The small addend keeps a result such as 1259.9999 from losing a row to floor.
    int rows = ok ? int(std::floor(double(areaHeight) * rowWidth / areaWidth + 1e-3)) : 0;
    ok = ok && setParam(ctx, "NumChan", "3") && setParam(ctx, "BitsPerSample", "8") &&
         setParam(ctx, "ColorSpace", "sRGB") && setParam(ctx, "Width", std::to_string(rowWidth)) &&
         setParam(ctx, "Height", std::to_string(rows)) && setParam(ctx, "Dpi", dpi) &&
         ijs_client_begin_page(ctx, 0) >= 0;
    if (ok) {
        std::size_t rowBytes = std::size_t(rowWidth) * 3;
        // Rows are sent in blocks of up to 256 KiB, but at least one row: at 960 pixels a row
        // takes 2880 bytes, so a block holds 91.
        int blockRows = int(std::max<std::size_t>(1, (256 * 1024) / rowBytes));
        std::vector<std::uint8_t> block(rowBytes * std::size_t(blockRows)), pageRow(std::size_t(width) * 3);
        // The columns that page and area share, in page pixels: left 30, row width 960 and page
        // width 1020 give 30 to 990. With a negative left, the copy below starts further into the
        // row.
        int from = std::max(left, 0), to = std::min(left + rowWidth, width);
        for (int row = 0; row < rows && ok; row += blockRows) {
            int n = std::min(blockRows, rows - row);
            for (int i = 0; i < n; ++i) {
                std::uint8_t* at = block.data() + std::size_t(i) * rowBytes;
                // White goes in first, so whatever part of the area the page does not cover prints
                // blank, and nothing remains from the previous block.
                std::fill(at, at + rowBytes, std::uint8_t(255));
                int y = top + row + i;
                if (y < 0 || y >= height || to <= from) continue;
                fillRow(pageRow.data(), y);
                std::copy(pageRow.begin() + 3 * from, pageRow.begin() + 3 * to, at + 3 * (from - left));
            }
            // Just the n rows filled are sent; with 1260 rows in blocks of 91, the last block has
            // 77.
            ok = ijs_client_send_data_wait(ctx, 0, reinterpret_cast<const char*>(block.data()),
                                           int(std::size_t(n) * rowBytes)) >= 0;
        }
        ok = ok && ijs_client_end_page(ctx, 0) >= 0;
    }
    if (ok) ok = ijs_client_end_job(ctx, 0) >= 0;
    ijs_client_close(ctx);
    std::free(ctx);
    // Must come before the join: hpijs exits when these close, that closes its end of the output
    // pipe, and only then does the drain thread's read return 0.
    for (int fd : ijsFds) close(fd);
    drain.join();
    close(out[0]);
    int status = 0;
    // A wait broken by a signal is taken up again. The exit status is not looked at; the result
    // rests on the IJS calls.
    while (waitpid(-1, &status, 0) < 0 && errno == EINTR) {
    }
    return ok ? written : 0;
}
