// Image files as a pictures folder or a page may hold them: any bytes, loaded
// by content as PNG or JPEG. Nothing may crash, and no bitmap past the pixel
// limit is ever made.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"

namespace {
// One in-memory file, rewritten for every input: the loader reads files.
const std::string& path() {
    static const std::string p = [] {
        int fd = memfd_create("fuzz-image", MFD_CLOEXEC);
        if (fd < 0) __builtin_trap();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return p;
}
int fd() {
    static const int f = std::stoi(path().substr(path().rfind('/') + 1));
    return f;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::LogCapture quiet;  // refusals log a line each
    if (ftruncate(fd(), 0) != 0 || pwrite(fd(), data, size, 0) != static_cast<ssize_t>(size))
        __builtin_trap();
    auto image = platform::Image::fromFile(path());
    if (image) {
        std::int64_t pixels = std::int64_t{image->pixelWidth()} * image->pixelHeight();
        if (pixels <= 0 || pixels > platform::Image::maxPixels) __builtin_trap();
        (void)image->pixel(0, 0);
        (void)image->size();
    }
    quiet.clear();
    return 0;
}
