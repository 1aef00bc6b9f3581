#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

// Turns a page image into the printer's pixel rows one row at a time, so that a page is
// never converted as a whole. In landscape the rows are the image's columns, read from its
// bottom edge to its top edge: the printed page shows the image a quarter turn clockwise.
// Page images are composed at scale 1, so points and pixels are the same here.
class ImagePixels {
public:
    ImagePixels(std::shared_ptr<platform::Image> image, bool landscape);

    // The printed page in pixels: the image's width and height, exchanged in landscape.
    platform::Size size() const;
    // Where a rectangle of the image lies on the printed page, in its pixels.
    platform::Rect printedRect(const platform::Rect& imageRect) const;
    // Fills the row buffer with row `row` of the printed page (0 = top). A row outside the
    // page reads as blank paper (opaque white).
    void captureRow(int32_t row);
    // A pixel of the current row: its bytes alpha, red, green, blue read as one little-endian
    // word (alpha in bits 0-7, red 8-15, green 16-23, blue 24-31), colour premultiplied.
    // A column outside the row reads as opaque white.
    uint32_t argb(int32_t column) const;

    std::shared_ptr<platform::Image> image() const;
    // Also resizes the row buffer to the new image's row width.
    void setImage(std::shared_ptr<platform::Image> image);
    bool landscape() const { return landscape_; }
    // The current row: 4 bytes per pixel, alpha, red, green, blue.
    const std::vector<uint8_t>& pixelData() const { return pixelData_; }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<platform::Image> image_;
    std::vector<uint8_t> pixelData_;
    bool landscape_;
};
