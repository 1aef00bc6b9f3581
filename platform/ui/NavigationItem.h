/*
 * Holds what one screen contributes to the navigation bar: title, buttons and title view. Each
 * setter stores its value and then calls BarButtonItem::changed(), even if the value is the same.
 * NavigationBar::layoutIsStale() compares a generation number of that class, so the item needs no
 * pointer to the bar that shows it.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/BarButtonItem.h"

namespace platform {

// A declaration is enough here, as the view is only held and passed on by shared_ptr.
class View;

// What a screen shows in the navigation bar while it is on top.
class NavigationItem : public Object {
public:
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> t) {
        title_ = std::move(t);
        // Call this after storing, so that whoever reacts reads the new value; a new setter needs
        // the same call.
        BarButtonItem::changed();
    }
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> i, bool animated = false) {
        (void)animated;
        left_ = std::move(i);
        BarButtonItem::changed();
    }
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> i, bool animated = false) {
        (void)animated;
        right_ = std::move(i);
        BarButtonItem::changed();
    }
    // The back button that the next screen shows for this one.
    std::shared_ptr<BarButtonItem> backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> i) {
        back_ = std::move(i);
        BarButtonItem::changed();
    }
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool on) {
        hidesBack_ = on;
        BarButtonItem::changed();
    }
    std::shared_ptr<View> titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> v) {
        titleView_ = std::move(v);
        BarButtonItem::changed();
    }

private:
    std::optional<std::string> title_;
    std::shared_ptr<BarButtonItem> left_, right_, back_;
    std::shared_ptr<View> titleView_;
    bool hidesBack_ = false;
};

}  // namespace platform
