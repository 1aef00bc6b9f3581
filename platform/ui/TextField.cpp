/*
 * Holds the editing behaviour of a text field: its text, its clear button and its dealings with
 * the delegate. A tap may clear the text and then make the field first responder, which starts
 * editing. Typing, deleting and clearing by the button each send the editing-changed event.
 */
#include "platform/ui/TextField.h"

namespace platform {

// Steps back over UTF-8 continuation bytes to the lead byte, so a multi-byte character goes as a
// whole. For bytes 61 C3 A9 the index moves from 2 to 1 and only 61 stays.
void eraseLastCharacter(std::string& s) {
    if (s.empty()) return;
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    s.erase(i);
}

std::string TextField::displayText() const {
    if (!secure_) return text_;
    std::string dots;
    // Counts lead bytes only, giving one dot per code point rather than per byte.
    for (unsigned char c : text_)
        if ((c & 0xC0) != 0x80) dots += "\u2022";
    return dots;
}

void TextField::didBecomeFirstResponder() {
    // Cleared before the delegate is told, so it already sees the empty text.
    if (clears_) text_.clear();
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
}

void TextField::didResignFirstResponder() {
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
}

void TextField::insertText(const std::string& s) {
    text_ += s;
    sendActionsForControlEvents(ControlEventEditingChanged);
}

void TextField::deleteBackward() {
    eraseLastCharacter(text_);
    sendActionsForControlEvents(ControlEventEditingChanged);
}

bool TextField::showsClearButton() const {
    if (text_.empty() || !enabled()) return false;
    switch (clearMode_) {
        case TextFieldViewMode::Always:
            return true;
        case TextFieldViewMode::WhileEditing:
            return isFirstResponder();
        case TextFieldViewMode::UnlessEditing:
            return !isFirstResponder();
        case TextFieldViewMode::Never:
            break;
    }
    return false;
}

Rect TextField::clearButtonRect() const {
    Rect b = bounds();
    float side = 19;
    return {b.maxX() - side - 6, b.midY() - side / 2, side, side};
}

void TextField::pressReturn() {
    if (!returnKeyEnabled()) {
        lastReturn_ = false;
        return;
    }
    auto d = delegate();
    lastReturn_ = d ? d->textFieldShouldReturn(*this) : true;
}

void TextField::touchEnded(Point p) {
    Control::touchEnded(p);
    if (!enabled() || !pointInside(p)) return;
    // Tested before the field can become first responder, so with WhileEditing the tap that starts
    // editing can't also clear. The negative inset widens the 19 point button to a 31 point
    // target.
    if (showsClearButton() && clearButtonRect().insetBy(-6, -6).contains(p)) {
        text_.clear();
        sendActionsForControlEvents(ControlEventEditingChanged);
    }
    if (isFirstResponder()) return;
    auto d = delegate();
    if (d && !d->textFieldShouldBeginEditing(*this)) return;
    becomeFirstResponder();
}

}  // namespace platform
