#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// The "Driver" screen: every driver of both engines in one sorted list with a
// search bar; the chosen one becomes the manual driver of every nearby printer,
// "Auto-Select" clears it. Made from the interface file "Driver"; it keeps the
// platform's own orientation rule.
class DriverController : public platform::ViewController,
                         public platform::TableViewDataSource,
                         public platform::TableViewDelegate,
                         public platform::SearchDisplayDelegate {
public:
    DriverController() : platform::ViewController(std::string("Driver")) {}

    // Makes the entry of that row (of the shown list) the manual driver and closes the screen.
    void selectedItem(int row);
    void btnReset_Touched();

    // Refills displayItems with the entries that hold text anywhere, ignoring
    // case, in the order of items.
    void filterItems(const std::string& text);

    void viewDidLoad() override;

    // Both tables: the screen's own and the search results.
    int numberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath) override;
    void didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath) override;

    bool shouldReloadTableForSearchString(platform::SearchDisplayController&,
                                          const std::string& searchString) override;
    void searchDisplayControllerWillEndSearch(platform::SearchDisplayController&) override;

    const std::vector<std::string>& items() const { return items_; }
    const std::vector<std::string>& displayItems() const { return displayItems_; }
    const std::shared_ptr<platform::BarButtonItem>& btnReset() const { return btnReset_; }

    // Outlets, connected by the interface file.
    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<platform::TableView> v) { tableView_ = std::move(v); }
    const std::shared_ptr<platform::SearchBar>& searchBar() const { return searchBar_; }
    void setSearchBar(std::shared_ptr<platform::SearchBar> v) { searchBar_ = std::move(v); }
    const std::shared_ptr<platform::SearchDisplayController>& searchDisplayController() const {
        return searchDisplayController_;
    }
    void setSearchDisplayController(std::shared_ptr<platform::SearchDisplayController> v) {
        searchDisplayController_ = std::move(v);
    }

private:
    std::vector<std::string> items_;
    std::vector<std::string> displayItems_;
    std::shared_ptr<platform::BarButtonItem> btnReset_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<platform::SearchBar> searchBar_;
    std::shared_ptr<platform::SearchDisplayController> searchDisplayController_;
};
