/*
 * Reads a cairo page image as printed rows, upright or turned a quarter. Setting an image sizes
 * the row buffer, captureRow fills it, and argb then reads single pixels from it, so each read
 * refers to the row captured last. The lock guards the image pointer, not the row buffer's reads.
 */
#include "ImagePixels.h"

#include <cstring>

namespace {

// cairo's native 0xAARRGGBB word into the row's byte order A, R, G, B.
inline uint32_t toRowOrder(uint32_t word) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return word;
#else
    // On a little-endian machine 0xFF102030 lies in memory as 30 20 10 FF; swapped, it lies as FF
    // 10 20 30.
    return __builtin_bswap32(word);
#endif
}

size_t rowWidth(const platform::Image* image, bool landscape) {
    if (!image) return 0;
    return static_cast<size_t>(landscape ? image->pixelHeight() : image->pixelWidth());
}

}  // namespace

// landscape_ has to be set before the body runs, because setImage uses it to size the row.
ImagePixels::ImagePixels(std::shared_ptr<platform::Image> image, bool landscape) : landscape_(landscape) {
    setImage(std::move(image));
}

platform::Size ImagePixels::size() const {
    auto img = image();
    if (!img) return {};
    float w = static_cast<float>(img->pixelWidth()), h = static_cast<float>(img->pixelHeight());
    return landscape_ ? platform::Size{h, w} : platform::Size{w, h};
}

platform::Rect ImagePixels::printedRect(const platform::Rect& imageRect) const {
    auto img = image();
    if (!landscape_ || !img) return imageRect;
    // Printed pixel (k, r) is image pixel (r, H - 1 - k).
    float h = static_cast<float>(img->pixelHeight());
    // In an image 200 high, the rectangle at (10, 20), 30 wide and 40 high, moves to (200 - 60,
    // 10) = (140, 10) and becomes 40 wide and 30 high.
    return {h - imageRect.maxY(), imageRect.minX(), imageRect.height(), imageRect.width()};
}

std::shared_ptr<platform::Image> ImagePixels::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

void ImagePixels::setImage(std::shared_ptr<platform::Image> image) {
    std::lock_guard lock(mutex_);
    image_ = std::move(image);
    pixelData_.assign(rowWidth(image_.get(), landscape_) * 4, 0);
}

void ImagePixels::captureRow(int32_t row) {
    // This shared pointer keeps the image alive for the whole row, even if setImage replaces it
    // meanwhile.
    auto img = image();
    if (!img) return;
    const int w = img->pixelWidth(), h = img->pixelHeight();
    const size_t width = pixelData_.size() / 4;
    const int rows = landscape_ ? w : h;
    // The width test catches a buffer sized for a different image, which the loops below would
    // otherwise read or write past.
    if (row < 0 || row >= rows || width != rowWidth(img.get(), landscape_)) {
        std::memset(pixelData_.data(), 0xFF, pixelData_.size());
        return;
    }
    // In RGB24 cairo leaves the top byte undefined, so alpha is forced to 255; other formats keep
    // theirs.
    const uint32_t opaque =
        cairo_image_surface_get_format(img->surface()) == CAIRO_FORMAT_RGB24 ? 0xFF000000u : 0;
    const uint8_t* data = img->data();
    const size_t stride = static_cast<size_t>(img->stride());
    uint32_t* out = reinterpret_cast<uint32_t*>(pixelData_.data());
    if (!landscape_) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(data + stride * static_cast<size_t>(row));
        for (size_t k = 0; k < width; ++k) out[k] = toRowOrder(in[k] | opaque);
    } else {
        // Element k is image pixel (row, H - 1 - k): the column read upwards.
        const uint8_t* p = data + stride * static_cast<size_t>(h - 1) + 4 * static_cast<size_t>(row);
        for (size_t k = 0; k < width; ++k, p -= stride) {
            uint32_t word;
            std::memcpy(&word, p, 4);
            out[k] = toRowOrder(word | opaque);
        }
    }
}

uint32_t ImagePixels::argb(int32_t column) const {
    if (column < 0 || static_cast<size_t>(column) >= pixelData_.size() / 4) return 0xFFFFFFFFu;
    uint32_t word;
    // The bytes FF 10 20 30 give 0x302010FF.
    std::memcpy(&word, pixelData_.data() + 4 * static_cast<size_t>(column), 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap32(word);
#endif
    return word;
}
