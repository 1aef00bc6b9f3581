/*
 * Runs a screen whose view is a table, with the controller itself answering as data source and
 * delegate, and forwards editing changes to that table.
 */
#include "platform/ui/TableViewController.h"

namespace platform {

std::shared_ptr<TableView> TableViewController::tableView() {
    // Null when the view is not a table, which is why callers check it.
    return std::dynamic_pointer_cast<TableView>(view());
}

void TableViewController::loadView() {
    auto table = std::make_shared<TableView>(applicationFrame(), style_);
    table->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Needs the controller to be owned by a shared_ptr already. The table keeps only weak pointers
    // to it, so no ownership cycle arises.
    auto self = std::static_pointer_cast<TableViewController>(shared_from_this());
    table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    setView(table);
}

void TableViewController::viewWillAppear(bool animated) {
    auto table = tableView();
    if (!table) return;
    if (!reloaded_) {
        reloaded_ = true;
        table->reloadData();
    }
    if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, animated);
}

void TableViewController::setEditing(bool editing, bool animated) {
    editing_ = editing;
    if (auto table = tableView()) table->setEditing(editing, animated);
}

}  // namespace platform
