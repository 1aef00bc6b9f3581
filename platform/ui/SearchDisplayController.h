#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

namespace platform {

class SearchDisplayController;
class ViewController;

// What a search display controller asks and tells its delegate.
class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    virtual void searchDisplayControllerWillBeginSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerDidBeginSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerWillEndSearch(SearchDisplayController&) {}
    virtual void searchDisplayControllerDidEndSearch(SearchDisplayController&) {}
    // Answers whether the results table should reload for the new text.
    virtual bool shouldReloadTableForSearchString(SearchDisplayController&, const std::string&) {
        return true;
    }
};

// Runs a search bar over a screen's content: touching the bar starts a search
// (Cancel shows and the content dims), typed text puts a results table over the
// content below the bar and asks the delegate whether to reload it, and Cancel
// (or a touch on the dimmed content) ends the search and shows the content as
// it was. The results table has its own data source and delegate.
class SearchDisplayController : public Object, public SearchBarDelegate {
public:
    // Becomes the bar's delegate; the screen is not owned.
    static std::shared_ptr<SearchDisplayController> create(const std::shared_ptr<SearchBar>& searchBar,
                                                           const std::shared_ptr<ViewController>& contents);
    ~SearchDisplayController() override;

    const std::shared_ptr<SearchBar>& searchBar() const { return searchBar_; }
    std::shared_ptr<ViewController> searchContentsController() const { return contents_.lock(); }
    // Made on first use: a plain table.
    std::shared_ptr<TableView> searchResultsTableView();

    std::shared_ptr<SearchDisplayDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SearchDisplayDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<TableViewDataSource> searchResultsDataSource() const { return resultsDataSource_.lock(); }
    void setSearchResultsDataSource(std::weak_ptr<TableViewDataSource> d);
    std::shared_ptr<TableViewDelegate> searchResultsDelegate() const { return resultsDelegate_.lock(); }
    void setSearchResultsDelegate(std::weak_ptr<TableViewDelegate> d);

    bool active() const { return active_; }
    void setActive(bool active, bool animated);
    // Whether the results table is over the content now (some text typed).
    bool showingResults() const;
    // The dimming over the content while the search has no text; a touch on it ends the search.
    const std::shared_ptr<View>& dimmingView() const { return dimming_; }
    // "No Results", shown in the results table while it has no rows.
    const std::shared_ptr<Label>& noResultsLabel() const { return noResults_; }

    bool searchBarShouldBeginEditing(SearchBar&) override;
    void searchBarTextDidBeginEditing(SearchBar&) override;
    void textDidChange(SearchBar&, const std::string& searchText) override;
    void searchBarSearchButtonClicked(SearchBar&) override;
    void searchBarCancelButtonClicked(SearchBar&) override;

private:
    SearchDisplayController() = default;
    void update();
    Rect overlayFrame() const;

    std::shared_ptr<SearchBar> searchBar_;
    std::weak_ptr<ViewController> contents_;
    std::weak_ptr<SearchDisplayDelegate> delegate_;
    std::weak_ptr<TableViewDataSource> resultsDataSource_;
    std::weak_ptr<TableViewDelegate> resultsDelegate_;
    std::shared_ptr<TableView> results_;
    std::shared_ptr<View> dimming_;
    std::shared_ptr<Label> noResults_;
    bool active_ = false;
};

}  // namespace platform
