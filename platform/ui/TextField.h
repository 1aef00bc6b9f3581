#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

namespace platform {

class TextField;

// What a field asks its delegate; every answer defaults to what the toolkit does
// without a delegate.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual void textFieldDidEndEditing(TextField&) {}
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// A single-line text entry. Typing goes in while it is the first responder.
class TextField : public Control {
public:
    using Control::Control;

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> p) { placeholder_ = std::move(p); }
    const Font& font() const { return font_; }
    void setFont(Font f) { font_ = std::move(f); }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    ContentVerticalAlignment contentVerticalAlignment() const { return vertical_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) { vertical_ = a; }
    TextBorderStyle borderStyle() const { return border_; }
    void setBorderStyle(TextBorderStyle b) { border_ = b; }
    KeyboardType keyboardType() const { return keyboard_; }
    void setKeyboardType(KeyboardType k) { keyboard_ = k; }
    ReturnKeyType returnKeyType() const { return returnKey_; }
    void setReturnKeyType(ReturnKeyType r) { returnKey_ = r; }
    bool secureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool on) { secure_ = on; }
    TextAutocorrection autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(TextAutocorrection a) { autocorrection_ = a; }
    TextAutocapitalization autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(TextAutocapitalization a) { autocapitalization_ = a; }
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool on) { adjusts_ = on; }
    bool clearsOnBeginEditing() const { return clears_; }
    void setClearsOnBeginEditing(bool on) { clears_ = on; }
    // The return key can be pressed only while the field holds text.
    bool enablesReturnKeyAutomatically() const { return autoReturn_; }
    void setEnablesReturnKeyAutomatically(bool on) { autoReturn_ = on; }
    bool returnKeyEnabled() const { return !autoReturn_ || !text_.empty(); }
    // The round clear button at the right end; like the toolkit's, it shows only
    // over some text, and a touch on it empties the field.
    TextFieldViewMode clearButtonMode() const { return clearMode_; }
    void setClearButtonMode(TextFieldViewMode m) { clearMode_ = m; }
    bool showsClearButton() const;
    Rect clearButtonRect() const;

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }

    bool editing() const { return isFirstResponder(); }
    // The text as drawn: bullets for secure entry.
    std::string displayText() const;

    bool canBecomeFirstResponder() const override { return enabled(); }
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void insertText(const std::string& s) override;
    void deleteBackward() override;
    // The return key: asks the delegate (unless the key is disabled); answers its answer.
    void pressReturn() override;
    void touchEnded(Point p) override;

    bool lastReturnAnswer() const { return lastReturn_; }

private:
    std::string text_;
    std::optional<std::string> placeholder_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    ContentVerticalAlignment vertical_ = ContentVerticalAlignment::Top;
    TextBorderStyle border_ = TextBorderStyle::None;
    KeyboardType keyboard_ = KeyboardType::Default;
    ReturnKeyType returnKey_ = ReturnKeyType::Default;
    TextAutocorrection autocorrection_ = TextAutocorrection::Default;
    TextAutocapitalization autocapitalization_ = TextAutocapitalization::Sentences;
    TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
    bool secure_ = false, adjusts_ = false, clears_ = false, lastReturn_ = false, autoReturn_ = false;
    std::weak_ptr<TextFieldDelegate> delegate_;
};

// Removes the last UTF-8 character of s.
void eraseLastCharacter(std::string& s);

}  // namespace platform
