/*
 * Holds the libjpeg plumbing shared by its callers: error handling that jumps instead of exiting
 * the process, the row loop into a cairo surface, and the EXIF code mapping. A caller installs the
 * error manager, calls setjmp, starts the decompression and then hands it to readInto.
 */
#include "platform/graphics/JpegCodec.h"

namespace platform::jpegcodec {

namespace {

// The cast works because `base` is the first member of ErrorManager. libjpeg expects this function
// not to return.
void errorExit(j_common_ptr info) {
    auto* e = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, e->message);
    longjmp(e->jump, 1);
}

void silentMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* install(ErrorManager& manager) {
    // jpeg_std_error fills in every handler, so the overrides must come after it.
    jpeg_error_mgr* err = jpeg_std_error(&manager.base);
    manager.base.error_exit = errorExit;
    manager.base.output_message = silentMessage;
    manager.message[0] = 0;
    return err;
}

bool readInto(jpeg_decompress_struct& info, cairo_surface_t* volatile& surface) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(info.output_width),
                                         static_cast<int>(info.output_height));
    // cairo reports failure through an error surface, not a null pointer.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        surface = nullptr;
        return false;
    }
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + static_cast<size_t>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Finishing is allowed only once all rows have been read.
    jpeg_finish_decompress(&info);
    cairo_surface_mark_dirty(surface);
    return true;
}

ImageOrientation orientationFromExif(int code) {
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

}  // namespace platform::jpegcodec
