#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "platform/graphics/ImageContext.h"

using platform::Color;
using platform::Image;
using platform::ImageContext;
using platform::ImageOrientation;
using platform::Rect;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00,
                   kBlue = 0xFF0000FF;

// A stored bitmap of w x h opaque pixels, each a distinct colour from its position.
std::shared_ptr<Image> bitmap(int w, int h, ImageOrientation orientation = ImageOrientation::Up,
                              float scale = 1) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                        y * cairo_image_surface_get_stride(s))[x] =
                0xFF000000u | (x * 40u + 20u) << 16 | (y * 40u + 20u) << 8 | 0x80u;
    cairo_surface_mark_dirty(s);
    return std::make_shared<Image>(s, scale, orientation);
}

uint32_t stored(int x, int y) {
    return 0xFF000000u | (x * 40u + 20u) << 16 | (y * 40u + 20u) << 8 | 0x80u;
}

// Scaled pictures are filtered, so a pixel's centre may take a trace of its neighbours.
::testing::AssertionResult near(uint32_t actual, uint32_t expected) {
    for (int shift = 0; shift < 32; shift += 8) {
        int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (std::abs(a - e) > 6)
            return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
    }
    return ::testing::AssertionSuccess();
}

// Runs `draw` in a fresh white w x h context at scale 1 and answers the picture.
template <class F>
std::shared_ptr<Image> paint(int w, int h, F draw) {
    EXPECT_TRUE(ImageContext::begin({static_cast<float>(w), static_cast<float>(h)}, 1));
    auto* ctx = ImageContext::current();
    ctx->setFillColor(Color::white());
    ctx->fillRect({0, 0, static_cast<float>(w), static_cast<float>(h)});
    draw(*ctx);
    auto image = ImageContext::image();
    ImageContext::end();
    return image;
}

}  // namespace

TEST(ImageContext, StackPerThreadWithSnapshots) {
    EXPECT_EQ(ImageContext::current(), nullptr);
    EXPECT_EQ(ImageContext::image(), nullptr);
    ImageContext::end();  // harmless on an empty stack

    ASSERT_TRUE(ImageContext::begin({10, 20}, 1));
    auto* outer = ImageContext::current();
    ASSERT_TRUE(ImageContext::begin({3, 4}, 2));
    EXPECT_NE(ImageContext::current(), outer);
    auto inner = ImageContext::image();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->pixelWidth(), 6);
    EXPECT_EQ(inner->pixelHeight(), 8);
    EXPECT_EQ(inner->size(), (platform::Size{3, 4}));
    EXPECT_EQ(inner->pixel(0, 0), 0u);  // a fresh context is transparent
    ImageContext::end();
    EXPECT_EQ(ImageContext::current(), outer);

    outer->setFillColor(Color{1, 0, 0, 1});
    outer->fillRect({0, 0, 10, 20});
    auto before = ImageContext::image();
    outer->setFillColor(Color{0, 0, 1, 1});
    outer->fillRect({0, 0, 10, 20});
    auto after = ImageContext::image();
    ImageContext::end();
    EXPECT_EQ(ImageContext::current(), nullptr);
    EXPECT_EQ(before->pixel(5, 5), kRed);  // not changed by the later drawing
    EXPECT_EQ(after->pixel(5, 5), kBlue);
}

// The pixels the top context draws into at this moment.
const uint8_t* drawingPixels() {
    return cairo_image_surface_get_data(cairo_get_target(ImageContext::current()->cairo()));
}

TEST(ImageContext, ImageTakesTheBitmapAndLaterDrawingCopiesIt) {
    // A letter page at 120 ppi: handing it out must not copy its 5.4 MB.
    ASSERT_TRUE(ImageContext::begin({1020, 1320}, 1));
    auto* ctx = ImageContext::current();
    ctx->setFillColor(Color{1, 0, 0, 1});
    ctx->fillRect({0, 0, 1020, 1320});
    const uint8_t* pixels = drawingPixels();
    auto page = ImageContext::image();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->data(), pixels);
    EXPECT_EQ(ImageContext::image(), page);  // nothing drawn since: the same picture

    // Drawing on while the page lives goes into a copy; the page keeps what it showed, also
    // under a transform and a clip set before it was taken, and a save taken before it.
    ctx->save();
    ctx->translate(100, 200);
    ctx->clip({0, 0, 10, 10});
    auto clipped = ImageContext::image();
    EXPECT_EQ(clipped, page);  // state changes draw nothing
    ctx->setFillColor(Color{0, 0, 1, 1});
    ctx->fillRect({-50, -50, 500, 500});
    EXPECT_NE(drawingPixels(), pixels);
    auto second = ImageContext::image();
    EXPECT_NE(second, page);
    EXPECT_EQ(page->pixel(105, 205), kRed);
    EXPECT_EQ(second->pixel(105, 205), kBlue);  // inside the clip
    EXPECT_EQ(second->pixel(95, 205), kRed);    // outside it
    EXPECT_EQ(second->pixel(105, 215), kRed);
    ctx->restore();  // the save made before the copy still undoes the clip and transform
    ctx->setFillColor(Color{0, 1, 0, 1});
    ctx->fillRect({0, 0, 2, 2});
    auto third = ImageContext::image();
    EXPECT_EQ(third->pixel(1, 1), kGreen);
    EXPECT_EQ(third->pixel(2, 2), kRed);
    EXPECT_EQ(third->pixel(105, 205), kBlue);
    EXPECT_EQ(second->pixel(1, 1), kRed);

    // Once no picture holds the bitmap, drawing goes on in place, with no copy.
    second.reset();
    clipped.reset();
    third.reset();
    const uint8_t* current = drawingPixels();
    ctx->fillRect({0, 0, 20, 20});
    EXPECT_EQ(drawingPixels(), current);
    ImageContext::end();
    EXPECT_EQ(page->pixel(1, 1), kRed);  // outlives its context
    EXPECT_EQ(page->pixel(1019, 1319), kRed);
}

TEST(ImageContext, RefusesEmptyAndHugeSizes) {
    for (platform::Size size : {platform::Size{0, 100}, platform::Size{100, 0}, platform::Size{-5, 10},
                                platform::Size{40000, 10}, platform::Size{NAN, 10}}) {
        EXPECT_FALSE(ImageContext::begin(size, 1));
        EXPECT_EQ(ImageContext::current(), nullptr);
    }
    EXPECT_FALSE(ImageContext::begin({10, 10}, 0));
}

TEST(ImageContext, EachThreadHasItsOwnStack) {
    ASSERT_TRUE(ImageContext::begin({4, 4}, 1));
    platform::Context* seen = reinterpret_cast<platform::Context*>(1);
    std::thread([&] { seen = ImageContext::current(); }).join();
    EXPECT_EQ(seen, nullptr);
    ImageContext::end();
}

TEST(ImageContext, TransformsClipAndStateRestore) {
    auto image = paint(40, 40, [](platform::Context& ctx) {
        ctx.save();
        ctx.translate(10, 10);
        ctx.scale(2, 2);
        ctx.setFillColor(Color{1, 0, 0, 1});
        ctx.fillRect({0, 0, 5, 5});  // lands on (10, 10)-(20, 20)
        ctx.clip({5, 0, 10, 10});    // (20, 10)-(40, 30) on the page
        ctx.setFillColor(Color{0, 1, 0, 1});
        ctx.fillRect({0, 0, 15, 15});
        ctx.restore();
        // Restored: no clip, no transform, fill colour back to white's successor black.
        EXPECT_EQ(ctx.fillColor(), Color::white());
        ctx.setFillColor(Color::black());
        ctx.fillRect({0, 35, 5, 5});
        ctx.restore();  // unbalanced: ignored
        ctx.save();
        ctx.translate(30, 0);
        ctx.rotate(std::numbers::pi_v<float> / 2);  // x now points down the page
        ctx.setFillColor(Color{0, 0, 1, 1});
        ctx.fillRect({0, 0, 5, 2});  // covers x 28..30, y 0..5
        ctx.restore();
    });
    EXPECT_EQ(image->pixel(12, 12), kRed);
    EXPECT_EQ(image->pixel(19, 19), kRed);
    EXPECT_EQ(image->pixel(22, 12), kGreen);
    EXPECT_EQ(image->pixel(39, 29), kGreen);
    EXPECT_EQ(image->pixel(15, 25), kWhite);  // outside the clip
    EXPECT_EQ(image->pixel(22, 31), kWhite);
    EXPECT_EQ(image->pixel(2, 37), kBlack);
    EXPECT_EQ(image->pixel(29, 4), kBlue);
    EXPECT_EQ(image->pixel(31, 4), kWhite);
}

TEST(ImageContext, StrokesUseStrokeColourAndWidth) {
    auto image = paint(20, 20, [](platform::Context& ctx) {
        ctx.setStrokeColor(Color{0, 0, 1, 1});
        ctx.setLineWidth(2);
        ctx.strokeLine({0, 10}, {20, 10});
        ctx.strokeRect({2, 2, 4, 4});
    });
    EXPECT_EQ(image->pixel(15, 9), kBlue);
    EXPECT_EQ(image->pixel(15, 10), kBlue);
    EXPECT_EQ(image->pixel(15, 12), kWhite);
    EXPECT_EQ(image->pixel(2, 4), kBlue);
    EXPECT_EQ(image->pixel(4, 4), kWhite);
}

TEST(ImageContext, DrawImageTurnsByOrientation) {
    // Where the stored top row's two ends land in the upright picture, as the orientation
    // codes describe them: e.g. Left puts the stored top row on the left edge, read upwards.
    const int pw = 3, ph = 2;
    struct Case {
        ImageOrientation orientation;
        int firstX, firstY, lastX, lastY;  // upright positions of stored (0,0) and (pw-1,0)
    } cases[] = {
        {ImageOrientation::Up, 0, 0, 2, 0},           {ImageOrientation::Down, 2, 1, 0, 1},
        {ImageOrientation::Left, 0, 2, 0, 0},         {ImageOrientation::Right, 1, 0, 1, 2},
        {ImageOrientation::UpMirrored, 2, 0, 0, 0},   {ImageOrientation::DownMirrored, 0, 1, 2, 1},
        {ImageOrientation::LeftMirrored, 0, 0, 0, 2}, {ImageOrientation::RightMirrored, 1, 2, 1, 0},
    };
    for (const auto& c : cases) {
        auto img = bitmap(pw, ph, c.orientation);
        platform::Size up = img->size();
        bool across = c.orientation == ImageOrientation::Left || c.orientation == ImageOrientation::Right ||
                      c.orientation == ImageOrientation::LeftMirrored ||
                      c.orientation == ImageOrientation::RightMirrored;
        EXPECT_EQ(up, (across ? platform::Size{2, 3} : platform::Size{3, 2}));
        // Drawn 10 times larger, sampling each upright pixel's centre.
        auto page = paint(40, 40, [&](platform::Context& ctx) {
            ctx.drawImage(*img, {5, 5, up.width * 10, up.height * 10});
        });
        auto at = [&](int ux, int uy) { return page->pixel(5 + ux * 10 + 5, 5 + uy * 10 + 5); };
        EXPECT_TRUE(near(at(c.firstX, c.firstY), stored(0, 0))) << static_cast<int>(c.orientation);
        EXPECT_TRUE(near(at(c.lastX, c.lastY), stored(pw - 1, 0))) << static_cast<int>(c.orientation);
        EXPECT_EQ(page->pixel(3, 3), kWhite);
    }
}

TEST(ImageContext, DrawImageHonoursScale) {
    auto img = bitmap(4, 2, ImageOrientation::Up, 2);  // 2 x 1 points
    EXPECT_EQ(img->size(), (platform::Size{2, 1}));
    auto page = paint(8, 8, [&](platform::Context& ctx) { ctx.drawImage(*img, {0, 0, 4, 2}); });
    EXPECT_EQ(page->pixel(0, 0), stored(0, 0));
    EXPECT_EQ(page->pixel(3, 1), stored(3, 1));
    EXPECT_EQ(page->pixel(4, 0), kWhite);
}

TEST(ImageContext, BottomUpDrawingAndTheFlipThatRightsIt) {
    auto img = bitmap(3, 2);
    // Plain: the stored top row lands on the rectangle's bottom edge.
    auto plain = paint(10, 10, [&](platform::Context& ctx) { ctx.drawImageBottomUp(*img, {1, 1, 3, 2}); });
    EXPECT_EQ(plain->pixel(1, 2), stored(0, 0));
    EXPECT_EQ(plain->pixel(3, 1), stored(2, 1));
    // The page code's upright placement at (x, y) with scale s: scale(s, -s), translate(0, -H),
    // rectangle (x / s, -y / s, w, h).
    float s = 2, x = 4, y = 4, H = 2;
    auto flipped = paint(20, 20, [&](platform::Context& ctx) {
        ctx.scale(s, -s);
        ctx.translate(0, -H);
        ctx.drawImageBottomUp(*img, {x / s, -y / s, 3, 2});
    });
    EXPECT_TRUE(near(flipped->pixel(4, 4), stored(0, 0)));
    EXPECT_TRUE(near(flipped->pixel(9, 4), stored(2, 0)));
    EXPECT_TRUE(near(flipped->pixel(4, 7), stored(0, 1)));
    EXPECT_EQ(flipped->pixel(3, 4), kWhite);
    EXPECT_EQ(flipped->pixel(4, 8), kWhite);
}

TEST(ImageContext, TextIsDrawnInTheFillColourInsideItsBox) {
    auto font = platform::Font::systemFont(16);
    float line = font.lineHeight();
    auto page = paint(200, 100, [&](platform::Context& ctx) {
        ctx.setFillColor(Color{0, 0, 1, 1});
        // Room for one and a half lines: only the first line is drawn.
        auto drawn = ctx.drawText("first line of text second line of text", {10, 10, 120, line * 1.5f}, font);
        EXPECT_FLOAT_EQ(drawn.height, line);
    });
    bool blue = false, below = false;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            uint32_t p = page->pixel(x, y);
            if (p == kWhite) continue;
            blue |= (p & 0xFF) > 0x80 && ((p >> 16) & 0xFF) < 0x80;
            below |= y > 10 + line + 1;
            EXPECT_GE(x, 10);
            EXPECT_LT(x, 130);
        }
    EXPECT_TRUE(blue);
    EXPECT_FALSE(below);
}

TEST(ImageContext, DrawsIntoACallersCairoContext) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, 2, 2);
    ImageContext::beginWithCairo(cr);
    cairo_destroy(cr);  // the context keeps its own reference
    EXPECT_EQ(ImageContext::image(), nullptr);
    ImageContext::current()->setFillColor(Color{0, 1, 0, 1});
    ImageContext::current()->fillRect({0, 0, 2, 2});
    ImageContext::end();
    cairo_surface_flush(surface);
    auto px = [&](int x, int y) {
        return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                           y * cairo_image_surface_get_stride(surface))[x] &
               0xFFFFFF;
    };
    EXPECT_EQ(px(2, 2), 0x00FF00u);
    EXPECT_EQ(px(3, 3), 0x00FF00u);
    EXPECT_EQ(px(4, 4), 0u);
    cairo_surface_destroy(surface);
}

TEST(ImageContext, ReusedBitmapsStartTransparent) {
    // Page bitmaps are recycled: a released page (here dropped by another thread, as a job's
    // worker does) must not show through the next context of the same size.
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(ImageContext::begin({300, 200}, 1));
        auto fresh = ImageContext::image();
        EXPECT_EQ(fresh->pixel(150, 100), 0u) << round;
        EXPECT_EQ(fresh->pixel(299, 199), 0u) << round;
        ImageContext::current()->setFillColor(Color{1, 0, 0, 1});
        ImageContext::current()->fillRect({0, 0, 300, 200});
        auto red = ImageContext::image();
        ImageContext::end();
        EXPECT_EQ(red->pixel(299, 199), kRed);
        std::thread([image = std::move(red)]() mutable { image.reset(); }).join();
    }
}

TEST(ImageContext, TextBreakModesAndAlignment) {
    auto font = platform::Font::systemFont(16);
    float line = font.lineHeight();
    const std::string longText = "a long sentence that needs several lines in a narrow box to be shown whole";
    struct Case {
        const char* name;
        std::string text;
        platform::LineBreakMode mode;
        platform::TextAlignment alignment;
        float boxHeight;
        float drawnHeight;
    } cases[] = {
        {"wrap", longText, platform::LineBreakMode::WordWrap, platform::TextAlignment::Left, 2.5f * line,
         2 * line},
        {"tail", longText, platform::LineBreakMode::TailTruncation, platform::TextAlignment::Left,
         2.5f * line, 2 * line},
        {"clip", "first paragraph runs far past the edge\nsecond", platform::LineBreakMode::Clip,
         platform::TextAlignment::Left, 5 * line, 2 * line},
        {"centred", "mid", platform::LineBreakMode::WordWrap, platform::TextAlignment::Center, line, line},
    };
    for (const auto& c : cases) {
        platform::Size drawn;
        Rect box{20, 10, 120, c.boxHeight};
        auto page = paint(200, 120, [&](platform::Context& ctx) {
            ctx.setFillColor(Color::black());
            drawn = ctx.drawText(c.text, box, font, c.mode, c.alignment);
        });
        EXPECT_FLOAT_EQ(drawn.height, c.drawnHeight) << c.name;
        EXPECT_LE(drawn.width, 120) << c.name;
        int minX = 200, maxX = -1, maxY = -1;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                if (page->pixel(x, y) != kWhite) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    maxY = std::max(maxY, y);
                }
        EXPECT_GE(minX, 20) << c.name;
        EXPECT_LT(maxX, 140) << c.name;
        EXPECT_LE(maxY, 10 + c.drawnHeight) << c.name;
        if (c.alignment == platform::TextAlignment::Center) {
            EXPECT_NEAR((minX + maxX) / 2.0, 80, 3) << c.name;
        }
    }
    // The truncated form ends its last line in an ellipsis: its two lines differ from the
    // first two lines of the wrapped form.
    auto wrapped = paint(200, 120, [&](platform::Context& ctx) {
        ctx.setFillColor(Color::black());
        ctx.drawText(longText, {20, 10, 120, 2.5f * line}, font, platform::LineBreakMode::WordWrap);
    });
    auto tail = paint(200, 120, [&](platform::Context& ctx) {
        ctx.setFillColor(Color::black());
        ctx.drawText(longText, {20, 10, 120, 2.5f * line}, font, platform::LineBreakMode::TailTruncation);
    });
    bool firstSame = true, secondSame = true;
    for (int y = 10; y < 10 + 2 * line; ++y)
        for (int x = 0; x < 200; ++x)
            (y < 10 + line ? firstSame : secondSame) &= wrapped->pixel(x, y) == tail->pixel(x, y);
    EXPECT_TRUE(firstSame);
    EXPECT_FALSE(secondSame);
}
