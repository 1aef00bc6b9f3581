/*
 * Turns the search bar's messages into the start, updates and end of a search laid over a
 * container view. setActive() puts the veil and the results table into the container or takes them
 * out; update() sizes both and shows one of them, depending on whether text is typed. setActive()
 * does nothing when active_ already has the wanted value, so a bar callback that arrives in the
 * middle of a change does not start it over.
 */
#include "platform/ui/SearchDisplayController.h"

#include <functional>

#include "platform/ui/ViewController.h"

namespace platform {

namespace {
// The dark veil over the content while a search has no text yet; a touch on it
// ends the search, as on the original platform.
class DimmingView : public View {
public:
    std::function<void()> onTouch;
    void touchBegan(Point) override {}
    void touchMoved(Point) override {}
    void touchEnded(Point) override {
        if (onTouch) onTouch();
    }
};
}  // namespace

// The bar holds its delegate weakly, so the caller has to keep the returned controller alive or
// the bar's messages go nowhere.
std::shared_ptr<SearchDisplayController> SearchDisplayController::create(
    const std::shared_ptr<SearchBar>& searchBar, const std::shared_ptr<ViewController>& contents) {
    auto sdc = std::shared_ptr<SearchDisplayController>(new SearchDisplayController());
    sdc->searchBar_ = searchBar;
    sdc->contents_ = contents;
    if (searchBar) searchBar->setDelegate(std::static_pointer_cast<SearchBarDelegate>(sdc));
    auto dim = std::make_shared<DimmingView>();
    dim->setName("search dimming");
    dim->setBackgroundColor(Color{0, 0, 0, 0.8f});
    dim->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // The controller owns the veil, so a strong pointer in the veil's callback would form a cycle
    // and neither would be freed.
    std::weak_ptr<SearchDisplayController> weak = sdc;
    dim->onTouch = [weak] {
        if (auto s = weak.lock()) s->setActive(false, true);
    };
    sdc->dimming_ = dim;
    return sdc;
}

SearchDisplayController::~SearchDisplayController() {
    if (results_) results_->removeFromSuperview();
    if (dimming_) dimming_->removeFromSuperview();
}

// Table and label are made together, so a non-null results_ implies a non-null noResults_;
// textDidChange() relies on this.
std::shared_ptr<TableView> SearchDisplayController::searchResultsTableView() {
    if (!results_) {
        results_ = std::make_shared<TableView>(Rect{}, TableViewStyle::Plain);
        results_->setName("search results");
        results_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        results_->setDataSource(resultsDataSource_);
        results_->setDelegate(resultsDelegate_);
        noResults_ = std::make_shared<Label>(Rect{0, 0, 320, 44});
        noResults_->setText(std::string("No Results"));
        noResults_->setFont(Font::boldSystemFont(20));
        noResults_->setTextColor(Color::gray(0.6f));
        noResults_->setTextAlignment(TextAlignment::Center);
        noResults_->setAutoresizingMask(AutoresizingFlexibleWidth);
        noResults_->setHidden(true);
        results_->addSubview(noResults_);
    }
    return results_;
}

// Stored as well as passed on, since the table may not exist yet; searchResultsTableView() hands
// it over later.
void SearchDisplayController::setSearchResultsDataSource(std::weak_ptr<TableViewDataSource> d) {
    resultsDataSource_ = d;
    if (results_) results_->setDataSource(std::move(d));
}

void SearchDisplayController::setSearchResultsDelegate(std::weak_ptr<TableViewDelegate> d) {
    resultsDelegate_ = d;
    if (results_) results_->setDelegate(std::move(d));
}

bool SearchDisplayController::showingResults() const {
    return active_ && results_ && results_->superviewPtr() && !results_->hidden();
}

// The part of the container below the bar, in the container's coordinates. Going through the
// window works also when the bar is nested deeper. With bounds 480 high and the bar's bottom at
// 44, it starts at 44 and is 436 high; the clamp keeps the height from going negative.
Rect SearchDisplayController::overlayFrame() const {
    View* container = dimming_->superviewPtr();
    if (!container || !searchBar_) return {};
    Rect b = container->bounds();
    float y = container->convertFromWindow(searchBar_->convertToWindow({0, searchBar_->frame().height()})).y;
    y = std::clamp(y, b.y(), b.maxY());
    return {b.x(), y, b.width(), b.maxY() - y};
}

void SearchDisplayController::setActive(bool active, bool animated) {
    if (active == active_) return;
    // The delegate calls below may drop the last outside reference to this controller.
    auto keep = shared_from_this();
    auto del = delegate();
    if (active) {
        auto contents = contents_.lock();
        // The screen's view is used only if the bar lies within it; otherwise the overlay goes
        // into the bar's own superview.
        std::shared_ptr<View> container = contents ? contents->view() : nullptr;
        if (!container || !searchBar_ || !searchBar_->isDescendantOf(*container))
            container = searchBar_ ? searchBar_->superview() : nullptr;
        if (del) del->searchDisplayControllerWillBeginSearch(*this);
        // Set before the field takes focus: that can come back through
        // searchBarTextDidBeginEditing(), whose setActive(true) then returns at once.
        active_ = true;
        searchBar_->setShowsCancelButton(true, animated);
        if (container) {
            container->addSubview(dimming_);
            auto table = searchResultsTableView();
            container->addSubview(table);
            // The bar stays above the veil, also when it sits in the content.
            if (searchBar_->superviewPtr() == container.get()) container->bringSubviewToFront(searchBar_);
        }
        update();
        if (!searchBar_->searchField()->isFirstResponder()) searchBar_->searchField()->becomeFirstResponder();
        if (del) del->searchDisplayControllerDidBeginSearch(*this);
    } else {
        if (del) del->searchDisplayControllerWillEndSearch(*this);
        active_ = false;
        if (searchBar_) {
            searchBar_->searchField()->resignFirstResponder();
            // Cleared on the field, not through the bar's setText(), which tells the delegate:
            // textDidChange() would start a new search, as active_ is already false.
            searchBar_->searchField()->setText(std::string());
            searchBar_->setShowsCancelButton(false, animated);
        }
        dimming_->removeFromSuperview();
        if (results_) results_->removeFromSuperview();
        if (del) del->searchDisplayControllerDidEndSearch(*this);
    }
}

void SearchDisplayController::update() {
    if (!active_ || !dimming_->superviewPtr()) return;
    Rect f = overlayFrame();
    dimming_->setFrame(f);
    bool typed = searchBar_ && !searchBar_->text().empty();
    dimming_->setHidden(typed);
    if (results_) {
        results_->setFrame(f);
        results_->setHidden(!typed);
    }
}

bool SearchDisplayController::searchBarShouldBeginEditing(SearchBar&) {
    return true;
}

void SearchDisplayController::searchBarTextDidBeginEditing(SearchBar&) {
    setActive(true, true);
}

void SearchDisplayController::textDidChange(SearchBar&, const std::string& searchText) {
    // Text set by code on an idle bar starts the search too.
    if (!active_) setActive(true, true);
    auto keep = shared_from_this();
    bool reload = true;
    if (auto d = delegate()) reload = d->shouldReloadTableForSearchString(*this, searchText);
    update();
    if (reload && results_) {
        results_->reloadData();
        results_->setContentOffset(0);
        // Counted after the reload, so the numbers are the new ones. With rows 44 high the label
        // sits at 132, where a fourth row would start.
        int rows = 0;
        for (int s = 0; s < results_->numberOfSections(); ++s) rows += results_->numberOfRowsInSection(s);
        noResults_->setFrame({0, 3 * results_->rowHeight(), results_->frame().width(), 44});
        noResults_->setHidden(rows > 0);
    }
}

void SearchDisplayController::searchBarSearchButtonClicked(SearchBar&) {
    // The Search key only puts the keyboard away; the results stay.
}

void SearchDisplayController::searchBarCancelButtonClicked(SearchBar&) {
    setActive(false, true);
}

}  // namespace platform
