/*
 * Keeps one of several screens in view above a strip of tabs. A touch on the strip goes through
 * tabAtPoint() to selectTabByUser(), which consults the delegate and then shares
 * setSelectedIndex() with selection by code. show() brings the view hierarchy in line with
 * selected_, and shownView_ remembers which screen's view is in place. The strip stores no tabs of
 * its own: it reads their number from the controller each time it computes a rectangle.
 */
#include "platform/ui/TabBarController.h"

namespace platform {

class TabBarController::ContainerView : public View {
public:
    ContainerView(Rect frame, std::weak_ptr<TabBarController> owner)
        : View(frame), owner_(std::move(owner)) {}
    // In a container of 320 by 460 the bar lands at y 411 and the screen gets the 411 points above
    // it.
    void layoutSubviews() override {
        auto owner = owner_.lock();
        if (!owner) return;
        float W = frame().width(), H = frame().height();
        owner->tabBar()->setFrame({0, H - TabBar::height, W, TabBar::height});
        if (owner->shownView_) owner->shownView_->setFrame({0, 0, W, H - TabBar::height});
    }

private:
    std::weak_ptr<TabBarController> owner_;
};

Rect TabBar::rectForTab(int index) const {
    auto o = owner();
    int n = o ? static_cast<int>(o->viewControllers().size()) : 0;
    if (n == 0 || index < 0 || index >= n) return {};
    // Tabs are at most 76 points wide and centred, as on the tablet.
    float W = frame().width();
    // The cap is 76 below a width of 500 and 114 from there on. Two tabs in 320 points: w is 76,
    // x0 is 84, the second tab starts at 160. Five tabs in 320 points take 64 each and fill the
    // bar.
    float w = std::min(W / static_cast<float>(n), 76.f * (W >= 500 ? 1.5f : 1.f));
    float x0 = (W - w * static_cast<float>(n)) / 2;
    return {x0 + w * static_cast<float>(index), 0, w, height};
}

int TabBar::tabAtPoint(Point p) const {
    auto o = owner();
    int n = o ? static_cast<int>(o->viewControllers().size()) : 0;
    for (int i = 0; i < n; ++i)
        if (rectForTab(i).contains(p)) return i;
    return -1;
}

void TabBar::touchEnded(Point p) {
    int i = tabAtPoint(p);
    if (auto o = owner(); o && i >= 0) o->selectTabByUser(i);
}

std::shared_ptr<TabBar> TabBarController::tabBar() {
    if (!bar_) {
        // shared_from_this() needs a shared_ptr to hold the controller already, so a constructor
        // must not call this.
        bar_ = std::make_shared<TabBar>(std::static_pointer_cast<TabBarController>(shared_from_this()));
        bar_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    }
    return bar_;
}

void TabBarController::loadView() {
    auto view = std::make_shared<ContainerView>(
        applicationFrame(), std::static_pointer_cast<TabBarController>(shared_from_this()));
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view->addSubview(tabBar());
    setView(view);
    show();
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    // Old parents are cleared before new ones are set, so a controller present in both lists keeps
    // its parent. The selection survives as an index, not as a controller.
    for (auto& c : tabs_) c->setParent(nullptr);
    tabs_ = std::move(controllers);
    auto self = std::static_pointer_cast<TabBarController>(shared_from_this());
    for (auto& c : tabs_) c->setParent(self);
    if (selected_ >= static_cast<int>(tabs_.size())) selected_ = 0;
    show();
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    if (selected_ < 0 || selected_ >= static_cast<int>(tabs_.size())) return nullptr;
    return tabs_[selected_];
}

void TabBarController::setSelectedIndex(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
    selected_ = index;
    show();
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& c) {
    for (size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i] == c) setSelectedIndex(static_cast<int>(i));
}

void TabBarController::selectTabByUser(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
    // The delegate may release this controller or replace its tabs while it answers, hence the two
    // extra references; setSelectedIndex() checks the index again.
    auto keep = shared_from_this();
    auto controller = tabs_[index];
    if (auto d = delegate(); d && !d->shouldSelectViewController(*this, controller)) return;
    setSelectedIndex(index);
    if (auto d = delegate()) d->didSelectViewController(*this, controller);
}

void TabBarController::show() {
    // Changes made before the view exists only update the fields; loadView() calls this again once
    // the view is set.
    if (!isViewLoaded()) return;
    // view() loads a screen on demand, so isViewLoaded() is tested first: otherwise the comparison
    // itself would load it before its orientation is set.
    auto selected = selectedViewController();
    // The orientation is set before the view loads: a screen lays itself out for it there.
    if (selected && (!selected->isViewLoaded() || selected->view() != shownView_))
        selected->setInitialOrientation(interfaceOrientation());
    std::shared_ptr<View> next = selected ? selected->view() : nullptr;
    if (next != shownView_) {
        if (next) {
            next->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
            // Index 0 puts the screen beneath the tab bar.
            view()->insertSubview(next, 0);
        }
        if (shownView_) shownView_->removeFromSuperview();
        shownView_ = next;
    }
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

bool TabBarController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
    auto s = selectedViewController();
    return s ? s->shouldAutorotateToInterfaceOrientation(o)
             : ViewController::shouldAutorotateToInterfaceOrientation(o);
}

void TabBarController::applyRotation(InterfaceOrientation o) {
    ViewController::applyRotation(o);
    // Only the selected screen goes through the rotation; the others just take on the new
    // orientation for when they are shown.
    for (auto& c : tabs_) {
        if (c == selectedViewController())
            c->applyRotation(o);
        else
            c->setInitialOrientation(o);
    }
}

}  // namespace platform
