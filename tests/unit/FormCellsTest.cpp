// The form cells' geometry and looks: CheckboxCell, DetailCell, EditableCell,
// EditableCityCell, TextboxCell.
#include <gtest/gtest.h>

#include "CheckboxCell.h"
#include "DetailCell.h"
#include "EditableCell.h"
#include "EditableCityCell.h"
#include "FormCellColors.h"
#include "TextboxCell.h"
#include "UiTestSupport.h"

using namespace platform;

namespace {

// Lays each form cell out in a grouped table of a headless app and compares the resulting frames
// and label looks with exact numbers. A test builds a cell, passes it to layOut and reads the
// subviews; after a later change it calls setNeedsLayout and layoutIfNeeded before it reads frames
// again. The tablet test needs another screen size, so it creates its own app instead of using the
// fixture.
struct FormCellsTest : ::testing::Test {
    HeadlessApp app;
    std::shared_ptr<CellTable> source = std::make_shared<CellTable>();
    // Keeps the table that laid the cell out alive while frames are read. Members are destroyed in
    // reverse order, so it goes before the source and the app.
    std::shared_ptr<TableView> table;
    // A grouped phone table: content views 300 points wide.
    void layOut(const std::shared_ptr<TableViewCell>& cell, float width = 320) {
        table = layOutCell(source, cell, width, TableViewStyle::Grouped);
    }
};

TEST_F(FormCellsTest, EditableCellWithAndWithoutCaption) {
    auto cell = std::make_shared<EditableCell>();
    EXPECT_EQ(cell->placeholderLabel()->frame(), (Rect{0, 0, 100, 44}));
    EXPECT_EQ(cell->textField()->superview(), cell);
    EXPECT_EQ(cell->textField()->textColor(), ValueBlue);
    EXPECT_TRUE(cell->placeholderLabel()->font().bold());
    EXPECT_EQ(cell->placeholderLabel()->font().pointSize(), 14);
    layOut(cell);
    Rect C = cell->contentView()->frame();
    ASSERT_EQ(C, (Rect{10, 0, 300, 44}));
    EXPECT_TRUE(cell->placeholderLabel()->hidden());
    // With no caption the field is inset 10 points at both ends of the content view: x = 10 + 10,
    // width = 300 - 20.
    EXPECT_EQ(cell->textField()->frame(), (Rect{20, 0, 280, 44}));

    cell->placeholderLabel()->setText(std::string("Email"));  // set after a layout: shows at the next
    cell->placeholderLabel()->setFrame({0, 0, 80, 44});
    EXPECT_TRUE(cell->placeholderLabel()->hidden());
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_FALSE(cell->placeholderLabel()->hidden());
    // The caption keeps its own width of 80 but is moved to x = 20 and down by 3, which leaves 44
    // - 3 = 41 of height. The field starts where it ends, 20 + 80 = 100, and runs to the content's
    // right edge at 310.
    EXPECT_EQ(cell->placeholderLabel()->frame(), (Rect{20, 3, 80, 41}));
    EXPECT_EQ(cell->textField()->frame(), (Rect{100, 0, 210, 44})) << "no right margin";

    cell->placeholderLabel()->setText(std::string());  // empty caption: as none
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_TRUE(cell->placeholderLabel()->hidden());
    EXPECT_EQ(cell->textField()->frame(), (Rect{20, 0, 280, 44}));
}

TEST_F(FormCellsTest, EditableCityCellSplitsInSixteenths) {
    auto cell = std::make_shared<EditableCityCell>();
    layOut(cell);
    // A sixteenth of the 300 points is 18.75. City takes 8 of them (150), state 3 (56.25) and zip
    // 5 (93.75), each starting where the one before ends.
    EXPECT_EQ(cell->txtCity()->frame(), (Rect{10, 0, 150, 44}));
    EXPECT_EQ(cell->txtState()->frame(), (Rect{160, 0, 56.25f, 44}));
    EXPECT_EQ(cell->txtZip()->frame(), (Rect{216.25f, 0, 93.75f, 44}));
    EXPECT_EQ(cell->txtCity()->superview(), cell->contentView());
    EXPECT_EQ(cell->txtZip()->superview(), cell);
}

TEST_F(FormCellsTest, CheckboxCellOnPhoneAndTablet) {
    auto cell = std::make_shared<CheckboxCell>();
    EXPECT_FALSE(cell->checkbox()->on());
    cell->textLabel()->setText(std::string("Online printers only"));
    layOut(cell);
    // The checkbox ends at the content's width, 205 + 95 = 300, and the caption stops 10 points
    // short of it, at a width of 195.
    EXPECT_EQ(cell->checkbox()->frame(), (Rect{205, 10, 95, 27}));
    EXPECT_EQ(cell->textLabel()->frame().width(), 195);
    EXPECT_EQ(cell->textLabel()->frame().height(), 44);
}

TEST(FormCellsTabletTest, CheckboxSitsCloserToTheEdge) {
    HeadlessApp app({768, 1024});
    auto source = std::make_shared<CellTable>();
    auto cell = std::make_shared<CheckboxCell>();
    auto table = layOutCell(source, cell, 768, TableViewStyle::Grouped);
    // Read from the laid-out cell, so the check doesn't depend on the margin a tablet's grouped
    // table uses.
    float W = cell->contentView()->frame().width();
    EXPECT_EQ(cell->checkbox()->frame(), (Rect{W - 60, 10, 60, 27}));
}

TEST_F(FormCellsTest, DetailCellStylesAndColumns) {
    auto cell = std::make_shared<DetailCell>();
    // make_tuple copies the values, so a result kept from one call is a snapshot that later style
    // changes can't alter.
    auto looks = [&] {
        return std::make_tuple(cell->Header()->font().bold(), cell->Header()->font().pointSize(),
                               cell->Header()->textColor(), cell->Header()->textAlignment(),
                               cell->Content()->font().bold(), cell->Content()->font().pointSize(),
                               cell->Content()->textColor(), cell->Content()->textAlignment());
    };
    auto defaults = looks();
    EXPECT_EQ(defaults, std::make_tuple(true, 12.f, ValueBlue, TextAlignment::Right, false, 14.f,
                                        Color::black(), TextAlignment::Left));
    layOut(cell);
    // A header width of 0 gives an empty frame rather than 0 - 10 = -10 after the left inset.
    EXPECT_EQ(cell->Header()->frame(), (Rect{0, 1, 0, 43})) << "zero-width caption";
    EXPECT_EQ(cell->Content()->frame(), (Rect{10, 0, 290, 44}));
    cell->setHeaderWidth(100);
    cell->setSettingsStyle(true);
    // Fonts, colours and alignments switch at once, before any layout; only the frames wait for
    // the next one.
    EXPECT_EQ(looks(), std::make_tuple(true, 16.f, Color::black(), TextAlignment::Left, false, 16.f,
                                       ValueBlue, TextAlignment::Right));
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    // The header width includes the 10-point inset, so 100 leaves 90 for the caption. The content
    // starts 2 points after it, at 102.
    EXPECT_EQ(cell->Header()->frame(), (Rect{10, 1, 90, 43}));
    EXPECT_EQ(cell->Content()->frame(), (Rect{102, 0, 190, 44}));
    cell->setSettingsStyle(false);
    EXPECT_EQ(looks(), defaults);
}

TEST_F(FormCellsTest, TextboxCellInsetsItsTextView) {
    auto cell = std::make_shared<TextboxCell>();
    layOut(cell);
    // Inset by 10 on every side of the content view: 300 - 20 wide and 44 - 20 high.
    EXPECT_EQ(cell->textView()->frame(), (Rect{20, 10, 280, 24}));
}

}  // namespace
