/*
 * Checks text measurement, font lookup and drawn text against one another. Sizes come from
 * measureLine and measureWrapped, and most are judged as multiples of lineHeight(), so a line
 * height that drifts shows up in many tests at once. Pictures come from drawing black text on a
 * white ground in an ImageContext, taking its image and reading the pixels back. The drawing tests
 * then compare whole pictures or the outermost inked rows and columns with what was measured.
 */
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <string>
#include <thread>

#include "platform/graphics/Font.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/TextLayout.h"

using platform::Font;
using platform::ImageContext;
using platform::LineBreakMode;
using platform::Size;

namespace {

const std::string kParagraph =
    "The quick brown fox jumps over the lazy dog while the printer hums along, page after page, "
    "and nobody is in a hurry to read the small print at the bottom of the sheet.";

// Loads the font through this thread's Pango context and asks the loaded face for its family, so
// the answer is the font really used, which may differ from the name requested. If nothing loads
// the answer is empty and the caller's comparison fails.
std::string resolvedFamily(const Font& font) {
    PangoFont* loaded = pango_context_load_font(platform::TextLayout::threadContext(), font.description());
    if (!loaded) return {};
    PangoFontDescription* desc = pango_font_describe(loaded);
    // The family name belongs to the description, so it is copied into a string before the
    // description is freed.
    std::string family = pango_font_description_get_family(desc);
    pango_font_description_free(desc);
    g_object_unref(loaded);
    return family;
}

// Renders text into a box on white at the given scale and answers the image.
std::shared_ptr<platform::Image> render(const std::string& text, const Font& font, Size box,
                                        float scale = 1) {
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one. The canvas is 400 x 400 points whatever the box, so ink further
    // down a 1000-point box would not be in the picture.
    EXPECT_TRUE(ImageContext::begin({400, 400}, scale));
    auto* ctx = ImageContext::current();
    ctx->setFillColor(platform::Color::white());
    // A fresh context is transparent. Without this opaque ground, untouched pixels would not equal
    // 0xFFFFFFFF and lowestInk would count them as ink.
    ctx->fillRect({0, 0, 400, 400});
    ctx->setFillColor(platform::Color::black());
    ctx->drawText(text, {0, 0, box.width, box.height}, font);
    // The image has to be taken before end() removes the context.
    auto image = ImageContext::image();
    ImageContext::end();
    return image;
}

bool samePixels(const platform::Image& a, const platform::Image& b) {
    // Comparing the sizes first also keeps the pixel reads on b within its bounds.
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return false;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

// Lowest row holding ink (a non-white pixel), or -1.
int lowestInk(const platform::Image& image) {
    // Scanning upwards makes the first inked row found the lowest one. The row is in device
    // pixels, so at scale 2 it is twice the distance in points.
    for (int y = image.pixelHeight() - 1; y >= 0; --y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (image.pixel(x, y) != 0xFFFFFFFFu) return y;
    return -1;
}

}  // namespace

TEST(Font, SystemAndArialHelveticaAreLiberationSans) {
    struct Case {
        Font font;
        bool bold;
    } cases[] = {{Font::systemFont(16), false},
                 {Font::boldSystemFont(16), true},
                 {Font::named("Arial", 18), false},
                 {Font::named("Helvetica", 12), false},
                 {Font::named("Helvetica-Bold", 12), true}};
    for (const auto& c : cases) {
        EXPECT_EQ(resolvedFamily(c.font), "Liberation Sans");
        EXPECT_EQ(c.font.bold(), c.bold);
    }
}

TEST(Font, LineHeightIsUnhintedAndScalesWithSize) {
    // Liberation Sans: ascent 0.905 + descent 0.212 of the size, unrounded.
    EXPECT_NEAR(Font::systemFont(16).lineHeight(), 17.875f, 0.01f);
    EXPECT_NEAR(Font::systemFont(32).lineHeight(), 2 * Font::systemFont(16).lineHeight(), 0.01f);
    // Exact equality is wanted here, as the other tests multiply or divide by lineHeight() to
    // reason about numbers of lines.
    EXPECT_EQ(Font::systemFont(16).measureLine("Hg").height, Font::systemFont(16).lineHeight());
}

TEST(Font, WrappedMeasureCountsWholeLinesOnly) {
    Font font = Font::systemFont(16);
    float line = font.lineHeight();
    // The height of 10000 leaves width as the only limit, which gives the full number of lines for
    // the last case below.
    Size all = font.measureWrapped(kParagraph, {200, 10000});
    // Rounding absorbs float error; truncating could turn 8.9999 into 8.
    int lines = static_cast<int>(std::lround(all.height / line));
    ASSERT_GE(lines, 4);
    EXPECT_LE(all.width, 200);
    EXPECT_GT(all.width, 150);  // wrapped, not one word per line

    // With a line of about 17.875, a box of 2.5 lines is 44.7 high and holds two lines (35.75) but
    // not a third (53.6). A box of exactly two lines must still hold both, while half a point less
    // leaves room for one.
    struct Case {
        float boxHeight;
        int expectedLines;
    } cases[] = {
        {line * 2.5f, 2}, {line * 2, 2}, {line * 2 - 0.5f, 1}, {line * 0.9f, 0}, {0, 0}, {line * 100, lines},
    };
    for (const auto& c : cases) {
        Size s = font.measureWrapped(kParagraph, {200, c.boxHeight});
        EXPECT_FLOAT_EQ(s.height, c.expectedLines * line) << c.boxHeight;
        EXPECT_LE(s.height, c.boxHeight);
    }
}

TEST(Font, TextThatFitsOneLineMeasuresAsOneLine) {
    Font font = Font::systemFont(16);
    Size one = font.measureLine("Page 1 of 3");
    // The answer is the space the text uses, not the 300 x 300 box it was offered.
    EXPECT_EQ(font.measureWrapped("Page 1 of 3", {300, 300}), one);
    EXPECT_GT(one.width, 40);
    EXPECT_LT(one.width, 120);
}

TEST(Font, LongWordBreaksBetweenCharactersWithinTheBox) {
    Font font = Font::systemFont(16);
    // A run of one letter has no space to break at, so staying within 100 is possible only by
    // breaking inside the word.
    std::string word(60, 'W');
    Size s = font.measureWrapped(word, {100, 1000});
    EXPECT_LE(s.width, 100);
    EXPECT_GE(s.height, 5 * font.lineHeight());
}

TEST(Font, EmptyTextMeasuresNothing) {
    Font font = Font::systemFont(16);
    EXPECT_EQ(font.measureLine(""), Size{});
    EXPECT_EQ(font.measureLine("", 50), Size{});
    EXPECT_EQ(font.measureWrapped("", {100, 100}), Size{});
    // A space leaves no ink but still takes up a line; only the empty string has no height.
    EXPECT_FLOAT_EQ(font.measureWrapped(" ", {100, 100}).height, font.lineHeight());
}

TEST(Font, OneLineTruncatesAtTheTail) {
    Font font = Font::systemFont(16);
    Size full = font.measureLine(kParagraph);
    Size cut = font.measureLine(kParagraph, 120);
    EXPECT_GT(full.width, 500);
    EXPECT_LE(cut.width, 120);
    // The lower bound makes sure the cut line still fills most of its 120 points, so shrinking to
    // little more than an ellipsis would fail.
    EXPECT_GT(cut.width, 90);
    EXPECT_EQ(cut.height, font.lineHeight());
    // A limit that the text does not reach must leave its size unchanged.
    EXPECT_EQ(font.measureLine("short", 120), font.measureLine("short"));
}

TEST(Font, DrawingInTheMeasuredBoxShowsTheMeasuredLines) {
    // Page code measures a block, then draws it in a box of exactly the measured size: the
    // text must break the same way and keep every measured line, the last one included.
    struct Case {
        std::string text;
        Font font;
        float width;
    };
    Font font = Font::systemFont(16);
    for (const Case& c : {
             Case{kParagraph, font, 230},
             Case{"one line", font, 230},
             Case{"Trailing spaces here      and there   ", font, 230},
             Case{"Anna Smith\nmobile: +1 555 0100\nhome: 12 Long Road, Springfield", font, 230},
             // Spaces that hang past the box's edge at a break count for no width.
             Case{"\u00fcber  x  IL mill iiii    x office@kestrova.example  ", Font::boldSystemFont(26), 69},
         }) {
        Size measured = c.font.measureWrapped(c.text, {c.width, 1000});
        EXPECT_LE(measured.width, c.width) << c.text;
        auto wide = render(c.text, c.font, {c.width, 1000});
        // The tight box is only as wide as the widest measured line. A width slightly too small
        // would push a word to the next line, and a height slightly too small would drop the last
        // line; either changes the pixels.
        auto tight = render(c.text, c.font, measured);
        EXPECT_TRUE(samePixels(*wide, *tight)) << c.text;
        EXPECT_LE(lowestInk(*tight), static_cast<int>(std::ceil(measured.height)));
    }
}

TEST(Font, BreaksDoNotChangeWithTheDrawingScale) {
    Font font = Font::systemFont(16);
    Size box{180, 1000};
    auto one = render(kParagraph, font, box, 1);
    auto two = render(kParagraph, font, box, 2);
    // The lowest ink at scale 2 lies on the same line as at scale 1.
    float line = font.lineHeight();
    EXPECT_EQ(static_cast<int>(lowestInk(*one) / line), static_cast<int>(lowestInk(*two) / 2 / line));
}

TEST(Font, OtherThreadsMeasureTheSame) {
    Font font = Font::systemFont(22);
    Size here = font.measureWrapped(kParagraph, {300, 500});
    Size there;
    std::thread worker([&] { there = font.measureWrapped(kParagraph, {300, 500}); });
    // The join comes before the comparison, so the result is complete when read and the captured
    // references stay valid while the worker runs.
    worker.join();
    EXPECT_EQ(here, there);
}

TEST(Font, BrokenUtf8IsMeasuredNotRejected) {
    Font font = Font::systemFont(16);
    // The bytes 0xff and 0xfe never occur in valid UTF-8. The space after \xfe is needed: d, e and
    // f are hex digits and would otherwise become part of the escape.
    Size s = font.measureWrapped(std::string("abc\xff\xfe def"), {300, 100});
    // One line (the replacement character may come from a taller fallback face).
    EXPECT_GE(s.height, font.lineHeight());
    EXPECT_LT(s.height, 1.5f * font.lineHeight());
    EXPECT_GT(s.width, 10);
}

// A right-to-left name in a box reads right to left but keeps the box's alignment, as a
// Latin one does: rows and pages run left to right.
TEST(Font, RightToLeftTextKeepsTheBoxAlignment) {
    const struct {
        const char* text;
        platform::TextAlignment alignment;
    } cases[] = {
        {"Berg", platform::TextAlignment::Left},     {"الأحمد", platform::TextAlignment::Left},
        {"שרה כהן", platform::TextAlignment::Left},  {"الأحمد", platform::TextAlignment::Right},
        {"الأحمد", platform::TextAlignment::Center},
    };
    Font font = Font::systemFont(20);
    const float boxWidth = 300;
    for (const auto& c : cases) {
        // The canvas is 100 points wider than the box, so text aligned to the canvas instead of
        // the box lands in the wrong place.
        ASSERT_TRUE(ImageContext::begin({400, 40}, 1));
        auto* ctx = ImageContext::current();
        ctx->setFillColor(platform::Color::white());
        ctx->fillRect({0, 0, 400, 40});
        ctx->setFillColor(platform::Color::black());
        ctx->drawText(c.text, {0, 0, boxWidth, 40}, font, LineBreakMode::TailTruncation, c.alignment);
        auto image = ImageContext::image();
        ImageContext::end();
        int left = -1, right = -1;
        for (int x = 0; x < image->pixelWidth(); ++x)
            for (int y = 0; y < image->pixelHeight(); ++y)
                if (image->pixel(x, y) != 0xFFFFFFFFu) {
                    // Columns are visited from left to right: the first one with ink sets left,
                    // and each later one moves right. The break leaves only the inner loop, since
                    // one inked pixel settles a column.
                    if (left < 0) left = x;
                    right = x;
                    break;
                }
        float width = font.measureLine(c.text).width;
        // For a text 60 wide in the 300 box, the expected start is 0 for left, 240 for right and
        // 120 for centre.
        float start = c.alignment == platform::TextAlignment::Left    ? 0
                      : c.alignment == platform::TextAlignment::Right ? boxWidth - width
                                                                      : (boxWidth - width) / 2;
        // Without this check a blank picture would get through the left-aligned comparison below,
        // because -1 is within 4 of 0.
        ASSERT_GE(left, 0) << c.text;
        EXPECT_NEAR(left, start, 4) << c.text;
        EXPECT_NEAR(right, start + width, 4) << c.text;
    }
}
