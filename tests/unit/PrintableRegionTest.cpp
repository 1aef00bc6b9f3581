#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "PrintableRegion.h"

namespace {

// A small page whose every pixel tells where it is: red its column, green its
// row (mono: column + 10 x row); its content box is the given one.
class GridPage : public PageSource {
public:
    GridPage(std::int32_t w, std::int32_t h, PageRect content) : w_(w), h_(h), content_(content) {}
    void pageSource_getWidth(std::int32_t& width, std::int32_t& height) override {
        width = w_;
        height = h_;
    }
    void pageSource_populateData(std::uint8_t* data, std::int32_t row, bool mono) override {
        rowsAsked.push_back(row);
        for (std::int32_t x = 0; x < w_; ++x) {
            if (mono) {
                data[x] = std::uint8_t(x + 10 * row);
            } else {
                data[3 * x] = std::uint8_t(x);
                data[3 * x + 1] = std::uint8_t(row);
                data[3 * x + 2] = 7;
            }
        }
    }
    bool pageSource_cancelled() override { return cancelled; }
    PageRect pageSource_contentRect() override { return content_; }

    std::vector<std::int32_t> rowsAsked;
    bool cancelled = false;

private:
    std::int32_t w_, h_;
    PageRect content_;
};

}  // namespace

void PrintTo(const PageRect& r, std::ostream* out) {
    *out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}

// Letter's page image (1020 x 1320) on a laser's printable area, 30..990 x 20..1300.
TEST(PrintableRegion, TheAreaItselfUnlessTheContentDoesNotFit) {
    const PageRect area{30, 20, 960, 1280};
    struct Case {
        PageRect content;
        PageRect region;
        const char* why;
    } cases[] = {
        {{94, 94, 832, 1132}, area, "inside the margin: the area, at true size"},
        {{30, 20, 960, 1280}, area, "the area exactly"},
        {{0, 0, 0, 0}, area, "no content"},
        // 960 / 1020 is the smaller ratio: the area's shape, 1020 wide, centred on the page.
        {{0, 0, 1020, 1320}, {0, -20, 1020, 1360}, "the whole page: shrunk by 960 / 1020"},
        {{0, 0, 600, 400}, {-180, -440, 960, 1280}, "small enough but off the area: moved, not shrunk"},
        {{94, 10, 832, 1300}, {23, 10, 975, 1300}, "too tall only: shrunk by 1280 / 1300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(PrintableRegion::place(area, c.content), c.region);
    }
}

// The region reaches past the page on every side (a borderless paper): what lies
// outside the page is white, the rest is the page's own pixels, and the page is
// asked only for its own rows.
TEST(PrintableRegion, RowsOfTheRegionPastThePageAreBlankPaper) {
    GridPage page(10, 6, {2, 2, 6, 2});
    PrintableRegion region(page, {-2, -1, 14, 8});
    EXPECT_EQ(region.region(), (PageRect{-2, -1, 14, 8}));
    std::int32_t w = 0, h = 0;
    region.pageSource_getWidth(w, h);
    EXPECT_EQ(w, 14);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(region.pageSource_contentRect(), (PageRect{4, 3, 6, 2})) << "in the region's pixels";

    std::vector<std::uint8_t> rgb(3 * 14), grey(14);
    for (std::int32_t row = 0; row < 8; ++row) {
        region.pageSource_populateData(rgb.data(), row, false);
        region.pageSource_populateData(grey.data(), row, true);
        for (std::int32_t x = 0; x < 14; ++x) {
            std::int32_t px = x - 2, py = row - 1;
            bool inside = px >= 0 && px < 10 && py >= 0 && py < 6;
            SCOPED_TRACE(testing::Message() << "region pixel " << x << ", " << row);
            EXPECT_EQ(rgb[3 * x], inside ? px : 255);
            EXPECT_EQ(rgb[3 * x + 1], inside ? py : 255);
            EXPECT_EQ(rgb[3 * x + 2], inside ? 7 : 255);
            EXPECT_EQ(grey[x], inside ? px + 10 * py : 0);
        }
    }
    EXPECT_EQ(page.rowsAsked, (std::vector<std::int32_t>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
    page.cancelled = true;
    EXPECT_TRUE(region.pageSource_cancelled());
}

// The area inside the page: the region's rows are the page's, cut to the area.
TEST(PrintableRegion, AnAreaInsideThePageCutsItsRows) {
    GridPage page(10, 6, {3, 2, 4, 2});
    PrintableRegion region(page, {2, 1, 6, 3});
    std::vector<std::uint8_t> grey(6);
    region.pageSource_populateData(grey.data(), 2, true);
    EXPECT_EQ(grey, (std::vector<std::uint8_t>{32, 33, 34, 35, 36, 37}));
    EXPECT_EQ(page.rowsAsked, std::vector<std::int32_t>{3});
}
