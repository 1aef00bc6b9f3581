/*
 * Implements the view tree: ownership, autoresizing, layout, coordinates, hit testing and touch
 * forwarding. A parent owns its subviews through shared pointers, and each subview points back
 * with a plain pointer that must be updated together with the parent's list. Resizing and layout
 * travel down the tree, while touches a view does not handle travel up, converted at each step.
 * List order is depth: the last subview is in front.
 */
#include "platform/ui/View.h"

#include <algorithm>

#include "platform/ui/Responder.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

// A subview held elsewhere can outlive its parent, so its back pointer is cleared before it
// dangles.
View::~View() {
    for (auto& sub : subviews_) sub->superview_ = nullptr;
}

std::shared_ptr<View> View::superview() const {
    return superview_ ? std::static_pointer_cast<View>(superview_->shared_from_this()) : nullptr;
}

void View::setFrame(Rect frame) {
    Size old = frame_.size;
    // Stored before the subviews are resized, because they read the new size from here. A pure
    // move neither marks layout nor resizes them.
    frame_ = frame;
    if (old != frame.size) {
        needsLayout_ = true;
        if (autoresizesSubviews_) resizeSubviews(old);
    }
}

void View::setBoundsOrigin(Point origin) {
    if (boundsOrigin_ == origin) return;
    boundsOrigin_ = origin;
    needsLayout_ = true;
}

// Each flexible part of an axis takes its share of the change in proportion to
// its current length, as the original toolkit does.
namespace {
void resizeAxis(float& origin, float& length, float oldSuper, float newSuper, bool flexLow, bool flexSize,
                bool flexHigh) {
    float delta = newSuper - oldSuper;
    if (delta == 0 || (!flexLow && !flexSize && !flexHigh)) return;
    // Example: a superview grows from 100 to 200 around a part at 10 with length 80. With only the
    // size flexible, the length becomes 180; with only both margins flexible, each gains 100 * 10
    // / 20 = 50 and the origin becomes 60.
    float low = origin, size = length, high = oldSuper - origin - length;
    float total = (flexLow ? low : 0) + (flexSize ? size : 0) + (flexHigh ? high : 0);
    int count = int(flexLow) + int(flexSize) + int(flexHigh);
    auto share = [&](bool flex, float part) {
        if (!flex) return 0.f;
        // With no length to weigh by, the flexible parts share the change equally.
        return total > 0 ? delta * part / total : delta / static_cast<float>(count);
    };
    origin += share(flexLow, low);
    length += share(flexSize, size);
}
}  // namespace

void View::resizeSubviews(Size old) {
    for (auto& sub : subviews_) sub->resizeWithOldSuperviewSize(old);
}

void View::resizeWithOldSuperviewSize(Size old) {
    if (!superview_ || autoresizing_ == AutoresizingNone) return;
    Size now = superview_->frame_.size;
    unsigned m = autoresizing_;
    float x = frame_.x(), y = frame_.y(), w = frame_.width(), h = frame_.height();
    resizeAxis(x, w, old.width, now.width, m & AutoresizingFlexibleLeftMargin, m & AutoresizingFlexibleWidth,
               m & AutoresizingFlexibleRightMargin);
    resizeAxis(y, h, old.height, now.height, m & AutoresizingFlexibleTopMargin,
               m & AutoresizingFlexibleHeight, m & AutoresizingFlexibleBottomMargin);
    // Passes the change on to this view's own subviews if its size changed.
    setFrame({x, y, w, h});
}

// Does only half of a move: it leaves the old parent's list and sets the back pointer. The caller
// must then put the view into subviews_.
void View::attach(const std::shared_ptr<View>& view) {
    if (!view || view.get() == this) return;
    if (View* old = view->superview_) {
        auto& list = old->subviews_;
        list.erase(std::remove(list.begin(), list.end(), view), list.end());
    }
    view->superview_ = this;
}

void View::addSubview(const std::shared_ptr<View>& view) {
    insertSubview(view, subviews_.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
    if (!view || view.get() == this) return;
    bool sameParent = view->superview_ == this;
    attach(view);
    // The index is clamped after attach, which may have shortened this list. Adding the first of
    // three subviews again asks for index 3, finds two left and appends.
    subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
    needsLayout_ = true;
    if (!sameParent) view->notifyMovedToWindow();
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    // The parent's list may hold the last reference, so this one keeps the view alive until the
    // end of the call.
    auto keep = std::static_pointer_cast<View>(shared_from_this());
    auto& list = parent->subviews_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    superview_ = nullptr;
    parent->needsLayout_ = true;
    notifyMovedToWindow();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.push_back(view);
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), view);
}

bool View::isDescendantOf(const View& other) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == &other) return true;
    return false;
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    // Searches itself first, then depth first. Tags start at 0, so asking for 0 often answers the
    // view itself.
    if (tag_ == tag) return std::static_pointer_cast<View>(shared_from_this());
    for (auto& sub : subviews_)
        if (auto found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

std::shared_ptr<Window> View::window() const {
    if (!superview_) return nullptr;
    return superview_->window();
}

void View::notifyMovedToWindow() {
    if (auto c = controller_.lock()) c->viewMovedToWindow(window() != nullptr);
    didMoveToWindow();
    // Iterates over a copy, since a hook may add or remove subviews.
    for (auto& sub : std::vector(subviews_)) sub->notifyMovedToWindow();
}

void View::layoutIfNeeded() {
    if (needsLayout_ || layoutIsStale()) {
        // Cleared first, so that a mark set during layoutSubviews survives for the next pass.
        needsLayout_ = false;
        layoutSubviews();
    }
    for (auto& sub : std::vector(subviews_)) sub->layoutIfNeeded();
}

void View::sizeToFit() {
    Size s = sizeThatFits(frame_.size);
    setFrame({frame_.origin, s});
}

// Adds up offsets to the root, whose own frame is left out. With frame origin (10, 20) and bounds
// origin (0, 50), the point (5, 60) becomes (15, 30) in the parent.
Point View::convertToWindow(Point p) const {
    const View* v = this;
    for (const View* parent = v->superview_; parent; parent = parent->superview_) {
        p.x += v->frame_.x() - v->boundsOrigin_.x;
        p.y += v->frame_.y() - v->boundsOrigin_.y;
        v = parent;
    }
    return p;
}

Point View::convertFromWindow(Point p) const {
    // The conversion is a pure shift, so subtracting where zero lands reverses it.
    Point zero = convertToWindow({0, 0});
    return {p.x - zero.x, p.y - zero.y};
}

Rect View::frameInWindow() const {
    Point o = convertToWindow(bounds().origin);
    return {o, frame_.size};
}

bool View::pointInside(Point p) const {
    return bounds().contains(p);
}

std::shared_ptr<View> View::hitTest(Point p) {
    if (hidden_ || !interaction_ || alpha_ < 0.01f) return nullptr;
    // Checked before the subviews, so a part of a subview outside its parent takes no touches,
    // even when drawn.
    if (!pointInside(p)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto& sub = *it;
        // The reverse of convertToSuperview.
        Point local{p.x - sub->frame_.x() + sub->boundsOrigin_.x,
                    p.y - sub->frame_.y() + sub->boundsOrigin_.y};
        if (auto hit = sub->hitTest(local)) return hit;
    }
    return std::static_pointer_cast<View>(shared_from_this());
}

Point View::convertToSuperview(Point p) const {
    return {p.x - boundsOrigin_.x + frame_.x(), p.y - boundsOrigin_.y + frame_.y()};
}

void View::touchBegan(Point p) {
    if (superview_) superview_->touchBegan(convertToSuperview(p));
}
void View::touchMoved(Point p) {
    if (superview_) superview_->touchMoved(convertToSuperview(p));
}
void View::touchEnded(Point p) {
    if (superview_) superview_->touchEnded(convertToSuperview(p));
}
void View::touchCancelled() {
    if (superview_) superview_->touchCancelled();
}

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    Responder::setFirstResponder(std::static_pointer_cast<View>(shared_from_this()));
    return true;
}

bool View::resignFirstResponder() {
    // Another view's first responder status is left alone.
    if (!isFirstResponder()) return true;
    Responder::setFirstResponder(nullptr);
    return true;
}

bool View::isFirstResponder() const {
    return Responder::firstResponder().get() == this;
}

}  // namespace platform
