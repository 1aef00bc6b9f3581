// GenericListController, SizeEditController and EditingViewController: what
// they report to their opener, and that they leave the stack afterwards.
#include <gtest/gtest.h>

#include "EditingViewController.h"
#include "GenericListController.h"
#include "SizeEditController.h"
#include "UiTestSupport.h"
#include "platform/ui/Responder.h"

using namespace platform;

namespace {

// Stands in for the screen that opens an editor and records what each delegate callback delivers.
// The fixture puts it on the app's first navigation stack; a test then pushes an editor above it,
// acts through taps and key presses on the window, and checks both the recorded values and that
// the opener is on top again. The callbacks read the editor while they run, so the editor must
// have its result ready before it reports. One opener serves a whole test, so its call list grows
// from one editor to the next.
class Opener : public ViewController,
               public GenericListControllerDelegate,
               public SizeEditControllerDelegate,
               public EditingViewControllerDelegate {
public:
    std::vector<std::string> calls;
    // No case in these tests expects -1, so a value that was never reported can't pass for a
    // result.
    int picked = -1, width = -1, height = -1;
    std::string text;
    // Sampled inside the callback because the order matters: once the list has been popped, the
    // test can no longer tell whether it reported before or after leaving.
    bool onStackDuringCallback = false;
    void genericListController_SelectedItem(GenericListController& c) override {
        calls.push_back("list");
        picked = c.selectedIndex();
        onStackDuringCallback = c.navigationController() != nullptr;
    }
    void sizeEditController_Done(SizeEditController& c) override {
        calls.push_back("size");
        width = c.width();
        height = c.height();
    }
    void editingViewController_Done(EditingViewController& c) override {
        calls.push_back("edit");
        text = c.textField()->text();
    }
};

struct GenericEditorsTest : ::testing::Test {
    HeadlessApp app;
    std::shared_ptr<Opener> opener = std::make_shared<Opener>();
    std::shared_ptr<NavigationController> nav;
    void SetUp() override {
        // The app's first tab must be a navigation controller; with anything else the cast gives
        // null and the push below has no stack to work on.
        nav = std::dynamic_pointer_cast<NavigationController>(
            app.delegate->tabBarController()->viewControllers()[0]);
        nav->pushViewController(opener, false);
    }
    void push(const std::shared_ptr<ViewController>& editor) {
        nav->pushViewController(editor, true);
        // Lays the window out at once, so that rows, headers and buttons have their frames when
        // the test reads them.
        app.delegate->window()->layoutIfNeeded();
    }
    void tapItem(const std::shared_ptr<BarButtonItem>& item) {
        auto bar = nav->navigationBar();
        app.delegate->window()->layoutIfNeeded();
        // The bar is asked which item its left button stands for. If that isn't the wanted one, or
        // there is no left button, the right button is taken without a further check, so the item
        // must be on one of the two.
        auto button = bar->leftButton() && bar->itemForButton(*bar->leftButton()) == item
                          ? bar->leftButton()
                          : bar->rightButton();
        // A failed assertion returns from this helper only; the calling test goes on and fails at
        // its own checks.
        ASSERT_TRUE(button);
        Rect r = button->frameInWindow();
        app.delegate->window()->tap({r.midX(), r.midY()});
    }
};

TEST_F(GenericEditorsTest, ListChecksTheSelectedRowAndReportsTheTappedOne) {
    auto list = GenericListController::initWithStyle(TableViewStyle::Grouped);
    list->setItems({"A4", "Letter", "Legal"});
    list->setSelectedIndex(7);  // outside the rows: no check mark anywhere
    list->setTag(3);
    list->setDelegate(opener);
    push(list);
    auto table = list->tableView();
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(table->cellForRowAtIndexPath({0, r})->accessoryType(), TableViewCellAccessory::None);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->reuseIdentifier(), "cell");
    Rect row = table->rectForRowAtIndexPath({0, 2});
    // The row's rectangle is in the table's coordinates, while taps are given in the window's.
    Point p = table->convertToWindow({row.midX(), row.midY()});
    app.delegate->window()->tap(p);
    EXPECT_EQ(opener->calls, (std::vector<std::string>{"list"}));
    // The callback reads selectedIndex, so the tap must have replaced the 7 with the row's index
    // before the delegate was called.
    EXPECT_EQ(opener->picked, 2);
    EXPECT_TRUE(opener->onStackDuringCallback) << "reported before leaving";
    EXPECT_EQ(nav->topViewController(), opener);
    EXPECT_EQ(list->tag(), 3);

    auto again = GenericListController::initWithStyle(TableViewStyle::Grouped);
    again->setItems({"Portrait", "Landscape"});
    again->setSelectedIndex(1);
    again->setDelegate(opener);
    push(again);
    EXPECT_EQ(again->tableView()->cellForRowAtIndexPath({0, 1})->accessoryType(),
              TableViewCellAccessory::Checkmark);
    Rect back = nav->navigationBar()->backButton()->frameInWindow();
    app.delegate->window()->tap({back.midX(), back.midY()});
    // The single call is the one from the first list. The second list had a row selected, yet
    // leaving by the back button doesn't report it.
    EXPECT_EQ(opener->calls.size(), 1u) << "back reports nothing";
    EXPECT_EQ(nav->topViewController(), opener);
}

TEST_F(GenericEditorsTest, SizeEditorCapsAt999AndReadsLeadingNumbers) {
    struct Case {
        const char *w, *h;
        int width, height;
    };
    // The limit works from above only: 1500 and 1000 become 999, 999 stays, and -5 comes through
    // as -5. Reading stops at the first character that isn't part of a number, so "12abc" gives
    // 12, and text with no leading number, such as "abc" or an empty field, gives 0.
    for (auto c : {Case{"1500", "300", 999, 300}, Case{"", "12abc", 0, 12}, Case{"-5", "999", -5, 999},
                   Case{"abc", "1000", 0, 999}}) {
        auto editor = SizeEditController::initWithStyle(TableViewStyle::Grouped);
        editor->setDelegate(opener);
        push(editor);
        EXPECT_EQ(editor->title(), "Paper Size");
        EXPECT_TRUE(editor->cellWidth()->textField()->isFirstResponder()) << "the keyboard is up at once";
        EXPECT_EQ(editor->cellWidth()->textField()->keyboardType(), KeyboardType::NumberPad);
        EXPECT_EQ(editor->cellHeight()->textField()->placeholder(), "Height");
        editor->cellWidth()->textField()->setText(c.w);
        editor->cellHeight()->textField()->setText(c.h);
        tapItem(editor->btnOk());
        EXPECT_EQ(opener->calls.back(), "size");
        // Each case expects a different pair from the one before, so values left over from the
        // previous round would fail here.
        EXPECT_EQ(opener->width, c.width) << c.w;
        EXPECT_EQ(opener->height, c.height) << c.h;
        EXPECT_EQ(nav->topViewController(), opener);
    }
    auto editor = SizeEditController::initWithStyle(TableViewStyle::Grouped);
    editor->setDelegate(opener);
    // Sizes can be given before the editor is pushed: the fields already exist and take the text
    // at once.
    editor->setWidth(210);
    editor->setHeight(297);
    EXPECT_EQ(editor->cellWidth()->textField()->text(), "210");
    push(editor);
    EXPECT_EQ(editor->tableView()->rectForHeaderInSection(0).height(), 25);
    // The table shows the controller's own cell object, so text set through cellHeight is the text
    // on the screen.
    EXPECT_EQ(editor->tableView()->cellForRowAtIndexPath({0, 1}), editor->cellHeight());
    // The return key of the height field is "Save".
    editor->cellHeight()->textField()->becomeFirstResponder();
    app.delegate->window()->pressReturn();
    EXPECT_TRUE(editor->cellHeight()->textField()->lastReturnAnswer());
    // The last case of the loop left 999 here, so 297 proves that the return key sent a new
    // report.
    EXPECT_EQ(opener->height, 297);
    EXPECT_EQ(nav->topViewController(), opener);
    // Counted just before the cancelled editor opens, since the list already holds the earlier
    // reports.
    size_t reports = opener->calls.size();
    auto cancelled = SizeEditController::initWithStyle(TableViewStyle::Grouped);
    cancelled->setDelegate(opener);
    push(cancelled);
    tapItem(cancelled->btnCancel());
    EXPECT_EQ(opener->calls.size(), reports);
    EXPECT_EQ(nav->topViewController(), opener);
}

TEST_F(GenericEditorsTest, EditingScreenShowsTheKeyboardAndHidesItOnLeaving) {
    // Both ways out run the same steps; only the report differs, while the keyboard and the stack
    // must end up the same.
    for (bool save : {true, false}) {
        auto editor = EditingViewController::initWithStyle(TableViewStyle::Grouped);
        editor->setDelegate(opener);
        editor->setTitle(std::string("Page Margins, mm"));
        editor->textField()->setText("20");
        editor->textField()->setPlaceholder(std::string("Margin"));
        // The field takes the focus before the screen is pushed, so typing works without a tap on
        // it first.
        EXPECT_TRUE(editor->textField()->isFirstResponder());
        EXPECT_EQ(editor->textField()->returnKeyType(), ReturnKeyType::Done);
        push(editor);
        EXPECT_FALSE(editor->tableView()->scrollEnabled());
        EXPECT_EQ(editor->tableView()->rectForHeaderInSection(0).height(), 45);
        EXPECT_EQ(editor->editCell()->reuseIdentifier(), "cell");
        app.delegate->window()->typeText("5");
        // Typed text goes in after the preset "20" instead of replacing it.
        EXPECT_EQ(editor->textField()->text(), "205");
        size_t before = opener->calls.size();
        tapItem(save ? editor->btnSave() : editor->btnCancel());
        EXPECT_EQ(opener->calls.size(), before + (save ? 1 : 0));
        if (save) {
            EXPECT_EQ(opener->text, "205");
        }
        EXPECT_FALSE(editor->textField()->isFirstResponder()) << "keyboard gone";
        EXPECT_EQ(nav->topViewController(), opener);
    }
    auto editor = EditingViewController::initWithStyle(TableViewStyle::Grouped);
    editor->setDelegate(opener);
    push(editor);
    app.delegate->window()->typeText("x");
    // Return acts as the save button does: it reports the text and leaves the screen.
    app.delegate->window()->pressReturn();
    EXPECT_EQ(opener->text, "x");
    EXPECT_EQ(nav->topViewController(), opener);
}

}  // namespace
