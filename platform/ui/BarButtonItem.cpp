/*
 * Every constructor and the setters for title, style and enabled state end in changed(), which
 * bumps one counter shared by all items. A bar compares generation() with the value it last saw
 * and rebuilds its buttons when the two differ. Touches come back the other way: the bar calls
 * tap(), which runs the item's action.
 */
#include "platform/ui/BarButtonItem.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<unsigned> itemGeneration{0};

std::string systemTitle(BarButtonSystemItem item) {
    switch (item) {
        case BarButtonSystemItem::Done:
            return "Done";
        case BarButtonSystemItem::Cancel:
            return "Cancel";
        case BarButtonSystemItem::Edit:
            return "Edit";
        case BarButtonSystemItem::Save:
            return "Save";
        case BarButtonSystemItem::Add:
            return "+";
        // The two space items have no text: their title is an empty string, not nullopt.
        default:
            return "";
    }
}
}  // namespace

unsigned BarButtonItem::generation() {
    return itemGeneration.load();
}
void BarButtonItem::changed() {
    ++itemGeneration;
}

BarButtonItem::BarButtonItem(std::optional<std::string> title, BarButtonItemStyle style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {
    changed();
}

BarButtonItem::BarButtonItem(BarButtonSystemItem item, Action action)
    : title_(systemTitle(item)),
      style_(item == BarButtonSystemItem::Done || item == BarButtonSystemItem::Save
                 ? BarButtonItemStyle::Done
                 : BarButtonItemStyle::Bordered),
      action_(std::move(action)),
      systemItem_(item) {
    changed();
}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {
    changed();
}

void BarButtonItem::setTitle(std::optional<std::string> t) {
    title_ = std::move(t);
    changed();
}

void BarButtonItem::setStyle(BarButtonItemStyle s) {
    style_ = s;
    changed();
}

void BarButtonItem::setEnabled(bool on) {
    enabled_ = on;
    changed();
}

void BarButtonItem::tap() {
    if (!enabled_) return;
    // The action may drop the last other reference to this item, which must outlive the call
    // because it is passed as the sender.
    auto keep = shared_from_this();
    action_(this);
}

}  // namespace platform
