/*
 * Answers rotation requests with the application delegate's rule, and builds a navigation stack
 * whose first and only screen is the given root, set without animation.
 */
#include "RotatingNavigationController.h"

#include "KestrovaAppDelegate.h"

bool RotatingNavigationController::shouldAutorotateToInterfaceOrientation(
    platform::InterfaceOrientation orientation) {
    return KestrovaAppDelegate::rotationAllowed(orientation);
}

std::shared_ptr<RotatingNavigationController> RotatingNavigationController::create(
    std::shared_ptr<platform::ViewController> root) {
    auto nav = std::make_shared<RotatingNavigationController>();
    nav->setViewControllers({std::move(root)}, false);
    return nav;
}
