/*
 * Shows the top item of a navigation stack as a title with a left or back button and a right
 * button. setItems() stores the stack and marks the bar as out of date; the next layoutSubviews()
 * then has rebuild() choose the buttons, and places them itself. Later passes rebuild only after
 * some bar button item has changed. A touch goes through itemTouched() to the item's own action,
 * or through backTouched() to the callback given with the stack.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>

#include "platform/graphics/Font.h"

namespace platform {

NavigationBar::NavigationBar(Rect frame) : View(frame) {
    setBackgroundColor(Color{0.427f, 0.518f, 0.635f, 1});
    setAutoresizingMask(AutoresizingFlexibleWidth);
}

// The two lists run in parallel: titles[i] stands in when items[i] has no title of its own. They
// must have the same length, since rebuild() indexes titles by positions in items.
void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items,
                             std::vector<std::optional<std::string>> titles, std::function<void()> back) {
    items_ = std::move(items);
    titles_ = std::move(titles);
    back_ = std::move(back);
    // A value the item counter does not reach in practice, so the next layout rebuilds even if no
    // item changed.
    generation_ = ~0u;
    setNeedsLayout();
}

// Compares addresses only; the back button belongs to no item, so it gives null.
std::shared_ptr<BarButtonItem> NavigationBar::itemForButton(const Button& b) const {
    if (leftButton_.get() == &b) return leftItem_;
    if (rightButton_.get() == &b) return rightItem_;
    return nullptr;
}

std::shared_ptr<Button> NavigationBar::makeButton(const std::shared_ptr<BarButtonItem>& item,
                                                  const std::shared_ptr<Button>& shown) {
    // The button already shown for this item stays: one held down keeps its click.
    auto* same = dynamic_cast<BarButton*>(shown.get());
    std::shared_ptr<Button> b = same && same->item() == item ? shown : nullptr;
    if (!b) {
        auto kind = item->style() == BarButtonItemStyle::Done    ? BarButton::Kind::Done
                    : item->style() == BarButtonItemStyle::Plain ? BarButton::Kind::Plain
                                                                 : BarButton::Kind::Bordered;
        auto bar = std::make_shared<BarButton>(kind);
        bar->setItem(item);
        bar->setFont(Font::boldSystemFont(12));
        // Needs the bar to be owned by a shared_ptr already, which is why buttons are made during
        // layout and not in the constructor.
        bar->addTarget(
            Action(std::static_pointer_cast<NavigationBar>(shared_from_this()), &NavigationBar::itemTouched),
            ControlEventTouchUpInside);
        b = bar;
    }
    // Done for a kept button too, so that a new title or enabled state of the item reaches it.
    b->setTitle(item->title(), ControlStateNormal);
    b->setEnabled(item->enabled());
    return b;
}

void NavigationBar::itemTouched(Object* sender) {
    auto* button = dynamic_cast<BarButton*>(sender);
    if (!button) return;
    if (auto item = button->item()) item->tap();
}

void NavigationBar::backTouched(Object*) {
    if (back_) back_();
}

void NavigationBar::layoutSubviews() {
    // The buttons are made again only when an item changed: a layout pass (every frame
    // drawn while a button is held down) must not replace the button under the pointer.
    if (generation_ != BarButtonItem::generation()) {
        generation_ = BarButtonItem::generation();
        rebuild();
    }
    float W = frame().width();
    if (backButton_) {
        // As the platform does: a previous title that would crowd this screen's own
        // title out of the bar gives way to "Back".
        std::optional<std::string> shown = backTitle_;
        if (title_ && !title_->empty()) {
            // Space to keep free on each side of the title. A back title 40 wide gives a button of
            // 40 + 20 + 6 = 66 and a side of 76, which leaves 320 - 152 = 168 for the title in a
            // bar 320 wide. A wider right button raises the side for both.
            float side = sizeFor(shown) + 6 + 10;
            if (rightButton_) side = std::max(side, sizeFor(rightButton_->currentTitle()) + 10);
            // Only the local copy changes. backTitle_ keeps the full text, so it returns when the
            // bar gets wider or the right button narrower.
            if (Font::boldSystemFont(20).measureLine(*title_).width > W - 2 * side) shown = "Back";
        }
        if (backButton_->currentTitle() != shown) backButton_->setTitle(shown, ControlStateNormal);
        backButton_->setFrame({5, 7, sizeFor(shown) + 6, 30});
    }
    if (leftButton_) leftButton_->setFrame({5, 7, sizeFor(leftButton_->currentTitle()), 30});
    if (rightButton_) {
        float w = sizeFor(rightButton_->currentTitle());
        // Keeps 5 points to the right edge: a button 60 wide in a bar of 320 starts at 255.
        rightButton_->setFrame({W - 5 - w, 7, w, 30});
    }
}

float NavigationBar::sizeFor(const std::optional<std::string>& title) {
    // Adds 20 points of padding within limits: text 5 wide gives 32 instead of 25, and text 150
    // wide gives 120 instead of 170.
    return std::clamp(Font::boldSystemFont(12).measureLine(title.value_or("")).width + 20, 32.f, 120.f);
}

void NavigationBar::rebuild() {
    // These copies keep the old buttons alive while the members are cleared, so that they can be
    // used again below or taken out of the bar at the end.
    auto back = backButton_, left = leftButton_, right = rightButton_;
    backButton_ = leftButton_ = rightButton_ = nullptr;
    leftItem_ = rightItem_ = nullptr;
    // backTitle_ is not cleared with the rest: it is read only while there is a back button, and
    // choosing one sets it.
    title_.reset();
    if (!items_.empty()) {
        auto& top = items_.back();
        title_ = top->title() ? top->title() : titles_.back();
        // A left item takes the place of the back button. Without one, the back button needs a
        // previous screen and a top item that does not hide it.
        if (top->leftBarButtonItem()) {
            leftItem_ = top->leftBarButtonItem();
            leftButton_ = makeButton(leftItem_, left);
        } else if (items_.size() > 1 && !top->hidesBackButton()) {
            auto& previous = items_[items_.size() - 2];
            // The previous item's back item decides alone when there is one: if it has no title,
            // the result is "Back" and not the previous screen's title.
            std::optional<std::string> backTitle = previous->backBarButtonItem()
                                                       ? previous->backBarButtonItem()->title()
                                                   : previous->title() ? previous->title()
                                                                       : titles_[items_.size() - 2];
            // sizeFor() stops at 120, so this comparison catches text 100 or more wide, which
            // would not fit with its padding.
            if (!backTitle || backTitle->empty() || sizeFor(backTitle) >= 120) backTitle = "Back";
            backTitle_ = backTitle;
            if (back && dynamic_cast<BarButton*>(back.get()) &&
                static_cast<BarButton*>(back.get())->kind() == BarButton::Kind::Back) {
                // The kept button still carries its old title; layoutSubviews() replaces it from
                // backTitle_.
                backButton_ = back;
            } else {
                backButton_ = std::make_shared<BarButton>(BarButton::Kind::Back);
                backButton_->setTitle(backTitle, ControlStateNormal);
                backButton_->setFont(Font::boldSystemFont(12));
                backButton_->addTarget(Action(std::static_pointer_cast<NavigationBar>(shared_from_this()),
                                              &NavigationBar::backTouched),
                                       ControlEventTouchUpInside);
            }
        }
        if (top->rightBarButtonItem()) {
            rightItem_ = top->rightBarButtonItem();
            rightButton_ = makeButton(rightItem_, right);
            // Lets the left margin stretch, so the button stays at the right edge when the bar's
            // width changes.
            rightButton_->setAutoresizingMask(AutoresizingFlexibleLeftMargin);
        }
    }
    // Removes only the buttons that were not chosen again; one that stays is never detached, so a
    // press on it can finish.
    for (auto& old : {back, left, right})
        if (old && old != backButton_ && old != leftButton_ && old != rightButton_)
            old->removeFromSuperview();
    // A kept button already has this bar as its superview and is not added a second time.
    for (auto& now : {backButton_, leftButton_, rightButton_})
        if (now && now->superview().get() != this) addSubview(now);
}

}  // namespace platform
