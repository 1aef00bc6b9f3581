/*
 * Gathers the driver entries of both engines into one sorted list and lets the user pick one as
 * the profile's manual driver. The full list stays as it was loaded, while a second list holds
 * what is shown; searching refills the second from the first, and ending the search copies the
 * whole list back. Rows, cells and selection go by the shown list, for the screen's own table and
 * the search results alike.
 */
#include "DriverController.h"

#include <algorithm>

#include "DriverBridge.h"
#include "Printer.h"
#include "Profile.h"
#include "platform/foundation/Text.h"
#include "platform/ui/NavigationController.h"

void DriverController::viewDidLoad() {
    setTitle(std::string("Driver"));
    auto self = std::static_pointer_cast<DriverController>(shared_from_this());
    btnReset_ = std::make_shared<platform::BarButtonItem>(
        std::string("Auto-Select"), platform::BarButtonItemStyle::Bordered,
        platform::Action(self, &DriverController::btnReset_Touched));
    navigationItem()->setRightBarButtonItem(btnReset_);
    // Both engines append to the same list, so it is emptied first, or loading the view again
    // would double the entries. Either engine may be absent.
    items_.clear();
    if (gutenprint) gutenprint->populateDrivers(items_);
    if (hplip) hplip->populateDrivers(items_);
    // Plain byte order of the whole strings, so by display title first.
    std::sort(items_.begin(), items_.end());
    displayItems_ = items_;
    if (tableView_) tableView_->reloadData();
}

// Starts from items_ each time and not from the last result, so entries come back when the search
// text gets shorter.
void DriverController::filterItems(const std::string& text) {
    displayItems_.clear();
    for (auto& item : items_)
        if (platform::containsIgnoringCase(item, text)) displayItems_.push_back(item);
}

void DriverController::selectedItem(int row) {
    // The row counts in the shown list; during a search, row 0 is the first match and not the
    // first driver of all.
    if (row < 0 || row >= static_cast<int>(displayItems_.size())) return;
    if (profile) profile->setManualDriver(displayItems_[row]);
    if (searchBar_) searchBar_->searchField()->resignFirstResponder();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void DriverController::btnReset_Touched() {
    // An empty value means that no driver is set by hand.
    if (profile) profile->setManualDriver(std::nullopt);
    if (searchBar_) searchBar_->searchField()->resignFirstResponder();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

int DriverController::numberOfRowsInSection(platform::TableView&, int) {
    return static_cast<int>(displayItems_.size());
}

std::shared_ptr<platform::TableViewCell> DriverController::cellForRowAtIndexPath(
    platform::TableView& tableView, platform::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("cell");
    if (!cell)
        cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Subtitle,
                                                         std::string("cell"));
    // A table that has not reloaded since the list changed may still ask for a
    // row the list no longer has.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(displayItems_.size())) {
        // A reused cell may still hold the texts of another driver.
        cell->textLabel()->setText(std::nullopt);
        cell->detailTextLabel()->setText(std::nullopt);
        return cell;
    }
    const std::string& item = displayItems_[indexPath.row];
    // Title and code are both taken out of the one entry string.
    cell->textLabel()->setText(Printer::driverTitle(item));
    cell->detailTextLabel()->setText(Printer::driverCode(item));
    return cell;
}

void DriverController::didSelectRowAtIndexPath(platform::TableView& tableView,
                                               platform::IndexPath indexPath) {
    // Popping the screen can release the last other reference to it, so this one lasts until the
    // method ends.
    auto keep = shared_from_this();
    tableView.deselectRowAtIndexPath(indexPath, true);
    selectedItem(indexPath.row);
}

bool DriverController::shouldReloadTableForSearchString(platform::SearchDisplayController&,
                                                        const std::string& searchString) {
    filterItems(searchString);
    // True asks the search controller to reload its results table, which then reads the list just
    // filtered.
    return true;
}

void DriverController::searchDisplayControllerWillEndSearch(platform::SearchDisplayController&) {
    displayItems_ = items_;
    // The screen's own table shows the whole list again.
    if (tableView_) tableView_->reloadData();
}
