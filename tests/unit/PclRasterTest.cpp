// The test decoder of PCL raster on the two forms the bridges send: a block of
// declared width with consecutive rows (Gutenprint), and the laser kit's
// block of undeclared width whose rows are each placed by a cursor move.
#include <gtest/gtest.h>

#include <string>

#include "PclRaster.h"

namespace {

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// The inked dots of a page as rows of '#' and '.'.
std::vector<std::string> picture(const PclRaster::Page& page) {
    std::vector<std::string> out;
    for (int y = 0; y < page.height(); ++y) {
        std::string row;
        for (int x = 0; x < page.width; ++x) row += page.dot(x, y) ? '#' : '.';
        out.push_back(row);
    }
    return out;
}

TEST(PclRaster, RowsOfDeclaredAndOfUndeclaredWidth) {
    const std::string E = "\x1b";
    struct Case {
        const char* what;
        std::string stream;
        std::vector<std::string> rows;
        int resolution;
    } cases[] = {
        {"declared width, consecutive rows, a blank-row skip",
         E + "*t300R" + E + "*r12S" + E + "*r1A" + E + "*b0M" + E + "*b2W" + std::string("\xF0\x10", 2) + E +
             "*b1Y" + E + "*b1W" + std::string("\x81", 1) + E + "*rB",
         {"####.......#", "............", "#......#...."},
         300},
        {"laser kit: no width, each row placed by a cursor move in 600ths",
         E + "*t600R" + E + "&u600D" + E + "*r1A" + E + "*b2M" + E + "*p2Y" + E + "*b2W" +
             std::string("\xFF\x0F", 2) +  // 0x0F twice
             E + "*p3Y" + E + "*b2W" + std::string("\x00\x80", 2) + E + "*p5Y" + E + "*b2W" +
             std::string("\x00\x01", 2) + E + "*rB",
         {"................", "................", "....####....####", "#...............",
          "................", ".......#........"},
         600},
        {"laser kit: cursor moves in the default 300ths at 600 dpi",
         E + "*t600R" + E + "*r1A" + E + "*b0M" + E + "*p1Y" + E + "*b1W" + std::string("\x80", 1) + E + "*rB",
         {"........", "........", "#......."},
         600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto pages = PclRaster::decode(bytes(c.stream), &error);
        ASSERT_TRUE(pages) << error;
        ASSERT_EQ(pages->size(), 1u);
        EXPECT_EQ(picture(pages->front()), c.rows);
        EXPECT_EQ(pages->front().resolution, c.resolution);
    }
}

}  // namespace
