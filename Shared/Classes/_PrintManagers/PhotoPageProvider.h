#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PageProvider.h"
#include "platform/graphics/Image.h"

// One photo on one page: sized by the photo-size preference, turned upright as the camera
// stored it, with its top-left corner at the printable rectangle's origin.
class PhotoPageProvider : public PageProvider {
public:
    const std::shared_ptr<platform::Image>& image() const { return image_; }
    // The photo, and the file it was decoded from (empty: a picture of its own). A photo
    // decoded with fewer pixels than the page in force draws it at is decoded again from its
    // file when the page is drawn, to as many as that page needs.
    void setImage(std::shared_ptr<platform::Image> image, std::string file = {});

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
    void decodeFor(const Layout& l);

    std::shared_ptr<platform::Image> image_;
    std::string file_;
    // The longest side already asked of the file: a size it failed to give is not asked again.
    int askedSide_ = 0;
};
