#pragma once

#include <cstdint>
#include <memory>

#include "PageProvider.h"
#include "platform/graphics/Image.h"

// One photo on one page: sized by the photo-size preference, turned upright as the camera
// stored it, with its top-left corner at the printable rectangle's origin.
class PhotoPageProvider : public PageProvider {
public:
    const std::shared_ptr<platform::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<platform::Image> image) { image_ = std::move(image); }

    void start() override {}
    void finish() override {}
    int32_t marginForPageSize(platform::Size pageSize) override;
    int32_t pageCountInRect(platform::Rect) override { return 1; }
    void drawPage(int32_t page, platform::Rect inRect) override;

private:
    struct Layout {
        float s = 0;
        // The stored size, and the upright size.
        float iw = 0, ih = 0, W = 0, H = 0;
    };
    bool layout(platform::Rect inRect, Layout& out) const;

    std::shared_ptr<platform::Image> image_;
};
