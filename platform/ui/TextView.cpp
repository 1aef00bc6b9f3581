/*
 * Edits and scrolls a text area: a touch inside makes it first responder, typing then changes the
 * end of the text, and the wheel moves a clamped offset.
 */
#include "platform/ui/TextView.h"

#include <algorithm>

#include "platform/graphics/Font.h"
#include "platform/ui/TextField.h"

namespace platform {

TextView::TextView() {
    setBackgroundColor(Color::white());
}
TextView::TextView(Rect frame) : View(frame) {
    setBackgroundColor(Color::white());
}

void TextView::insertText(const std::string& s) {
    if (editable_) text_ += s;
}

void TextView::deleteBackward() {
    if (editable_) eraseLastCharacter(text_);
}

void TextView::touchEnded(Point p) {
    if (editable_ && pointInside(p)) becomeFirstResponder();
}

bool TextView::scrollWheel(float dy) {
    if (!scroll_) return false;
    float content = font_.measureWrapped(text_, {frame().width() - 16, 1e7f}).height + 16;
    float maxOffset = std::max(0.f, content - frame().height());
    // Content 300 in a frame 200 high stops at 100; a further push answers false.
    float next = std::clamp(offset_ + dy, 0.f, maxOffset);
    bool moved = next != offset_;
    offset_ = next;
    return moved;
}

}  // namespace platform
