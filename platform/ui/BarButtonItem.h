#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Action.h"
#include "platform/foundation/Object.h"

namespace platform {

class View;

enum class BarButtonItemStyle : int { Plain = 0, Bordered = 1, Done = 2 };
enum class BarButtonSystemItem : int {
    Done = 0,
    Cancel = 1,
    Edit = 2,
    Save = 3,
    Add = 4,
    FlexibleSpace = 5,
    FixedSpace = 6
};

// A button of a navigation bar or toolbar. Changing it shows at the bar's next layout.
class BarButtonItem : public Object {
public:
    BarButtonItem(std::optional<std::string> title, BarButtonItemStyle style, Action action);
    BarButtonItem(BarButtonSystemItem item, Action action);
    explicit BarButtonItem(std::shared_ptr<View> customView);

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> t);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle s);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    const Action& action() const { return action_; }
    void setAction(Action a) { action_ = std::move(a); }
    std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
    const std::shared_ptr<View>& customView() const { return customView_; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    // Its button ends the waits under way (a Cancel): see Control::endsWaits.
    bool endsWaits() const { return endsWaits_; }
    void setEndsWaits(bool on) { endsWaits_ = on; }

    // What a tap on it does: sends the action with the item as sender.
    void tap();

    // Bumped by every change of any item, so that bars know to lay out again.
    static unsigned generation();
    static void changed();

private:
    std::optional<std::string> title_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    Action action_;
    std::optional<BarButtonSystemItem> systemItem_;
    std::shared_ptr<View> customView_;
    bool enabled_ = true, endsWaits_ = false;
    int tag_ = 0;
};

}  // namespace platform
