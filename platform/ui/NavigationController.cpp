/*
 * Keeps a stack of screens and shows the top one below a shared bar. The methods that push, pop or
 * replace screens change stack_ first and then call show(), which swaps the top screen's view into
 * the container, hands the bar the items and titles of the whole stack, and lays out. show()
 * returns early until the view is loaded, so a stack may be built beforehand; loadView() calls it
 * once the container exists. Screens taken off the stack lose their parent only after show() has
 * run. The animated flags change nothing here.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

namespace platform {

// The navigation controller's view: the bar at the top, the top screen's view below.
class NavigationController::ContainerView : public View {
public:
    // The owner is held weakly because it keeps this view through setView(); a strong pointer here
    // would close a cycle.
    ContainerView(Rect frame, std::shared_ptr<NavigationBar> bar, std::weak_ptr<NavigationController> owner)
        : View(frame), bar_(std::move(bar)), owner_(std::move(owner)) {
        addSubview(bar_);
    }
    // Reads the hidden flag afresh, so changing it needs only a new layout. In a 320 x 460
    // container the screen gets {0, 44, 320, 416}, or the full 460 when the bar is hidden.
    void layoutSubviews() override {
        auto owner = owner_.lock();
        float W = frame().width(), H = frame().height();
        bool hidden = owner && owner->navigationBarHidden();
        bar_->setHidden(hidden);
        bar_->setFrame({0, 0, W, NavigationBar::height});
        float top = hidden ? 0 : NavigationBar::height;
        if (owner && owner->shownView_) owner->shownView_->setFrame({0, top, W, H - top});
    }

private:
    std::shared_ptr<NavigationBar> bar_;
    std::weak_ptr<NavigationController> owner_;
};

// A null root leaves the stack empty. The parent can't be set here, since shared_from_this() needs
// an owning shared_ptr first; create() or the first effective show() does it.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) stack_.push_back(std::move(root));
}

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
    auto nav = std::make_shared<NavigationController>(std::move(root));
    for (auto& c : nav->stack_) c->setParent(nav);
    return nav;
}

// Made on first use, so callers can reach the bar before the view loads. The width of 320 lasts
// until the container's layout sets the frame.
std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    if (!bar_) bar_ = std::make_shared<NavigationBar>(Rect{0, 0, 320, NavigationBar::height});
    return bar_;
}

void NavigationController::loadView() {
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    auto view = std::make_shared<ContainerView>(applicationFrame(), navigationBar(), self);
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view->setBackgroundColor(Color::white());
    // Must come before show(), which does nothing while no view is loaded.
    setView(view);
    show();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    auto top = topViewController();
    if (modalViewController()) return modalViewController();
    return top;
}

// The flag is applied in the container's layout, which also moves the screen's view; before
// loading it is just stored.
void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    if (isViewLoaded()) view()->setNeedsLayout();
}

// Shows the top screen's view and the bar of the whole stack.
void NavigationController::show() {
    if (!isViewLoaded()) return;
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    // Repeated here to cover a root given to the constructor without create().
    for (auto& c : stack_) c->setParent(self);
    auto top = topViewController();
    // The orientation is set before the view loads: a screen lays itself out for it there.
    if (top && (!top->isViewLoaded() || top->view() != shownView_))
        top->setInitialOrientation(interfaceOrientation());
    std::shared_ptr<View> next = top ? top->view() : nullptr;
    // When the same view stays on top, only the bar is refreshed.
    if (next != shownView_) {
        auto container = view();
        if (next) {
            next->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
            // Index 0 puts the screen behind the bar, which the container added first.
            container->insertSubview(next, 0);
        }
        if (shownView_) shownView_->removeFromSuperview();
        shownView_ = next;
    }
    std::vector<std::shared_ptr<NavigationItem>> items;
    std::vector<std::optional<std::string>> titles;
    for (auto& c : stack_) {
        items.push_back(c->navigationItem());
        titles.push_back(c->title());
    }
    // The bar belongs to this controller and stores the callback, so a strong capture would keep
    // the controller alive for good.
    std::weak_ptr<NavigationController> weak = self;
    navigationBar()->setItems(std::move(items), std::move(titles), [weak] {
        if (auto nav = weak.lock()) nav->backTouched();
    });
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

void NavigationController::backTouched() {
    popViewControllerAnimated(true);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool) {
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    // The copy keeps dropped screens alive while show() removes the old view, and tells afterwards
    // which ones to detach.
    auto old = stack_;
    stack_ = std::move(controllers);
    for (auto& c : stack_) c->setParent(self);
    show();
    for (auto& c : old)
        if (std::find(stack_.begin(), stack_.end(), c) == stack_.end()) c->setParent(nullptr);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool) {
    // A screen can be on the stack only once; pushing it again, or pushing null, does nothing.
    if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
    controller->setParent(std::static_pointer_cast<NavigationController>(shared_from_this()));
    stack_.push_back(controller);
    show();
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool) {
    // The root stays: with one screen or none the result is null.
    if (stack_.size() < 2) return nullptr;
    auto popped = stack_.back();
    stack_.pop_back();
    show();
    popped->setParent(nullptr);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(
    bool animated) {
    if (stack_.empty()) return {};
    // The argument refers to an element of stack_ itself; it stays valid because only the elements
    // after it are erased.
    return popToViewController(stack_.front(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& c, bool) {
    auto it = std::find(stack_.begin(), stack_.end(), c);
    if (it == stack_.end()) return {};
    // From A, B, C, D, going to B returns C, D in stack order and leaves A, B.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    if (popped.empty()) return {};
    stack_.erase(it + 1, stack_.end());
    show();
    for (auto& p : popped) p->setParent(nullptr);
    return popped;
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
    auto top = topViewController();
    return top ? top->shouldAutorotateToInterfaceOrientation(o)
               : ViewController::shouldAutorotateToInterfaceOrientation(o);
}

// Only the top screen goes through a full rotation; covered ones just get the new orientation for
// when they show again.
void NavigationController::applyRotation(InterfaceOrientation o) {
    ViewController::applyRotation(o);
    for (auto& c : stack_) {
        if (c == topViewController())
            c->applyRotation(o);
        else
            c->setInitialOrientation(o);
    }
}

}  // namespace platform
