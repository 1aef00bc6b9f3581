/*
 * Runs the settings screen, a table of four fixed rows for the printing preferences, the user
 * details, login or logout, and the driver. The cells are made once when the view loads, and
 * cellForRowAtIndexPath() fills in their changing parts from the profile at each draw. A change is
 * therefore shown by reloading the table, which refresh() does when the screen appears, after a
 * login and after a logout. Taps test the profile again before opening a screen, and the
 * preferences may pass through the login first.
 */
#include "SettingsController.h"

#include "DriverController.h"
#include "LoginController.h"
#include "Printer.h"
#include "PrintingPreferencesController.h"
#include "Profile.h"
#include "UserDetailsController.h"
#include "platform/ui/NavigationController.h"

namespace {
const platform::Color enabledText = platform::Color::black();
const platform::Color disabledText = platform::Color::gray(0.5f);

// Changes only the look of a row. The tap itself is held back by the matching test in
// didSelectRowAtIndexPath(), so the two conditions must be kept in step. Both states are set in
// full because the cells are reused from draw to draw.
void setRowEnabled(platform::TableViewCell& cell, bool enabled) {
    cell.textLabel()->setTextColor(enabled ? enabledText : disabledText);
    cell.setSelectionStyle(enabled ? platform::TableViewCellSelectionStyle::Blue
                                   : platform::TableViewCellSelectionStyle::None);
}
}  // namespace

// The two rows that show a value at the right use the Value1 style, whose detail label
// cellForRowAtIndexPath() writes to. The logout row has no disclosure arrow, as it opens no
// further screen here.
void SettingsController::viewDidLoad() {
    using platform::TableViewCell;
    using platform::TableViewCellAccessory;
    using platform::TableViewCellStyle;
    cellUserDetails_ = std::make_shared<TableViewCell>(TableViewCellStyle::Value1);
    cellUserDetails_->textLabel()->setText(std::string("User Details"));
    cellUserDetails_->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    cellPreferences_ = std::make_shared<TableViewCell>(TableViewCellStyle::Default);
    cellPreferences_->textLabel()->setText(std::string("Printing Preferences"));
    cellPreferences_->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    cellDriver_ = std::make_shared<TableViewCell>(TableViewCellStyle::Value1);
    cellDriver_->textLabel()->setText(std::string("Driver"));
    cellDriver_->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    cellLogout_ = std::make_shared<TableViewCell>(TableViewCellStyle::Default);
    cellLogout_->textLabel()->setText(std::string("Logout"));
}

void SettingsController::viewWillAppear(bool animated) {
    RotatingTableViewController::viewWillAppear(animated);
    refresh();
}

// Nothing is lost by skipping an unloaded view, since the rows read the profile when they are
// first drawn.
void SettingsController::refresh() {
    if (isViewLoaded()) tableView()->reloadData();
}

int SettingsController::numberOfSectionsInTableView(platform::TableView&) {
    return 3;
}

// These counts and the section tests in cellForRowAtIndexPath() and didSelectRowAtIndexPath()
// describe the same layout and must change together.
int SettingsController::numberOfRowsInSection(platform::TableView&, int section) {
    switch (section) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 1;
        default:
            return 0;
    }
}

std::optional<std::string> SettingsController::titleForHeaderInSection(platform::TableView&, int section) {
    switch (section) {
        case 0:
            return std::string("General");
        case 1:
            return std::string("Remote printing");
        case 2:
            return std::string("Nearby printing");
        default:
            return std::nullopt;
    }
}

std::shared_ptr<platform::TableViewCell> SettingsController::cellForRowAtIndexPath(
    platform::TableView&, platform::IndexPath indexPath) {
    auto person = profile ? profile->person() : nullptr;
    if (indexPath.section == 0) {
        setRowEnabled(*cellPreferences_, profile && profile->printer());
        return cellPreferences_;
    }
    if (indexPath.section == 1 && indexPath.row == 0) {
        cellUserDetails_->detailTextLabel()->setText(person ? person->login().value_or(std::string())
                                                            : std::string());
        setRowEnabled(*cellUserDetails_, person != nullptr);
        return cellUserDetails_;
    }
    if (indexPath.section == 1) {
        // One row serves both ways: its title follows whether the profile has a person, and the
        // tap makes the same choice.
        cellLogout_->textLabel()->setText(std::string(person ? "Logout" : "Login"));
        return cellLogout_;
    }
    // Three results are possible: no manual driver shows "auto-select", a manual driver with a
    // code shows that code, and one for which no code is found shows a blank value.
    auto manual = profile ? profile->manualDriver() : std::nullopt;
    auto code = manual ? Printer::driverCode(manual) : std::nullopt;
    cellDriver_->detailTextLabel()->setText(manual ? code.value_or(std::string())
                                                   : std::string("auto-select"));
    return cellDriver_;
}

void SettingsController::didSelectRowAtIndexPath(platform::TableView& tableView,
                                                 platform::IndexPath indexPath) {
    // Holds a reference until the method returns, so the controller outlives whatever the tap sets
    // off.
    auto keep = shared_from_this();
    tableView.deselectRowAtIndexPath(indexPath, true);
    bool loggedIn = profile && profile->person();
    if (indexPath.section == 0) {
        if (profile && profile->printer()) showPreferences();
    } else if (indexPath.section == 1 && indexPath.row == 0) {
        if (loggedIn) showUserDetails();
    } else if (indexPath.section == 1) {
        if (loggedIn)
            logout();
        else
            login();
    } else if (indexPath.section == 2) {
        showDrivers();
    }
}

void SettingsController::login() {
    LoginController::startWithTarget(platform::Action(self(), &SettingsController::refresh));
}

// Only asks the question; the profile is left alone until clickedButtonAtIndex() gets the answer.
void SettingsController::logout() {
    auto alert = std::make_shared<platform::AlertView>(
        std::string("Logout"), std::string("Are you sure you want to log out?"),
        std::static_pointer_cast<platform::AlertViewDelegate>(self()), std::string("No"),
        std::vector<std::string>{"Yes"});
    alert->show();
}

// Index 1 is "Yes", the first title after the "No" button; any other index leaves the person
// logged in.
void SettingsController::clickedButtonAtIndex(platform::AlertView&, int index) {
    if (index != 1) return;
    if (profile) profile->logout();
    refresh();
}

// An Inet printer needs the login first, so opening the preferences is handed over as the login's
// action. Other printer types open them at once.
void SettingsController::showPreferences() {
    auto printer = profile ? profile->printer() : nullptr;
    if (!printer) return;
    if (printer->type() != Printer::Inet)
        showPreferences_LoggedIn();
    else
        LoginController::startWithTarget(
            platform::Action(self(), &SettingsController::showPreferences_LoggedIn));
}

// Looks up the navigation controller when it runs, which may be well after the tap if a login came
// between.
void SettingsController::showPreferences_LoggedIn() {
    if (auto nav = navigationController())
        nav->pushViewController(
            std::make_shared<PrintingPreferencesController>(platform::TableViewStyle::Grouped), true);
}

void SettingsController::showUserDetails() {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<UserDetailsController>(platform::TableViewStyle::Grouped),
                                true);
}

// Needs neither a person nor a printer, unlike the preferences and user details rows.
void SettingsController::showDrivers() {
    auto nav = navigationController();
    if (nav) nav->pushViewController(std::make_shared<DriverController>(), true);
}
