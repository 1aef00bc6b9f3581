/*
 * Lays out a text lazily for showing and scrolling. Changes to the text or font drop the cached
 * lines, and lines() builds them again on the next use by shownText or scrollWheel. Both work in
 * the text's coordinates, where the view's top edge lies at the scroll offset less the inset.
 */
#include "platform/ui/TextView.h"

#include <algorithm>

#include "platform/graphics/Font.h"
#include "platform/ui/TextField.h"

namespace platform {

namespace {

// The text sits 8 points inside the view on every side.
constexpr float kInset = 8;

}  // namespace

TextView::TextView() {
    setBackgroundColor(Color::white());
}
TextView::TextView(Rect frame) : View(frame) {
    setBackgroundColor(Color::white());
}

void TextView::setText(std::string t) {
    text_ = std::move(t);
    lines_.reset();
}

void TextView::setFont(Font f) {
    font_ = std::move(f);
    lines_.reset();
}

void TextView::insertText(const std::string& s) {
    if (!editable_) return;
    text_ += s;
    lines_.reset();
}

void TextView::deleteBackward() {
    if (!editable_) return;
    eraseLastCharacter(text_);
    lines_.reset();
}

TextLines& TextView::lines() {
    float width = frame().width() - 2 * kInset;
    // A new width also rebuilds, so a resize needs no reset.
    if (!lines_ || lines_->width() != width) lines_ = std::make_unique<TextLines>(text_, font_, width);
    return *lines_;
}

TextView::Shown TextView::shownText() {
    auto& all = lines();
    // With offset 0 and a height of 100 this spans -8 to 92: the inset lies above the first line.
    float top = offset_ - kInset, bottom = top + frame().height();
    all.layoutTo(bottom);
    std::size_t first = all.lineBelow(top), last = all.lineBelow(bottom);
    if (first >= all.count()) return {};
    // The text ends above the view's bottom. The check before this ensures at least one line, so
    // the subtraction cannot wrap.
    if (last >= all.count()) last = all.count() - 1;
    std::size_t from = all.start(first), to = all.end(last);
    return {all.text().substr(from, to - from), first ? all.bottom(first - 1) : 0};
}

void TextView::touchEnded(Point p) {
    if (editable_ && pointInside(p)) becomeFirstResponder();
}

bool TextView::scrollWheel(float dy) {
    if (!scroll_) return false;
    // Laid out only as far as the scroll reaches: the end of the text bounds it once it is
    // in reach.
    auto& all = lines();
    float next = std::max(0.f, offset_ + dy);
    all.layoutTo(next + frame().height());
    if (all.complete()) {
        float content = (all.count() ? all.bottom(all.count() - 1) : 0) + 2 * kInset;
        // Content of 300 in a view of 100 stops at 200; shorter content stays at 0.
        next = std::min(next, std::max(0.f, content - frame().height()));
    }
    bool moved = next != offset_;
    offset_ = next;
    return moved;
}

}  // namespace platform
