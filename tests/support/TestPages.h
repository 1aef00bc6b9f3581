#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PageSource.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Image.h"

// Page images for printing tests, drawn as the print manager draws them: a
// white page at scale 1, content in black.
namespace TestPages {

std::shared_ptr<platform::Image> white(int width = 1020, int height = 1318);
// A page of running text in 12-point type inside a 94-pixel margin.
std::shared_ptr<platform::Image> text(int width = 1020, int height = 1318);
// A white page with one black box on it (a photo's place).
std::shared_ptr<platform::Image> box(int width, int height, const PageRect& box);
// The print manager's printable rectangle of a page with the default margin (94 pixels).
PageRect printRect(int width, int height);

// A photo's box on a page image and the inches it measures on paper when printed at its true
// size: 4 x 6 and 5 x 7 in inside the default margin of Letter and A4; and, with the page's
// content reaching its edges, the 4 x 6 in box shrunk as 8.5 x 11 in is onto a printable
// width of 8 in (by 960 / 1020).
struct PhotoPage {
    bool letter;  // else A4
    int pageWidth, pageHeight;
    PageRect box;                     // page pixels, 120 an inch
    std::optional<PageRect> content;  // absent: the whole page
    double width, height;             // inches on paper
    const char* why;
};
const std::vector<PhotoPage>& photoPages();
// Darkness of an image pixel, 0 (white) to 255 (black), from the mean of red, green and blue.
std::uint8_t darkness(const platform::Image& image, int x, int y);
// The darkness of the part of an image whose top-left corner is at (left, top), white outside
// the image, in cells of cell x cell pixels (their mean). Printed at 2.5 dots a pixel, a pixel
// is 2 or 3 dots wide as the engine picks: cells of 2 pixels are 5 dots.
std::function<std::uint8_t(int x, int y)> darknessFrom(const platform::Image& image, int left, int top,
                                                       int cell = 1);

}  // namespace TestPages

// A page source straight over an image (portrait), for driving a bridge without the sender;
// its content box is the given one, else the whole image.
class ImagePageSource : public platform::Object, public PageSource {
public:
    explicit ImagePageSource(std::shared_ptr<platform::Image> image, std::optional<PageRect> content = {})
        : image_(std::move(image)), content_(content) {}
    void pageSource_getWidth(std::int32_t& width, std::int32_t& height) override;
    void pageSource_populateData(std::uint8_t* data, std::int32_t forRow, bool mono) override;
    PageRect pageSource_contentRect() override {
        return content_ ? *content_ : PageSource::pageSource_contentRect();
    }
    int rowsAsked() const { return rowsAsked_; }
    int monoRows() const { return monoRows_; }

private:
    std::shared_ptr<platform::Image> image_;
    std::optional<PageRect> content_;
    int rowsAsked_ = 0;
    int monoRows_ = 0;
};
