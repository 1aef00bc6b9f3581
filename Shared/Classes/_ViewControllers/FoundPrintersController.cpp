/*
 * Fills a table with the printers given to setPrinters, one PrinterCell per row, so that row n
 * shows printers_[n]. A tap goes first to the delegate and then to the navigation stack, which is
 * popped back to the delegate's screen. The delegate is held weakly; once it is gone, a tap only
 * goes back one screen.
 */
#include "FoundPrintersController.h"

#include "PrinterCell.h"
#include "platform/ui/NavigationController.h"

void FoundPrintersController::viewDidLoad() {
    setTitle(std::string("Found Printers"));
}

int FoundPrintersController::numberOfRowsInSection(platform::TableView&, int) {
    return static_cast<int>(printers_.size());
}

std::optional<std::string> FoundPrintersController::titleForHeaderInSection(platform::TableView&, int) {
    if (printers_.empty()) return std::string("No printers found");
    return std::nullopt;
}

std::optional<float> FoundPrintersController::heightForRowAtIndexPath(platform::TableView&,
                                                                      platform::IndexPath) {
    return static_cast<float>(PrinterCell::preferredHeight());
}

std::shared_ptr<platform::TableViewCell> FoundPrintersController::cellForRowAtIndexPath(
    platform::TableView& tableView, platform::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<PrinterCell>(tableView.dequeueReusableCellWithIdentifier("cell"));
    if (!cell)
        cell = std::make_shared<PrinterCell>(platform::TableViewCellStyle::Default, std::string("cell"));
    if (indexPath.row >= 0 && indexPath.row < static_cast<int>(printers_.size()))
        cell->setPrinter(printers_[indexPath.row]);
    cell->setAccessoryType(platform::TableViewCellAccessory::None);
    return cell;
}

void FoundPrintersController::didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath indexPath) {
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(printers_.size())) return;
    // The pop below can drop the stack's reference to this controller, so keep holds it until the
    // method returns.
    auto keep = shared_from_this();
    auto printer = printers_[indexPath.row];
    auto d = delegate();
    if (d) d->foundPrintersController_PrinterSelected(printer);
    auto nav = navigationController();
    // Casts across to the view controller side of the delegate object; the result is null when the
    // delegate is gone or is not a screen, and then the single pop applies.
    auto screen = std::dynamic_pointer_cast<platform::ViewController>(d);
    // The results and the search form leave together, back to the delegate's screen.
    if (nav && screen)
        nav->popToViewController(screen, true);
    else if (nav)
        nav->popViewControllerAnimated(true);
}
