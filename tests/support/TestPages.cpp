/*
 * Draws white, text and box pages in an image context and turns pixels back into darkness values.
 * Each drawing function opens the context, paints the page white, adds its black content and takes
 * the image before closing the context. ImagePageSource hands an image out row by row, as one
 * darkness byte a pixel or as three colour bytes, and counts the rows asked for.
 */
#include "TestPages.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/ImageContext.h"

namespace TestPages {

namespace {
const char* kText =
    "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs. "
    "Sphinx of black quartz, judge my vow. How vexingly quick daft zebras jump! "
    "0123456789 (brackets), [square] {curly} - dashes, commas and full stops. ";
}  // namespace

std::shared_ptr<platform::Image> white(int width, int height) {
    // When no context can be opened the result is null, and there is none to close.
    if (!platform::ImageContext::begin({float(width), float(height)}, 1)) return nullptr;
    auto* c = platform::ImageContext::current();
    c->setFillColor(platform::Color::white());
    c->fillRect({0, 0, float(width), float(height)});
    auto image = platform::ImageContext::image();
    platform::ImageContext::end();
    return image;
}

std::shared_ptr<platform::Image> text(int width, int height) {
    if (!platform::ImageContext::begin({float(width), float(height)}, 1)) return nullptr;
    auto* c = platform::ImageContext::current();
    c->setFillColor(platform::Color::white());
    c->fillRect({0, 0, float(width), float(height)});
    c->setFillColor(platform::Color::black());
    std::string body;
    for (int i = 0; i < 14; ++i) body += kText;
    // At 120 pixels an inch, 20 pixels are 20 / 120 * 72 = 12 points. The 188 is the margin on
    // both sides: a 1020 x 1318 page leaves 832 x 1130.
    c->drawText(body, {94, 94, float(width - 188), float(height - 188)}, platform::Font::systemFont(20));
    auto image = platform::ImageContext::image();
    platform::ImageContext::end();
    return image;
}

std::shared_ptr<platform::Image> box(int width, int height, const PageRect& box) {
    if (!platform::ImageContext::begin({float(width), float(height)}, 1)) return nullptr;
    auto* c = platform::ImageContext::current();
    c->setFillColor(platform::Color::white());
    c->fillRect({0, 0, float(width), float(height)});
    c->setFillColor(platform::Color::black());
    c->fillRect({float(box.x), float(box.y), float(box.width), float(box.height)});
    auto image = platform::ImageContext::image();
    platform::ImageContext::end();
    return image;
}

PageRect printRect(int width, int height) {
    return {94, 94, width - 188, height - 188};
}

const std::vector<PhotoPage>& photoPages() {
    // Boxes are inches times 120. The last entry shrinks its box: 4 * 960 / 1020 is about 3.76 in.
    static const std::vector<PhotoPage> pages = {
        {true, 1020, 1320, {94, 94, 480, 720}, printRect(1020, 1320), 4, 6, "4 x 6 in on Letter"},
        {true, 1020, 1320, {94, 94, 600, 840}, printRect(1020, 1320), 5, 7, "5 x 7 in on Letter"},
        {false, 992, 1403, {94, 94, 480, 720}, printRect(992, 1403), 4, 6, "4 x 6 in on A4"},
        {true,
         1020,
         1320,
         {0, 0, 480, 720},
         std::nullopt,
         4 * 960 / 1020.0,
         6 * 960 / 1020.0,
         "a content that does not fit"},
    };
    return pages;
}

std::function<std::uint8_t(int x, int y)> darknessFrom(const platform::Image& image, int left, int top,
                                                       int cell) {
    // The image is held by reference, so it must outlive the returned function.
    return [&image, left, top, cell](int x, int y) {
        int sum = 0;
        for (int dy = 0; dy < cell; ++dy)
            for (int dx = 0; dx < cell; ++dx) {
                int px = left + x * cell + dx, py = top + y * cell + dy;
                // Pixels outside add nothing but still count in the divisor, which makes them
                // white: a 2 x 2 cell with two black pixels inside gives 510 / 4 = 127.
                if (px >= 0 && py >= 0 && px < image.pixelWidth() && py < image.pixelHeight())
                    sum += darkness(image, px, py);
            }
        return std::uint8_t(sum / (cell * cell));
    };
}

std::uint8_t darkness(const platform::Image& image, int x, int y) {
    std::uint32_t p = image.pixel(x, y);
    std::uint32_t sum = ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff);
    // The pixel's top byte is ignored. Pure red sums to 255, so it gives 255 - 85 = 170.
    return static_cast<std::uint8_t>(255 - sum / 3);
}

}  // namespace TestPages

void ImagePageSource::pageSource_getWidth(std::int32_t& width, std::int32_t& height) {
    width = image_ ? image_->pixelWidth() : 0;
    height = image_ ? image_->pixelHeight() : 0;
}

// The caller's buffer must hold one byte a pixel for a mono row, three for a colour one.
void ImagePageSource::pageSource_populateData(std::uint8_t* data, std::int32_t forRow, bool mono) {
    ++rowsAsked_;
    if (mono) ++monoRows_;
    int width = image_->pixelWidth();
    for (int x = 0; x < width; ++x) {
        std::uint32_t p = image_->pixel(x, forRow);
        std::uint8_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        if (mono) {
            // The sum is an int, so 3 * 255 does not wrap; the result equals darkness(), with
            // white as 0.
            data[x] = static_cast<std::uint8_t>(255 - (r + g + b) / 3);
        } else {
            data[3 * x] = r;
            data[3 * x + 1] = g;
            data[3 * x + 2] = b;
        }
    }
}
