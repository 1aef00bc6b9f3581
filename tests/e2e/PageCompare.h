#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "E2EHarness.h"
#include "PclRaster.h"

// A printed page against the page the preview showed on the screen: both
// brought to the screen's size, ink against darkness.
namespace e2e {

// 0 white .. 1 black.
double darknessOf(uint32_t rgb);
double meanDarkness(const Bitmap& b);

// The page the print preview shows now, from a screenshot of this step (the
// page is also written beside it, as ...-<step>-page.png); the preview's
// picture sits left of its header's Print button.
std::optional<Bitmap> shownPreviewPage(const App& app, const std::string& step, bool tablet = false);

// A printed page of pw x ph dots reduced to w x h cells: each cell the mean of
// `ink` (0..1) over its dots.
std::vector<double> reduce(int pw, int ph, const std::function<double(int x, int y)>& ink, int w, int h);
// A decoded PCL raster, over its whole width and extent.
std::vector<double> reduce(const PclRaster::Page& page, int w, int h);
// A decoded PCL raster on its sheet: the raster (the printer's printable area) starts
// (left, top) dots from the sheet's corner, the sheet is sheetWidth x sheetHeight dots, and
// the paper round the raster is blank.
std::vector<double> reduce(const PclRaster::Page& page, int left, int top, int sheetWidth, int sheetHeight,
                           int w, int h);

// The printed cells, taken through `map` (identity, flipped, moved), against
// the shown page, tried at every registration up to one pixel each way (the
// page's edges fall between pixels on the screen): the best correlation of
// ink and darkness, and the mean |ink - darkness| there.
struct Match {
    double correlation = -1, error = 1;
    int dx = 0, dy = 0;
};
using CellMap = std::function<std::pair<int, int>(int i, int j)>;
Match compare(const Bitmap& shown, const std::vector<double>& printed, const CellMap& map);

// The printed page as it came, and taken upside down, moved down by about a
// line and mirrored: a right page matches, the wrong ones fall well below it.
struct PageMatch {
    Match same, flipped, moved, mirrored;
    int line = 0;  // pixels moved
    double shownDarkness = 0, printedInk = 0;
    std::string summary() const;
};
PageMatch matchPage(const Bitmap& shown, const std::vector<double>& printed);

// Grey cells (0..1 ink) and bitmaps as PNGs, to look at beside the screenshots.
void writeCells(const std::string& path, const std::vector<double>& cells, int w, int h);
void writeBitmap(const std::string& path, const Bitmap& b);

}  // namespace e2e
