/*
 * Presents a window onto another page source as a page of its own. The constructor clips the
 * content box to the page and fixes the window once; after that each row request is shifted by the
 * window's origin, read from the wrapped page and cut to the window's columns. The wrapped source
 * is held by reference and must outlive this object.
 */
#include "PrintableRegion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

PageRect intersection(const PageRect& a, const PageRect& b) {
    std::int32_t x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    std::int32_t right = std::min(a.right(), b.right()), bottom = std::min(a.bottom(), b.bottom());
    // Rectangles that don't overlap give zero size, never a negative one, so empty() holds.
    if (right <= x || bottom <= y) return {x, y, 0, 0};
    return {x, y, right - x, bottom - y};
}

}  // namespace

PrintableRegion::PrintableRegion(PageSource& page, const PageRect& area) : page_(page) {
    page_.pageSource_getWidth(pageRect_.width, pageRect_.height);
    content_ = intersection(page_.pageSource_contentRect(), pageRect_);
    region_ = place(area, content_);
    row_.resize(std::size_t(std::max(pageRect_.width, 0)) * 3);
}

// An area of 800 x 1000 with content of 1000 x 1000 gives scale 0.8 and a region of 1000 x 1250,
// starting 125 rows above the content. At scale 1 the size stays the area's and only the position
// changes.
PageRect PrintableRegion::place(const PageRect& area, const PageRect& content) {
    if (area.empty() || content.empty() || area.contains(content)) return area;
    // Moved onto the area when only its place keeps it off; shrunk, keeping
    // its shape, when it is larger.
    double scale = std::min({1.0, double(area.width) / content.width, double(area.height) / content.height});
    std::int32_t width = std::int32_t(std::lround(area.width / scale));
    std::int32_t height = std::int32_t(std::lround(area.height / scale));
    return {content.x - (width - content.width) / 2, content.y - (height - content.height) / 2, width,
            height};
}

void PrintableRegion::pageSource_getWidth(std::int32_t& width, std::int32_t& height) {
    width = region_.width;
    height = region_.height;
}

PageRect PrintableRegion::pageSource_contentRect() {
    PageRect inRegion = content_;
    inRegion.x -= region_.x;
    inRegion.y -= region_.y;
    return intersection(inRegion, {0, 0, region_.width, region_.height});
}

void PrintableRegion::pageSource_populateData(std::uint8_t* data, std::int32_t forRow, bool mono) {
    const std::size_t bytes = mono ? 1 : 3;
    const std::uint8_t white = mono ? 0 : 255;
    std::memset(data, white, std::size_t(std::max(region_.width, 0)) * bytes);
    // With region_.y at -5, rows 0 to 4 stay blank and row 5 reads page row 0.
    std::int32_t row = region_.y + forRow;
    if (row < 0 || row >= pageRect_.height) return;
    // The columns of the page inside the region; the rest stays white.
    std::int32_t from = std::max(region_.x, 0), to = std::min(region_.right(), pageRect_.width);
    if (to <= from) return;
    // The source writes a full page row, which may be wider than data, so it goes through row_
    // first.
    page_.pageSource_populateData(row_.data(), row, mono);
    std::memcpy(data + std::size_t(from - region_.x) * bytes, row_.data() + std::size_t(from) * bytes,
                std::size_t(to - from) * bytes);
}
