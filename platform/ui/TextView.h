/*
 * Holds the text, its style and the scroll offset of a text area. The editable flag gates focus,
 * typing and deleting, while the scroll flag gates only the wheel; the setters just store their
 * value.
 */
#pragma once

#include <string>

#include "platform/graphics/Font.h"
#include "platform/ui/View.h"

namespace platform {

// A multi-line text area; it scrolls its text and takes typing when editable.
class TextView : public View {
public:
    TextView();
    explicit TextView(Rect frame);

    const std::string& text() const { return text_; }
    void setText(std::string t) { text_ = std::move(t); }
    const Font& font() const { return font_; }
    void setFont(Font f) { font_ = std::move(f); }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    bool editable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }
    bool scrollEnabled() const { return scroll_; }
    void setScrollEnabled(bool on) { scroll_ = on; }
    ReturnKeyType returnKeyType() const { return returnKey_; }
    void setReturnKeyType(ReturnKeyType r) { returnKey_ = r; }
    float scrollOffset() const { return offset_; }

    bool canBecomeFirstResponder() const override { return editable_; }
    void insertText(const std::string& s) override;
    void deleteBackward() override;
    // Going through insertText means the return key is also ignored when the view is not editable.
    void pressReturn() override { insertText("\n"); }
    void touchEnded(Point p) override;
    bool scrollWheel(float dy) override;

private:
    std::string text_;
    Font font_ = Font::systemFont(12);
    Color textColor_ = Color::black();
    ReturnKeyType returnKey_ = ReturnKeyType::Default;
    bool editable_ = true, scroll_ = true;
    // Points scrolled down from the top of the text; scrollWheel clamps it against the text and
    // frame of that moment.
    float offset_ = 0;
};

}  // namespace platform
