/*
 * Renders a 32-bit page image through libgutenprint's callback interface. bareGutenprintPage keeps
 * a Bare record on its stack and points the file-wide `bare` at it; the library then asks
 * bareWidth and bareHeight for the size, pulls rows through bareRow and pushes the printer's bytes
 * into bareOut. The callbacks find their page through that pointer alone, so the library lock is
 * held for the whole page.
 */
#include "BareGutenprint.h"

#include <clocale>
#include <mutex>

#include "Gutenprint.h"

namespace {

// The page the callbacks read, set under the library's lock.
struct Bare {
    const platform::Image* image;
    std::vector<std::uint8_t>* keep;
    std::size_t out = 0;
    // The image's pixels on the printable area, as the application hands them: x, y, width, height.
    int area[4] = {0, 0, 0, 0};
};
Bare* bare = nullptr;

void bareNothing(stp_image_t*) {}
int bareWidth(stp_image_t*) {
    return bare->area[2];
}
int bareHeight(stp_image_t*) {
    return bare->area[3];
}
const char* bareName(stp_image_t*) {
    return "bench";
}
stp_image_status_t bareRow(stp_image_t*, unsigned char* data, size_t limit, int row) {
    const auto* image = bare->image;
    int width = bare->area[2];
    // The stride counts bytes, so the row offset is added before the cast and the left offset
    // after it, in whole pixels: with the area at 30, 20, row 0 starts at pixel 30 of image row
    // 20.
    const auto* line = reinterpret_cast<const std::uint32_t*>(
                           image->data() + static_cast<size_t>(row + bare->area[1]) * image->stride()) +
                       bare->area[0];
    // The buffer's size tells the format: one byte a pixel means grey, anything else is filled as
    // three-byte RGB.
    bool mono = limit == static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
        std::uint32_t p = line[x];
        unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        if (mono) {
            // Grey goes out inverted: white gives 255 - 765 / 3 = 0, black gives 255.
            data[x] = static_cast<unsigned char>(255 - (r + g + b) / 3);
        } else {
            data[3 * x] = static_cast<unsigned char>(r);
            data[3 * x + 1] = static_cast<unsigned char>(g);
            data[3 * x + 2] = static_cast<unsigned char>(b);
        }
    }
    return STP_IMAGE_STATUS_OK;
}
void bareOut(void*, const char* buffer, size_t bytes) {
    bare->out += bytes;
    if (bare->keep) bare->keep->insert(bare->keep->end(), buffer, buffer + bytes);
}
void bareErr(void*, const char*, size_t) {}

}  // namespace

bool bareGutenprintStart() {
    bool ok = stp_init() == 0;
    // The library leaves the process locale changed.
    std::setlocale(LC_ALL, "C");
    return ok;
}

std::size_t bareGutenprintPage(const platform::Image& image, std::vector<std::uint8_t>* keep) {
    std::lock_guard lock(Gutenprint::libraryLock());
    Bare state{&image, keep};
    bare = &state;
    const stp_printer_t* printer = stp_get_printer_by_driver("pcl-g_5e");
    if (!printer) return 0;
    stp_vars_t* v = stp_vars_create();
    stp_set_outfunc(v, bareOut);
    stp_set_errfunc(v, bareErr);
    stp_set_printer_defaults(v, printer);
    stp_merge_printvars(v, stp_printer_get_defaults(printer));
    // The page size is set before the imageable area is asked for, since the area depends on it.
    stp_set_string_parameter(v, "PageSize", "Letter");
    stp_set_string_parameter(v, "Quality", "Standard");
    stp_dimension_t left, right, bottom, top;
    stp_get_imageable_area(v, &left, &right, &bottom, &top);
    // Letter's printable area on this driver lies on whole pixels (120 an inch): 30..990 x 20..1300.
    state.area[0] = static_cast<int>(left * 120 / 72);
    state.area[1] = static_cast<int>(top * 120 / 72);
    state.area[2] = static_cast<int>((right - left) * 120 / 72);
    state.area[3] = static_cast<int>((bottom - top) * 120 / 72);
    stp_set_left(v, left);
    stp_set_top(v, top);
    stp_set_width(v, right - left);
    stp_set_height(v, bottom - top);
    stp_image_t im = {bareNothing, bareNothing, bareWidth,   bareHeight,
                      bareRow,     bareName,    bareNothing, nullptr};
    // The chain stops at the first step that fails, and the answer is then 0 whatever bareOut has
    // counted.
    bool ok = stp_verify(v) && stp_start_job(v, &im) && stp_print(v, &im) && stp_end_job(v, &im);
    stp_vars_destroy(v);
    bare = nullptr;
    return ok ? state.out : 0;
}
