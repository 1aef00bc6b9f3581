/*
 * Turns touches into actions. touchBegan() starts tracking, touchMoved() keeps the highlight in
 * step with the pointer, and touchEnded() or touchCancelled() stops both. Actions go out through
 * sendActionsForControlEvents(), to the targets whose event mask shares a bit with the events
 * sent.
 */
#include "platform/ui/Control.h"

namespace platform {

unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

void Control::addTarget(Action action, unsigned events) {
    targets_.push_back({std::move(action), events});
}

void Control::sendActionsForControlEvents(unsigned events) {
    // Keep the control alive and work on a copy: an action may remove the
    // control (a button that closes its screen).
    auto self = shared_from_this();
    auto targets = targets_;
    for (auto& t : targets)
        if (t.events & events) t.action(this);
}

size_t Control::targetCount(unsigned events) const {
    size_t n = 0;
    for (auto& t : targets_)
        if (t.events & events) ++n;
    return n;
}

void Control::touchBegan(Point) {
    // Without tracking, the moves and the end of this touch have no effect either.
    if (!enabled_) return;
    tracking_ = true;
    highlighted_ = true;
    sendActionsForControlEvents(ControlEventTouchDown);
}

void Control::touchMoved(Point p) {
    if (tracking_) highlighted_ = pointInside(p);
}

void Control::touchEnded(Point p) {
    if (!tracking_) return;
    tracking_ = false;
    // Cleared before the actions run, so they find the control at rest.
    highlighted_ = false;
    sendActionsForControlEvents(pointInside(p) ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

// Ends the touch without sending any action.
void Control::touchCancelled() {
    tracking_ = false;
    highlighted_ = false;
}

}  // namespace platform
