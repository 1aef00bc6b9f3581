/*
 * Builds a screen's view on demand, swaps modal screens in and out of the window, and turns window
 * and orientation changes into callbacks a subclass can override. The presenter owns the presented
 * screen through modal_, while presenter_ points back weakly, so the pair forms no ownership
 * cycle. Several methods use shared_from_this(), so a shared_ptr must already hold the controller
 * when they run.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace platform {

ViewController::~ViewController() = default;

Rect ViewController::applicationFrame() {
    if (auto w = Window::keyWindow()) return w->applicationFrame();
    return {0, 20, 320, 460};
}

std::shared_ptr<View> ViewController::view() {
    // loading_ keeps a loadView() that itself asks for view() from starting the load again; such a
    // call gets whatever view_ holds so far, possibly null.
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        // Covers a loadView() that set nothing, for example because there is no nibName_.
        if (!view_) setView(std::make_shared<View>(applicationFrame()));
        loading_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view_) view_->setViewController(nullptr);
    view_ = std::move(view);
    if (view_) view_->setViewController(std::static_pointer_cast<ViewController>(shared_from_this()));
}

void ViewController::loadView() {
    if (!nibName_) return;
    if (!InterfaceRegistry::load(*nibName_, shared_from_this()))
        platform::log("Could not load interface file \"{}\"", *nibName_);
}

void ViewController::setTitle(std::optional<std::string> title) {
    title_ = title;
    navigationItem()->setTitle(title);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    if (!navigationItem_) {
        navigationItem_ = std::make_shared<NavigationItem>();
        navigationItem_->setTitle(title_);
    }
    return navigationItem_;
}

std::shared_ptr<ViewController> ViewController::parentViewController() const {
    if (auto p = parent_.lock()) return p;
    return presenter_.lock();
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // Follows parent_ only and starts above this screen, so a modal screen does not find its
    // presenter's navigation controller.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(p)) return tab;
    return nullptr;
}

namespace {
// The view of ours that sits directly in the window (ours or a container's).
std::shared_ptr<View> topLevelView(const std::shared_ptr<View>& view, const std::shared_ptr<Window>& window) {
    View* v = view.get();
    while (v && v->superviewPtr() && v->superviewPtr() != window.get()) v = v->superviewPtr();
    // A view outside this window runs out of superviews and gives null.
    if (!v || v->superviewPtr() != window.get()) return nullptr;
    return std::static_pointer_cast<View>(v->shared_from_this());
}

long indexIn(const View& parent, const std::shared_ptr<View>& v) {
    auto& subs = parent.subviews();
    auto it = std::find(subs.begin(), subs.end(), v);
    return it == subs.end() ? -1 : it - subs.begin();
}
}  // namespace

void ViewController::presentModalViewController(const std::shared_ptr<ViewController>& controller, bool) {
    if (!controller) return;
    if (modal_) {
        platform::log("presentModalViewController: a modal screen is already shown here");
        return;
    }
    modal_ = controller;
    controller->presenter_ = std::static_pointer_cast<ViewController>(shared_from_this());
    auto window = view()->window();
    if (!window) window = Window::keyWindow();
    if (!window) return;
    // Set before view() below, so that loading code already sees the window's orientation; no
    // rotation callbacks run.
    controller->setInitialOrientation(window->orientation());
    auto modalView = controller->view();
    modalView->setFrame(window->applicationFrame());
    modalView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    auto covered = topLevelView(view(), window);
    long index = covered ? indexIn(*window, covered) : static_cast<long>(window->subviews().size());
    // With the covered view at index 2 the modal view goes in at 3, and drops to 2 once the
    // covered one is removed.
    window->insertSubview(modalView, static_cast<size_t>(index + 1));
    if (covered) {
        coveredView_ = covered;
        coveredWindowSize_ = window->frame().size;
        covered->removeFromSuperview();
    }
}

void ViewController::dismissModalViewControllerAnimated(bool animated) {
    if (!modal_) {
        if (auto p = presenter_.lock()) p->dismissModalViewControllerAnimated(animated);
        return;
    }
    // Screens above go first. The check matters: a screen that presents nothing hands the call
    // back to its presenter, which would recurse here without end.
    if (modal_->modal_) modal_->dismissModalViewControllerAnimated(animated);
    auto shown = modal_;
    modal_.reset();
    // Reads view_ rather than view(), so dismissing never loads a view.
    auto modalView = shown->view_;
    if (modalView) {
        if (View* window = modalView->superviewPtr(); window && coveredView_) {
            long index = indexIn(*window, modalView);
            // The covered view takes the modal view's place: at index 2 it pushes the modal view
            // to 3, where it is then removed. The max keeps a -1 from becoming a huge size_t.
            window->insertSubview(coveredView_, static_cast<size_t>(std::max(0L, index)));
            // Out of the window it did not follow a turn: catch up with its shape and orientation.
            coveredView_->resizeWithOldSuperviewSize(coveredWindowSize_);
            if (auto w = coveredView_->window())
                if (auto c = coveredView_->viewController()) c->rotateTo(w->orientation());
        }
        modalView->removeFromSuperview();
    }
    coveredView_.reset();
    shown->presenter_.reset();
}

bool ViewController::rotateTo(InterfaceOrientation o) {
    // False means either already facing that way or refused; the modal screen is then not asked.
    if (o == orientation_ || !shouldAutorotateToInterfaceOrientation(o)) return false;
    applyRotation(o);
    if (modal_) modal_->rotateTo(o);
    return true;
}

void ViewController::applyRotation(InterfaceOrientation o) {
    InterfaceOrientation from = orientation_;
    // The will callback still sees the old orientation, the did callback the new one.
    willRotateToInterfaceOrientation(o, 0.3);
    orientation_ = o;
    didRotateFromInterfaceOrientation(from);
}

void ViewController::viewMovedToWindow(bool inWindow) {
    // visible_ filters out repeated reports, so appear and disappear calls strictly alternate. It
    // is already true in viewWillAppear and still true in viewWillDisappear.
    if (inWindow && !visible_) {
        visible_ = true;
        viewWillAppear(false);
        viewDidAppear(false);
    } else if (!inWindow && visible_) {
        viewWillDisappear(false);
        visible_ = false;
        viewDidDisappear(false);
    }
}

}  // namespace platform
