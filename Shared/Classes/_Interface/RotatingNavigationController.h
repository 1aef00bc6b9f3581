#pragma once

#include "platform/ui/NavigationController.h"

// Follows the rotation rule of every screen: all orientations on a tablet,
// upright portrait only on a phone.
class RotatingNavigationController : public platform::NavigationController {
public:
    using platform::NavigationController::NavigationController;
    // A stack that starts with root.
    static std::shared_ptr<RotatingNavigationController> create(
        std::shared_ptr<platform::ViewController> root);
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
};
