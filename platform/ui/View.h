#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/UiTypes.h"

typedef struct _cairo cairo_t;

namespace platform {

class Window;
class ViewController;

// A rectangle of the screen with its subviews. The frame is in the superview's
// coordinates; the bounds origin is where the view's own content starts (a
// scrolled table moves it). Sizes follow the superview by the autoresizing mask.
class View : public Object {
public:
    View() = default;
    explicit View(Rect frame) : frame_(frame), boundsOrigin_{} {}
    ~View() override;

    Rect frame() const { return frame_; }
    void setFrame(Rect frame);
    Rect bounds() const { return {boundsOrigin_, frame_.size}; }
    void setBoundsOrigin(Point origin);
    Point center() const { return {frame_.midX(), frame_.midY()}; }
    void setCenter(Point c) {
        setFrame({c.x - frame_.width() / 2, c.y - frame_.height() / 2, frame_.width(), frame_.height()});
    }

    bool hidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    float alpha() const { return alpha_; }
    void setAlpha(float alpha) { alpha_ = alpha; }
    // Absent: the view draws no background of its own (transparent).
    std::optional<Color> backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<Color> color) { background_ = color; }
    unsigned autoresizingMask() const { return autoresizing_; }
    void setAutoresizingMask(unsigned mask) { autoresizing_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    bool userInteractionEnabled() const { return interaction_; }
    void setUserInteractionEnabled(bool on) { interaction_ = on; }
    bool clipsToBounds() const { return clips_; }
    void setClipsToBounds(bool on) { clips_ = on; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // The tree.
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // The superview holds its subviews; the link back is plain because a view
    // may add subviews while it is still being constructed.
    std::shared_ptr<View> superview() const;
    View* superviewPtr() const { return superview_; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    bool isDescendantOf(const View& other) const;
    std::shared_ptr<View> viewWithTag(int tag);
    // The window this view is in, or nothing.
    virtual std::shared_ptr<Window> window() const;

    // Layout: setNeedsLayout marks, layoutIfNeeded runs layoutSubviews for the
    // marked views of the subtree (the renderer does so before each frame).
    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    // A view whose layout depends on state outside it answers true when that
    // state changed since its last layout.
    virtual bool layoutIsStale() const { return false; }
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const { return size; }
    // Content a view draws itself, in its own coordinates, after its background
    // (views whose pictures come from outside the toolkit, such as a web page).
    virtual void drawSelf(cairo_t* /*cr*/) {}
    void sizeToFit();
    // Follows the superview's change from `old` to its current size, by the mask
    // (what the superview does for its subviews when it is resized).
    void resizeWithOldSuperviewSize(Size old);

    // Coordinates.
    Point convertToWindow(Point p) const;
    Point convertFromWindow(Point p) const;
    Point convertToSuperview(Point p) const;
    Rect frameInWindow() const;

    // Touches, in this view's coordinates. A touch goes to the deepest visible,
    // interactive view under the point; that view gets the whole touch.
    virtual std::shared_ptr<View> hitTest(Point p);
    virtual bool pointInside(Point p) const;
    // By default a view passes its touches on to its superview (so a touch on a
    // cell's label reaches the table).
    virtual void touchBegan(Point p);
    virtual void touchMoved(Point p);
    virtual void touchEnded(Point p);
    virtual void touchCancelled();
    // The wheel: answers whether the view scrolled (else the superview tries).
    virtual bool scrollWheel(float /*dy*/) { return false; }

    // First responder: views that take typed text.
    virtual bool canBecomeFirstResponder() const { return false; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
    virtual void insertText(const std::string&) {}
    virtual void deleteBackward() {}
    virtual void pressReturn() {}
    // The Escape key: passed up to the superview unless a view takes it (a
    // search bar cancels its search).
    virtual void cancelOperation() {
        if (superview_) superview_->cancelOperation();
    }

    // The controller whose view this is, if any (set by the controller).
    std::shared_ptr<ViewController> viewController() const { return controller_.lock(); }
    void setViewController(const std::shared_ptr<ViewController>& c) { controller_ = c; }

    // A debugging name, shown by the e2e tooling and in test failures.
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

protected:
    virtual void didMoveToWindow() {}
    void notifyMovedToWindow();

private:
    void resizeSubviews(Size old);
    void attach(const std::shared_ptr<View>& view);

    Rect frame_;
    Point boundsOrigin_;
    bool hidden_ = false;
    float alpha_ = 1;
    std::optional<Color> background_;
    unsigned autoresizing_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool interaction_ = true;
    bool clips_ = false;
    bool needsLayout_ = true;
    int tag_ = 0;
    std::string name_;
    std::vector<std::shared_ptr<View>> subviews_;
    View* superview_ = nullptr;
    std::weak_ptr<ViewController> controller_;
};

template <class T, class... Args>
std::shared_ptr<T> makeView(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace platform
