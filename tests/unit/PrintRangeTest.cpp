// The page-range text in both directions: typed text to enabled pages, and the pages back
// to text; and the range screen's ways out.
#include <gtest/gtest.h>

#include "PrintRangeController.h"
#include "UiTestSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TabBarController.h"

namespace {

using Pages = std::map<int32_t, bool>;

// The enabled pages of 1..N, as a list.
std::vector<int32_t> enabledOf(const Pages& pages, int32_t N) {
    // Pages are tested in ascending order, so the list comes out sorted whatever order they were
    // typed in, and map entries above N are ignored.
    std::vector<int32_t> on;
    for (int32_t p = 1; p <= N; ++p) {
        auto it = pages.find(p);
        // A page without an entry counts as enabled, the same reading getRange gives a map. Only
        // an explicit false turns a page off.
        if (it == pages.end() || it->second) on.push_back(p);
    }
    return on;
}

// Both ends are included, so span(1, 10) holds ten pages; a first above last gives an empty list.
std::vector<int32_t> span(int32_t first, int32_t last) {
    std::vector<int32_t> v;
    for (int32_t p = first; p <= last; ++p) v.push_back(p);
    return v;
}

}  // namespace

// The rows fix how setRange reads text for a 10-page document. A hyphen makes the number before it
// a pending start, which the next number closes even across a comma, so "2-,5" gives 2 to 5. In
// "1-3-5" the 3 becomes a new start and the 1 is dropped, leaving 3 to 5. Zero does not act as a
// start, so "0-3" selects 3 alone, and an end past the last page is cut to 10.
TEST(PrintRangeTest, TypedTextSelectsPagesAndFormatsBack) {
    // Two kinds of literal need care when rows are added. A hex escape takes in every hex digit
    // that follows it, so the "4" after \xA9 has to sit in its own literal. The row with the NUL
    // passes the length 3, because building a string from a bare char pointer stops at the NUL.
    struct Case {
        std::string typed;
        // When the text selects no page, page 1 is enabled instead. That covers blank text, a
        // reversed range such as "7-3", a start left open as in "3-", and numbers past the end
        // such as "12". One valid page is enough to prevent it: "2147483648-5,2" gives only 2.
        std::vector<int32_t> enabled;
        // Pages come back sorted and merged, so "5,3-4" reads "3-5". Two neighbours already form a
        // run: 7 and 8 give "7-8".
        std::string formatted;     // getRange NO
        // Differs from formatted only where every page is enabled, as with "1-100".
        std::string formattedAll;  // getRange YES
    } cases[] = {
        {"1,3,5-12", {1, 3, 5, 6, 7, 8, 9, 10}, "1,3,5-10", "1,3,5-10"},
        {"2 4", {2, 4}, "2,4", "2,4"},
        {"1 - 3", {1, 2, 3}, "1-3", "1-3"},
        {"5,3-4", {3, 4, 5}, "3-5", "3-5"},
        {"2-5,3", {2, 3, 4, 5}, "2-5", "2-5"},
        {"1;2.3", {1, 2, 3}, "1-3", "1-3"},
        {"a5", {5}, "5", "5"},
        {"9-12", {9, 10}, "9-10", "9-10"},
        {"1-100", span(1, 10), "1-10", "All pages"},
        {"1-3-5", {3, 4, 5}, "3-5", "3-5"},
        {"2-,5", {2, 3, 4, 5}, "2-5", "2-5"},
        {"0-3", {3}, "3", "3"},
        {"-3", {3}, "3", "3"},
        {"1--3", {1, 2, 3}, "1-3", "1-3"},
        {"7-3", {1}, "1", "1"},
        {"12-15", {1}, "1", "1"},
        {"12", {1}, "1", "1"},
        {"3-", {1}, "1", "1"},
        {"0", {1}, "1", "1"},
        {"", {1}, "1", "1"},
        // Beyond the examples: separators of every kind, spaces, odd bytes.
        {"   ", {1}, "1", "1"},
        {",,,;;--", {1}, "1", "1"},
        {" 4 ", {4}, "4", "4"},
        {"10,1", {1, 10}, "1,10", "1,10"},
        {"1 2 3 7 8", {1, 2, 3, 7, 8}, "1-3,7-8", "1-3,7-8"},
        {"3 -  6", {3, 4, 5, 6}, "3-6", "3-6"},
        {"007", {7}, "7", "7"},
        {"4,4,4", {4}, "4", "4"},
        {"2\xC3\xA9"
         "4",
         {2, 4},
         "2,4",
         "2,4"},  // a two-byte character between
        {"\xE2\x80\x93"
         "5",
         {5},
         "5",
         "5"},  // an en dash is no hyphen
        {std::string("3\0"
                     "6",
                     3),
         {3, 6},
         "3,6",
         "3,6"},                   // a NUL byte separates too
        {"\t8\n", {8}, "8", "8"},  // only the space character is a space
        {"6-99999999999999999999999999", {6, 7, 8, 9, 10}, "6-10", "6-10"},
        {"99999999999999999999999999", {1}, "1", "1"},
        {"99999999999999999999999999-2", {1}, "1", "1"},  // a start past the end, reversed
        {"2147483647", {1}, "1", "1"},
        {"2147483648-5,2", {2}, "2", "2"},  // the pending start ends with the next number
        {std::string(100000, '9') + ",3", {3}, "3", "3"},
        {std::string(50000, '-') + "4", {4}, "4", "4"},
        {std::string(100000, ' '), {1}, "1", "1"},
    };
    for (const auto& c : cases) {
        // Some inputs are up to 100,000 characters long; the cut keeps failure messages readable.
        std::string name = c.typed.size() > 40 ? c.typed.substr(0, 40) + "..." : c.typed;
        Pages pages{{3, false}, {40, true}};  // left over from before: replaced whole
        PrintRangeController::setRange(pages, 10, c.typed);
        EXPECT_EQ(enabledOf(pages, 10), c.enabled) << "typed \"" << name << "\"";
        // Every page of the document has an entry, and none beyond it.
        EXPECT_EQ(pages.size(), 10u) << name;
        // Map keys are unique and sorted, so ten entries running from 1 to 10 can only be the
        // pages 1 to 10. The old entry for page 40 would break both the size and the last key.
        EXPECT_EQ(pages.begin()->first, 1) << name;
        EXPECT_EQ(pages.rbegin()->first, 10) << name;
        EXPECT_EQ(PrintRangeController::getRange(pages, 10, false), c.formatted) << name;
        EXPECT_EQ(PrintRangeController::getRange(pages, 10, true), c.formattedAll) << name;
        // What the range screen shows again (getRange NO) selects the same pages.
        Pages again;
        // The text without "All pages" is used because it always holds page numbers to parse.
        // Comparing whole maps also checks the entries that are off.
        PrintRangeController::setRange(again, 10, c.formatted);
        EXPECT_EQ(again, pages) << "round trip of \"" << name << "\"";
    }
}

// getRange must also cope with sparse maps. It gives "All pages" when no page in 1..N is switched
// off, so an entry for page 7 in a 5-page document changes nothing, and a count of zero qualifies
// too. With every page off, both forms are empty.
TEST(PrintRangeTest, FormattingOfMapsNotMadeByParsing) {
    struct Case {
        const char* name;
        Pages pages;
        int32_t N;
        std::string formatted, formattedAll;
    } cases[] = {
        {"empty map", {}, 10, "1-10", "All pages"},
        {"only YES entries", {{2, true}, {5, true}}, 10, "1-10", "All pages"},
        {"first and last off", {{1, false}, {10, false}}, 10, "2-9", "2-9"},
        {"every page off", {{1, false}, {2, false}, {3, false}}, 3, "", ""},
        {"alternate", {{2, false}, {4, false}}, 5, "1,3,5", "1,3,5"},
        {"entries beyond the count", {{7, false}, {12, false}}, 5, "1-5", "All pages"},
        {"one page", {}, 1, "1", "All pages"},
        {"no pages", {}, 0, "", "All pages"},
        {"no pages, entries", {{1, false}}, 0, "", "All pages"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintRangeController::getRange(c.pages, c.N, false), c.formatted) << c.name;
        EXPECT_EQ(PrintRangeController::getRange(c.pages, c.N, true), c.formattedAll) << c.name;
    }
}

// The fallback to page 1 does not apply here, since there is no page 1 to enable. The old entry
// must still go, leaving an empty map.
TEST(PrintRangeTest, DocumentWithoutPagesSelectsNothing) {
    for (const char* typed : {"1", "1-5", "", "0"}) {
        Pages pages{{1, true}};
        PrintRangeController::setRange(pages, 0, typed);
        EXPECT_TRUE(pages.empty()) << typed;
        EXPECT_EQ(PrintRangeController::getRange(pages, 0, true), "All pages");
        EXPECT_EQ(PrintRangeController::getRange(pages, 0, false), "");
    }
}

// The end number does not fit in 32 bits and is cut to 5000, not wrapped. Twelve pages are
// enabled, yet the map holds an entry for all 5000.
TEST(PrintRangeTest, LargeDocumentsStayExact) {
    Pages pages;
    PrintRangeController::setRange(pages, 5000, "4990-99999999999999,1");
    EXPECT_EQ(PrintRangeController::getRange(pages, 5000, false), "1,4990-5000");
    EXPECT_EQ(pages.size(), 5000u);
}

namespace {

// Opens the range screen as the preview does and answers its callbacks as the preview does.
class RangeOpener : public platform::ViewController, public PrintRangeControllerDelegate {
public:
    Pages pages;
    int32_t pageCount = 10;
    std::vector<std::string> calls;
    // Set in the Done callback only, so it says nothing after the other ways out.
    bool onStackDuringCallback = false;
    // Records the raw text before parsing it, so a test can check both what was typed and what it
    // selected.
    void printRangeController_Done(PrintRangeController& c) override {
        calls.push_back("done " + c.textField()->text());
        onStackDuringCallback = c.navigationController() != nullptr;
        PrintRangeController::setRange(pages, pageCount, c.textField()->text());
    }
    // Clearing is enough, because an empty map reads as every page enabled.
    void printRangeController_AllPages() override {
        calls.push_back("all");
        pages.clear();
    }
    // The opener must be owned by a shared_ptr, for shared_from_this, and already be on a
    // navigation stack, which SetUp sees to. The field is filled with the form that never says
    // "All pages", so pressing OK at once parses back to the same selection.
    std::shared_ptr<PrintRangeController> open() {
        auto c = PrintRangeController::initWithStyle(platform::TableViewStyle::Grouped);
        c->setDelegate(std::dynamic_pointer_cast<PrintRangeControllerDelegate>(shared_from_this()));
        c->setTitle(std::string("Page Range"));
        c->textField()->setText(PrintRangeController::getRange(pages, pageCount, false));
        c->textField()->setPlaceholder(std::string("Page Range"));
        navigationController()->pushViewController(c, true);
        return c;
    }
};

struct PrintRangeScreenTest : ::testing::Test {
    HeadlessApp app;
    std::shared_ptr<RangeOpener> opener = std::make_shared<RangeOpener>();
    std::shared_ptr<platform::NavigationController> nav;
    // The opener is pushed onto the first tab's stack, so open() has a navigation controller to
    // push onto and leaving the range screen lands on the opener again.
    void SetUp() override {
        nav = std::dynamic_pointer_cast<platform::NavigationController>(
            app.delegate->tabBarController()->viewControllers()[0]);
        nav->pushViewController(opener, false);
    }
    void tap(platform::Rect r) { app.delegate->window()->tap({r.midX(), r.midY()}); }
    // Layout runs first so that the button frames are current. A failed ASSERT_TRUE returns from
    // this helper only; the calling test carries on.
    void tapBar(bool right) {
        app.delegate->window()->layoutIfNeeded();
        auto bar = nav->navigationBar();
        auto button = right ? bar->rightButton() : bar->leftButton();
        ASSERT_TRUE(button);
        tap(button->frameInWindow());
    }
    // The row rectangle is in the table's own coordinates, whereas the window expects window
    // coordinates, hence the conversion. No layout is done here, so the caller must have laid the
    // window out.
    void tapRow(PrintRangeController& c, int row) {
        auto table = c.tableView();
        platform::Rect r = table->rectForRowAtIndexPath({0, row});
        platform::Point p = table->convertToWindow({r.midX(), r.midY()});
        app.delegate->window()->tap(p);
    }
};

}  // namespace

// Only page 2 is off, which gives the text "1,3-10". Nothing taps the field, so the screen itself
// must have made it first responder.
TEST_F(PrintRangeScreenTest, BuiltWithTheKeyboardUpForNumbers) {
    opener->pages = {{2, false}};
    auto c = opener->open();
    app.delegate->window()->layoutIfNeeded();
    auto field = c->textField();
    EXPECT_EQ(field->text(), "1,3-10") << "the field never shows All pages";
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->keyboardType(), platform::KeyboardType::NumbersAndPunctuation);
    EXPECT_EQ(field->returnKeyType(), platform::ReturnKeyType::Done);
    EXPECT_FALSE(c->tableView()->scrollEnabled());
    EXPECT_EQ(c->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(c->tableView()->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "All pages");
    EXPECT_EQ(c->tableView()->rectForHeaderInSection(0).height(), 70);
    EXPECT_EQ(c->editCell()->reuseIdentifier(), "cell");
    EXPECT_EQ(c->btnSave()->title(), "OK");
    EXPECT_EQ(c->btnCancel()->title(), "Cancel");
    EXPECT_EQ(nav->navigationBar()->leftButton()->currentTitle(), "Cancel");
    EXPECT_EQ(nav->navigationBar()->rightButton()->currentTitle(), "OK");
    // Checks that the screen can be drawn and written out; the picture is not compared with
    // anything.
    ASSERT_TRUE(platform::Renderer::renderToPNG(*app.delegate->window(), testOutputFile("page-range.png")));
    // Typing goes into the field.
    app.delegate->window()->typeText(",2");
    EXPECT_EQ(field->text(), "1,3-10,2");
}

TEST_F(PrintRangeScreenTest, EachWayOutReportsAndLeaves) {
    struct Case {
        const char* what;
        // The fixture is passed in because the lambdas capture nothing.
        std::function<void(PrintRangeScreenTest&, PrintRangeController&)> leave;
        std::vector<std::string> calls;
        std::string range;  // getRange YES afterwards
    } cases[] = {
        {"OK",
         [](PrintRangeScreenTest& t, PrintRangeController&) { t.tapBar(true); },
         {"done 2-4 9"},
         "2-4,9"},
        {"return key",
         [](PrintRangeScreenTest& t, PrintRangeController&) { t.app.delegate->window()->pressReturn(); },
         {"done 2-4 9"},
         "2-4,9"},
        {"All pages row",
         [](PrintRangeScreenTest& t, PrintRangeController& c) { t.tapRow(c, 1); },
         {"all"},
         "All pages"},
        {"Cancel", [](PrintRangeScreenTest& t, PrintRangeController&) { t.tapBar(false); }, {}, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        opener->calls.clear();
        // The stored selection (page 5) differs from the text put in the field later, so Cancel
        // ending with "5" shows that the edit was dropped, while OK and return must give "2-4,9".
        PrintRangeController::setRange(opener->pages, 10, "5");
        auto screen = opener->open();
        app.delegate->window()->layoutIfNeeded();
        screen->textField()->setText("2-4 9");
        c.leave(*this, *screen);
        EXPECT_EQ(opener->calls, c.calls);
        EXPECT_EQ(PrintRangeController::getRange(opener->pages, 10, true), c.range);
        EXPECT_EQ(nav->topViewController(), opener) << "the screen has left the stack";
        EXPECT_FALSE(screen->textField()->isFirstResponder()) << "the keyboard is down";
        // Cancel makes no call and "All pages" does not set the flag. In the remaining cases Done
        // assigns it afresh, so it needs no reset between rounds.
        if (!c.calls.empty() && c.calls[0] != "all") {
            EXPECT_TRUE(opener->onStackDuringCallback) << "reported before leaving";
        }
    }
    // OK on an unchanged field selects the same pages again.
    PrintRangeController::setRange(opener->pages, 10, "1;3;7-8");
    // Pages 1, 3, 7 and 8 are on. The field shows them as "1,3,7-8", not as first typed, and OK
    // must parse that into an equal map.
    Pages before = opener->pages;
    opener->open();
    tapBar(true);
    EXPECT_EQ(opener->pages, before);
}
