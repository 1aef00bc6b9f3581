#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Image.h"

namespace platform {

enum class PhotoFormat : int { Jpeg = 0, Png = 1 };

// What a photo file's header says, read without decoding the picture.
struct PhotoHeader {
    PhotoFormat format = PhotoFormat::Jpeg;
    // The stored bitmap's size in pixels (not turned for the orientation).
    int width = 0, height = 0;
    ImageOrientation orientation = ImageOrientation::Up;
};

// Reads photo files (JPEG and PNG, told apart by content) for the picker: headers, thumbnails
// decoded at a reduced size, and picked photos decoded no larger than their use needs. Every
// call is safe from any thread. A failure answers nothing and says why in `error`.
class PhotoDecoder {
public:
    // Pictures with more pixels than the image loader's limit are refused before anything is
    // decoded (a header may claim 32767 x 32767 in a file of a few hundred bytes), with the
    // picker's one log line instead of the loader's.
    static constexpr int64_t maxPixels = Image::maxPixels;

    // Whether the first bytes are those of a JPEG or PNG file.
    static bool looksLikePhoto(const std::string& path);
    static std::optional<PhotoHeader> readHeader(const std::string& path, std::string& error);

    // A small picture whose shorter upright side has at least `minSide` pixels (all of the
    // photo when it is smaller), at scale 1 with the photo's orientation code. A JPEG is
    // decoded at a fraction of its size by the codec itself, or its EXIF thumbnail is used when
    // that is big enough and of the same shape.
    static std::shared_ptr<Image> thumbnail(const std::string& path, int minSide, std::string& error);

    // The photo with its longer side reduced to no fewer than `longSide` pixels (0: the whole
    // photo). Its size in points is the photo's own: the scale says how much it was reduced.
    static std::shared_ptr<Image> photo(const std::string& path, int longSide, std::string& error);
};

}  // namespace platform
