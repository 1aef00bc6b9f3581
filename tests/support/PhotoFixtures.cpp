/*
 * Writes JPEG and PNG files from a function giving each pixel as 0xRRGGBB, and points the user's
 * picture folder at a test directory. A JPEG is built in memory: encode makes the optional
 * thumbnail, exifBlock wraps it with the orientation, and encode runs again for the picture with
 * that block inside. Another writer alters the size in the header of a small encoded file.
 * Wrapping a pixel function with storedFor gives the turned layout that matches an orientation
 * code.
 */
#include "PhotoFixtures.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <cairo.h>
#include <libexif/exif-data.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace photofixtures {

namespace {

std::vector<uint8_t> encode(int w, int h, const Pixels& pixels, int quality,
                            const std::vector<uint8_t>& app1) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // libjpeg accepts extra markers only after the compressor has started and before the first
    // scanline is written.
    if (!app1.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    while (info.next_scanline < info.image_height) {
        int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < w; ++x) {
            uint32_t c = pixels(x, y);
            row[x * 3] = (c >> 16) & 0xFF;
            row[x * 3 + 1] = (c >> 8) & 0xFF;
            row[x * 3 + 2] = c & 0xFF;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(out, out + size);
    // The library allocated this buffer with malloc and leaves it to the caller, even after the
    // compressor is destroyed.
    std::free(out);
    return bytes;
}

std::vector<uint8_t> exifBlock(int orientation, std::vector<uint8_t> thumbnail) {
    ExifData* exif = exif_data_new();
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    // The entry must belong to a directory before it is initialized, because libexif takes the
    // byte order from its parent. The directory holds its own reference, so the unref below gives
    // up only ours.
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(orientation));
    exif_entry_unref(entry);
    if (!thumbnail.empty()) {
        // The thumbnail is copied into malloc memory because exif_data_unref frees it along with
        // the rest.
        exif->data = static_cast<unsigned char*>(std::malloc(thumbnail.size()));
        std::memcpy(exif->data, thumbnail.data(), thumbnail.size());
        exif->size = static_cast<unsigned>(thumbnail.size());
    }
    unsigned char* buf = nullptr;
    unsigned int len = 0;
    exif_data_save_data(exif, &buf, &len);
    std::vector<uint8_t> block(buf, buf + len);
    std::free(buf);
    exif_data_unref(exif);
    return block;
}

bool save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

bool writeJpeg(const std::string& path, int w, int h, const Pixels& pixels, int exifOrientation, int quality,
               int thumbnailSide) {
    std::vector<uint8_t> app1;
    if (exifOrientation > 0 || thumbnailSide > 0) {
        std::vector<uint8_t> thumb;
        if (thumbnailSide > 0) {
            int longer = std::max(w, h);
            // Scales the longer side to thumbnailSide and keeps the shape: 400 by 100 with a side
            // of 100 gives 100 by 25. Very thin pictures keep at least one pixel.
            int tw = std::max(1, w * thumbnailSide / longer), th = std::max(1, h * thumbnailSide / longer);
            thumb = encode(tw, th, [&](int x, int y) { return pixels(x * w / tw, y * h / th); }, 80, {});
        }
        // A thumbnail asked for without an orientation gets code 1, which means upright.
        app1 = exifBlock(exifOrientation > 0 ? exifOrientation : 1, std::move(thumb));
    }
    return save(path, encode(w, h, pixels, quality, app1));
}

bool writeBombJpeg(const std::string& path, int w, int h) {
    // Only this 16 by 16 grey picture is really encoded, so the file stays small whatever size is
    // claimed.
    auto bytes = encode(16, 16, [](int, int) { return 0x808080u; }, 90, {});
    // The frame header (SOF0: FF C0, length, precision, height, width) says the lie.
    for (size_t i = 2; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            // Sizes are stored high byte first in 16 bits: a height of 30000 becomes 0x75, 0x30.
            // Values above 65535 would lose their upper bits.
            bytes[i + 5] = static_cast<uint8_t>(h >> 8);
            bytes[i + 6] = static_cast<uint8_t>(h & 0xFF);
            bytes[i + 7] = static_cast<uint8_t>(w >> 8);
            bytes[i + 8] = static_cast<uint8_t>(w & 0xFF);
            return save(path, bytes);
        }
    }
    return false;
}

bool writePng(const std::string& path, int w, int h, const Pixels& pixels) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    // Cairo wants a flush before its pixels are touched directly and mark_dirty afterwards. Rows
    // are found by the stride, which may be longer than the pixels need.
    cairo_surface_flush(s);
    auto* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride)[x] =
                0xFF000000u | pixels(x, y);
    cairo_surface_mark_dirty(s);
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

Pixels storedFor(int code, int uw, int uh, Pixels upright, int& storedW, int& storedH) {
    // Codes 5 to 8 exchange the axes: an upright 40 by 30 picture is stored as 30 by 40.
    bool across = code >= 5;
    storedW = across ? uh : uw;
    storedH = across ? uw : uh;
    int sw = storedW, sh = storedH;
    // Where stored pixel (i, j) appears in the upright picture, by the EXIF definitions.
    return [=](int i, int j) {
        int u = i, v = j;
        switch (code) {
            case 2:
                u = sw - 1 - i;
                break;
            case 3:
                u = sw - 1 - i;
                v = sh - 1 - j;
                break;
            case 4:
                v = sh - 1 - j;
                break;
            case 5:
                u = j;
                v = i;
                break;
            case 6:
                // For a 40 by 30 upright picture the stored height is 40, so stored (0, 0) shows
                // upright (39, 0), the top right corner.
                u = sh - 1 - j;
                v = i;
                break;
            case 7:
                u = sh - 1 - j;
                v = sw - 1 - i;
                break;
            case 8:
                u = j;
                v = sw - 1 - i;
                break;
            // Code 1 and unknown codes leave the picture as it is.
            default:
                break;
        }
        return upright(u, v);
    };
}

Pixels quadrants(int w, int h) {
    return [w, h](int x, int y) -> uint32_t {
        // With an odd size the middle column or row goes to the right or bottom half: a width of 5
        // splits into 2 and 3.
        bool right = x >= w / 2, bottom = y >= h / 2;
        if (!bottom) return right ? 0x00C000u : 0xE00000u;
        return right ? 0xF0E000u : 0x0000E0u;
    };
}

TempPictures::TempPictures(const std::string& base, const std::string& name) {
    // Whether each variable was set is kept apart from its value, so the destructor can remove one
    // that did not exist before.
    if (const char* h = std::getenv("HOME")) hadHome_ = true, oldHome_ = h;
    if (const char* c = std::getenv("XDG_CONFIG_HOME")) hadConfig_ = true, oldConfig_ = c;
    std::string home = base + "/home", config = base + "/config";
    path_ = home + "/" + name;
    std::filesystem::create_directories(path_);
    std::filesystem::create_directories(config);
    // The dollar sign is written literally, to be expanded by whoever reads the file. The
    // temporary stream closes at the end of this statement, before the environment points here.
    std::ofstream(config + "/user-dirs.dirs") << "# written by the test\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                              << "XDG_PICTURES_DIR=\"$HOME/" << name << "\"\n";
    // The environment belongs to the whole process, so two of these objects must be destroyed in
    // reverse order of creation to bring back the first values.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

TempPictures::~TempPictures() {
    if (hadHome_)
        setenv("HOME", oldHome_.c_str(), 1);
    else
        unsetenv("HOME");
    if (hadConfig_)
        setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        // Each colour channel is compared by itself and the top byte is ignored. A difference
        // equal to the tolerance passes: 0x100000 and 0x180000 are near at 8 but not at 7.
        int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

}  // namespace photofixtures
