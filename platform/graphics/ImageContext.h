#pragma once

#include <cairo.h>

#include <memory>

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace platform {

// The current drawing context of the calling thread: a stack per thread. Drawing code (page
// providers, views) draws into ImageContext::current() without knowing what is underneath.
//
//   if (ImageContext::begin({1020, 1320}, 1)) {
//       ImageContext::current()->fillRect(...);
//       auto image = ImageContext::image();
//       ImageContext::end();
//   }
class ImageContext {
public:
    // Pushes a new transparent bitmap context of `size` points at `scale` pixels per point
    // (pixel size rounded up). Answers false and pushes nothing when the pixel size is empty or
    // too large for a bitmap.
    static bool begin(Size size, float scale = 1);
    // Pushes a context over a cairo context that the caller owns (a renderer's window or PNG
    // surface), so that the same drawing code can draw there; `cr` is referenced until end().
    static void beginWithCairo(cairo_t* cr);
    // The context on top of the stack, or nullptr when there is none.
    static Context* current();
    // A snapshot of the top bitmap context as an image (scale and size as begun), or nullptr
    // when the top context is not a bitmap context or there is none. Later drawing does not
    // change the image. The image takes the context's bitmap as it is, without a copy; drawing
    // into the context while the image lives goes on in a copy of its own. Asked again with
    // nothing drawn in between, it answers the same image.
    static std::shared_ptr<Image> image();
    // Pops the top context, of either kind. Does nothing when the stack is empty.
    static void end();
};

}  // namespace platform
