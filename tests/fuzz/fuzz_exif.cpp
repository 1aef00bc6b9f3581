// A camera's EXIF block as a photo file carries it: any bytes, in the APP1
// segment of an otherwise sound JPEG. The picker reads the orientation and
// decodes the embedded thumbnail from it; the page loader reads the
// orientation. Nothing may crash, and no bitmap past the pixel limit is made.
#include <cairo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Jpeg.h"
#include "platform/photos/PhotoDecoder.h"

namespace {

// A small sound JPEG, without its start marker: what follows the EXIF segment.
const std::vector<std::uint8_t>& body() {
    static const std::vector<std::uint8_t> b = [] {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 24, 16);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0.2, 0.5, 0.8);
        cairo_paint(cr);
        cairo_destroy(cr);
        platform::Image image(s);
        auto jpeg = platform::Jpeg::encode(image, 0.8f);
        if (jpeg.size() < 4) __builtin_trap();
        return std::vector<std::uint8_t>(jpeg.begin() + 2, jpeg.end());
    }();
    return b;
}

const std::string& path() {
    static const std::string p = [] {
        int fd = memfd_create("fuzz-exif", MFD_CLOEXEC);
        if (fd < 0) __builtin_trap();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return p;
}

void check(const std::shared_ptr<platform::Image>& image) {
    if (!image) return;
    std::int64_t pixels = std::int64_t{image->pixelWidth()} * image->pixelHeight();
    if (pixels <= 0 || pixels > platform::Image::maxPixels) __builtin_trap();
    (void)image->pixel(0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::LogCapture quiet;  // refusals log a line each
    // A segment holds at most 65533 bytes after its length: "Exif\0\0" and the block.
    size = std::min<std::size_t>(size, 65533 - 2 - 6);
    std::vector<std::uint8_t> file = {0xFF, 0xD8, 0xFF, 0xE1};
    std::size_t length = size + 2 + 6;
    file.push_back(static_cast<std::uint8_t>(length >> 8));
    file.push_back(static_cast<std::uint8_t>(length & 0xFF));
    for (char c : std::string("Exif\0\0", 6)) file.push_back(static_cast<std::uint8_t>(c));
    file.insert(file.end(), data, data + size);
    file.insert(file.end(), body().begin(), body().end());

    int fd = std::stoi(path().substr(path().rfind('/') + 1));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size()))
        __builtin_trap();
    std::string error;
    check(platform::PhotoDecoder::thumbnail(path(), 8, error));
    (void)platform::PhotoDecoder::readHeader(path(), error);
    check(platform::Jpeg::decode(file));
    return 0;
}
