/*
 * Turns font names and sizes into Pango font descriptions and measures text by laying it out.
 * Copies of a Font share one Impl, and with it the description and the cached line height. The
 * measure calls build a TextLayout for that one call, while wrapLines runs TextLines once and
 * keeps integer line positions, from which sizeWithin answers for different heights without a new
 * layout.
 */
#include "platform/graphics/Font.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "platform/graphics/TextLayout.h"
#include "platform/graphics/TextLines.h"

namespace platform {

namespace {

// Metric-compatible with Arial; pinned so that measurements do not depend on how the
// machine's fontconfig resolves "sans-serif" or "Helvetica".
constexpr const char* kSystemFamily = "Liberation Sans";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

struct Font::Impl {
    PangoFontDescription* description;
    float size;
    bool bold;
    // Mutable because Font holds its Impl as const; the flag lets one thread measure while others
    // sharing the Impl wait.
    mutable std::once_flag lineOnce;
    mutable float lineHeight = 0;

    Impl(const std::string& family, float points, bool isBold) : size(points), bold(isBold) {
        description = pango_font_description_new();
        pango_font_description_set_family(description, family.c_str());
        pango_font_description_set_weight(description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        // An absolute size is in Pango units and is not scaled by resolution: 12 points become 12
        // * 1024 = 12288. A negative size is laid out as 0, though pointSize() still answers it as
        // given.
        pango_font_description_set_absolute_size(description, std::max(points, 0.0f) * PANGO_SCALE);
    }
    ~Impl() { pango_font_description_free(description); }
};

Font Font::systemFont(float size) {
    return Font(std::make_shared<Impl>(kSystemFamily, size, false));
}

Font Font::boldSystemFont(float size) {
    return Font(std::make_shared<Impl>(kSystemFamily, size, true));
}

Font Font::named(const std::string& family, float size) {
    std::string base = family;
    bool bold = false;
    // The first dash ends the family: "Helvetica-BoldOblique" gives bold Liberation Sans, and a
    // suffix that does not begin with "bold" is dropped.
    if (auto dash = family.find('-'); dash != std::string::npos) {
        base = family.substr(0, dash);
        bold = lower(family.substr(dash + 1)).starts_with("bold");
    }
    std::string key = lower(base);
    if (key.empty() || key == "arial" || key == "helvetica" || key == "helvetica neue" || key == "arialmt")
        base = kSystemFamily;
    return Font(std::make_shared<Impl>(base, size, bold));
}

float Font::pointSize() const {
    return impl_->size;
}

bool Font::bold() const {
    return impl_->bold;
}

float Font::lineHeight() const {
    // measureLine must not call lineHeight in turn: entering call_once again on the same flag
    // would deadlock.
    std::call_once(impl_->lineOnce, [this] { impl_->lineHeight = measureLine("X").height; });
    return impl_->lineHeight;
}

Size Font::measureLine(const std::string& text) const {
    TextLayout layout(text, *this);
    layout.layoutLine(-1);
    return layout.size();
}

Size Font::measureLine(const std::string& text, float width) const {
    TextLayout layout(text, *this);
    // Raised to 0 so that a negative width is not taken for the -1 that means no limit.
    layout.layoutLine(std::max(width, 0.0f));
    return layout.size();
}

Size Font::measureWrapped(const std::string& text, Size box) const {
    TextLayout layout(text, *this);
    layout.layoutBox(box, LineBreakMode::WordWrap, TextAlignment::Left);
    return layout.size();
}

Font::WrappedLines Font::wrapLines(const std::string& text, float width) const {
    WrappedLines lines;
    lines.width = width;
    // No lines are recorded here, only the text, so sizeWithin answers an empty size.
    if (width <= 0) {
        lines.text = TextLayout(text, *this).text();
        return lines;
    }
    TextLines laidOut(text, *this, width);
    laidOut.layoutTo(INFINITY);
    lines.text = laidOut.text();
    for (std::size_t i = 0; i < laidOut.count(); ++i) {
        lines.starts.push_back(laidOut.start(i));
        lines.bottoms.push_back(laidOut.bottom(i));
        lines.bottomUnits.push_back(laidOut.bottomUnits(i));
        lines.widthUnits.push_back(laidOut.widthUnits(i));
    }
    return lines;
}

Size Font::WrappedLines::sizeWithin(float height) const {
    if (width <= 0 || height <= 0) return {};
    // Whole lines only, to a unit, as the layout itself fits them into a box.
    double limit = static_cast<double>(height) * PANGO_SCALE + 1;
    int widest = 0, bottom = 0;
    // Bottoms grow downwards, so the first line past the limit ends the count. With height 20 the
    // limit is 20481: of bottoms 10240, 20480 and 30720, two lines count and the height is 20.
    for (std::size_t i = 0; i < bottomUnits.size() && bottomUnits[i] <= limit; ++i) {
        widest = std::max(widest, widthUnits[i]);
        bottom = bottomUnits[i];
    }
    return {std::min(static_cast<float>(widest) / PANGO_SCALE, width),
            static_cast<float>(bottom) / PANGO_SCALE};
}

PangoFontDescription* Font::description() const {
    return impl_->description;
}

}  // namespace platform
