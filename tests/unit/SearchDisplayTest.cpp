// The search bar and its search display controller over a screen's list: the
// delegate is asked on every change of the text, the results table lies over
// the list below the bar, and Cancel (the button, the Escape key or a touch on
// the dimmed list) puts the screen back as it was.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/foundation/Text.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Responder.h"
#include "platform/ui/SearchDisplayController.h"

using namespace platform;

namespace {

// A screen with a search bar above a list of words; the search results show
// the words that hold the text.
class WordsScreen : public ViewController,
                    public TableViewDataSource,
                    public TableViewDelegate,
                    public SearchDisplayDelegate {
public:
    // `shown` starts as a copy of `words`, which works because `words` is declared first.
    // Filtering changes only `shown`, so the full list is there to go back to.
    std::vector<std::string> words{"Apple", "apricot", "Banana", "cherry", "Grape"}, shown = words;
    std::vector<std::string> asked, events;
    std::shared_ptr<TableView> table;
    std::shared_ptr<SearchBar> bar;
    std::shared_ptr<SearchDisplayController> search;
    std::optional<std::string> picked;

    // Uses shared_from_this, so the screen must already be held by a shared_ptr. The bar has to
    // exist before the search controller is created over it, and this one object serves as data
    // source and delegate for both the list and the results table.
    void loadView() override {
        auto self = std::static_pointer_cast<WordsScreen>(shared_from_this());
        Rect f = applicationFrame();
        auto v = std::make_shared<View>(Rect{0, 0, f.width(), f.height()});
        v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        bar = SearchBar::create({0, 0, f.width(), SearchBar::defaultHeight});
        v->addSubview(bar);
        table = std::make_shared<TableView>(Rect{0, 44, f.width(), f.height() - 44});
        table->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
        v->addSubview(table);
        search = SearchDisplayController::create(bar, self);
        search->setDelegate(std::static_pointer_cast<SearchDisplayDelegate>(self));
        search->setSearchResultsDataSource(std::static_pointer_cast<TableViewDataSource>(self));
        search->setSearchResultsDelegate(std::static_pointer_cast<TableViewDelegate>(self));
        setView(v);
    }
    // Both tables get the same count whichever asks, so the list under the results agrees with
    // `shown` only after it is reloaded.
    int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(shown.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath p) override {
        auto cell = t.dequeueReusableCellWithIdentifier("w");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, std::string("w"));
        // `shown` is refilled on each change of the text while the list below keeps its old rows.
        // A row past the new end gets an empty label and not a read out of range.
        cell->textLabel()->setText(p.row < static_cast<int>(shown.size()) ? shown[p.row] : "");
        return cell;
    }
    void didSelectRowAtIndexPath(TableView&, IndexPath p) override { picked = shown.at(p.row); }
    // Filters from `words` each time and not from the last result, so deleting a letter brings
    // entries back. Returning true has the results table reloaded from the new `shown`.
    bool shouldReloadTableForSearchString(SearchDisplayController&, const std::string& s) override {
        asked.push_back(s);
        shown.clear();
        for (auto& w : words)
            if (containsIgnoringCase(w, s)) shown.push_back(w);
        return true;
    }
    void searchDisplayControllerWillBeginSearch(SearchDisplayController&) override {
        events.push_back("begin");
    }
    // `shown` must be whole again before the reload, or the list would come back with the filtered
    // rows.
    void searchDisplayControllerWillEndSearch(SearchDisplayController&) override {
        events.push_back("end");
        shown = words;
        table->reloadData();
    }
};

// Reads what the cells really show. A row without a cell is skipped, so the result is complete
// only while all rows are in view, as with the five words here.
std::vector<std::string> rowTexts(TableView& t) {
    std::vector<std::string> out;
    for (int r = 0; r < t.numberOfRowsInSection(0); ++r)
        if (auto c = t.cellForRowAtIndexPath({0, r})) out.push_back(c->textLabel()->textOrEmpty());
    return out;
}

// Puts the screen on the first tab's navigation controller, so the bar, table and controller made
// in loadView exist before a test body starts. `app` is declared first and so destroyed last,
// after the screen and the window pointer.
struct SearchDisplayTest : ::testing::Test {
    HeadlessApp app;
    std::shared_ptr<WordsScreen> screen = std::make_shared<WordsScreen>();
    std::shared_ptr<Window> window;
    void SetUp() override {
        window = app.delegate->window();
        auto nav = std::dynamic_pointer_cast<NavigationController>(
            app.delegate->tabBarController()->viewControllers()[0]);
        nav->pushViewController(screen, false);
        window->layoutIfNeeded();
    }
    void tapView(const View& v) {
        Rect r = v.frameInWindow();
        window->tap({r.midX(), r.midY()});
        window->layoutIfNeeded();
    }
    // Sends one char at a time, so the delegate is asked once for each letter. It splits by byte,
    // so the text must be ASCII.
    void type(const std::string& s) {
        for (char c : s) window->typeText(std::string(1, c));
        window->layoutIfNeeded();
    }
};

// One search from start to end; the steps build on each other. The text grows "a", "ap", "apr",
// goes back to "ap", then becomes "apzz" before Cancel.
TEST_F(SearchDisplayTest, TypingFiltersOverTheListAndCancelRestoresIt) {
    auto& sdc = *screen->search;
    EXPECT_EQ(rowTexts(*screen->table), screen->words);
    // A touch on the bar starts the search: Cancel shows, the list dims, no results yet.
    tapView(*screen->bar);
    EXPECT_TRUE(sdc.active());
    EXPECT_TRUE(screen->bar->searchField()->isFirstResponder());
    EXPECT_FALSE(screen->bar->cancelButton()->hidden());
    EXPECT_EQ(screen->events, std::vector<std::string>{"begin"});
    ASSERT_TRUE(sdc.dimmingView()->superview());
    EXPECT_FALSE(sdc.dimmingView()->hidden());
    EXPECT_FALSE(sdc.showingResults());

    // Each typed letter asks the delegate and reloads the results.
    type("ap");
    EXPECT_EQ(screen->asked, (std::vector<std::string>{"a", "ap"}));
    ASSERT_TRUE(sdc.showingResults());
    auto results = sdc.searchResultsTableView();
    // A match may lie anywhere in the word and case does not count, so "ap" finds "Grape" as well
    // as "Apple".
    EXPECT_EQ(rowTexts(*results), (std::vector<std::string>{"Apple", "apricot", "Grape"}));
    EXPECT_TRUE(sdc.dimmingView()->hidden());
    // The results cover the list from the bar's bottom edge to the screen's.
    Rect bar = screen->bar->frameInWindow(), list = screen->table->frameInWindow(),
         over = results->frameInWindow();
    // The bar, the list and the results are compared in window coordinates, so it does not matter
    // which view holds each of them.
    EXPECT_EQ(over.y(), bar.maxY());
    EXPECT_EQ(over.maxY(), list.maxY());
    EXPECT_EQ(over.width(), list.width());
    // The frames alone do not tell which table is on top; the hit test shows that a touch just
    // under the bar reaches the results.
    EXPECT_EQ(window->hitTestWindow({over.midX(), over.y() + 10})->isDescendantOf(*results), true);

    type("r");
    EXPECT_EQ(rowTexts(*results), (std::vector<std::string>{"apricot"}));
    EXPECT_TRUE(sdc.noResultsLabel()->hidden());
    // Backspace widens the filter again; no match shows "No Results".
    window->pressBackspace();
    window->layoutIfNeeded();
    EXPECT_EQ(screen->asked.back(), "ap");
    EXPECT_EQ(rowTexts(*results).size(), 3u);
    type("zz");
    EXPECT_EQ(results->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(sdc.noResultsLabel()->hidden());

    // Cancel: the results and the dimming go, the text empties, the keyboard goes,
    // and the list shows every word again.
    tapView(*screen->bar->cancelButton());
    EXPECT_FALSE(sdc.active());
    EXPECT_EQ(screen->events, (std::vector<std::string>{"begin", "end"}));
    EXPECT_FALSE(results->superview());
    EXPECT_FALSE(sdc.dimmingView()->superview());
    EXPECT_EQ(screen->bar->text(), "");
    EXPECT_TRUE(screen->bar->cancelButton()->hidden());
    EXPECT_FALSE(screen->bar->searchField()->isFirstResponder());
    EXPECT_EQ(rowTexts(*screen->table), screen->words);
    // The same spot under the bar that led to the results during the search now reaches the list.
    EXPECT_TRUE(window->hitTestWindow({list.midX(), list.y() + 10})->isDescendantOf(*screen->table));
    // Typing after the search ended goes nowhere.
    type("x");
    // "apzz" being still the last entry shows two things: the "x" was not taken, and emptying the
    // bar on Cancel did not ask the delegate about "".
    EXPECT_EQ(screen->asked.back(), "apzz");
}

TEST_F(SearchDisplayTest, EveryWayOutEndsTheSearch) {
    struct Case {
        const char* what;
        // The steps capture nothing, so the fixture is handed in and one table of cases can reach
        // its window and screen.
        std::function<void(SearchDisplayTest&)> leave;
    } cases[] = {
        {"Escape key", [](SearchDisplayTest& t) { t.window->pressEscape(); }},
        {"touch on the dimmed list",
         [](SearchDisplayTest& t) { t.tapView(*t.screen->search->dimmingView()); }},
        {"Cancel button", [](SearchDisplayTest& t) { t.tapView(*t.screen->bar->cancelButton()); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases run on one screen, one after another. Clearing the record lets each expect
        // exactly one "begin" and one "end", and each new pass also shows that a search can start
        // again after the last way out.
        screen->events.clear();
        tapView(*screen->bar);
        ASSERT_TRUE(screen->search->active());
        c.leave(*this);
        window->layoutIfNeeded();
        EXPECT_FALSE(screen->search->active());
        EXPECT_EQ(screen->events, (std::vector<std::string>{"begin", "end"}));
        EXPECT_FALSE(screen->search->dimmingView()->superview());
        EXPECT_FALSE(Responder::firstResponder());
    }
}

TEST_F(SearchDisplayTest, ResultsRowsReportTheFilteredEntry) {
    tapView(*screen->bar);
    type("an");
    auto results = screen->search->searchResultsTableView();
    ASSERT_EQ(rowTexts(*results), std::vector<std::string>{"Banana"});
    // The row's rectangle is in the results table's own coordinates, so its centre is converted
    // before the window is tapped.
    Rect row = results->rectForRowAtIndexPath({0, 0});
    window->tap(results->convertToWindow({row.midX(), row.midY()}));
    // Row 0 of the results is "Banana" while row 0 of the full list is "Apple", so this fails if
    // the tap is looked up in the unfiltered words.
    EXPECT_EQ(screen->picked, "Banana");
    // The Search key keeps the results and puts the keyboard away.
    tapView(*screen->bar);
    // The tap on the bar gives its field the keyboard, so that Return goes there.
    window->pressReturn();
    EXPECT_TRUE(screen->search->showingResults());
    EXPECT_FALSE(screen->bar->searchField()->isFirstResponder());
}

// Pins down the comparison at its edges. An empty part is found in any text, and "ß" equals "SS"
// although the lengths differ. "ΣΊΣ" lower-cased as a word would end in the final form "ς", yet it
// must match the "σ" inside "Σίσυφος". A byte that is not valid UTF-8 matches only itself.
TEST(TextSearch, ContainsIgnoringCase) {
    struct Case {
        const char* text;
        const char* part;
        bool found;
    } cases[] = {
        {"Canon BJC-8200", "bjc", true},
        {"Canon BJC-8200", "BJC-82", true},
        {"Canon", "", true},
        {"", "a", false},
        {"Epson", "espon", false},
        {"Über Drucker", "über", true},
        {"ÉCOLE", "école", true},
        {"straße", "STRASSE", true},
        {"plain", "\xff", false},
        {"bad \xff bytes", "\xff", true},
        {"Σίσυφος", "ΣΊΣ", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.part);
        EXPECT_EQ(containsIgnoringCase(c.text, c.part), c.found);
    }
}

}  // namespace
