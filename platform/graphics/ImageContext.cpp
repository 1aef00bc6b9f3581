#include "platform/graphics/ImageContext.h"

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
    cairo_surface_t* bitmap = BitmapPool::shared().make(static_cast<int>(w), static_cast<int>(h));
    if (!bitmap) return false;
    // A fresh context is transparent, also over recycled memory.
    std::memset(cairo_image_surface_get_data(bitmap), 0,
                static_cast<size_t>(cairo_image_surface_get_stride(bitmap)) * static_cast<size_t>(h));
    cairo_surface_mark_dirty(bitmap);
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
    cairo_surface_t* copy = BitmapPool::shared().make(w, h);
    if (!copy) return nullptr;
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
