#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/View.h"

namespace platform {

class Image;
class NavigationController;
class TabBarController;

// What a screen shows in the tab bar when it is one of its tabs.
struct TabBarItem {
    std::optional<std::string> title;
    std::shared_ptr<Image> image;
    int tag = 0;
};

// One screen: it owns its view, made on first use from code (loadView) or from
// an interface file registered under nibName, and hears when the view comes into
// and leaves the window. It presents other screens modally.
class ViewController : public Object {
public:
    ViewController() = default;
    explicit ViewController(std::optional<std::string> nibName) : nibName_(std::move(nibName)) {}
    ~ViewController() override;

    // The view, loaded on first use (loadView, then viewDidLoad).
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);
    const std::optional<std::string>& nibName() const { return nibName_; }

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}

    const std::optional<std::string>& title() const { return title_; }
    virtual void setTitle(std::optional<std::string> title);
    std::shared_ptr<NavigationItem> navigationItem();
    TabBarItem& tabBarItem() { return tabBarItem_; }

    // The container that holds this screen, or the screen that presented it.
    std::shared_ptr<ViewController> parentViewController() const;
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // Modal screens.
    std::shared_ptr<ViewController> modalViewController() const { return modal_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenter_.lock(); }
    virtual void presentModalViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // Dismisses the screen this one presents (and those above it); on a screen
    // that presents none, the presenter dismisses this one.
    virtual void dismissModalViewControllerAnimated(bool animated);

    // Rotation.
    InterfaceOrientation interfaceOrientation() const { return orientation_; }
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
        return o == InterfaceOrientation::Portrait;
    }
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation, double /*duration*/) {}
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation /*from*/) {}
    // Asked by the window when its shape changes; answers whether it turned.
    virtual bool rotateTo(InterfaceOrientation o);

    bool isVisible() const { return visible_; }

    // Containers and the window call these; they keep parent links and
    // appearance calls straight.
    void setParent(const std::shared_ptr<ViewController>& parent) { parent_ = parent; }
    void viewMovedToWindow(bool inWindow);
    // The frame a screen's view gets when it fills the window below the status bar.
    static Rect applicationFrame();

    // Turns this screen (and the screens it holds) without asking: the
    // container that holds it has turned.
    virtual void applyRotation(InterfaceOrientation o);
    void setInitialOrientation(InterfaceOrientation o) { orientation_ = o; }

private:
    std::optional<std::string> nibName_;
    std::shared_ptr<View> view_;
    std::optional<std::string> title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    TabBarItem tabBarItem_;
    std::weak_ptr<ViewController> parent_;
    std::weak_ptr<ViewController> presenter_;
    std::shared_ptr<ViewController> modal_;
    // The view that the modal screen covered, put back on dismissal.
    std::shared_ptr<View> coveredView_;
    // The window's size when it was covered: the window may turn meanwhile.
    Size coveredWindowSize_;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
    bool visible_ = false, loading_ = false;
};

}  // namespace platform
