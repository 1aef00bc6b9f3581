#pragma once

#include "platform/ui/TabBarController.h"

// Follows the rotation rule of every screen: all orientations on a tablet,
// upright portrait only on a phone.
class RotatingTabBarController : public platform::TabBarController {
public:
    using platform::TabBarController::TabBarController;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
};
