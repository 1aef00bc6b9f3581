#pragma once

#include <cstdint>

// A rectangle of a printed page, in its pixels (120 an inch).
struct PageRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;

    bool operator==(const PageRect&) const = default;

    std::int32_t right() const { return x + width; }
    std::int32_t bottom() const { return y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    bool contains(const PageRect& r) const {
        return r.x >= x && r.y >= y && r.right() <= right() && r.bottom() <= bottom();
    }
};

// Where a driver bridge pulls the page it prints, one row at a time, top to
// bottom. Implemented by the nearby job sender.
class PageSource {
public:
    virtual ~PageSource() = default;

    // The page size in pixels (width and height of the row capture, truncated).
    virtual void pageSource_getWidth(std::int32_t& width, std::int32_t& height) = 0;
    // Fills data with row forRow (0 = top): 3 bytes per pixel (red, green,
    // blue) when mono is false; 1 byte per pixel, 255 minus the integer mean of
    // the three (white 0, black 255), when mono is true. data holds 3 x width
    // or width bytes.
    virtual void pageSource_populateData(std::uint8_t* data, std::int32_t forRow, bool mono) = 0;
    // The page is no longer wanted (the job was stopped): a bridge gives up
    // rendering it and fails the page.
    virtual bool pageSource_cancelled() { return false; }
    // The part of the page that holds its content (the rest is blank paper),
    // in the page's pixels. Unless a source knows better, all of it.
    virtual PageRect pageSource_contentRect();
};
