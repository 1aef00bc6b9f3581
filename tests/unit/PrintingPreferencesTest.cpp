// The printing preferences screen: what each row shows, which rows lead somewhere, what each
// list offers and checks, and what a pick, a margin or a paper size stores (and when nothing).
#include "PrintingPreferencesController.h"

#include <gtest/gtest.h>

#include "Profile.h"
#include "UiTestSupport.h"
#include "Utils.h"
#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"

using namespace platform;

namespace {

// Counts what the screen asks to be redrawn.
class CountingPreferences : public PrintingPreferencesController {
public:
    CountingPreferences() : PrintingPreferencesController(TableViewStyle::Grouped) {}
    // The two counters keep apart the two kinds of redraw. Each override counts and then calls the
    // base method, so the screen still redraws as it normally would.
    int refreshes = 0, nonVisual = 0;
    void refresh() override {
        ++refreshes;
        PrintingPreferencesController::refresh();
    }
    void refreshNonVisual() override {
        ++nonVisual;
        PrintingPreferencesController::refreshNonVisual();
    }
};

// Sides are in tenths of a millimetre: 2100 by 2970 is shown as 210 x 297 mm. A custom paper is
// given 0 by 0 here, because its size is taken from the profile.
std::shared_ptr<Paper> paper(const char* id, const char* title, int w, int h, bool custom = false) {
    auto p = std::make_shared<Paper>();
    p->setServerId(std::string(id));
    p->setTitle(std::string(title));
    p->setWidth(w);
    p->setHeight(h);
    p->setCustom(custom);
    return p;
}

std::shared_ptr<Bin> bin(const char* id, const char* title) {
    auto b = std::make_shared<Bin>();
    b->setServerId(std::string(id));
    b->setTitle(std::string(title));
    return b;
}

// A printer that takes A4, Letter and a custom size, two trays, two qualities, colour and
// landscape.
std::shared_ptr<Printer> fullPrinter() {
    // The tests pick papers and bins by index, so the order matters: papers are 0 A4, 1 Letter, 2
    // Custom, and bins are 0 Upper, 1 Lower. In the lists the bins stand one row lower, under
    // "Printer default".
    auto p = std::make_shared<Printer>();
    p->setPublicId(std::string("p1"));
    p->setTitle(std::string("Office"));
    p->setPapers(std::make_shared<Printer::PaperList>(
        Printer::PaperList{paper("a4", "A4", 2100, 2970), paper("letter", "Letter", 2159, 2794),
                           paper("custom", "Custom", 0, 0, true)}));
    p->setBins(
        std::make_shared<Printer::BinList>(Printer::BinList{bin("upper", "Upper"), bin("lower", "Lower")}));
    p->setQualities(
        std::make_shared<Printer::QualityMap>(Printer::QualityMap{{"draft", "Draft"}, {"best", "Best"}}));
    p->setHasColor(true);
    p->setHasLandscape(true);
    return p;
}

// Members are built in the order they are declared, so the headless application exists before the
// screen is made and is torn down after it.
struct PrintingPreferencesTest : ::testing::Test {
    HeadlessApp app;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<CountingPreferences> prefs = std::make_shared<CountingPreferences>();
    // Standalone sections.
    static constexpr int photo = 0, text = 1, web = 2, general = 3;

    void SetUp() override {
        nav = std::dynamic_pointer_cast<NavigationController>(
            app.delegate->tabBarController()->viewControllers()[0]);
        // The push is not animated, so the screen is on top at once. The layout pass then puts its
        // table in place before a test asks for rows.
        nav->pushViewController(prefs, false);
        app.delegate->window()->layoutIfNeeded();
    }
    TableView& table() { return *prefs->tableView(); }
    std::shared_ptr<TableViewCell> cell(int section, int row) {
        // The controller is asked directly, not the table. A test can therefore change the profile
        // and read the new text without waiting for a redraw.
        return prefs->cellForRowAtIndexPath(table(), {section, row});
    }
    std::string detail(int section, int row) {
        return cell(section, row)->detailTextLabel()->text().value_or("");
    }
    // Taps a row; answers the list it opened, or nullptr when it opened none.
    std::shared_ptr<GenericListController> tapList(int section, int row) {
        // Answers nullptr as well when the row opened something other than a generic list, so
        // tests of the margin and paper size editors call didSelectRowAtIndexPath themselves.
        auto before = nav->topViewController();
        // The row is selected first so that the check after the tap has a selection to find
        // cleared.
        table().selectRowAtIndexPath(IndexPath{section, row}, false, TableViewScrollPosition::None);
        prefs->didSelectRowAtIndexPath(table(), {section, row});
        EXPECT_FALSE(table().indexPathForSelectedRow()) << "the row is deselected";
        auto top = nav->topViewController();
        if (top == before) return nullptr;
        return std::dynamic_pointer_cast<GenericListController>(top);
    }
    // Picks a row of the list shown, as a tap on it does.
    void pick(const std::shared_ptr<GenericListController>& list, int row) {
        // The list has only just been pushed, so it is laid out before its row is tapped.
        app.delegate->window()->layoutIfNeeded();
        list->didSelectRowAtIndexPath(*list->tableView(), {0, row});
        // A pick has to close its list whether or not it stored anything; the next tapList in a
        // test counts on this screen being on top again.
        EXPECT_EQ(nav->topViewController(), prefs) << "the list left the stack";
    }
    // Both kinds of redraw together, for tests where a pick must store nothing and so redraw
    // nothing.
    int reloads() const { return prefs->refreshes + prefs->nonVisual; }
};

TEST_F(PrintingPreferencesTest, StandaloneSectionsAndRowsWithoutPrinter) {
    EXPECT_EQ(prefs->title(), "Printing Preferences");
    ASSERT_EQ(table().numberOfSections(), 4);
    const char* titles[] = {"Photo", "Contacts", "Web Pages", "General"};
    // One row in each of the first three sections and seven under General. The section the tests
    // call text is the one headed "Contacts".
    const int rows[] = {1, 1, 1, 7};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(prefs->titleForHeaderInSection(table(), s), titles[s]);
        EXPECT_EQ(table().numberOfRowsInSection(s), rows[s]);
    }
    struct Row {
        int section, row;
        const char* caption;
        const char* detail;
        bool available;
    };
    // Default profile: no printer, no paper, margin 200, 4 x 6 in photos, 12 pt, fit-to-page zoom.
    const Row expected[] = {
        {general, 0, "Paper", "Letter", true},       {general, 1, "Paper Size", "216 x 279 mm", false},
        {general, 2, "Orientation", "N/A", false},   {general, 3, "Bin", "Printer default", true},
        {general, 4, "Color", "N/A", false},         {general, 5, "Quality", "N/A", false},
        {general, 6, "Page Margins", "20 mm", true}, {photo, 0, "Photo Size", "4 x 6 in", true},
        {text, 0, "Font Size", "12 pt", true},       {web, 0, "Web Content Zoom", "Fit to page", true},
    };
    for (const auto& r : expected) {
        SCOPED_TRACE(r.caption);
        auto c = cell(r.section, r.row);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->style(), TableViewCellStyle::Value1);
        // Cells carry no reuse identifier, since each row keeps a cell of its own: the second
        // request below gets the same object back, with its texts and colours brought up to date.
        EXPECT_FALSE(c->reuseIdentifier());
        EXPECT_EQ(c->textLabel()->text(), r.caption);
        EXPECT_EQ(c->detailTextLabel()->text(), r.detail);
        // An available row has an arrow and black text, an unavailable one has neither. Paper and
        // Bin stay available even without a printer, because their lists still have the one
        // default row.
        EXPECT_EQ(c->accessoryType(),
                  r.available ? TableViewCellAccessory::DisclosureIndicator : TableViewCellAccessory::None);
        EXPECT_EQ(c->textLabel()->textColor(), r.available ? Color::black() : Color::gray(0.5f));
        // The same cell every time.
        EXPECT_EQ(cell(r.section, r.row), c);
    }
    // Unavailable rows open nothing.
    for (int row : {1, 2, 4, 5}) EXPECT_EQ(tapList(general, row), nullptr) << row;
    EXPECT_EQ(nav->topViewController(), prefs);
    // The paper list is "Letter" alone, and picking it stores nothing.
    auto list = tapList(general, 0);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->items(), (std::vector<std::string>{"Letter"}));
    EXPECT_EQ(list->selectedIndex(), 0);
    pick(list, 0);
    // The only row stands for what the profile already has, so picking it neither stores nor
    // redraws.
    EXPECT_EQ(reloads(), 0);
    EXPECT_FALSE(profile->paper());
    // The bin list is "Printer default" alone.
    list = tapList(general, 3);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->items(), (std::vector<std::string>{"Printer default"}));
    pick(list, 0);
    EXPECT_EQ(reloads(), 0);
}

TEST_F(PrintingPreferencesTest, RowsFollowThePrinterAndTheStoredValues) {
    auto printer = fullPrinter();
    profile->setPrinter(printer);
    // This is the custom paper, so the size row reads the profile's custom sides: 2600 by 6000
    // becomes "260 x 600 mm". With another paper these two values would not be shown.
    profile->setPaper((*printer->papers())[2]);
    profile->setCustomWidth(2600);
    profile->setCustomHeight(6000);
    profile->setLandscape(true);
    profile->setBin((*printer->bins())[1]);
    profile->setColor(1);
    profile->setQuality(std::string("best"));
    profile->setMargin(0);
    struct Row {
        int row;
        const char* detail;
    };
    const Row expected[] = {{0, "Custom"},     {1, "260 x 600 mm"}, {2, "Landscape"}, {3, "Lower"},
                            {4, "Monochrome"}, {5, "Best"},         {6, "None"}};
    for (const auto& r : expected) {
        EXPECT_EQ(detail(general, r.row), r.detail) << r.row;
        EXPECT_EQ(cell(general, r.row)->accessoryType(), TableViewCellAccessory::DisclosureIndicator)
            << r.row;
        EXPECT_EQ(cell(general, r.row)->textLabel()->textColor(), Color::black()) << r.row;
    }
    // Colour codes and an unknown stored quality.
    profile->setColor(2);
    EXPECT_EQ(detail(general, 4), "Color");
    profile->setColor(7);
    EXPECT_EQ(detail(general, 4), "Printer default");
    // The stored key is looked up in the printer's qualities. One that is not there is shown as
    // the default, not as the raw key.
    profile->setQuality(std::string("gone"));
    EXPECT_EQ(detail(general, 5), "Printer default");
    // A row that became unavailable turns grey and loses its indicator; back again, it returns.
    printer->setHasColor(false);
    EXPECT_EQ(detail(general, 4), "N/A");
    EXPECT_EQ(cell(general, 4)->accessoryType(), TableViewCellAccessory::None);
    printer->setHasColor(true);
    EXPECT_EQ(cell(general, 4)->accessoryType(), TableViewCellAccessory::DisclosureIndicator);
    EXPECT_EQ(cell(general, 4)->textLabel()->textColor(), Color::black());
}

TEST_F(PrintingPreferencesTest, GeneralListsAndTheirCheckMarks) {
    auto printer = fullPrinter();
    // A second paper with the server id of the first: the check goes on the last one.
    printer->papers()->push_back(paper("a4", "A4 (tray 2)", 2100, 2970));
    profile->setPrinter(printer);
    profile->setPaper((*printer->papers())[0]);
    profile->setBin((*printer->bins())[0]);
    profile->setQuality(std::string("draft"));
    profile->setColor(2);
    // The tag equals the row in the General section, which is how the lists differ for the shared
    // delegate. The checked row counts the default row too: bin 0 is row 1, and "draft", second by
    // key, is row 2.
    struct Case {
        int row;
        const char* title;
        int tag;
        std::vector<std::string> items;
        int checked;
    };
    const Case cases[] = {
        {0, "Paper", 0, {"A4", "Letter", "Custom", "A4 (tray 2)"}, 3},
        {2, "Orientation", 2, {"Portrait", "Landscape"}, 0},
        {3, "Bin", 3, {"Printer default", "Upper", "Lower"}, 1},
        {4, "Color", 4, {"Printer default", "Monochrome", "Color"}, 2},
        // The table's own key order: "best" before "draft".
        {5, "Quality", 5, {"Printer default", "Best", "Draft"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto list = tapList(general, c.row);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->title(), c.title);
        EXPECT_EQ(list->tag(), c.tag);
        EXPECT_EQ(list->items(), c.items);
        EXPECT_EQ(list->selectedIndex(), c.checked);
        EXPECT_EQ(list->tableStyle(), TableViewStyle::Grouped);
        // The screen is cast to the delegate interface first, because with several base classes
        // the address of that part can differ from the address of the whole object.
        EXPECT_EQ(list->delegate().get(), static_cast<GenericListControllerDelegate*>(prefs.get()));
        // Leaves the list without a pick, so the stored values stay the same for the next case.
        nav->popViewControllerAnimated(false);
    }
    // Nothing stored that matches: the first rows.
    profile->setPaper(nullptr);
    profile->setBin(nullptr);
    profile->setQuality(std::nullopt);
    // With nothing stored the check is on row 0, not missing: the first paper for Paper, "Printer
    // default" for Bin and Quality.
    for (int row : {0, 3, 5}) {
        auto list = tapList(general, row);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->selectedIndex(), 0) << row;
        nav->popViewControllerAnimated(false);
    }
}

TEST_F(PrintingPreferencesTest, StoringAPickAndWhatItRedraws) {
    auto printer = fullPrinter();
    profile->setPrinter(printer);
    // The cases form a sequence and are not reset in between: an "again" case only means something
    // after the one before it has stored its value. Keep the order when adding one.
    struct Case {
        const char* what;
        int section, row, pick;
        // Paper, orientation, font size and zoom call for a full refresh; bin, colour and quality
        // only for the non-visual one. A pick that changes nothing calls for neither.
        int refreshes, nonVisual;  // after the pick
        std::function<bool()> stored;
    };
    const Case cases[] = {
        {"paper Letter", general, 0, 1, 1, 0,
         [] { return profile->paper() && profile->paper()->serverId() == "letter"; }},
        {"paper Letter again", general, 0, 1, 0, 0, [] { return profile->paper()->serverId() == "letter"; }},
        {"landscape", general, 2, 1, 1, 0, [] { return profile->landscape(); }},
        {"landscape again", general, 2, 1, 0, 0, [] { return profile->landscape(); }},
        {"portrait", general, 2, 0, 1, 0, [] { return !profile->landscape(); }},
        {"bin Lower", general, 3, 2, 0, 1,
         [] { return profile->bin() && profile->bin()->serverId() == "lower"; }},
        {"bin Lower again", general, 3, 2, 0, 0, [] { return profile->bin()->serverId() == "lower"; }},
        {"bin default", general, 3, 0, 0, 1, [] { return !profile->bin(); }},
        {"bin default again", general, 3, 0, 0, 0, [] { return !profile->bin(); }},
        {"color", general, 4, 2, 0, 1, [] { return profile->color() == 2; }},
        {"color again", general, 4, 2, 0, 0, [] { return profile->color() == 2; }},
        {"quality Draft", general, 5, 2, 0, 1, [] { return profile->quality() == "draft"; }},
        {"quality Draft again", general, 5, 2, 0, 0, [] { return profile->quality() == "draft"; }},
        {"quality default", general, 5, 0, 0, 1, [] { return !profile->quality(); }},
        // Only a picked key counts as equal: "Printer default" over no quality still stores.
        {"quality default again", general, 5, 0, 0, 1, [] { return !profile->quality(); }},
        {"font 20", text, 0, 8, 1, 0, [] { return profile->fontSize() == 20; }},
        {"font 20 again", text, 0, 8, 0, 0, [] { return profile->fontSize() == 20; }},
        {"zoom 0.5", web, 0, 1, 1, 0, [] { return profile->webZoom() == 0.5; }},
        {"zoom 0.5 again", web, 0, 1, 0, 0, [] { return profile->webZoom() == 0.5; }},
        {"zoom fit", web, 0, 0, 1, 0, [] { return profile->webZoom() == 0.0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set back for each case, so the counts are those of this pick alone.
        prefs->refreshes = prefs->nonVisual = 0;
        auto list = tapList(c.section, c.row);
        ASSERT_TRUE(list);
        pick(list, c.pick);
        EXPECT_EQ(prefs->refreshes, c.refreshes);
        EXPECT_EQ(prefs->nonVisual, c.nonVisual);
        EXPECT_TRUE(c.stored());
    }
    // The table shows the stored values when the screen is back.
    EXPECT_EQ(table().cellForRowAtIndexPath({general, 0})->detailTextLabel()->text(), "Letter");
    EXPECT_EQ(table().cellForRowAtIndexPath({text, 0})->detailTextLabel()->text(), "20 pt");
}

TEST_F(PrintingPreferencesTest, ThePrinterChangesWhileAListIsOpen) {
    auto printer = fullPrinter();
    profile->setPrinter(printer);
    profile->setPaper((*printer->papers())[0]);
    profile->setBin((*printer->bins())[0]);
    profile->setQuality(std::string("best"));
    // Each list opens with the old printer's rows; then the printer's list changes under it, and
    // the pick no longer says which entry was meant: the stored one is cleared.
    struct Case {
        // The change runs after the list has opened and before the pick, which is the moment a
        // printer answer could arrive in.
        const char* what;
        int row, pick;
        const char* key;
        std::function<void()> change;
    };
    // The pick is cleared even where the row would still fit: row 1 is Letter in the old list of
    // three papers and in the new list of four, yet the stored paper goes. For bins the count goes
    // from two to three, for qualities from two to one.
    const Case cases[] = {
        {"papers grow", 0, 1, "selected-paper",
         [&] {
             printer->setPapers(std::make_shared<Printer::PaperList>(
                 Printer::PaperList{paper("a4", "A4", 2100, 2970), paper("letter", "Letter", 2159, 2794),
                                    paper("a3", "A3", 2970, 4200), paper("custom", "Custom", 0, 0, true)}));
         }},
        {"bins grow", 3, 1, "selected-bin",
         [&] {
             printer->setBins(std::make_shared<Printer::BinList>(
                 Printer::BinList{bin("upper", "Upper"), bin("lower", "Lower"), bin("manual", "Manual")}));
         }},
        {"qualities shrink", 5, 1, "selected-quality",
         [&] {
             printer->setQualities(
                 std::make_shared<Printer::QualityMap>(Printer::QualityMap{{"best", "Best"}}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The key must hold a value before the tap, or finding it gone afterwards would prove
        // nothing. The setting itself is read, since the profile may answer null while a value is
        // still stored.
        ASSERT_TRUE(Utils::settingForKey(c.key, std::nullopt));
        auto list = tapList(general, c.row);
        ASSERT_TRUE(list);
        c.change();
        pick(list, c.pick);
        EXPECT_FALSE(Utils::settingForKey(c.key, std::nullopt));
    }
    // Emptied instead: the stored bin is not the printer's any more, so the profile has none, and
    // "no bin" is what it has.
    profile->setBin((*printer->bins())[0]);
    auto list = tapList(general, 3);
    ASSERT_TRUE(list);
    printer->setBins(std::make_shared<Printer::BinList>());
    // The cases above also redraw, so the count starts again from zero for this pick.
    prefs->nonVisual = 0;
    pick(list, 1);
    EXPECT_FALSE(profile->bin());
    EXPECT_EQ(prefs->nonVisual, 0);
    EXPECT_EQ(detail(general, 3), "Printer default");
    // The printer itself goes away while the paper list is open.
    profile->setPaper((*printer->papers())[1]);
    list = tapList(general, 0);
    ASSERT_TRUE(list);
    // The list still shows the old printer's papers, and row 2 was A3 there. With no printer left
    // to look it up in, the pick clears the paper and the row falls back to "Letter".
    profile->setPrinter(nullptr);
    pick(list, 2);
    EXPECT_FALSE(profile->paper());
    EXPECT_EQ(detail(general, 0), "Letter");
}

TEST_F(PrintingPreferencesTest, PrinterWithEmptyLists) {
    // A printer without papers, bins or qualities behaves like no printer for these rows: Paper
    // and Bin open with their one default row, and Quality opens nothing.
    auto printer = std::make_shared<Printer>();
    printer->setPublicId(std::string("bare"));
    printer->setHasLandscape(true);
    profile->setPrinter(printer);
    EXPECT_EQ(detail(general, 0), "Letter");
    EXPECT_EQ(detail(general, 5), "N/A");
    EXPECT_EQ(tapList(general, 5), nullptr);
    auto list = tapList(general, 0);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->items(), (std::vector<std::string>{"Letter"}));
    pick(list, 0);
    list = tapList(general, 3);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->items(), (std::vector<std::string>{"Printer default"}));
    pick(list, 0);
    // Counted over the whole test, so neither of the two picks may have redrawn anything.
    EXPECT_EQ(reloads(), 0);
}

TEST_F(PrintingPreferencesTest, PhotoSizesByPaperAndStoredSize) {
    auto printer = fullPrinter();
    profile->setPrinter(printer);
    // A size is offered when it fits the paper. Letter is 2159 by 2794: 8 x 10 in is 2032 by 2540
    // and fits, 10 x 13 in is 2540 by 3302 and does not.
    const std::vector<std::string> letterRows = {"Original size", "Fit to page", "4 x 6 in", "5 x 7 in",
                                                 "8 x 10 in"};
    // The custom paper is set to 2600 by 6000 below, so even 10 x 20 in, which is 2540 by 5080,
    // fits.
    const std::vector<std::string> customRows = {"Original size", "Fit to page", "4 x 6 in",  "5 x 7 in",
                                                 "8 x 10 in",     "10 x 13 in",  "10 x 20 in"};
    struct Case {
        const char* what;
        int paperIndex;  // into the printer's papers
        double w, h;     // stored photo size
        const char* row;
        const std::vector<std::string>* items;
        int checked;
        bool landscape = false;
    };
    const Case cases[] = {
        {"letter, default 4x6", 1, 1016, 1524, "4 x 6 in", &letterRows, 2},
        {"letter, own size", 1, 0, 0, "Original size", &letterRows, 0},
        {"letter, fit", 1, 25146, 25146, "Fit to page", &letterRows, 1},
        // Stored but left out for this paper: the first row.
        {"letter, 10x20 stored", 1, 2540, 5080, "10 x 20 in", &letterRows, 0},
        {"custom, 10x20 stored", 2, 2540, 5080, "10 x 20 in", &customRows, 6},
        // Landscape changes nothing: the paper counts as stored, not turned (turned, letter
        // would lose 8 x 10 in, and the custom paper every row after it).
        {"letter landscape, 8x10", 1, 2032, 2540, "8 x 10 in", &letterRows, 4, true},
        {"custom landscape, 10x20", 2, 2540, 5080, "10 x 20 in", &customRows, 6, true},
        {"custom, 5x7", 2, 1270, 1778, "5 x 7 in", &customRows, 3},
    };
    profile->setCustomWidth(2600);
    profile->setCustomHeight(6000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        profile->setLandscape(c.landscape);
        profile->setPaper((*printer->papers())[c.paperIndex]);
        profile->setPhotoSize(c.w, c.h);
        // The row shows the stored size even when the list for this paper leaves it out, as with
        // 10 x 20 in on Letter, where the check falls back to row 0.
        EXPECT_EQ(detail(photo, 0), c.row);
        auto list = tapList(photo, 0);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->title(), "Photo Size");
        EXPECT_EQ(list->tag(), 101);
        EXPECT_EQ(list->items(), *c.items);
        EXPECT_EQ(list->selectedIndex(), c.checked);
        nav->popViewControllerAnimated(false);
    }
    // Picks store whole inches in tenths of a millimetre; 0 and 9999 are the two special codes.
    struct Pick {
        int row;
        double w, h;
    };
    // The last case above left the custom paper in portrait, so all seven rows are there and row 6
    // is 10 x 20 in. Each pick differs from the one before, so each redraws once.
    const Pick picks[] = {{6, 2540, 5080}, {0, 0, 0}, {1, 25146, 25146}, {2, 1016, 1524}};
    for (const auto& p : picks) {
        prefs->refreshes = 0;
        auto list = tapList(photo, 0);
        ASSERT_TRUE(list);
        pick(list, p.row);
        EXPECT_EQ(profile->photoSize(), std::make_pair(p.w, p.h)) << p.row;
        EXPECT_EQ(prefs->refreshes, 1);
        // Reopened, the check mark is on the row just picked; picking it again stores nothing.
        list = tapList(photo, 0);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->selectedIndex(), p.row);
        // The second pick equals the stored size; the count stays at 1 because it is not reset
        // between the two.
        pick(list, p.row);
        EXPECT_EQ(prefs->refreshes, 1);
    }
    // The codes both ways.
    EXPECT_EQ(PrintingPreferencesController::codeForPhotoSize(0, 0), 0);
    EXPECT_EQ(PrintingPreferencesController::codeForPhotoSize(25146, 25146), 9999);
    // A code is whole inches of width times 100 plus those of height: 1016 / 254 is 4 and 1524 /
    // 254 is 6, giving 406. In the same way 25146 / 254 is 99 for both sides, giving 9999.
    EXPECT_EQ(PrintingPreferencesController::codeForPhotoSize(1016, 1524), 406);
    // A side too large for an int answers -1 and is not converted, as such a conversion has no
    // defined result.
    EXPECT_EQ(PrintingPreferencesController::codeForPhotoSize(1e300, 1), -1);
    EXPECT_EQ(PrintingPreferencesController::photoSizeForCode(9999), std::make_pair(25146.0, 25146.0));
}

TEST_F(PrintingPreferencesTest, FontSizesAndZoomsCheckTheNearestSmaller) {
    struct Font {
        int stored, checked, picked, after;
        int refreshes;
    };
    // Stored 13: the check is on 12, and picking that fallback stores 12.
    const Font fonts[] = {
        {13, 4, 4, 12, 1}, {5, 0, 0, 8, 1}, {72, 15, 15, 72, 0}, {12, 4, 4, 12, 0}, {100, 15, 0, 8, 1}};
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.stored);
        profile->setFontSize(f.stored);
        prefs->refreshes = 0;
        auto list = tapList(text, 0);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->title(), "Font Size, pt");
        EXPECT_EQ(list->items().size(), 16u);
        EXPECT_EQ(list->items()[0], "8");
        EXPECT_EQ(list->items()[15], "72");
        EXPECT_EQ(list->selectedIndex(), f.checked);
        pick(list, f.picked);
        EXPECT_EQ(profile->fontSize(), f.after);
        EXPECT_EQ(prefs->refreshes, f.refreshes);
    }
    struct Zoom {
        double stored;
        const char* row;
        int checked;
    };
    // The row shows the stored zoom itself, without trailing zeros, while the check goes to the
    // nearest smaller entry: 3.0 reads "3x" but checks "2x" in row 3, and 1.5 checks "1x" in row
    // 2.
    const Zoom zooms[] = {
        {0, "Fit to page", 0}, {3.0, "3x", 3}, {1.5, "1.5x", 2}, {4, "4x", 4}, {2.5, "2.5x", 3}};
    for (const auto& z : zooms) {
        SCOPED_TRACE(z.row);
        profile->setWebZoom(z.stored);
        // The capture has to exist before the row is asked for, since making the row's text is
        // what writes the log line. It lasts for one round, so an earlier zoom cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_EQ(detail(web, 0), z.row);
        EXPECT_TRUE(log.contains(fmt::format("zoom {:f}", z.stored)));
        auto list = tapList(web, 0);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->title(), "Web Content Zoom");
        EXPECT_EQ(list->items(), (std::vector<std::string>{"Fit to page", "0.5x", "1x", "2x", "4x"}));
        EXPECT_EQ(list->selectedIndex(), z.checked);
        nav->popViewControllerAnimated(false);
    }
    LogCapture log;
    profile->setWebZoom(3.0);
    detail(web, 0);
    // The expected text is written out here, so the six decimals are pinned without relying on the
    // same formatting call as above.
    EXPECT_TRUE(log.contains("zoom 3.000000"));
}

TEST_F(PrintingPreferencesTest, MarginEditor) {
    struct Case {
        std::string typed;
        int before, stored;
        const char* row;
        int refreshes;
    };
    // Typed millimetres are stored as tenths and kept between 0 and 999: 12 becomes 120, 150 would
    // be 1500 and becomes 999. The row drops the last digit, so 999 reads "99 mm". Text that is no
    // number counts as 0, and a number too long for an int ends at the upper limit.
    const Case cases[] = {
        {"150", 200, 999, "99 mm", 1}, {"0", 200, 0, "None", 1},
        {"5", 50, 50, "5 mm", 0},      {"abc", 200, 0, "None", 1},
        {"", 0, 0, "None", 0},         {"12", 200, 120, "12 mm", 1},
        {"-5", 200, 0, "None", 1},     {"99999999999", 200, 999, "99 mm", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        profile->setMargin(c.before);
        prefs->refreshes = 0;
        prefs->didSelectRowAtIndexPath(table(), {general, 6});
        auto editor = std::dynamic_pointer_cast<EditingViewController>(nav->topViewController());
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->title(), "Page Margins, mm");
        // The field starts with whole millimetres: a stored 200 is offered as "20".
        EXPECT_EQ(editor->textField()->text(), std::to_string(c.before / 10));
        EXPECT_EQ(editor->textField()->placeholder(), "Margin");
        EXPECT_EQ(editor->textField()->keyboardType(), KeyboardType::NumberPad);
        editor->textField()->setText(c.typed);
        editor->btnSave_Touched();
        EXPECT_EQ(nav->topViewController(), prefs);
        EXPECT_EQ(profile->margin(), c.stored);
        EXPECT_EQ(detail(general, 6), c.row);
        // Saving a value equal to the stored one, such as "5" over 50, closes the editor without a
        // redraw.
        EXPECT_EQ(prefs->refreshes, c.refreshes);
    }
}

TEST_F(PrintingPreferencesTest, CustomPaperSizeEditor) {
    auto printer = fullPrinter();
    profile->setPrinter(printer);
    profile->setPaper((*printer->papers())[2]);
    struct Case {
        std::string w, h;
        int storedW, storedH;
        const char* row;
        int refreshes;
    };
    // Each case starts from the sides the one before stored. Sides are capped at 999 mm, so 1200
    // is stored as 9990 and typing 999 next changes nothing. Likewise "-5" gives the 0 that the
    // empty field had already stored, so it does not redraw.
    const Case cases[] = {
        {"1200", "300", 9990, 3000, "999 x 300 mm", 1},
        {"999", "300", 9990, 3000, "999 x 300 mm", 0},
        {"210", "297", 2100, 2970, "210 x 297 mm", 1},
        {"", "297", 0, 2970, "0 x 297 mm", 1},
        // The field takes a minus sign; no side is stored below 0, nor multiplied past the int.
        {"-5", "297", 0, 2970, "0 x 297 mm", 0},
        {"-300000000", "-300000000", 0, 0, "0 x 0 mm", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w + " x " + c.h);
        // Read before the editor opens, because saving overwrites them, and the editor must start
        // from the old sides in whole millimetres.
        int oldW = profile->customWidth(), oldH = profile->customHeight();
        prefs->refreshes = 0;
        prefs->didSelectRowAtIndexPath(table(), {general, 1});
        auto editor = std::dynamic_pointer_cast<SizeEditController>(nav->topViewController());
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->title(), "Paper Size, mm");
        EXPECT_EQ(editor->width(), oldW / 10);
        EXPECT_EQ(editor->height(), oldH / 10);
        editor->cellWidth()->textField()->setText(c.w);
        editor->cellHeight()->textField()->setText(c.h);
        editor->btnOk_Touched();
        EXPECT_EQ(nav->topViewController(), prefs);
        EXPECT_EQ(profile->customWidth(), c.storedW);
        EXPECT_EQ(profile->customHeight(), c.storedH);
        EXPECT_EQ(detail(general, 1), c.row);
        EXPECT_EQ(prefs->refreshes, c.refreshes);
    }
    // A paper that is not custom: the row is grey and opens nothing.
    profile->setPaper((*printer->papers())[0]);
    // A4 brings its own sides, so the custom 0 by 0 left by the last case is not shown.
    EXPECT_EQ(detail(general, 1), "210 x 297 mm");
    EXPECT_EQ(cell(general, 1)->accessoryType(), TableViewCellAccessory::None);
    // The handler is called directly, which shows that it refuses the row itself and does not rely
    // on the grey look to keep a tap away.
    prefs->didSelectRowAtIndexPath(table(), {general, 1});
    EXPECT_EQ(nav->topViewController(), prefs);
}

}  // namespace
