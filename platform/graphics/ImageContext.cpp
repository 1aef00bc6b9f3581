#include "platform/graphics/ImageContext.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

constexpr int kMaxSide = 32767;  // cairo's largest image surface

struct Entry {
    std::unique_ptr<Context> context;
    cairo_surface_t* bitmap = nullptr;  // owned; null for a caller's cairo context
    float scale = 1;
    ~Entry() {
        context.reset();
        if (bitmap) cairo_surface_destroy(bitmap);
    }
};

std::vector<std::unique_ptr<Entry>>& stack() {
    thread_local std::vector<std::unique_ptr<Entry>> entries;
    return entries;
}

// Pixel side for a length in points; a hair of float noise does not add a pixel.
double pixels(float points, float scale) {
    return std::ceil(static_cast<double>(points) * scale - 1e-4);
}

}  // namespace

bool ImageContext::begin(Size size, float scale) {
    if (!(scale > 0)) return false;
    double w = pixels(size.width, scale), h = pixels(size.height, scale);
    if (!(w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide)) return false;
    cairo_surface_t* bitmap =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
    if (cairo_surface_status(bitmap) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(bitmap);
        return false;
    }
    cairo_t* cr = cairo_create(bitmap);
    cairo_scale(cr, scale, scale);
    auto entry = std::make_unique<Entry>();
    entry->context = std::make_unique<Context>(cr);
    cairo_destroy(cr);
    entry->bitmap = bitmap;
    entry->scale = scale;
    stack().push_back(std::move(entry));
    return true;
}

void ImageContext::beginWithCairo(cairo_t* cr) {
    auto entry = std::make_unique<Entry>();
    entry->context = std::make_unique<Context>(cr);
    stack().push_back(std::move(entry));
}

Context* ImageContext::current() {
    return stack().empty() ? nullptr : stack().back()->context.get();
}

std::shared_ptr<Image> ImageContext::image() {
    if (stack().empty() || !stack().back()->bitmap) return nullptr;
    const Entry& top = *stack().back();
    cairo_surface_flush(top.bitmap);
    int w = cairo_image_surface_get_width(top.bitmap), h = cairo_image_surface_get_height(top.bitmap);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    cairo_surface_flush(copy);
    // Same format and width, so the same stride: one copy of the whole block.
    std::memcpy(cairo_image_surface_get_data(copy), cairo_image_surface_get_data(top.bitmap),
                static_cast<size_t>(cairo_image_surface_get_stride(top.bitmap)) * h);
    cairo_surface_mark_dirty(copy);
    return std::make_shared<Image>(copy, top.scale);
}

void ImageContext::end() {
    if (!stack().empty()) stack().pop_back();
}

}  // namespace platform
