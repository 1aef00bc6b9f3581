#pragma once

#include "platform/ui/Control.h"

namespace platform {

// An on/off switch: a tap flips it and sends value-changed. Its size is fixed.
class Switch : public Control {
public:
    Switch() : Switch(Rect{}) {}
    explicit Switch(Rect frame) : Control({frame.x(), frame.y(), 94, 27}) {}

    bool on() const { return on_; }
    void setOn(bool on) { on_ = on; }
    void touchEnded(Point p) override;

private:
    bool on_ = false;
};

}  // namespace platform
