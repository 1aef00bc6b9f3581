#pragma once

#include <memory>

#include "RotatingTableViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableViewCell.h"

// The settings screen of its tab (made by the main interface file): the
// printing preferences of the current printer, the logged-in person's details,
// login and logout, and the driver forced on every nearby printer.
class SettingsController : public RotatingTableViewController, public platform::AlertViewDelegate {
public:
    SettingsController() : RotatingTableViewController(platform::TableViewStyle::Grouped) {}

    // Reloads the table; also the success action of a login started here.
    void refresh();
    void login();
    // Asks first; "Yes" logs out.
    void logout();
    void showPreferences();
    void showPreferences_LoggedIn();
    void showUserDetails();
    void showDrivers();
    void clickedButtonAtIndex(platform::AlertView& alertView, int index) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(platform::TableView&) override;
    int numberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath) override;
    std::optional<std::string> titleForHeaderInSection(platform::TableView&, int section) override;
    void didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath) override;

    const std::shared_ptr<platform::TableViewCell>& cellUserDetails() const { return cellUserDetails_; }
    const std::shared_ptr<platform::TableViewCell>& cellPreferences() const { return cellPreferences_; }
    const std::shared_ptr<platform::TableViewCell>& cellDriver() const { return cellDriver_; }
    const std::shared_ptr<platform::TableViewCell>& cellLogout() const { return cellLogout_; }

private:
    std::shared_ptr<SettingsController> self() {
        return std::static_pointer_cast<SettingsController>(shared_from_this());
    }

    std::shared_ptr<platform::TableViewCell> cellUserDetails_, cellPreferences_, cellDriver_, cellLogout_;
};
