#include "platform/graphics/ImageContext.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {

constexpr int kMaxSide = 32767;  // cairo's largest image surface

// Page images are big (5.4 MB for a letter page) and made one after another: fresh memory for
// each costs more in page faults than composing the page. Released bitmaps of the same size
// are kept for the next one, a few at most. Any thread may release (a job's worker drops its
// page images).
class BitmapPool {
public:
    static BitmapPool& shared() {
        static BitmapPool* pool = new BitmapPool;  // outlives every image, also at exit
        return *pool;
    }

    // A surface over pooled memory; its pixels are whatever the last user left.
    cairo_surface_t* make(int width, int height) {
        int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
        size_t bytes = static_cast<size_t>(stride) * height;
        void* data = take(bytes);
        if (!data) return nullptr;
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            static_cast<unsigned char*>(data), CAIRO_FORMAT_ARGB32, width, height, stride);
        auto* block = new Block{data, bytes};
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
            cairo_surface_set_user_data(surface, &key_, block, &BitmapPool::released) !=
                CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            released(block);
            return nullptr;
        }
        return surface;
    }

private:
    struct Block {
        void* data;
        size_t bytes;
    };
    static constexpr size_t kKept = 3;

    void* take(size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            for (auto it = free_.begin(); it != free_.end(); ++it) {
                if (it->bytes == bytes) {
                    void* data = it->data;
                    free_.erase(it);
                    return data;
                }
            }
        }
        return std::aligned_alloc(64, (bytes + 63) / 64 * 64);
    }

    static void released(void* p) {
        auto* block = static_cast<Block*>(p);
        BitmapPool& pool = shared();
        {
            std::lock_guard lock(pool.mutex_);
            if (pool.free_.size() == kKept) {
                std::free(pool.free_.front().data);
                pool.free_.erase(pool.free_.begin());
            }
            pool.free_.push_back(*block);
        }
        delete block;
    }

    std::mutex mutex_;
    std::vector<Block> free_;
    cairo_user_data_key_t key_{};
};

struct Entry {
    std::unique_ptr<Context> context;
    cairo_surface_t* bitmap = nullptr;  // owned; null for a caller's cairo context
    float scale = 1;
    // The image last made over the bitmap, while it lives.
    std::weak_ptr<Image> given;
    ~Entry() {
        context.reset();
        if (bitmap) cairo_surface_destroy(bitmap);
    }

    // A cairo context over a bitmap, in points.
    cairo_t* drawingInto(cairo_surface_t* surface) const {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        return cr;
    }

    // Before drawing: while the image made over the bitmap lives, drawing goes on in a copy, so
    // that the image keeps what it showed (another thread may be reading it).
    cairo_t* willDraw() {
        if (given.expired()) {
            // Whoever dropped the image last has finished reading its pixels before that.
            std::atomic_thread_fence(std::memory_order_acquire);
            return nullptr;
        }
        int w = cairo_image_surface_get_width(bitmap), h = cairo_image_surface_get_height(bitmap);
        cairo_surface_t* copy = BitmapPool::shared().make(w, h);
        if (!copy) {
            // Out of memory: this drawing is lost rather than painted over a picture in use.
            cairo_surface_t* none = cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);
            cairo_t* cr = cairo_create(none);
            cairo_surface_destroy(none);
            return cr;
        }
        // Same format and width, so the same stride: one copy of the whole block.
        std::memcpy(cairo_image_surface_get_data(copy), cairo_image_surface_get_data(bitmap),
                    static_cast<size_t>(cairo_image_surface_get_stride(bitmap)) * h);
        cairo_surface_mark_dirty(copy);
        cairo_surface_destroy(bitmap);
        bitmap = copy;
        given.reset();
        return drawingInto(copy);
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
    cairo_surface_t* bitmap = BitmapPool::shared().make(static_cast<int>(w), static_cast<int>(h));
    if (!bitmap) return false;
    // A fresh context is transparent, also over recycled memory.
    std::memset(cairo_image_surface_get_data(bitmap), 0,
                static_cast<size_t>(cairo_image_surface_get_stride(bitmap)) * static_cast<size_t>(h));
    cairo_surface_mark_dirty(bitmap);
    auto entry = std::make_unique<Entry>();
    Entry* raw = entry.get();
    entry->bitmap = bitmap;
    entry->scale = scale;
    cairo_t* cr = entry->drawingInto(bitmap);
    entry->context = std::make_unique<Context>(cr, [raw] { return raw->willDraw(); });
    cairo_destroy(cr);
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
    Entry& top = *stack().back();
    // The image takes the bitmap itself (a page is 5.4 MB); the context copies it only if it is
    // drawn into again while the image lives. Nothing was drawn while the last image lives.
    if (auto image = top.given.lock()) return image;
    cairo_surface_flush(top.bitmap);
    auto image = std::make_shared<Image>(cairo_surface_reference(top.bitmap), top.scale);
    top.given = image;
    return image;
}

void ImageContext::end() {
    if (!stack().empty()) stack().pop_back();
}

}  // namespace platform
