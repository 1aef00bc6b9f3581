/*
 * Turns JPEG and PNG files into images, decoding JPEGs at a reduced size where that is enough. The
 * first bytes decide the format, and the dimensions are checked against maxPixels before a picture
 * is decoded. JPEG work goes through run(), once for the header and again for the pixels, while
 * PNG pictures are loaded whole. thumbnail() prefers the picture embedded in the EXIF block and
 * falls back to the file; photo() records the reduction in the image's scale, which keeps its size
 * in points.
 */
#include <libexif/exif-data.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/graphics/JpegCodec.h"
#include "platform/photos/PhotoDecoder.h"

#include <fmt/format.h>

namespace platform {

namespace {

using jpegcodec::ErrorManager;
using jpegcodec::orientationFromExif;

// What the EXIF block of an APP1 marker says: the orientation and the embedded thumbnail.
struct ExifFacts {
    ImageOrientation orientation = ImageOrientation::Up;
    std::vector<uint8_t> thumbnail;
};

// Leaves facts at its defaults for whatever is missing or malformed. The thumbnail is copied out
// because exif_data_unref() may free the block it lies in.
void readExif(const uint8_t* data, unsigned size, ExifFacts& facts) {
    ExifData* exif = exif_data_new_from_data(data, size);
    if (!exif) return;
    if (ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION);
        entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2)
        facts.orientation = orientationFromExif(exif_get_short(entry->data, exif_data_get_byte_order(exif)));
    if (exif->data && exif->size > 4) facts.thumbnail.assign(exif->data, exif->data + exif->size);
    exif_data_unref(exif);
}

enum class Goal { Header, Reduced };

// One pass of libjpeg over a file or a memory buffer. For Goal::Header it stops after the
// header; otherwise it decodes at the smallest eighth M/8 whose output has a shorter side of
// at least needShort or a longer side of at least needLong pixels. Only C objects live in this
// frame across setjmp, so a longjmp skips no destructor.
struct JpegPass {
    // Opened and closed by the caller; when null, the memory buffer is the input and must outlive
    // the pass.
    FILE* file = nullptr;
    const uint8_t* memory = nullptr;
    size_t memorySize = 0;
    Goal goal = Goal::Header;
    int needShort = 0, needLong = 0;
    // Answers.
    int width = 0, height = 0;
    // Set by a successful decoding pass; the caller then owns this reference.
    cairo_surface_t* surface = nullptr;
    ExifFacts exif;
    std::string error;
    bool tooLarge = false;
};

// Tries 1/8 to 7/8 and returns the first that is big enough, rounding up as libjpeg does. For 4000
// x 3000 and needShort 1000 the shorter side comes to 375, 750, then 1125, so the answer is 3.
// With no need given, or none met earlier, 8 means full size.
int eighthsFor(int w, int h, int needShort, int needLong) {
    if (needShort <= 0 && needLong <= 0) return 8;
    for (int m = 1; m < 8; ++m) {
        int ow = (w * m + 7) / 8, oh = (h * m + 7) / 8;
        if (needShort > 0 && std::min(ow, oh) >= needShort) return m;
        if (needLong > 0 && std::max(ow, oh) >= needLong) return m;
    }
    return 8;
}

// Can be called again on the same pass: a new decompressor is built, and a memory source starts
// over from its beginning, while a file continues from its current position.
bool run(JpegPass& pass) {
    jpeg_decompress_struct info;
    ErrorManager error;
    // Volatile because it changes after setjmp(); otherwise its value after a longjmp() would be
    // indeterminate and the cleanup could miss the surface.
    cairo_surface_t* volatile surface = nullptr;
    info.err = jpegcodec::install(error);
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface) cairo_surface_destroy(surface);
        pass.error = error.message;
        return false;
    }
    jpeg_create_decompress(&info);
    if (pass.file)
        jpeg_stdio_src(&info, pass.file);
    else
        jpeg_mem_src(&info, pass.memory, static_cast<unsigned long>(pass.memorySize));
    // Has to come before jpeg_read_header(), which skips APP1 blocks unless told to keep them.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    pass.width = static_cast<int>(info.image_width);
    pass.height = static_cast<int>(info.image_height);
    // APP1 also carries other data such as XMP, so the prefix decides; the first Exif block wins.
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            readExif(m->data, m->data_length, pass.exif);
            break;
        }
    // The product is 64-bit: 65535 x 65535 is 4,294,836,225, more than an int holds. pass.error
    // stays empty here, so callers word the refusal from tooLarge.
    if (pass.width <= 0 || pass.height <= 0 ||
        static_cast<int64_t>(pass.width) * pass.height > PhotoDecoder::maxPixels) {
        pass.tooLarge = pass.width > 0 && pass.height > 0;
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (pass.goal == Goal::Header) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    info.scale_num =
        static_cast<unsigned>(eighthsFor(pass.width, pass.height, pass.needShort, pass.needLong));
    info.scale_denom = 8;
    info.out_color_space = jpegcodec::cairoSpace;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    bool made = jpegcodec::readInto(info, surface);
    jpeg_destroy_decompress(&info);
    if (!made) {
        pass.error = "no memory for the picture";
        return false;
    }
    pass.surface = surface;
    return true;
}

std::string sizeRefusal(int w, int h) {
    return fmt::format("{} x {} pixels is over the limit of {}", w, h, PhotoDecoder::maxPixels);
}

// False means the file did not open; a short file gives true with got below 8, which the format
// tests check.
bool readMagic(const std::string& path, unsigned char (&magic)[8], std::streamsize& got) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.read(reinterpret_cast<char*>(magic), sizeof magic);
    got = in.gcount();
    return true;
}

bool isPng(const unsigned char* m, std::streamsize n) {
    return n >= 8 && std::memcmp(m, "\x89PNG\r\n\x1a\n", 8) == 0;
}
bool isJpeg(const unsigned char* m, std::streamsize n) {
    return n >= 3 && m[0] == 0xFF && m[1] == 0xD8 && m[2] == 0xFF;
}

// The PNG header: the IHDR chunk right after the signature holds width and height.
std::optional<PhotoHeader> pngHeader(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // Bytes 0 to 7 are the signature, 8 to 11 the chunk length, 12 to 15 its name, then four bytes
    // each of width and height, high byte first: 00 00 04 00 is 1024.
    if (in.gcount() < 24 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        error = "not a readable PNG header";
        return std::nullopt;
    }
    auto be32 = [](const unsigned char* p) {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    };
    uint32_t w = be32(head + 16), h = be32(head + 20);
    if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) {
        error = "not a readable PNG header";
        return std::nullopt;
    }
    if (static_cast<int64_t>(w) * h > PhotoDecoder::maxPixels) {
        error = sizeRefusal(static_cast<int>(w), static_cast<int>(h));
        return std::nullopt;
    }
    PhotoHeader header;
    header.format = PhotoFormat::Png;
    header.width = static_cast<int>(w);
    header.height = static_cast<int>(h);
    return header;
}

// A copy of the bitmap reduced so that its shorter side is `minSide` pixels.
cairo_surface_t* reduced(cairo_surface_t* source, int minSide) {
    int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    int shorter = std::min(w, h);
    // Returns an extra reference rather than the bare pointer, so callers release source and
    // result alike in both cases.
    if (minSide <= 0 || shorter <= minSide) return cairo_surface_reference(source);
    // 500 x 375 with minSide 75 gives k = 0.2 and a 100 x 75 copy.
    double k = static_cast<double>(minSide) / shorter;
    int nw = std::max(1, static_cast<int>(std::lround(w * k))),
        nh = std::max(1, static_cast<int>(std::lround(h * k)));
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, nw, nh);
    cairo_t* cr = cairo_create(out);
    // The copy has no alpha, so transparent parts of a PNG come out over white.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, static_cast<double>(nw) / w, static_cast<double>(nh) / h);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Filtering at the border reads beyond the source; padding repeats the edge pixels there
    // instead of mixing in transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out);
    return out;
}

// Takes over the caller's reference: a failed surface is destroyed here, a good one goes to the
// Image.
std::shared_ptr<Image> adopt(cairo_surface_t* surface, float scale, ImageOrientation orientation) {
    if (!surface) return nullptr;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::make_shared<Image>(surface, scale, orientation);
}

// Opens the file and runs one pass over it.
bool runOnFile(const std::string& path, JpegPass& pass) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        pass.error = "cannot be opened";
        return false;
    }
    pass.file = f;
    bool ok = run(pass);
    std::fclose(f);
    pass.file = nullptr;
    return ok;
}

}  // namespace

bool PhotoDecoder::looksLikePhoto(const std::string& path) {
    unsigned char magic[8] = {};
    std::streamsize got = 0;
    if (!readMagic(path, magic, got)) return false;
    return isJpeg(magic, got) || isPng(magic, got);
}

std::optional<PhotoHeader> PhotoDecoder::readHeader(const std::string& path, std::string& error) {
    unsigned char magic[8] = {};
    std::streamsize got = 0;
    if (!readMagic(path, magic, got)) {
        error = "cannot be opened";
        return std::nullopt;
    }
    if (isPng(magic, got)) return pngHeader(path, error);
    if (!isJpeg(magic, got)) {
        error = "not a JPEG or PNG file";
        return std::nullopt;
    }
    JpegPass pass;
    pass.goal = Goal::Header;
    if (!runOnFile(path, pass)) {
        error = pass.tooLarge ? sizeRefusal(pass.width, pass.height)
                              : (pass.error.empty() ? "not a readable JPEG header" : pass.error);
        return std::nullopt;
    }
    PhotoHeader header;
    header.width = pass.width;
    header.height = pass.height;
    header.orientation = pass.exif.orientation;
    return header;
}

std::shared_ptr<Image> PhotoDecoder::thumbnail(const std::string& path, int minSide, std::string& error) {
    unsigned char magic[8] = {};
    std::streamsize got = 0;
    if (!readMagic(path, magic, got)) {
        error = "cannot be opened";
        return nullptr;
    }
    if (isPng(magic, got)) {
        // Checked first so that a PNG over the pixel limit is refused before it is decoded whole.
        if (!pngHeader(path, error)) return nullptr;
        auto full = Image::fromFile(path);
        if (!full) {
            error = "not a readable PNG";
            return nullptr;
        }
        return adopt(reduced(full->surface(), minSide), 1, ImageOrientation::Up);
    }
    if (!isJpeg(magic, got)) {
        error = "not a JPEG or PNG file";
        return nullptr;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot be opened";
        return nullptr;
    }
    JpegPass head;
    head.goal = Goal::Header;
    head.file = f;
    if (!run(head)) {
        std::fclose(f);
        error = head.tooLarge ? sizeRefusal(head.width, head.height)
                              : (head.error.empty() ? "not a readable JPEG header" : head.error);
        return nullptr;
    }
    // The camera's own thumbnail, when it is as big as needed and of the photo's shape, saves
    // decoding the whole picture.
    if (!head.exif.thumbnail.empty()) {
        JpegPass thumb;
        thumb.goal = Goal::Header;
        // Points into head, which has to outlive both passes over thumb.
        thumb.memory = head.exif.thumbnail.data();
        thumb.memorySize = head.exif.thumbnail.size();
        if (run(thumb)) {
            double tw = thumb.width, th = thumb.height;
            // Compares shapes by cross products, within 2 percent. 160 x 120 fits 4000 x 3000
            // exactly; for 6000 x 4000 the products are 640,000 and 720,000, a gap of 80,000
            // against 12,800 allowed, so that thumbnail is passed over.
            bool sameShape = std::abs(tw * head.height - th * head.width) <= 0.02 * tw * head.height;
            thumb.goal = Goal::Reduced;
            thumb.needShort = minSide;
            if (sameShape && std::min(thumb.width, thumb.height) >= minSide && run(thumb)) {
                std::fclose(f);
                cairo_surface_t* small = reduced(thumb.surface, minSide);
                cairo_surface_destroy(thumb.surface);
                return adopt(small, 1, head.exif.orientation);
            }
        }
    }
    // The header pass has read into the file, and the next pass must start at its first byte.
    std::rewind(f);
    JpegPass pass;
    pass.goal = Goal::Reduced;
    pass.needShort = minSide;
    pass.file = f;
    bool ok = run(pass);
    std::fclose(f);
    if (!ok) {
        error = pass.error.empty() ? "not a readable JPEG" : pass.error;
        return nullptr;
    }
    // Decoding works in eighths, so the rest of the reduction is done here. The result carries its
    // own reference, hence the destroy that follows.
    cairo_surface_t* small = reduced(pass.surface, minSide);
    cairo_surface_destroy(pass.surface);
    return adopt(small, 1, head.exif.orientation);
}

std::shared_ptr<Image> PhotoDecoder::photo(const std::string& path, int longSide, std::string& error) {
    auto header = readHeader(path, error);
    if (!header) return nullptr;
    if (header->format == PhotoFormat::Png || longSide <= 0 ||
        std::max(header->width, header->height) <= longSide) {
        auto image = Image::fromFile(path);
        if (!image) error = "not a readable picture";
        return image;
    }
    JpegPass pass;
    pass.goal = Goal::Reduced;
    pass.needLong = longSide;
    if (!runOnFile(path, pass)) {
        error = pass.error.empty() ? "not a readable JPEG" : pass.error;
        return nullptr;
    }
    // One scale for both axes: the longer side's, whose rounding matters least.
    int stored = std::max(header->width, header->height);
    int decoded = header->width >= header->height ? cairo_image_surface_get_width(pass.surface)
                                                  : cairo_image_surface_get_height(pass.surface);
    // For 4000 x 3000 and longSide 1024, three eighths give 1500 pixels; the scale of 0.375 makes
    // that 4000 points again.
    return adopt(pass.surface, static_cast<float>(decoded) / static_cast<float>(stored), header->orientation);
}

}  // namespace platform
