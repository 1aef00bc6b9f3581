// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <libexif/exif-data.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/Jpeg.h"

namespace platform {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void errorExit(j_common_ptr info) {
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void silentMessage(j_common_ptr) {}

// cairo's 32-bit words in memory: B, G, R, X on little-endian machines.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr J_COLOR_SPACE kCairoSpace = JCS_EXT_XRGB;
#else
constexpr J_COLOR_SPACE kCairoSpace = JCS_EXT_BGRX;
#endif

// Only C objects live between setjmp and the library calls, so a longjmp skips no destructor.
bool compress(const uint8_t* pixels, int width, int height, int stride, int quality, unsigned char** out,
              unsigned long* outSize) {
    jpeg_compress_struct info;
    ErrorManager error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = errorExit;
    error.base.output_message = silentMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 4;
    info.in_color_space = kCairoSpace;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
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
    cairo_surface_t* volatile surface = nullptr;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = errorExit;
    error.base.output_message = silentMessage;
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
    info.out_color_space = kCairoSpace;
    jpeg_start_decompress(&info);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(info.output_width),
                                         static_cast<int>(info.output_height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        jpeg_destroy_decompress(&info);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + static_cast<size_t>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    return surface;
}

ImageOrientation exifOrientation(const std::vector<uint8_t>& data) {
    ExifData* exif = exif_data_new_from_data(data.data(), static_cast<unsigned int>(data.size()));
    if (!exif) return ImageOrientation::Up;
    int code = 0;
    if (ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION);
        entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2) {
        code = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    }
    exif_data_unref(exif);
    switch (code) {
        case 2:
            return ImageOrientation::UpMirrored;
        case 3:
            return ImageOrientation::Down;
        case 4:
            return ImageOrientation::DownMirrored;
        case 5:
            return ImageOrientation::LeftMirrored;
        case 6:
            return ImageOrientation::Right;
        case 7:
            return ImageOrientation::RightMirrored;
        case 8:
            return ImageOrientation::Left;
        default:
            return ImageOrientation::Up;
    }
}

}  // namespace

std::vector<uint8_t> Jpeg::encode(const Image& image, float quality) {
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
