#pragma once

#include "platform/ui/TableViewController.h"

// Follows the rotation rule of every screen: all orientations on a tablet,
// upright portrait only on a phone.
class RotatingTableViewController : public platform::TableViewController {
public:
    using platform::TableViewController::TableViewController;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
};
