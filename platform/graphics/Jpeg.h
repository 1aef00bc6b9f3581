#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

namespace platform {

class Jpeg {
public:
    // The stored bitmap encoded as a baseline JPEG (RGB, 4:2:0) at `quality` from 0 to 1
    // (0.9 gives libjpeg quality 90). Transparent pixels come out as their premultiplied
    // colour (black), so callers draw on an opaque background. Empty on failure.
    static std::vector<uint8_t> encode(const Image& image, float quality);
    // A JPEG file's bytes decoded into an opaque bitmap at scale 1, with the orientation its
    // EXIF data gives (Up without one). nullptr for data that is not a JPEG libjpeg can
    // decode to RGB (CMYK files are not).
    // A header declaring more than Image::maxPixels is refused before decoding; `what` names
    // the data in that log line.
    static std::shared_ptr<Image> decode(const std::vector<uint8_t>& data,
                                         const std::string& what = "JPEG data");
};

}  // namespace platform
