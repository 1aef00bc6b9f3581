#pragma once

#include <cstdint>
#include <vector>

#include "PageSource.h"

// The pixels of a page that a driver gets for its printable area, as a page
// source of their own. A page image has 120 pixels an inch, its origin at the
// paper's top-left corner, and keeps its content inside a margin wider than
// any printer's unprintable border: handed the area's own pixels, told that
// they fill the area, the driver scales them to its resolution and the
// content prints at its true size. Only a content that does not fit the area
// is shrunk: the region is then larger than the area, of the area's shape and
// centred on the content, so that the driver's scaling shrinks it evenly.
// Pixels outside the page read as blank paper.
class PrintableRegion : public PageSource {
public:
    // area: the driver's printable area in the page's pixels; it may reach
    // past the page's edges (papers printed to the edge, bleed included).
    PrintableRegion(PageSource& page, const PageRect& area);

    // The region of a page to hand on for that area and content box.
    static PageRect place(const PageRect& area, const PageRect& content);

    // The page's pixels handed on, for the driver to fit to its printable
    // area: of the area's size, unless the content had to be shrunk.
    const PageRect& region() const { return region_; }

    void pageSource_getWidth(std::int32_t& width, std::int32_t& height) override;
    void pageSource_populateData(std::uint8_t* data, std::int32_t forRow, bool mono) override;
    bool pageSource_cancelled() override { return page_.pageSource_cancelled(); }
    PageRect pageSource_contentRect() override;

private:
    PageSource& page_;
    PageRect pageRect_;  // the whole page, in its pixels
    PageRect content_;   // the page's content box, inside the page
    PageRect region_;
    std::vector<std::uint8_t> row_;  // one row of the page
};
