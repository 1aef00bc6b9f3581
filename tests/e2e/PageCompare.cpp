/*
 * Measures how well a page shown in the print preview agrees with the raster that was printed. The
 * page is cut from a screenshot, the printed dots are averaged down to a grid of the same size,
 * and matchPage correlates the two as they are and in three wrong arrangements, so a test can see
 * whether the right one wins. Both sides are expressed as darkness, from 0 for white to 1 for
 * black. The grid must have exactly the shown page's width and height, because compare indexes it
 * by them.
 */
#include "PageCompare.h"

#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace e2e {

// Weighs the channels by perceived brightness: 0x808080 gives 1 - 128/255, about 0.498.
double darknessOf(uint32_t rgb) {
    double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return 1.0 - (0.299 * r + 0.587 * g + 0.114 * b) / 255.0;
}

double meanDarkness(const Bitmap& b) {
    double sum = 0;
    for (auto v : b.pixels) sum += darknessOf(v);
    return b.pixels.empty() ? 0 : sum / double(b.pixels.size());
}

// Finds the picture by its distance from the Print button, which must have stopped moving before
// the screenshot. Without tablet, a button at 200,95 puts the header at 20,80 and the search
// square of 160 at 30,90.
std::optional<Bitmap> shownPreviewPage(const App& app, const std::string& step, bool tablet) {
    auto printButton = app.waitFor("Print", "button");
    if (!printButton) return std::nullopt;
    std::string path = app.screenshot(step);
    // A failed screenshot gives an empty path, which cannot be read, so the cut of ".png" below is
    // not reached with it.
    auto shot = readPng(path);
    if (!shot) return std::nullopt;
    // The header's picture margin, side and gap to the buttons.
    int margin = tablet ? 45 : 10, side = tablet ? 480 : 160, gap = tablet ? 30 : 10;
    int headerX = printButton->x - (side + margin + gap), headerY = printButton->y - 15;
    auto page = previewPage(*shot, headerX + margin, headerY + 10, side);
    if (page) writePng(path.substr(0, path.size() - 4) + "-page.png", *page);
    return page;
}

// Averages the ink of the source pixels under each cell. Integer bounds leave no gaps: 10 columns
// into 4 cells split at 0, 2, 5, 7 and 10. A grid finer than the source repeats pixels, as a cell
// covers at least one.
std::vector<double> reduce(int pw, int ph, const std::function<double(int x, int y)>& ink, int w, int h) {
    std::vector<double> cells(static_cast<size_t>(w) * h, 0);
    for (int j = 0; j < h; ++j) {
        int ya = j * ph / h, yb = std::max(ya + 1, (j + 1) * ph / h);
        for (int i = 0; i < w; ++i) {
            int xa = i * pw / w, xb = std::max(xa + 1, (i + 1) * pw / w);
            double sum = 0;
            for (int y = ya; y < yb; ++y)
                for (int x = xa; x < xb; ++x) sum += ink(x, y);
            cells[static_cast<size_t>(j) * w + i] = sum / double((xb - xa) * (yb - ya));
        }
    }
    return cells;
}

std::vector<double> reduce(const PclRaster::Page& page, int w, int h) {
    return reduce(
        page.width, page.extentRows(), [&](int x, int y) { return page.dot(x, y) ? 1.0 : 0.0; }, w, h);
}

// Lays the raster on a larger sheet with its dot 0,0 at left, top. Cells in the margins therefore
// ask dot for coordinates outside the raster, negative ones included.
std::vector<double> reduce(const PclRaster::Page& page, int left, int top, int sheetWidth, int sheetHeight,
                           int w, int h) {
    return reduce(
        sheetWidth, sheetHeight, [&](int x, int y) { return page.dot(x - left, y - top) ? 1.0 : 0.0; }, w, h);
}

// Tries nine shifts of the shown page by up to one pixel and keeps the one with the highest
// correlation; the error reported belongs to that shift, even if another has a smaller one.
// Correlation ignores an even change of brightness or contrast, while the mean error does not.
Match compare(const Bitmap& shown, const std::vector<double>& printed, const CellMap& map) {
    int w = shown.width, h = shown.height;
    Match best;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, diff = 0;
            int n = 0;
            // The outermost pixels are left out, so a shift by one stays inside the picture. A
            // page less than three pixels wide or high has nothing to compare.
            for (int j = 1; j < h - 1; ++j)
                for (int i = 1; i < w - 1; ++i) {
                    auto [pi, pj] = map(i, j);
                    // A cell that the map sends off the page counts as blank paper.
                    double a = pi >= 0 && pi < w && pj >= 0 && pj < h
                                   ? printed[static_cast<size_t>(pj) * w + pi]
                                   : 0.0;
                    int si = std::clamp(i + dx, 0, w - 1), sj = std::clamp(j + dy, 0, h - 1);
                    double b = darknessOf(shown.at(si, sj));
                    sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
                    diff += std::abs(a - b);
                    ++n;
                }
            if (!n) continue;
            double va = saa / n - (sa / n) * (sa / n), vb = sbb / n - (sb / n) * (sb / n);
            // A uniform picture has no variance; it gets correlation 0 instead of a division by
            // zero.
            double r = va > 0 && vb > 0 ? (sab / n - (sa / n) * (sb / n)) / std::sqrt(va * vb) : 0;
            if (r > best.correlation) best = {r, diff / n, dx, dy};
        }
    return best;
}

PageMatch matchPage(const Bitmap& shown, const std::vector<double>& printed) {
    PageMatch m;
    int w = shown.width, h = shown.height;
    // The test shift is a fortieth of the height, at least 2 so that it exceeds the one-pixel
    // search: 200 rows give 5, 60 rows give 2.
    m.line = std::max(2, h / 40);
    int line = m.line;
    m.same = compare(shown, printed, [](int i, int j) { return std::pair{i, j}; });
    // Swaps rows and keeps columns, so this is a flip and not a half turn: of 200 rows, 0 meets
    // 199.
    m.flipped = compare(shown, printed, [h](int i, int j) { return std::pair{i, h - 1 - j}; });
    // Shown row j meets printed row j - line, as if the print lay that much lower; the first rows
    // meet blank paper.
    m.moved = compare(shown, printed, [line](int i, int j) { return std::pair{i, j - line}; });
    m.mirrored = compare(shown, printed, [w](int i, int j) { return std::pair{w - 1 - i, j}; });
    m.shownDarkness = meanDarkness(shown);
    for (double c : printed) m.printedInk += c / double(printed.size());
    return m;
}

std::string PageMatch::summary() const {
    return fmt::format(
        "shown darkness {:.4f}, printed ink {:.4f}; correlation {:.3f}, mean error {:.4f} "
        "(registration {},{} px); upside down {:.3f}, moved {} px down {:.3f}, mirrored {:.3f}",
        shownDarkness, printedInk, same.correlation, same.error, same.dx, same.dy, flipped.correlation, line,
        moved.correlation, mirrored.correlation);
}

void writeCells(const std::string& path, const std::vector<double>& cells, int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Clamped so that the grey fits its byte: darkness 0.25 becomes 191, or 0xBFBFBF.
            double c = std::clamp(cells[static_cast<size_t>(y) * w + x], 0.0, 1.0);
            auto g = static_cast<uint32_t>(std::lround(255 * (1 - c)));
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = (g << 16) | (g << 8) | g;
        }
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

// Colours are lost here: the picture is written as the darkness that compare works with.
void writeBitmap(const std::string& path, const Bitmap& b) {
    std::vector<double> cells;
    for (auto v : b.pixels) cells.push_back(darknessOf(v));
    writeCells(path, cells, b.width, b.height);
}

}  // namespace e2e
