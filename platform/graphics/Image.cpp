/*
 * Loads PNG and JPEG files into cairo image surfaces and gives read access to their pixels. Files
 * are told apart by their first bytes; a PNG then passes a size check and a chunk check before
 * cairo decodes it, and the result is brought to a 32-bit format. Each Image owns one surface
 * reference and releases it on destruction. Named resources go through the same PNG path, behind a
 * cache guarded by a mutex.
 */
#include "platform/graphics/Image.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Jpeg.h"

namespace platform {

namespace {

// cairo loads some PNGs into formats other than ARGB32/RGB24; everyone downstream reads
// 32-bit words, so such bitmaps are repainted once.
cairo_surface_t* normalized(cairo_surface_t* surface) {
    // Takes over the caller's reference: the surface is either returned or destroyed. cairo
    // reports a failed PNG load through the surface's status, not a null pointer, so this test is
    // what catches a missing or broken file.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24) return surface;
    cairo_surface_t* copy = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // The second pass checks the copy's status, so a failed allocation ends as nullptr; a good
    // copy is ARGB32 and returns at the format test.
    return normalized(copy);
}

std::uint32_t bigEndian32(const unsigned char* p) {
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit
    // a signed int. Bytes 00 00 01 2C give 300.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The size a PNG declares in its header chunk, which must come first; nothing for a file
// too short or shaped otherwise.
std::optional<std::pair<std::int64_t, std::int64_t>> pngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // The 24 bytes are the signature (8), the chunk length (4), its type at 12, the width at 16
    // and the height at 20.
    if (in.gcount() < static_cast<std::streamsize>(sizeof head) || std::memcmp(head + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return std::make_pair(std::int64_t{bigEndian32(head + 16)}, std::int64_t{bigEndian32(head + 20)});
}

// Whether every chunk fits in the file. libpng sets aside a chunk's declared length before
// reading it: a few hundred bytes declaring a 2 GB text chunk cost 2 GB and seconds.
bool pngChunksFit(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::int64_t end = in.tellg();
    // Chunks start after the 8-byte signature and take 12 bytes (length, type, checksum) besides
    // their data: a 13-byte IHDR at 8 puts the next chunk at 33.
    for (std::int64_t at = 8; at + 8 <= end;) {
        unsigned char head[8];
        if (!in.seekg(at) || !in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
        std::int64_t length = bigEndian32(head);
        // 0x7FFFFFFF is the longest chunk PNG permits. The sums are 64-bit, so a huge declared
        // length cannot wrap round and seem to fit.
        if (length > 0x7FFFFFFF || at + 12 + length > end) return false;
        if (std::memcmp(head + 4, "IEND", 4) == 0) return true;
        at += 12 + length;
    }
    return true;
}

std::shared_ptr<Image> loadPng(const std::string& path) {
    auto size = pngSize(path);
    // These checks must precede the cairo call below, which allocates the whole bitmap from the
    // declared size.
    if (!size || !Image::acceptsPixelCount(size->first, size->second, path)) return nullptr;
    if (!pngChunksFit(path)) {
        log("Image refused: {} has a chunk longer than the file", path);
        return nullptr;
    }
    cairo_surface_t* surface = normalized(cairo_image_surface_create_from_png(path.c_str()));
    if (!surface) return nullptr;
    return std::make_shared<Image>(surface);
}

}  // namespace

// A scale that is zero, negative or NaN becomes 1, so size() can divide by it.
Image::Image(cairo_surface_t* surface, float scale, ImageOrientation orientation)
    : surface_(surface), scale_(scale > 0 ? scale : 1), orientation_(orientation) {
    // Finishes pending cairo drawing, since data() and pixel() read the memory directly.
    cairo_surface_flush(surface_);
}

Image::~Image() {
    cairo_surface_destroy(surface_);
}

std::shared_ptr<Image> Image::named(const std::string& name) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<Image>> cache;
    std::string file = name.find('.') == std::string::npos ? name + ".png" : name;
    // Held while loading too, so threads asking for the same new picture decode it once. "logo"
    // and "logo.png" share one entry.
    std::lock_guard lock(mutex);
    if (auto it = cache.find(file); it != cache.end()) return it->second;
    auto image = loadPng(Paths::resourceFile(file));
    // Failures are not remembered: the next call tries the file again. Cached pictures stay for
    // the life of the process.
    if (image) cache.emplace(file, image);
    return image;
}

std::shared_ptr<Image> Image::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    char magic[8] = {};
    in.read(magic, sizeof magic);
    if (in.gcount() >= 8 && std::string(magic, 8) == "\x89PNG\r\n\x1a\n") return loadPng(path);
    if (in.gcount() >= 2 && static_cast<unsigned char>(magic[0]) == 0xFF &&
        static_cast<unsigned char>(magic[1]) == 0xD8) {
        // The signature test consumed the first bytes, and the decoder needs the file from its
        // start.
        in.seekg(0);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return Jpeg::decode(data, path);
    }
    return nullptr;
}

bool Image::acceptsPixelCount(std::int64_t w, std::int64_t h, const std::string& what) {
    // Dividing avoids the overflow that w * h could reach with two 32-bit sides. With h = 10000
    // the widest accepted w is 20000; testing h > 0 first also rules out division by zero.
    if (w > 0 && h > 0 && w <= maxPixels / h) return true;
    log("Image refused: {} declares {} x {} pixels (limit {})", what, w, h, maxPixels);
    return false;
}

Size Image::size() const {
    Size stored{pixelWidth() / scale_, pixelHeight() / scale_};
    switch (orientation_) {
        case ImageOrientation::Left:
        case ImageOrientation::Right:
        case ImageOrientation::LeftMirrored:
        case ImageOrientation::RightMirrored:
            // A 4000 x 3000 bitmap at scale 2 stored as Right is 2000 x 1500 points as stored and
            // answers 1500 x 2000.
            return {stored.height, stored.width};
        default:
            return stored;
    }
}

int Image::pixelWidth() const {
    return cairo_image_surface_get_width(surface_);
}

int Image::pixelHeight() const {
    return cairo_image_surface_get_height(surface_);
}

int Image::stride() const {
    return cairo_image_surface_get_stride(surface_);
}

const uint8_t* Image::data() const {
    return cairo_image_surface_get_data(surface_);
}

uint32_t Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return 0;
    // The stride counts bytes and may include padding, so the row is found in bytes before x
    // indexes whole words.
    uint32_t word = reinterpret_cast<const uint32_t*>(data() + static_cast<size_t>(y) * stride())[x];
    // cairo leaves the top byte of RGB24 words undefined, so it is set to opaque here.
    if (cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_RGB24) word |= 0xFF000000u;
    return word;
}

bool Image::writePng(const std::string& path) const {
    // Neither orientation nor scale is passed on, so a picture stored sideways is written
    // sideways.
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace platform
