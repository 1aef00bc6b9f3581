/*
 * Checks a table view's geometry, cell reuse, selection, editing and section index by laying it
 * out in a window and tapping it. One `Source` object is both data source and delegate: it answers
 * from plain vectors the tests may change, and records what the table asks and reports. A test
 * sets those vectors first and then calls `make`, whose layout pass loads the visible cells. Row
 * rectangles are in the table's coordinates and taps in the window's, so the tests add the table's
 * top of 20 to each y.
 */
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/ui/Window.h"

using namespace platform;

namespace {

// Sections of n rows; records every cell request and every callback.
class Source : public TableViewDataSource, public TableViewDelegate, public Object {
public:
    std::vector<int> rows{3, 2};
    std::vector<IndexPath> asked, selected, committed;
    std::vector<TableViewCellEditingStyle> committedStyles;
    // Counts only newly built cells, so it stays the same when a request is met by a reused one.
    int made = 0;
    std::optional<std::string> header0 = "First";
    std::vector<std::string> index;

    int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(rows.size()); }
    int numberOfRowsInSection(TableView&, int s) override { return rows[s]; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath p) override {
        asked.push_back(p);
        auto cell = t.dequeueReusableCellWithIdentifier("cell");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "cell");
            ++made;
        }
        // The label comes from the index path and is set on reused cells too, so a cell still
        // carrying its former row's text is noticed.
        cell->textLabel()->setText(std::to_string(p.section) + ":" + std::to_string(p.row));
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, int s) override {
        return s == 0 ? header0 : std::nullopt;
    }
    std::vector<std::string> sectionIndexTitlesForTableView(TableView&) override { return index; }
    void didSelectRowAtIndexPath(TableView&, IndexPath p) override { selected.push_back(p); }
    // Gives one table both kinds of editing control: section 1 inserts, the others delete.
    TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, IndexPath p) override {
        return p.section == 1 ? TableViewCellEditingStyle::Insert : TableViewCellEditingStyle::Delete;
    }
    // For a delete the count goes down before the table is told, so the table finds one row fewer
    // when it asks again. An insert is only recorded, and the row counts stay as they are.
    void commitEditingStyle(TableView& t, TableViewCellEditingStyle style, IndexPath p) override {
        committed.push_back(p);
        committedStyles.push_back(style);
        if (style == TableViewCellEditingStyle::Delete) {
            --rows[p.section];
            t.deleteRowsAtIndexPaths({p}, TableViewRowAnimation::Right);
        }
    }
};

struct TableViewTest : ::testing::Test {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    std::shared_ptr<Source> source = std::make_shared<Source>();
    std::shared_ptr<TableView> table;

    // The source must hold its rows, header and index before this is called, because the layout at
    // the end already asks for them.
    void make(TableViewStyle style, float height = 460) {
        table = std::make_shared<TableView>(Rect{0, 20, 320, height}, style);
        table->setDataSource(source);
        table->setDelegate(source);
        window->addSubview(table);
        window->layoutIfNeeded();
    }
};

TEST_F(TableViewTest, GroupedGeometryAndCellMargins) {
    make(TableViewStyle::Grouped);
    // Titled first header 46, rows of 44, footers and untitled headers 10.
    EXPECT_EQ(table->rectForHeaderInSection(0), (Rect{0, 0, 320, 46}));
    // Row 2 lies below the header and two rows: 46 + 2 * 44 = 134.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), (Rect{0, 46 + 88, 320, 44}));
    EXPECT_EQ(table->rectForHeaderInSection(1).y(), 46 + 132 + 10);
    // Header, three rows and footer of section 0, then header, two rows and footer of section 1:
    // 296 in all.
    EXPECT_EQ(table->contentHeight(), 46 + 132 + 10 + 10 + 88 + 10);
    auto cell = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    // A grouped cell leaves 10 on each side, 320 - 20 = 300. The disclosure indicator then takes
    // 30 more, but only after the next layout.
    EXPECT_EQ(cell->contentView()->frame(), (Rect{10, 0, 300, 44}));
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    table->layoutIfNeeded();
    EXPECT_EQ(cell->contentView()->frame().width(), 270);
    auto header = table->headerViewForSection(0);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->superview(), table);
}

TEST_F(TableViewTest, AsksOnlyForVisibleRowsAndReusesCellsThatScrollAway) {
    source->rows = {40};
    source->header0.reset();
    make(TableViewStyle::Plain, 220);  // five rows of 44 fit
    EXPECT_EQ(source->asked.size(), 5u);
    EXPECT_EQ(table->visibleCells().size(), 5u);
    int made = source->made;
    // An offset of 440 brings rows 10 to 14 into view. None of the first five stays visible, so
    // all five cells are free for reuse and `made` must not grow.
    table->setContentOffset(44 * 10);
    EXPECT_EQ(source->made, made) << "cells that left were reused";
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 10}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 12})->textLabel()->text(), "0:12");
    // The offset stops at the end of the content.
    EXPECT_TRUE(table->scrollWheel(1e6f));
    // The content is 40 * 44 = 1760 high and 220 of it fits, so the huge scroll ends at 1540.
    EXPECT_EQ(table->contentOffset(), 40 * 44 - 220);
}

TEST_F(TableViewTest, TapSelectsAndTellsTheDelegate) {
    make(TableViewStyle::Grouped);
    Rect r = table->rectForRowAtIndexPath({0, 1});
    // Row 1 spans 90 to 134 in the table, so its middle, 112, is 132 in the window.
    window->tap({100, 20 + r.midY()});
    ASSERT_EQ(source->selected.size(), 1u);
    EXPECT_EQ(source->selected[0], (IndexPath{0, 1}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->selected());
    table->deselectRowAtIndexPath({0, 1}, true);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->selected());
    // With selection off the same tap adds nothing; the one entry left is from the first tap.
    table->setAllowsSelection(false);
    window->tap({100, 20 + r.midY()});
    EXPECT_EQ(source->selected.size(), 1u);
}

TEST_F(TableViewTest, DeleteNeedsConfirmationInsertCommitsAtOnce) {
    make(TableViewStyle::Grouped);
    table->setEditing(true, false);
    table->layoutIfNeeded();
    auto cell = table->cellForRowAtIndexPath({0, 0});
    EXPECT_EQ(cell->editingStyle(), TableViewCellEditingStyle::Delete);
    // The content moves right by the 32 of the editing control, on top of the group margin of 10.
    EXPECT_EQ(cell->contentView()->frame().x(), 10 + 32);
    // Both taps of the delete use this y, 20 + 46 + 22 = 88: the first at the left only opens the
    // confirmation, the second at the right commits.
    float y = 20 + table->rectForRowAtIndexPath({0, 0}).midY();
    window->tap({20, y});  // the delete control
    EXPECT_TRUE(source->committed.empty());
    EXPECT_EQ(table->deleteConfirmationRow(), (IndexPath{0, 0}));
    window->tap({280, y});  // the "Delete" button
    ASSERT_EQ(source->committed.size(), 1u);
    EXPECT_EQ(source->committedStyles[0], TableViewCellEditingStyle::Delete);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    // This row was "0:1" before the delete, so reading "0:0" means its cell was filled again for
    // the new position.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "0:0") << "rows below moved up";

    // Worked out after the delete, since section 1 has moved up by one row: its first row now
    // starts at 154, which puts the tap at 196.
    float insertY = 20 + table->rectForRowAtIndexPath({1, 0}).midY();
    window->tap({20, insertY});
    ASSERT_EQ(source->committed.size(), 2u);
    EXPECT_EQ(source->committedStyles[1], TableViewCellEditingStyle::Insert);
    // Selection while editing only when allowed.
    window->tap({200, insertY});
    // Covers the taps on the editing controls as well: none of them was reported as a selection.
    EXPECT_TRUE(source->selected.empty());
    table->setAllowsSelectionDuringEditing(true);
    window->tap({200, insertY});
    EXPECT_EQ(source->selected.size(), 1u);
}

TEST_F(TableViewTest, SectionIndexScrollsToItsSection) {
    source->rows = {20, 20};
    source->index = {"A", "B"};
    make(TableViewStyle::Plain, 300);
    table->tapSectionIndex(1);
    // The index entry leads to the section's header, not its first row, so the header ends up at
    // the top.
    EXPECT_EQ(table->contentOffset(), table->rectForHeaderInSection(1).y());
    Rect strip = table->sectionIndexFrame();
    EXPECT_EQ(strip.width(), 30);
    // The strip's x can be used in the window unchanged because the table starts at x 0; only y
    // needs the 20.
    window->tap({strip.midX(), 20 + 10});  // the top of the strip: "A"
    EXPECT_EQ(table->contentOffset(), 0);
    // Rows end where the strip begins, so a check mark is not drawn under the letters.
    auto path = IndexPath{0, 0};
    // Both the computed rectangle and the real cell's frame must give way to the strip, so each is
    // checked.
    EXPECT_EQ(table->rectForRowAtIndexPath(path).width(), strip.x());
    ASSERT_TRUE(table->cellForRowAtIndexPath(path));
    EXPECT_EQ(table->cellForRowAtIndexPath(path)->frame().width(), strip.x());
}

}  // namespace
