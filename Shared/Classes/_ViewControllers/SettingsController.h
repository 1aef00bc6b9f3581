#pragma once

#include "RotatingTableViewController.h"

// The settings screen of its tab; its rows come with the settings work. Until
// then it is an empty grouped table.
class SettingsController : public RotatingTableViewController {
public:
    SettingsController() : RotatingTableViewController(platform::TableViewStyle::Grouped) {}
};
