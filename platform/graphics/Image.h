#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"

namespace platform {

// How the stored bitmap lies relative to the upright picture (the camera's orientation).
// Up: as stored. Down: turned 180 degrees. Left: the stored top row is the picture's left
// edge, read upwards. Right: the stored top row is the picture's right edge, read downwards.
// The mirrored forms are those four flipped left to right.
// JPEG files map EXIF orientation 1..8 to Up, UpMirrored, Down, DownMirrored, LeftMirrored,
// Right, RightMirrored, Left.
enum class ImageOrientation : int {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

// An immutable picture: a stored bitmap (a cairo image surface, premultiplied ARGB32 or RGB24,
// one native-endian 0xAARRGGBB word per pixel), its orientation code and its scale (pixels per
// point). Safe to read from several threads at once. Held by std::shared_ptr; nullptr is "no
// image".
class Image {
public:
    // Adopts one reference to `surface` (must be an image surface in a good state).
    explicit Image(cairo_surface_t* surface, float scale = 1,
                   ImageOrientation orientation = ImageOrientation::Up);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A PNG of the Resources folder, by file name ("splash-wifi-send.png"; ".png" is added when
    // the name has no extension). Kept in a process-wide cache, as the same few pictures are
    // drawn over and over. nullptr when the file is missing or unreadable.
    static std::shared_ptr<Image> named(const std::string& name);
    // A PNG or JPEG file (told apart by content); a JPEG takes its EXIF orientation.
    // nullptr when the file cannot be read or decoded, or when its header declares more than
    // maxPixels pixels (refused before decoding, with one log line).
    static std::shared_ptr<Image> fromFile(const std::string& path);

    // The most pixels a file may declare to be decoded whole: well above any camera (the
    // largest sensors give about 150 million), far below what a few hundred bytes of
    // crafted header can ask for (32767 x 32767, a 4 GB bitmap).
    static constexpr std::int64_t maxPixels = 200'000'000;
    // Whether a picture of w x h pixels may be decoded; logs the refusal once per call.
    static bool acceptsPixelCount(std::int64_t w, std::int64_t h, const std::string& what);

    // The upright picture's size in points: the stored size divided by the scale, with width
    // and height exchanged for the orientations that lie across (Left, Right and their mirrors).
    Size size() const;
    float scale() const { return scale_; }
    ImageOrientation orientation() const { return orientation_; }

    // The stored bitmap.
    int pixelWidth() const;
    int pixelHeight() const;
    int stride() const;
    const uint8_t* data() const;
    cairo_surface_t* surface() const { return surface_; }
    // One stored pixel as premultiplied 0xAARRGGBB (alpha 255 for RGB24 bitmaps).
    uint32_t pixel(int x, int y) const;

    // Writes the stored bitmap as PNG (for tests and review); answers success.
    bool writePng(const std::string& path) const;

private:
    cairo_surface_t* surface_;
    float scale_;
    ImageOrientation orientation_;
};

}  // namespace platform
