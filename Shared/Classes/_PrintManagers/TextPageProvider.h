#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PageProvider.h"
#include "platform/graphics/Font.h"

// Lays out text blocks into pages. A block that fits a page is never split
// across pages; one taller than a page continues on the following pages, cut
// between whole lines. A block whose first character is U+0001 is a heading,
// set larger, the marker itself never drawn.
//
// The layout is made once and kept across starts while the blocks, the font
// size and the rectangle stay the same, so every page of a long job, and every
// page the preview turns to, costs the same to draw.
class TextPageProvider : public PageProvider {
public:
    TextPageProvider();

    // The blocks in print order. The list is shared with whoever builds it, so the latest
    // contents always print.
    std::shared_ptr<std::vector<std::string>> strings() const { return strings_; }
    void setStrings(std::shared_ptr<std::vector<std::string>> strings) { strings_ = std::move(strings); }

    void start() override;
    void finish() override;
    int32_t marginForPageSize(platform::Size pageSize) override;
    int32_t pageCountInRect(platform::Rect rect) override;
    void drawPage(int32_t page, platform::Rect inRect) override;
    // The index of the first block of that page (for a page that continues a
    // long block, that block), or -1 beyond the last page.
    int32_t getStringForPage(int32_t page, platform::Rect targetRect);

private:
    struct Block {
        std::string text;
        const platform::Font* font;
    };
    // One block, or the part of a long block, on one page.
    struct Piece {
        std::size_t block;
        std::optional<std::string> part;  // the lines of a long block; absent: the whole block
        const platform::Font* font;
        platform::Size size;
        bool measured = true;  // false: size is measured when the page is drawn
    };
    using Page = std::vector<Piece>;

    Block block(const std::string& s) const;
    platform::Size measure(const Block& b, platform::Size box) const;
    std::vector<Page>& layout(platform::Rect rect);
    void place(std::vector<Page>& pages, float& used, Piece piece, float height, bool newPage) const;

    std::shared_ptr<std::vector<std::string>> strings_;
    std::optional<platform::Font> regularFont_;
    std::optional<platform::Font> headerFont_;
    float fontSize_ = 0;  // the font-size setting the fonts were made for

    // The layout for the last rectangle, with what it was made from.
    bool laidOut_ = false;
    platform::Size layoutSize_;
    std::vector<std::string> layoutStrings_;
    std::vector<Page> pages_;
};
