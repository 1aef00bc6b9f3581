/*
 * Declares a controller that owns an ordered stack of screens, the last being the one shown, and a
 * bar drawn from all of them. Changes to the stack go through the push, pop and set methods, whose
 * private show() brings view and bar into line. Objects must be owned by a shared_ptr, because
 * most of that work calls shared_from_this().
 */
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

namespace platform {

// A stack of screens under a navigation bar. The stack owns its screens.
class NavigationController : public ViewController {
public:
    NavigationController() = default;
    // The stack starts with this screen (set up on first use of the view).
    explicit NavigationController(std::shared_ptr<ViewController> root);
    static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root);

    // Read-only on purpose: a direct change to the list would bypass show() and the parent links.
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
    std::shared_ptr<ViewController> topViewController() const {
        return stack_.empty() ? nullptr : stack_.back();
    }
    std::shared_ptr<ViewController> visibleViewController() const;

    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& c,
                                                                     bool animated);

    std::shared_ptr<NavigationBar> navigationBar();
    bool navigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override;
    void applyRotation(InterfaceOrientation o) override;

private:
    class ContainerView;
    void show();
    void backTouched();

    std::vector<std::shared_ptr<ViewController>> stack_;
    // Null until navigationBar() is first called, so go through that method.
    std::shared_ptr<NavigationBar> bar_;
    // The view show() last put in the container; comparing it with the top screen's view tells
    // whether a swap is needed.
    std::shared_ptr<View> shownView_;
    bool barHidden_ = false;
};

}  // namespace platform
