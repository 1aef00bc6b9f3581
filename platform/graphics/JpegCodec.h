#pragma once

// libjpeg as the page loader and the photo picker both drive it.
// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <cairo.h>

#include <csetjmp>
#include <cstdint>

#include "platform/graphics/Image.h"

namespace platform::jpegcodec {

// cairo's 32-bit words in memory: B, G, R, X on little-endian machines.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr J_COLOR_SPACE cairoSpace = JCS_EXT_XRGB;
#else
constexpr J_COLOR_SPACE cairoSpace = JCS_EXT_BGRX;
#endif

// Errors jump back to `jump` (set it with setjmp before the first library call)
// with the library's message kept; warnings are not printed.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};
jpeg_error_mgr* install(ErrorManager& manager);

// Reads a started decompression (out_color_space cairoSpace) into a new RGB24
// surface and finishes it. The surface is stored in `surface` before the
// first line, so that the caller's error path can free it. False when no
// surface could be made.
bool readInto(jpeg_decompress_struct& info, cairo_surface_t* volatile& surface);

// The orientation an EXIF orientation code (1-8) names; Up for any other.
ImageOrientation orientationFromExif(int code);

}  // namespace platform::jpegcodec
