/*
 * Checks how a page image is handed out row by row as alpha, red, green, blue bytes for printing,
 * using cairo images whose pixels are computed and so known in advance. In portrait a printed row
 * is an image row; in landscape it is an image column read from the bottom up. captureRow()
 * selects the row and fills the buffer that argb() and pixelData() then read, so it comes before
 * them. The remaining tests cover rectangles, byte order, positions off the page, a missing image
 * and a change of image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ImagePixels.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Jpeg.h"

using platform::Image;
using platform::Size;

namespace {

// A page image whose every pixel is a different opaque colour (red from x, green from y,
// blue from both), so that any misplaced pixel shows.
std::shared_ptr<Image> page(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo asks for a flush before its pixel memory is touched directly and for mark_dirty
    // afterwards, or it may work from stale contents.
    cairo_surface_flush(s);
    for (int y = 0; y < h; ++y) {
        // Rows are stride bytes apart, which may be more than 4 * w, so the row's start is found
        // in bytes before the cast to words.
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                                y * cairo_image_surface_get_stride(s));
        // Red and green repeat after 256 pixels; blue grows by 1 for each 256 columns and by 5 for
        // each 256 rows. Pixel (300, 260) gets red 44, green 4 and blue 1 + 5 = 6, the word
        // 0xFF2C0406.
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x / 256 + 5 * (y / 256)) & 0xFF);
    }
    cairo_surface_mark_dirty(s);
    return std::make_shared<Image>(s);
}

// The value argb() must answer for a cairo pixel word 0xAARRGGBB: bytes A, R, G, B read
// little-endian.
uint32_t expectedArgb(uint32_t word) {
    // For example 0xFF102030 becomes 0x302010FF: alpha moves to the lowest byte and blue to the
    // highest.
    uint32_t a = word >> 24, r = (word >> 16) & 0xFF, g = (word >> 8) & 0xFF, b = word & 0xFF;
    return a | r << 8 | g << 16 | b << 24;
}

// Stores the word untouched, so with CAIRO_FORMAT_RGB24 the top byte, which that format leaves
// unused, can be set to something other than 255.
std::shared_ptr<Image> onePixel(uint32_t word, cairo_format_t format = CAIRO_FORMAT_ARGB32) {
    cairo_surface_t* s = cairo_image_surface_create(format, 1, 1);
    cairo_surface_flush(s);
    *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)) = word;
    cairo_surface_mark_dirty(s);
    return std::make_shared<Image>(s);
}

}  // namespace

TEST(ImagePixels, PortraitRowsAreTheImageRows) {
    auto image = page(1020, 1320);
    ImagePixels pixels(image, false);
    EXPECT_EQ(pixels.size(), (Size{1020, 1320}));
    EXPECT_EQ(pixels.pixelData().size(), 4u * 1020);
    // Over 1.3 million pixels are compared, so a plain if with FAIL stops at the first mismatch
    // instead of reporting each one.
    for (int r = 0; r < 1320; ++r) {
        pixels.captureRow(r);
        for (int k = 0; k < 1020; ++k)
            if (pixels.argb(k) != expectedArgb(image->pixel(k, r))) FAIL() << "row " << r << " column " << k;
    }
}

TEST(ImagePixels, LandscapeRowsAreColumnsReadUpwards) {
    auto image = page(1320, 1020);
    ImagePixels pixels(image, true);
    // The size is that of the printed page, so the sides of the 1320 x 1020 image are swapped and
    // the buffer holds 1020 pixels.
    EXPECT_EQ(pixels.size(), (Size{1020, 1320}));
    EXPECT_EQ(pixels.pixelData().size(), 4u * 1020);
    pixels.captureRow(0);
    EXPECT_EQ(pixels.argb(0), expectedArgb(image->pixel(0, 1019)));  // bottom-left
    EXPECT_EQ(pixels.argb(1019), expectedArgb(image->pixel(0, 0)));  // top-left
    pixels.captureRow(1319);
    EXPECT_EQ(pixels.argb(0), expectedArgb(image->pixel(1319, 1019)));  // the right-most column
    EXPECT_EQ(pixels.argb(1019), expectedArgb(image->pixel(1319, 0)));
    for (int r = 0; r < 1320; ++r) {
        pixels.captureRow(r);
        for (int k = 0; k < 1020; ++k)
            if (pixels.argb(k) != expectedArgb(image->pixel(r, 1019 - k)))
                FAIL() << "row " << r << " element " << k;
    }
}

// A rectangle of the image (a print rectangle) on the printed page: its corners
// are the printed page's pixels that show the rectangle's corner pixels.
TEST(ImagePixels, RectanglesOfTheImageOnThePrintedPage) {
    const platform::Rect imageRect{94, 120, 300, 200};
    for (bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        auto image = landscape ? page(1320, 1020) : page(1020, 1320);
        ImagePixels pixels(image, landscape);
        // Image column x becomes row x, and image row y becomes element 1019 - y. The rectangle
        // covers columns 94 to 393 and rows 120 to 319, so in landscape it lands on rows 94 to 393
        // and elements 700 to 899: origin (700, 94), size 200 x 300.
        auto printed = pixels.printedRect(imageRect);
        if (!landscape) {
            EXPECT_EQ(printed.origin, imageRect.origin);
            EXPECT_EQ(printed.size, imageRect.size);
        }
        EXPECT_EQ(printed.size, landscape ? (Size{200, 300}) : (Size{300, 200}));
        std::vector<uint32_t> shown, corners;
        // The maximum edges lie one past the last pixel, hence the - 1.
        for (float y : {printed.minY(), printed.maxY() - 1}) {
            pixels.captureRow(int32_t(y));
            for (float x : {printed.minX(), printed.maxX() - 1}) shown.push_back(pixels.argb(int32_t(x)));
        }
        for (float y : {imageRect.minY(), imageRect.maxY() - 1})
            for (float x : {imageRect.minX(), imageRect.maxX() - 1})
                corners.push_back(expectedArgb(image->pixel(int(x), int(y))));
        // The quarter turn visits the corners in another order, so both lists are sorted before
        // they are compared.
        std::sort(shown.begin(), shown.end());
        std::sort(corners.begin(), corners.end());
        EXPECT_EQ(shown, corners);
    }
}

// The half-transparent case keeps its premultiplied 128 for red; it is not divided by alpha. The
// RGB24 case has 0 in its unused top byte and must still read alpha 255. A single pixel reads the
// same in both orientations.
TEST(ImagePixels, ByteOrderOfOnePixel) {
    struct Case {
        const char* name;
        uint32_t cairoWord;
        cairo_format_t format;
        uint32_t argb;
        std::vector<uint8_t> bytes;  // alpha, red, green, blue
    } cases[] = {
        {"opaque white", 0xFFFFFFFF, CAIRO_FORMAT_ARGB32, 0xFFFFFFFF, {255, 255, 255, 255}},
        {"opaque black", 0xFF000000, CAIRO_FORMAT_ARGB32, 0x000000FF, {255, 0, 0, 0}},
        {"red", 0xFFFF0000, CAIRO_FORMAT_ARGB32, 0x0000FFFF, {255, 255, 0, 0}},
        {"blue", 0xFF0000FF, CAIRO_FORMAT_ARGB32, 0xFF0000FF, {255, 0, 0, 255}},
        {"half-transparent red, premultiplied",
         0x80800000,
         CAIRO_FORMAT_ARGB32,
         0x00008080,
         {128, 128, 0, 0}},
        {"opaque bitmap without alpha", 0x00102030, CAIRO_FORMAT_RGB24, 0x302010FF, {255, 16, 32, 48}},
    };
    for (const auto& c : cases) {
        for (bool landscape : {false, true}) {
            ImagePixels pixels(onePixel(c.cairoWord, c.format), landscape);
            pixels.captureRow(0);
            EXPECT_EQ(pixels.argb(0), c.argb) << c.name;
            EXPECT_EQ(pixels.pixelData(), c.bytes) << c.name;
        }
    }
}

TEST(ImagePixels, OutsideThePageIsBlankPaper) {
    ImagePixels pixels(page(30, 20), false);
    // Valid rows are 0 to 19, so 20 is the first one past the page.
    for (int32_t row : {-1, 20, 1000000}) {
        pixels.captureRow(row);
        EXPECT_EQ(pixels.argb(0), 0xFFFFFFFFu) << row;
        EXPECT_EQ(pixels.argb(29), 0xFFFFFFFFu) << row;
    }
    // A valid row is captured first, so the white answers below come from the column index alone.
    pixels.captureRow(3);
    EXPECT_EQ(pixels.argb(-1), 0xFFFFFFFFu);
    EXPECT_EQ(pixels.argb(30), 0xFFFFFFFFu);

    // Without an image the size is empty, and capturing a row still leaves white to be read.
    ImagePixels none(nullptr, true);
    EXPECT_EQ(none.size(), Size{});
    none.captureRow(0);
    EXPECT_EQ(none.argb(0), 0xFFFFFFFFu);
}

TEST(ImagePixels, ANewImageGetsARowBufferOfItsWidth) {
    ImagePixels pixels(page(30, 20), false);
    auto wider = page(50, 10);
    pixels.setImage(wider);
    EXPECT_EQ(pixels.image(), wider);
    EXPECT_EQ(pixels.size(), (Size{50, 10}));
    EXPECT_EQ(pixels.pixelData().size(), 4u * 50);
    // Column 49 lies beyond the first image's width of 30, so it reads correctly only if the
    // buffer grew with the new image.
    pixels.captureRow(9);
    EXPECT_EQ(pixels.argb(49), expectedArgb(wider->pixel(49, 9)));
}

TEST(ImagePixels, DecodedPhotosReadOpaque) {
    // JPEG bitmaps carry no alpha: every pixel must still read alpha 255.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto jpeg = platform::Jpeg::decode(platform::Jpeg::encode(Image(s), 0.9f));
    ASSERT_TRUE(jpeg);
    ImagePixels pixels(jpeg, false);
    pixels.captureRow(8);
    EXPECT_EQ(pixels.argb(8) & 0xFF, 0xFFu);
    // The second byte is red. Lossy coding may move white a little, so it is held to a lower
    // bound, while alpha must be exactly 255.
    EXPECT_GT((pixels.argb(8) >> 8) & 0xFF, 250u);
}
