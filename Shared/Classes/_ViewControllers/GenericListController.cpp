/*
 * Shows each text with a check mark on the selected row; a tap records the row, informs the
 * delegate and pops the screen.
 */
#include "GenericListController.h"

#include "platform/ui/NavigationController.h"

std::shared_ptr<platform::TableViewCell> GenericListController::cellForRowAtIndexPath(
    platform::TableView& table, platform::IndexPath path) {
    auto cell = table.dequeueReusableCellWithIdentifier("cell");
    if (!cell)
        cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "cell");
    // path.row must lie within items_, whose size is also the row count given to the table.
    cell->textLabel()->setText(items_[path.row]);
    cell->setAccessoryType(path.row == selectedIndex_ ? platform::TableViewCellAccessory::Checkmark
                                                      : platform::TableViewCellAccessory::None);
    return cell;
}

void GenericListController::didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath path) {
    auto keep = shared_from_this();
    // Stored before the delegate call, since the delegate is handed only the controller and can
    // read the choice from selectedIndex().
    selectedIndex_ = path.row;
    if (auto d = delegate()) d->genericListController_SelectedItem(*this);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
