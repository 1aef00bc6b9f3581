#pragma once

#include <vector>

#include "platform/foundation/Action.h"
#include "platform/ui/View.h"

namespace platform {

// A view that sends actions to targets on touch events (target-action).
class Control : public View {
public:
    using View::View;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool highlighted() const { return highlighted_; }
    void setHighlighted(bool on) { highlighted_ = on; }
    bool selected() const { return selected_; }
    void setSelected(bool on) { selected_ = on; }
    unsigned state() const;
    // A control meant to leave (Cancel, Back, Stop): a click on it ends the waits under way
    // rather than wait behind them (see Wait).
    virtual bool endsWaits() const { return endsWaits_; }
    void setEndsWaits(bool on) { endsWaits_ = on; }

    void addTarget(Action action, unsigned events);
    void removeAllTargets() { targets_.clear(); }
    // Sends every action registered for one of these events, with this control
    // as the sender.
    void sendActionsForControlEvents(unsigned events);
    size_t targetCount(unsigned events) const;

    void touchBegan(Point p) override;
    void touchMoved(Point p) override;
    void touchEnded(Point p) override;
    void touchCancelled() override;

private:
    struct Target {
        Action action;
        unsigned events;
    };
    std::vector<Target> targets_;
    bool enabled_ = true, highlighted_ = false, selected_ = false, tracking_ = false, endsWaits_ = false;
};

}  // namespace platform
