#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PageProvider.h"
#include "platform/graphics/Font.h"

// Lays out text blocks into pages. A block is never split across pages; one taller than a
// page prints only the whole lines that fit one page. A block whose first character is
// U+0001 is a heading, set larger, the marker itself never drawn.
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
    // The index of the first block of that page, or -1 beyond the last page.
    int32_t getStringForPage(int32_t page, platform::Rect targetRect);

private:
    struct Block {
        std::string text;
        const platform::Font* font;
    };
    Block block(const std::string& s) const;
    platform::Size measure(const Block& b, platform::Rect rect) const;

    std::shared_ptr<std::vector<std::string>> strings_;
    std::optional<platform::Font> regularFont_;
    std::optional<platform::Font> headerFont_;
};
