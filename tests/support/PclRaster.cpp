/*
 * Decodes a PCL stream into bitmaps and measures how well a bitmap matches its source image. The
 * decoder walks the bytes from escape to escape, keeps the raster settings in local variables, and
 * hands row data to the decompressor together with the previous row of the same plane. Finished
 * rows collect in the open page, which joins the result when its block ends. The comparison works
 * on the first plane of a decoded page and needs no state from the decoder.
 */
#include "PclRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::uint8_t ESC = 0x1b;

using Bytes = std::vector<std::uint8_t>;

// grow: the raster declared no width, so a row is as long as its data.
bool decompress(int mode, const std::uint8_t* in, std::size_t n, Bytes& row, std::string& error, bool grow) {
    std::size_t out = 0;
    // Bytes beyond a declared width are dropped, but the position still advances, so an overlong
    // row is clipped and is not an error. With grow set, the row lengthens instead.
    auto put = [&](std::uint8_t b) {
        if (grow && out >= row.size()) row.resize(out + 1, 0);
        if (out < row.size()) row[out] = b;
        ++out;
    };
    switch (mode) {
        case 0:
            std::fill(row.begin(), row.end(), 0);
            for (std::size_t i = 0; i < n; ++i) put(in[i]);
            return true;
        case 1:
            std::fill(row.begin(), row.end(), 0);
            if (n % 2) return error = "run-length row of odd length", false;
            // Pairs of repeat count and value, where a count of 0 still means one copy: 2, 0xFF
            // writes three bytes of 0xFF.
            for (std::size_t i = 0; i < n; i += 2)
                for (int k = 0; k <= in[i]; ++k) put(in[i + 1]);
            return true;
        case 2:
            std::fill(row.begin(), row.end(), 0);
            for (std::size_t i = 0; i < n;) {
                // Read as signed: 0 to 127 announces that many plus one literal bytes, and -1 to
                // -127 repeats the next byte 1 - control times, so 0xFE (-2) gives three copies.
                // -128 does nothing and has no byte after it.
                auto control = static_cast<std::int8_t>(in[i++]);
                if (control >= 0) {
                    std::size_t count = static_cast<std::size_t>(control) + 1;
                    if (i + count > n) return error = "TIFF literal run past the row's end", false;
                    for (std::size_t k = 0; k < count; ++k) put(in[i + k]);
                    i += count;
                } else if (control != -128) {
                    if (i >= n) return error = "TIFF repeat without its byte", false;
                    for (int k = 0; k < 1 - control; ++k) put(in[i]);
                    ++i;
                }
            }
            return true;
        case 3: {
            // Changes against the seed row, which `row` holds on entry.
            std::size_t at = 0;
            for (std::size_t i = 0; i < n;) {
                std::uint8_t command = in[i++];
                // The top three bits hold the replacement count less one, the low five the offset.
                // An offset of 31 continues in the following bytes until one is not 255: 0x5F,
                // 0xFF, 0x03 means 3 bytes at offset 31 + 255 + 3 = 289.
                std::size_t count = (command >> 5) + 1;
                std::size_t offset = command & 0x1f;
                if (offset == 31) {
                    std::uint8_t more;
                    do {
                        if (i >= n) return error = "delta-row offset past the row's end", false;
                        more = in[i++];
                        offset += more;
                    } while (more == 255);
                }
                // The offset counts from the byte after the previous replacement, not from the
                // row's start. Bytes skipped over keep the seed row's value.
                at += offset;
                if (i + count > n) return error = "delta-row replacement past the row's end", false;
                for (std::size_t k = 0; k < count; ++k, ++at) {
                    if (grow && at >= row.size()) row.resize(at + 1, 0);
                    if (at < row.size()) row[at] = in[i + k];
                }
                i += count;
            }
            return true;
        }
        default:
            return error = "compression mode " + std::to_string(mode) + " is not understood", false;
    }
}

}  // namespace

// Coordinates outside the page read as no ink, but the plane is not checked: it must be below the
// page's plane count.
bool PclRaster::Page::dot(int x, int y, int plane) const {
    if (y < 0 || y >= height() || x < 0 || x >= width) return false;
    const auto& r = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(plane)];
    // The leftmost dot is the top bit, so x = 10 is bit 5 of byte 1.
    auto at = static_cast<std::size_t>(x) / 8;
    return at < r.size() && ((r[at] >> (7 - x % 8)) & 1);
}

std::optional<std::vector<PclRaster::Page>> PclRaster::decode(const std::vector<std::uint8_t>& data,
                                                              std::string* error) {
    std::vector<Page> pages;
    std::string why;
    auto fail = [&](const std::string& reason) -> std::optional<std::vector<Page>> {
        if (error) *error = reason;
        return std::nullopt;
    };

    // Raster state, kept across blocks as a printer keeps it.
    int resolution = 75, width = 0, height = 0, planes = 1, mode = 0;
    // The vertical cursor in PCL units (ESC & u # D, 300 a inch unless set), and where
    // the block started: HP's laser kit places each row with a cursor move.
    long units = 300, cursorY = 0, startY = 0;
    bool inRaster = false;
    Page page;
    // The last row sent for each plane, which delta-row data is applied to.
    std::vector<Bytes> seeds;
    std::vector<Bytes> current;  // planes of the row being sent
    std::size_t plane = 0;

    auto bytesPerRow = [&] { return static_cast<std::size_t>((page.width + 7) / 8); };
    // Does nothing inside an open block, so row data may open one without a start command. The
    // page copies the settings here; a width, height or plane count set later applies to the next
    // block.
    auto start = [&] {
        if (inRaster) return;
        inRaster = true;
        page = Page{};
        page.resolution = resolution;
        page.width = width;
        page.declaredHeight = height;
        page.planes = planes;
        startY = cursorY;
        seeds.assign(static_cast<std::size_t>(planes), Bytes(bytesPerRow(), 0));
        current = seeds;
        plane = 0;
    };
    auto end = [&] {
        if (!inRaster) return;
        inRaster = false;
        if (page.width == 0) {
            // No declared width: the widest row gives it, and every row is padded to it.
            std::size_t widest = 0;
            for (auto& r : page.rows)
                for (auto& p : r) widest = std::max(widest, p.size());
            for (auto& r : page.rows)
                for (auto& p : r) p.resize(widest, 0);
            page.width = static_cast<int>(widest * 8);
        }
        pages.push_back(std::move(page));
        page = Page{};
    };
    // On entry, plane is the number of planes sent for this row. If two of four arrived, the seeds
    // of the last two are cleared, while the first two keep what was sent.
    auto commitRow = [&] {
        page.rows.push_back(current);
        for (auto& p : current) p.assign(bytesPerRow(), 0);
        // Planes not sent in this row are blank; their seeds follow.
        for (std::size_t p = plane; p < seeds.size(); ++p) seeds[p].assign(bytesPerRow(), 0);
        plane = 0;
    };
    auto transfer = [&](const std::uint8_t* in, std::size_t n, bool lastPlane) -> bool {
        start();
        if (plane >= current.size()) return why = "more planes than announced", false;
        // Only delta rows begin from the seed. An empty transfer therefore repeats the previous
        // row in mode 3 and gives a blank row in modes 0 to 2.
        Bytes row = mode == 3 ? seeds[plane] : Bytes(bytesPerRow(), 0);
        if (!decompress(mode, in, n, row, why, page.width == 0)) return false;
        // Stored whatever the mode, so that a later delta row can build on a row sent in another
        // one.
        seeds[plane] = row;
        current[plane] = row;
        ++plane;
        if (std::find(page.compressionModes.begin(), page.compressionModes.end(), mode) ==
            page.compressionModes.end())
            page.compressionModes.push_back(mode);
        if (lastPlane) commitRow();
        return true;
    };

    std::size_t i = 0;
    while (i < data.size()) {
        if (data[i] != ESC) {
            ++i;  // text, PJL and control characters carry no raster
            continue;
        }
        if (i + 1 >= data.size()) return fail("stream ends inside an escape");
        std::uint8_t c = data[i + 1];
        if (c >= 0x30 && c <= 0x7e) {  // two-character escape
            if (c == 'E') end();       // printer reset
            i += 2;
            continue;
        }
        if (c < 0x21 || c > 0x2f) return fail("escape with a bad parameter character");
        std::size_t j = i + 2;
        std::uint8_t group = 0;
        // The group character is optional; without one, group stays 0 and matches none of the
        // commands below.
        if (j < data.size() && data[j] >= 0x60 && data[j] <= 0x7e) group = data[j++];
        bool last = false;
        // One escape can chain several commands: a lowercase letter ends a value and continues, an
        // uppercase one ends the escape. In ESC *b3m20W, the first pass sets mode 3 and the second
        // transfers 20 bytes.
        while (!last) {
            std::size_t valueStart = j;
            while (j < data.size() &&
                   (data[j] == '+' || data[j] == '-' || data[j] == '.' || (data[j] >= '0' && data[j] <= '9')))
                ++j;
            if (j >= data.size()) return fail("stream ends inside an escape");
            std::string text(data.begin() + static_cast<long>(valueStart),
                             data.begin() + static_cast<long>(j));
            // A missing number reads as 0, and a fraction is cut off.
            long value = std::strtol(text.c_str(), nullptr, 10);
            std::uint8_t letter = data[j++];
            if (letter >= 0x40 && letter <= 0x5e) {
                last = true;
            } else if (letter >= 0x60 && letter <= 0x7e) {
                // Folds a chaining letter to its uppercase form, so each command is tested for
                // once below.
                letter = static_cast<std::uint8_t>(letter - 0x20);
            } else {
                return fail("escape with a bad parameter letter");
            }

            // Commands followed by binary data of `value` bytes.
            bool carriesData = (c == '*' && group == 'b' && (letter == 'W' || letter == 'V')) ||
                               ((c == '(' || c == ')') && group == 's' && letter == 'W') ||
                               (c == '&' && group == 'p' && letter == 'X') ||
                               (c == '*' && group == 'v' && letter == 'W') ||
                               (c == '*' && group == 'o' && letter == 'W');
            std::size_t length = carriesData && value > 0 ? static_cast<std::size_t>(value) : 0;
            // Checked before any command runs, so the transfers below can read length bytes from
            // j.
            if (j + length > data.size()) return fail("data of an escape runs past the stream's end");

            if (c == '*' && group == 't' && letter == 'R') resolution = static_cast<int>(value);
            if (c == '&' && group == 'u' && letter == 'D' && value > 0) units = value;
            if (c == '*' && group == 'p' && letter == 'Y') {
                // A signed value moves relative to the cursor; an unsigned one sets it.
                cursorY = text[0] == '+' || text[0] == '-' ? cursorY + value : value;
                // Inside a block, a move down skips blank rows to the row under the cursor.
                if (inRaster && plane == 0) {
                    // Converts cursor units to rows: 50 units down at 300 units and 600 dots an
                    // inch is row 100. Moving up adds nothing, as rows are only ever appended.
                    long row = (cursorY - startY) * resolution / units;
                    while (page.height() < row) commitRow();
                }
            }
            if (c == '*' && group == 'r') {
                if (letter == 'S') width = static_cast<int>(value);
                if (letter == 'T') height = static_cast<int>(value);
                // The sign is dropped, so -4 means four planes; 0 becomes one.
                if (letter == 'U') planes = std::max(1, static_cast<int>(std::labs(value)));
                if (letter == 'A') start();
                if (letter == 'B' || letter == 'C') end();
            }
            if (c == '*' && group == 'b') {
                if (letter == 'M') mode = static_cast<int>(value);
                if (letter == 'W' && !transfer(data.data() + j, length, true)) return fail(why);
                if (letter == 'V' && !transfer(data.data() + j, length, false)) return fail(why);
                if (letter == 'Y') {
                    start();
                    for (long k = 0; k < value; ++k) {
                        plane = 0;
                        commitRow();
                    }
                    // Needed for a count of 0, when no row is committed and the seeds would
                    // otherwise survive.
                    for (auto& s : seeds) s.assign(bytesPerRow(), 0);
                }
            }
            // Jumps over the binary data, in which a byte equal to ESC must not be taken for a new
            // command.
            j += length;
        }
        i = j;
    }
    // A block still open when the stream stops is kept as a page.
    end();
    return pages;
}

std::optional<PclRaster::Page> PclRaster::decodeOne(const std::vector<std::uint8_t>& data,
                                                    std::string* error) {
    auto pages = decode(data, error);
    if (!pages) return std::nullopt;
    // A stream without raster data also fails here, with a count of 0.
    if (pages->size() != 1) {
        if (error) *error = std::to_string(pages->size()) + " raster pages, not one";
        return std::nullopt;
    }
    return std::move(pages->front());
}

PclRaster::Page::Box PclRaster::Page::inkBox(int plane) const {
    // Starts inside out, so a blank plane gives an empty box. A single dot at (3, 5) gives 3, 5,
    // 4, 6.
    Box b{width, height(), 0, 0};
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width; ++x)
            if (dot(x, y, plane)) {
                b.left = std::min(b.left, x), b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1), b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

PclRaster::Comparison PclRaster::compare(const Page& page, int imageWidth, int imageHeight,
                                         const std::function<std::uint8_t(int, int)>& darkness,
                                         int maxShift) {
    Comparison best;
    // With nothing to compare, all figures stay 0, so a zero error alone doesn't show that a
    // comparison took place.
    if (imageWidth <= 0 || imageHeight <= 0 || page.width <= 0 || page.extentRows() <= 0) return best;
    const int W = page.width, H = page.extentRows();
    std::vector<std::uint8_t> dots(static_cast<std::size_t>(W) * H, 0);
    // Rows sent beyond a declared height are ignored, and announced rows that never came count as
    // white.
    for (int y = 0; y < page.height() && y < H; ++y)
        for (int x = 0; x < W; ++x) dots[static_cast<std::size_t>(y) * W + x] = page.dot(x, y);
    std::vector<double> dark(static_cast<std::size_t>(imageWidth) * imageHeight);
    double darkSum = 0;
    for (int y = 0; y < imageHeight; ++y)
        for (int x = 0; x < imageWidth; ++x)
            darkSum += dark[static_cast<std::size_t>(y) * imageWidth + x] = darkness(x, y) / 255.0;
    // Cell edges in dots, the last one being the page's edge. Ten dots under four pixels give 0,
    // 2, 5, 7, 10, so the cells cover the width without gaps though their sizes differ.
    std::vector<int> x0(imageWidth + 1), y0(imageHeight + 1);
    for (int x = 0; x <= imageWidth; ++x)
        x0[x] = static_cast<int>(static_cast<long long>(x) * W / imageWidth);
    for (int y = 0; y <= imageHeight; ++y)
        y0[y] = static_cast<int>(static_cast<long long>(y) * H / imageHeight);

    double pixels = static_cast<double>(imageWidth) * imageHeight;
    bool first = true;
    for (int oy = -maxShift; oy <= maxShift; ++oy) {
        for (int ox = -maxShift; ox <= maxShift; ++ox) {
            double errorSum = 0;
            for (int y = 0; y < imageHeight; ++y) {
                // When the image has more pixels than the raster has dots, neighbouring edges can
                // coincide. The max keeps each cell at least one dot high, and likewise wide
                // below, so the division by cells never meets zero.
                int ya = y0[y] + oy, yb = std::max(y0[y] + 1, y0[y + 1]) + oy;
                for (int x = 0; x < imageWidth; ++x) {
                    int xa = x0[x] + ox, xb = std::max(x0[x] + 1, x0[x + 1]) + ox;
                    int ink = 0, cells = 0;
                    // Dots shifted off the page still count as cells, without ink, so a shift pays
                    // for dark pixels it pushes over the edge.
                    for (int yy = ya; yy < yb; ++yy) {
                        for (int xx = xa; xx < xb; ++xx, ++cells)
                            if (yy >= 0 && yy < H && xx >= 0 && xx < W)
                                ink += dots[static_cast<std::size_t>(yy) * W + xx];
                    }
                    errorSum += std::fabs(static_cast<double>(ink) / cells -
                                          dark[static_cast<std::size_t>(y) * imageWidth + x]);
                }
            }
            // The strict comparison keeps the first of equal registrations, in order of vertical
            // and then horizontal offset.
            if (first || errorSum / pixels < best.meanError) {
                first = false;
                best.meanError = errorSum / pixels;
                // For an all-white image there is no darkness to divide by: any ink gives 1, none
                // gives 0.
                best.inkError = darkSum > 0 ? errorSum / darkSum : (errorSum > 0 ? 1.0 : 0.0);
                best.offsetX = ox;
                best.offsetY = oy;
            }
        }
    }
    best.darkness = darkSum / pixels;
    return best;
}
