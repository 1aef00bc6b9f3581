#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PageSource.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Image.h"

// Page images for printing tests, drawn as the print manager draws them: a
// white page at scale 1, content in black.
namespace TestPages {

std::shared_ptr<platform::Image> white(int width = 1020, int height = 1318);
// A page of running text in 12-point type inside a 94-pixel margin.
std::shared_ptr<platform::Image> text(int width = 1020, int height = 1318);
// Darkness of an image pixel, 0 (white) to 255 (black), from the mean of red, green and blue.
std::uint8_t darkness(const platform::Image& image, int x, int y);

}  // namespace TestPages

// A page source straight over an image (portrait), for driving a bridge without the sender.
class ImagePageSource : public platform::Object, public PageSource {
public:
    explicit ImagePageSource(std::shared_ptr<platform::Image> image) : image_(std::move(image)) {}
    void pageSource_getWidth(std::int32_t& width, std::int32_t& height) override;
    void pageSource_populateData(std::uint8_t* data, std::int32_t forRow, bool mono) override;
    int rowsAsked() const { return rowsAsked_; }
    int monoRows() const { return monoRows_; }

private:
    std::shared_ptr<platform::Image> image_;
    int rowsAsked_ = 0;
    int monoRows_ = 0;
};
