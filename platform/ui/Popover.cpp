/*
 * Shows a screen in a framed panel over the window, with an arrow at the rectangle it came from.
 * presentPopoverFromRect() puts a cover view in the window and the content in its panel;
 * layoutSubviews() then picks a side and sizes the panel. A touch that starts and ends outside the
 * panel reaches userDismissed(), which asks the delegate and calls dismissPopoverAnimated(). A
 * list of weak pointers records the presented popovers, so that popoverContaining() can find the
 * one around a screen.
 */
#include "platform/ui/Popover.h"

#include <algorithm>

#include "platform/ui/Window.h"

namespace platform {

namespace {
// Weak entries, so being listed does not keep a popover alive. Being a local static, the list is
// made on first use.
std::vector<std::weak_ptr<Popover>>& shown() {
    static std::vector<std::weak_ptr<Popover>> list;
    return list;
}

// Also drops expired entries. From the destructor lock() already yields null, so it is that test
// which removes the dying popover.
void forget(const Popover* p) {
    auto& list = shown();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [p](const std::weak_ptr<Popover>& w) {
                                  auto s = w.lock();
                                  return !s || s.get() == p;
                              }),
               list.end());
}
}  // namespace

PopoverView::PopoverView(std::weak_ptr<Popover> owner) : owner_(std::move(owner)) {
    panel_ = std::make_shared<View>();
    panel_->setName("popover panel");
    // layoutSubviews() sizes the content itself; autoresizing would change it a second time.
    panel_->setAutoresizesSubviews(false);
    addSubview(panel_);
    setName("popover");
}

// The anchor moves when the presenting view does, for instance by scrolling, without this view
// hearing of it; comparing with the last one laid out catches that.
bool PopoverView::layoutIsStale() const {
    auto owner = owner_.lock();
    return owner && owner->anchorInWindow() != laidOutAnchor_;
}

void PopoverView::layoutSubviews() {
    auto owner = owner_.lock();
    if (!owner) return;
    Rect a = owner->anchorInWindow();
    laidOutAnchor_ = a;
    float W = frame().width(), H = frame().height();
    float top = Window::statusBarHeight + screenMargin, m = screenMargin, ah = arrowHeight, b = border;
    Size content = owner->popoverContentSize();
    float pw = std::min(content.width + 2 * b, W - 2 * m), ph = content.height + 2 * b;
    unsigned permitted = owner->permittedArrowDirections();
    // A mask without a valid direction counts as all four.
    if (!(permitted & PopoverArrowDirectionAny)) permitted = PopoverArrowDirectionAny;
    // Room for the panel on each side of the anchor.
    float below = H - m - (a.maxY() + ah), above = a.y() - ah - top;
    float right = W - m - (a.maxX() + ah), left = a.x() - ah - m;
    // An arrow pointing up means a panel below the anchor. The first four tests want 100 points of
    // room; if no permitted side has it, the first permitted one is taken anyway. In a window 768
    // high with the anchor's bottom at 300, below is 768 - 10 - 313 = 445, so up wins if
    // permitted.
    const float enough = 100;
    PopoverArrowDirection d = PopoverArrowDirectionUp;
    if ((permitted & PopoverArrowDirectionUp) && below >= enough)
        d = PopoverArrowDirectionUp;
    else if ((permitted & PopoverArrowDirectionDown) && above >= enough)
        d = PopoverArrowDirectionDown;
    else if ((permitted & PopoverArrowDirectionLeft) && right >= enough)
        d = PopoverArrowDirectionLeft;
    else if ((permitted & PopoverArrowDirectionRight) && left >= enough)
        d = PopoverArrowDirectionRight;
    else if (permitted & PopoverArrowDirectionUp)
        d = PopoverArrowDirectionUp;
    else if (permitted & PopoverArrowDirectionDown)
        d = PopoverArrowDirectionDown;
    else if (permitted & PopoverArrowDirectionLeft)
        d = PopoverArrowDirectionLeft;
    else
        d = PopoverArrowDirectionRight;
    direction_ = d;
    Rect panel;
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp
    // requires; an oversized panel then starts at the margin.
    auto clampX = [&](float x) { return std::clamp(x, m, std::max(m, W - m - pw)); };
    auto clampY = [&](float y, float h) { return std::clamp(y, top, std::max(top, H - m - h)); };
    switch (d) {
        case PopoverArrowDirectionUp:
            tip_ = {a.midX(), a.maxY()};
            // At least both borders, so the content height can't go negative. Content 480 high
            // wants 496; with 300 below it gets a panel of 300 and 284 for itself.
            ph = std::max(2 * b, std::min(ph, below));
            panel = {clampX(tip_.x - pw / 2), tip_.y + ah, pw, ph};
            break;
        case PopoverArrowDirectionDown:
            tip_ = {a.midX(), a.y()};
            ph = std::max(2 * b, std::min(ph, above));
            panel = {clampX(tip_.x - pw / 2), tip_.y - ah - ph, pw, ph};
            break;
        case PopoverArrowDirectionLeft:
            tip_ = {a.maxX(), a.midY()};
            // Beside the anchor the width gives way to the room there, while the height is limited
            // by the screen alone.
            pw = std::max(2 * b, std::min(pw, right));
            ph = std::min(ph, H - m - top);
            panel = {tip_.x + ah, clampY(tip_.y - ph / 2, ph), pw, ph};
            break;
        default:
            tip_ = {a.x(), a.midY()};
            pw = std::max(2 * b, std::min(pw, left));
            ph = std::min(ph, H - m - top);
            panel = {tip_.x - ah - pw, clampY(tip_.y - ph / 2, ph), pw, ph};
            break;
    }
    panel_->setFrame(panel);
    if (auto c = owner->contentViewController(); c && c->isViewLoaded())
        c->view()->setFrame({b, b, panel.width() - 2 * b, panel.height() - 2 * b});
}

void PopoverView::touchBegan(Point p) {
    outsideTouch_ = !panel_->frame().contains(p);
}

// Both ends of the touch must lie outside, so sliding onto or off the panel does not close it.
void PopoverView::touchEnded(Point p) {
    bool outside = outsideTouch_ && !panel_->frame().contains(p);
    outsideTouch_ = false;
    if (!outside) return;
    if (auto owner = owner_.lock()) owner->userDismissed();
}

Popover::Popover(std::shared_ptr<ViewController> contentViewController)
    : content_(std::move(contentViewController)) {}

// The window may still hold the cover, which would otherwise outlive its popover.
Popover::~Popover() {
    forget(this);
    if (view_) view_->removeFromSuperview();
}

void Popover::setPopoverContentSize(Size size, bool) {
    contentSize_ = size;
    if (view_) view_->setNeedsLayout();
}

bool Popover::popoverVisible() const {
    return view_ && view_->window() != nullptr;
}

PopoverArrowDirection Popover::popoverArrowDirection() const {
    return view_ ? view_->arrowDirection() : PopoverArrowDirectionUp;
}

// Without a live presenting view the rectangle is taken as window coordinates already.
Rect Popover::anchorInWindow() const {
    auto v = anchorView_.lock();
    if (!v) return anchorRect_;
    Point o = v->convertToWindow(anchorRect_.origin);
    return {o, anchorRect_.size};
}

void Popover::presentPopoverFromRect(Rect rect, const std::shared_ptr<View>& view, unsigned permitted, bool) {
    if (!content_) return;
    auto window = view ? view->window() : nullptr;
    if (!window) window = Window::keyWindow();
    if (!window) return;
    anchorView_ = view;
    anchorRect_ = rect;
    permitted_ = permitted;
    auto self = std::static_pointer_cast<Popover>(shared_from_this());
    if (!view_) view_ = std::make_shared<PopoverView>(self);
    view_->setFrame(window->bounds());
    view_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Set before view() is asked for, so a screen that loads now does so in the right orientation.
    content_->setInitialOrientation(window->orientation());
    auto contentView = content_->view();
    contentView->setAutoresizingMask(AutoresizingNone);
    view_->panel()->addSubview(contentView);
    view_->setNeedsLayout();
    window->addSubview(view_);
    window->bringSubviewToFront(view_);
    view_->layoutIfNeeded();
    // Removes an earlier entry first, so presenting again while shown leaves one entry.
    forget(this);
    shown().push_back(self);
}

void Popover::dismissPopoverAnimated(bool) {
    // Keeps the object alive to the end of the method, even if a call below drops the last other
    // reference.
    auto keep = shared_from_this();
    forget(this);
    if (!view_) return;
    view_->removeFromSuperview();
    // The content leaves the window with the cover; it goes back to its owner.
    if (content_ && content_->isViewLoaded() && content_->view()->superviewPtr() == view_->panel().get())
        content_->view()->removeFromSuperview();
}

// Only this path consults the delegate; a direct dismissPopoverAnimated() skips both calls.
void Popover::userDismissed() {
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->popoverControllerShouldDismissPopover(*this)) return;
    dismissPopoverAnimated(true);
    if (d) d->popoverControllerDidDismissPopover(*this);
}

std::shared_ptr<Popover> Popover::popoverContaining(const ViewController& controller) {
    for (auto& w : shown()) {
        auto p = w.lock();
        if (!p || !p->content_) continue;
        // Climbs from the screen through its parents, so one inside a navigation controller is
        // found when that controller is the content.
        for (auto c = std::const_pointer_cast<ViewController>(
                 std::static_pointer_cast<const ViewController>(controller.shared_from_this()));
             c; c = c->parentViewController())
            if (c == p->content_) return p;
    }
    return nullptr;
}

}  // namespace platform
