#include "TextPageProvider.h"

#include <algorithm>

#include "Profile.h"
#include "platform/graphics/ImageContext.h"

namespace {

constexpr char kHeadingMarker = '\x01';
// Line bottoms as the text layout compares them: within one of its units.
constexpr float kSlack = 1.0f / 1024;
// Blocks longer than this are laid out once into lines rather than measured whole: the text
// library's own measure of a long text costs its length times its lines.
constexpr std::size_t kLongBlock = 8192;

// A part cut after a line that ended its paragraph would lay out with an
// extra empty line.
std::string withoutLastBreak(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

}  // namespace

TextPageProvider::TextPageProvider() : strings_(std::make_shared<std::vector<std::string>>()) {}

void TextPageProvider::start() {
    // A damaged settings file can hold any integer: kept to sizes a page can show, so
    // the sums below cannot overflow and the font library is never handed a wild size.
    float size = static_cast<float>(std::clamp<int32_t>(profile ? profile->fontSize() : 12, 0, 1000));
    // The preview starts the provider again for every page it shows: the fonts, and the
    // layout made with them, stay while the size is the same.
    if (regularFont_ && fontSize_ == size) return;
    regularFont_ = platform::Font::systemFont(size + 4);
    headerFont_ = platform::Font::systemFont(size + 10);
    fontSize_ = size;
    laidOut_ = false;
}

void TextPageProvider::finish() {}

int32_t TextPageProvider::marginForPageSize(platform::Size) {
    return profile ? profile->margin() : 200;
}

TextPageProvider::Block TextPageProvider::block(const std::string& s) const {
    if (!s.empty() && s[0] == kHeadingMarker) return {s.substr(1), headerFont_ ? &*headerFont_ : nullptr};
    return {s, regularFont_ ? &*regularFont_ : nullptr};
}

platform::Size TextPageProvider::measure(const Block& b, platform::Size box) const {
    // Without start() there are no fonts, and nothing measures anything.
    if (!b.font) return {};
    return b.font->measureWrapped(b.text, box);
}

void TextPageProvider::place(std::vector<Page>& pages, float& used, Piece piece, float height,
                             bool newPage) const {
    if (newPage || used + piece.size.height > height) {
        pages.emplace_back();
        used = 0;
    }
    used += piece.size.height;
    pages.back().push_back(std::move(piece));
}

std::vector<TextPageProvider::Page>& TextPageProvider::layout(platform::Rect rect) {
    static const std::vector<std::string> none;
    const auto& strings = strings_ ? *strings_ : none;
    if (laidOut_ && layoutSize_ == rect.size && layoutStrings_ == strings) return pages_;

    std::vector<Page> pages(1);
    float used = 0;
    const float height = rect.height();
    for (std::size_t i = 0; i < strings.size(); ++i) {
        Block b = block(strings[i]);
        // A long block's lines are laid out once, and its sizes read from them; a short one
        // is measured whole, as it is drawn.
        std::optional<platform::Font::WrappedLines> lines;
        platform::Size whole;
        if (b.font && b.text.size() > kLongBlock && rect.width() > 0) {
            lines = b.font->wrapLines(b.text, rect.width());
            whole = lines->sizeWithin(INFINITY);
        } else {
            whole = measure(b, {rect.width(), INFINITY});
        }
        if (whole.height <= height || !b.font) {
            place(pages, used, {i, std::nullopt, b.font, whole}, height, false);
            continue;
        }
        platform::Size fitting = lines ? lines->sizeWithin(height) : measure(b, rect.size);
        if (fitting.height >= whole.height || fitting.height <= 0) {
            // Every line fits after all, or not even one does (it prints nothing).
            place(pages, used, {i, std::nullopt, b.font, fitting}, height, false);
            continue;
        }
        // Taller than a page: as many whole lines as fit on each page.
        if (!lines) lines = b.font->wrapLines(b.text, rect.width());
        std::size_t first = 0;
        while (first < lines->starts.size()) {
            float top = first ? lines->bottoms[first - 1] : 0;
            std::size_t end = first + 1;
            while (end < lines->starts.size() && lines->bottoms[end] - top <= height + kSlack) ++end;
            std::size_t from = lines->starts[first];
            std::size_t to = end < lines->starts.size() ? lines->starts[end] : lines->text.size();
            Piece piece{i, withoutLastBreak(lines->text.substr(from, to - from)), b.font, {}};
            // A part that is not the block's last is alone on its page: it is measured when
            // its page is drawn. The last one's height places the blocks after it.
            piece.measured = end == lines->starts.size();
            if (piece.measured) piece.size = b.font->measureWrapped(*piece.part, rect.size);
            place(pages, used, std::move(piece), height, used > 0 || first > 0);
            first = end;
        }
    }
    pages_ = std::move(pages);
    layoutSize_ = rect.size;
    layoutStrings_ = strings;
    laidOut_ = true;
    return pages_;
}

int32_t TextPageProvider::pageCountInRect(platform::Rect rect) {
    return static_cast<int32_t>(layout(rect).size());
}

int32_t TextPageProvider::getStringForPage(int32_t page, platform::Rect targetRect) {
    if (page == 1) return 0;
    const auto& pages = layout(targetRect);
    if (page < 1 || static_cast<std::size_t>(page) > pages.size() || pages[page - 1].empty()) return -1;
    return static_cast<int32_t>(pages[page - 1].front().block);
}

void TextPageProvider::drawPage(int32_t page, platform::Rect inRect) {
    platform::Context* ctx = platform::ImageContext::current();
    if (!ctx || page < 1) return;
    auto& pages = layout(inRect);
    if (static_cast<std::size_t>(page) > pages.size()) return;
    ctx->setFillColor(platform::Color::black());
    float used = 0;
    const auto& strings = layoutStrings_;
    for (auto& piece : pages[page - 1]) {
        if (!piece.measured) {
            piece.size = piece.font->measureWrapped(*piece.part, inRect.size);
            piece.measured = true;
        }
        if (piece.font) {
            const std::string& text = piece.part ? *piece.part : block(strings[piece.block]).text;
            ctx->drawText(text, {inRect.x(), inRect.y() + used, piece.size.width, piece.size.height},
                          *piece.font);
        }
        used += piece.size.height;
    }
}
