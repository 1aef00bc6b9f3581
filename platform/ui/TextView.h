#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLines.h"
#include "platform/ui/View.h"

namespace platform {

// A multi-line text area; it scrolls its text and takes typing when editable.
class TextView : public View {
public:
    TextView();
    explicit TextView(Rect frame);

    const std::string& text() const { return text_; }
    void setText(std::string t);
    const Font& font() const { return font_; }
    void setFont(Font f);
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    bool editable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }
    bool scrollEnabled() const { return scroll_; }
    void setScrollEnabled(bool on) { scroll_ = on; }
    ReturnKeyType returnKeyType() const { return returnKey_; }
    void setReturnKeyType(ReturnKeyType r) { returnKey_ = r; }
    float scrollOffset() const { return offset_; }

    // What shows at the scroll offset: the whole lines that reach into the view, and the
    // top of the first of them from the text's top. Only the text down to the view's bottom
    // is ever laid out, so a long text costs no more to show than the part in view.
    struct Shown {
        std::string text;
        float top = 0;
    };
    Shown shownText();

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

    // The text's lines in the width it is drawn in, laid out as far as it has been shown.
    TextLines& lines();
    std::unique_ptr<TextLines> lines_;
};

}  // namespace platform
