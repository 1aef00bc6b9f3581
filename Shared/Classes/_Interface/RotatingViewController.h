#pragma once

#include "platform/ui/ViewController.h"

// Follows the rotation rule of every screen: all orientations on a tablet,
// upright portrait only on a phone.
class RotatingViewController : public platform::ViewController {
public:
    using platform::ViewController::ViewController;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
};
