#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace platform {

class Popover;

enum PopoverArrowDirection : unsigned {
    PopoverArrowDirectionUp = 1 << 0,
    PopoverArrowDirectionDown = 1 << 1,
    PopoverArrowDirectionLeft = 1 << 2,
    PopoverArrowDirectionRight = 1 << 3,
    PopoverArrowDirectionAny = 15,
};

// Hears when the user closes a popover by touching outside it (not when code dismisses it).
class PopoverDelegate {
public:
    virtual ~PopoverDelegate() = default;
    virtual bool popoverControllerShouldDismissPopover(Popover&) { return true; }
    virtual void popoverControllerDidDismissPopover(Popover&) {}
};

// What a shown popover puts in the window: a cover over the whole window, so that a touch
// outside the panel closes the popover, with the panel (the content inside a frame) and the
// arrow pointing at the rectangle it was presented from.
class PopoverView : public View {
public:
    static constexpr float arrowHeight = 13;
    static constexpr float arrowHalfWidth = 13;
    static constexpr float border = 8;
    static constexpr float screenMargin = 10;

    explicit PopoverView(std::weak_ptr<Popover> owner);

    const std::shared_ptr<View>& panel() const { return panel_; }
    // The direction the arrow points in, and its tip, in this view's coordinates.
    PopoverArrowDirection arrowDirection() const { return direction_; }
    Point arrowTip() const { return tip_; }

    void layoutSubviews() override;
    bool layoutIsStale() const override;
    void touchBegan(Point p) override;
    void touchEnded(Point p) override;
    void touchCancelled() override { outsideTouch_ = false; }

private:
    std::weak_ptr<Popover> owner_;
    std::shared_ptr<View> panel_;
    PopoverArrowDirection direction_ = PopoverArrowDirectionUp;
    Point tip_;
    Rect laidOutAnchor_;
    bool outsideTouch_ = false;
};

// A screen shown over the current one in a framed panel with an arrow pointing at the control
// it belongs to (the tablet's way of showing a picker). The presenter keeps the popover; while
// shown, the popover holds its content and the window holds its view.
class Popover : public Object {
public:
    explicit Popover(std::shared_ptr<ViewController> contentViewController);
    ~Popover() override;

    const std::shared_ptr<ViewController>& contentViewController() const { return content_; }
    Size popoverContentSize() const { return contentSize_; }
    void setPopoverContentSize(Size size, bool animated = false);
    std::shared_ptr<PopoverDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PopoverDelegate> d) { delegate_ = std::move(d); }

    bool popoverVisible() const;
    // The direction in use while shown.
    PopoverArrowDirection popoverArrowDirection() const;
    // `rect` is in `view`'s coordinates; the arrow takes the first permitted direction that
    // leaves room for the panel, in the order up, down, left, right.
    void presentPopoverFromRect(Rect rect, const std::shared_ptr<View>& view,
                                unsigned permittedArrowDirections, bool animated);
    void dismissPopoverAnimated(bool animated);
    const std::shared_ptr<PopoverView>& popoverView() const { return view_; }

    // The rectangle presented from, in window coordinates, as the presenting view lies now.
    Rect anchorInWindow() const;
    unsigned permittedArrowDirections() const { return permitted_; }

    // The shown popover whose content is this screen or holds it, if any.
    static std::shared_ptr<Popover> popoverContaining(const ViewController& controller);
    // What a touch outside the panel does.
    void userDismissed();

private:
    std::shared_ptr<ViewController> content_;
    Size contentSize_{320, 480};
    std::weak_ptr<PopoverDelegate> delegate_;
    std::shared_ptr<PopoverView> view_;
    std::weak_ptr<View> anchorView_;
    Rect anchorRect_;
    unsigned permitted_ = PopoverArrowDirectionAny;
};

}  // namespace platform
