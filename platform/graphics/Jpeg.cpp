/*
 * Converts between Image bitmaps and JPEG bytes with libjpeg, working directly on cairo's 32-bit
 * pixel rows. Encoding flushes the surface and feeds its rows to compress; decoding checks the
 * header's dimensions, fills a new surface through jpegcodec::readInto, and only then reads the
 * EXIF orientation from the same bytes. A fatal libjpeg error jumps back to the setjmp in compress
 * or decompress, which cleans up and turns it into an empty vector or nullptr.
 */
#include <libexif/exif-data.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/Jpeg.h"
#include "platform/graphics/JpegCodec.h"

namespace platform {

namespace {

using jpegcodec::cairoSpace;
using jpegcodec::ErrorManager;

// Only C objects live between setjmp and the library calls, so a longjmp skips no destructor.
bool compress(const uint8_t* pixels, int width, int height, int stride, int quality, unsigned char** out,
              unsigned long* outSize) {
    jpeg_compress_struct info;
    ErrorManager error;
    info.err = jpegcodec::install(error);
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 4;
    info.in_color_space = cairoSpace;
    // The defaults are derived from in_color_space, so that must be set first; they also reset the
    // quality, so jpeg_set_quality must follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg advances next_scanline itself. The size_t cast keeps the row offset from being
        // computed in int.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

constexpr int kMaxSide = 32767;  // cairo's largest image surface

cairo_surface_t* decompress(const uint8_t* data, size_t size, const std::string& what) {
    jpeg_decompress_struct info;
    ErrorManager error;
    // Volatile because readInto changes it after setjmp: without that, its value after a longjmp
    // would be indeterminate and the surface could not be freed reliably.
    cairo_surface_t* volatile surface = nullptr;
    info.err = jpegcodec::install(error);
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface) cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxSide ||
        info.image_height > kMaxSide ||
        !Image::acceptsPixelCount(info.image_width, info.image_height, what)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // jpeg_read_header picks a default output space, so this choice has to come after it.
    info.out_color_space = cairoSpace;
    jpeg_start_decompress(&info);
    bool made = jpegcodec::readInto(info, surface);
    jpeg_destroy_decompress(&info);
    if (!made) return nullptr;
    return surface;
}

ImageOrientation exifOrientation(const std::vector<uint8_t>& data) {
    ExifData* exif = exif_data_new_from_data(data.data(), static_cast<unsigned int>(data.size()));
    if (!exif) return ImageOrientation::Up;
    int code = 0;
    if (ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION);
        entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2) {
        // The entry's bytes follow the EXIF block's own byte order: 00 06 in big-endian data and
        // 06 00 in little-endian data both give 6. The entry belongs to `exif`, so it is read
        // before the unref.
        code = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    }
    exif_data_unref(exif);
    return jpegcodec::orientationFromExif(code);
}

}  // namespace

std::vector<uint8_t> Jpeg::encode(const Image& image, float quality) {
    // 0.9 becomes 90. A quality of 0.004 rounds to 0 and is raised to 1 in the call below.
    int q = static_cast<int>(std::lround(std::clamp(quality, 0.0f, 1.0f) * 100));
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    cairo_surface_flush(image.surface());
    bool ok = compress(image.data(), image.pixelWidth(), image.pixelHeight(), image.stride(), std::max(q, 1),
                       &out, &outSize);
    std::vector<uint8_t> result;
    if (ok && out) result.assign(out, out + outSize);
    std::free(out);
    return result;
}

std::shared_ptr<Image> Jpeg::decode(const std::vector<uint8_t>& data, const std::string& what) {
    if (data.size() < 4) return nullptr;
    cairo_surface_t* surface = decompress(data.data(), data.size(), what);
    if (!surface) return nullptr;
    return std::make_shared<Image>(surface, 1, exifOrientation(data));
}

}  // namespace platform
