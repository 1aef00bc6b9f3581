#include "TextPageProvider.h"

#include "Profile.h"
#include "platform/graphics/ImageContext.h"

namespace {
constexpr char kHeadingMarker = '\x01';
}

TextPageProvider::TextPageProvider() : strings_(std::make_shared<std::vector<std::string>>()) {}

void TextPageProvider::start() {
    int32_t size = profile ? profile->fontSize() : 12;
    regularFont_ = platform::Font::systemFont(static_cast<float>(size + 4));
    headerFont_ = platform::Font::systemFont(static_cast<float>(size + 10));
}

void TextPageProvider::finish() {}

int32_t TextPageProvider::marginForPageSize(platform::Size) {
    return profile ? profile->margin() : 200;
}

TextPageProvider::Block TextPageProvider::block(const std::string& s) const {
    if (!s.empty() && s[0] == kHeadingMarker) return {s.substr(1), headerFont_ ? &*headerFont_ : nullptr};
    return {s, regularFont_ ? &*regularFont_ : nullptr};
}

platform::Size TextPageProvider::measure(const Block& b, platform::Rect rect) const {
    // Without start() there are no fonts, and nothing measures anything.
    if (!b.font) return {};
    return b.font->measureWrapped(b.text, rect.size);
}

int32_t TextPageProvider::pageCountInRect(platform::Rect rect) {
    int32_t pages = 1;
    float used = 0;
    if (!strings_) return pages;
    for (const auto& s : *strings_) {
        float h = measure(block(s), rect).height;
        if (used + h > rect.height()) {
            ++pages;
            used = 0;
        }
        used += h;
    }
    return pages;
}

int32_t TextPageProvider::getStringForPage(int32_t page, platform::Rect targetRect) {
    if (page == 1) return 0;
    if (!strings_) return -1;
    int32_t current = 1;
    float used = 0;
    for (size_t i = 0; i < strings_->size(); ++i) {
        float h = measure(block((*strings_)[i]), targetRect).height;
        if (used + h > targetRect.height()) {
            used = 0;
            if (++current == page) return static_cast<int32_t>(i);
        }
        used += h;
    }
    return -1;
}

void TextPageProvider::drawPage(int32_t page, platform::Rect inRect) {
    int32_t first = getStringForPage(page, inRect);
    platform::Context* ctx = platform::ImageContext::current();
    if (first < 0 || !ctx || !strings_) return;
    ctx->setFillColor(platform::Color::black());
    float used = 0;
    for (size_t i = static_cast<size_t>(first); i < strings_->size(); ++i) {
        Block b = block((*strings_)[i]);
        platform::Size size = measure(b, inRect);
        if (used + size.height > inRect.height()) break;
        if (b.font) ctx->drawText(b.text, {inRect.x(), inRect.y() + used, size.width, size.height}, *b.font);
        used += size.height;
    }
}
