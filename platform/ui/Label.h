/*
 * Keeps a text and the settings for showing it. The setters only store their value and none
 * resizes the label, so where the size should follow a new text or font, the caller asks
 * sizeThatFits() and sets the frame. Labels start with user interaction off.
 */
#pragma once

#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/ui/View.h"

namespace platform {

class Label : public View {
public:
    Label() { setUserInteractionEnabled(false); }
    explicit Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }
    // Treats a missing text and an empty one alike; text() keeps them apart.
    std::string textOrEmpty() const { return text_.value_or(""); }
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = std::move(font); }
    // Returns the normal colour even while highlighted() is true; choosing between the two colours
    // is left to the reader of these settings.
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    std::optional<Color> highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<Color> c) { highlightedTextColor_ = c; }
    bool highlighted() const { return highlighted_; }
    void setHighlighted(bool on) { highlighted_ = on; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    // 0: as many lines as the height allows.
    int numberOfLines() const { return lines_; }
    // Any value but 1 makes sizeThatFits() wrap the text, and the height it answers is not capped
    // at n lines.
    void setNumberOfLines(int n) { lines_ = n; }
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m) { lineBreak_ = m; }
    std::optional<Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> c) { shadowColor_ = c; }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s) { shadowOffset_ = s; }
    // Has no influence on sizeThatFits(), which measures at the full font size either way.
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool on) { adjusts_ = on; }

    // Leaves the frame alone. Only the width of the argument is used, and only when the label is
    // not limited to one line.
    Size sizeThatFits(Size size) const override;

private:
    std::optional<std::string> text_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    std::optional<Color> highlightedTextColor_;
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode lineBreak_ = LineBreakMode::TailTruncation;
    int lines_ = 1;
    bool highlighted_ = false, adjusts_ = false;
};

}  // namespace platform
