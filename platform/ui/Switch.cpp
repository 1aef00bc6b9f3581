/*
 * A touch ending inside an enabled switch flips on_ before any action goes out.
 */
#include "platform/ui/Switch.h"

namespace platform {

void Switch::touchEnded(Point p) {
    bool inside = pointInside(p) && enabled();
    if (inside) on_ = !on_;
    Control::touchEnded(p);
    if (inside) sendActionsForControlEvents(ControlEventValueChanged);
}

}  // namespace platform
