#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "EditableCell.h"
#include "RotatingTableViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

class PrintRangeController;

// What the range screen tells its opener (the preview): the typed text was accepted, or
// every page is to be printed. Cancel tells nothing.
class PrintRangeControllerDelegate {
public:
    virtual ~PrintRangeControllerDelegate() = default;
    virtual void printRangeController_Done(PrintRangeController& controller) = 0;
    virtual void printRangeController_AllPages() = 0;
};

// The small screen on which a page range such as 1,3,5-12 is typed. It only edits text; the
// opener parses it (setRange) against the document's page count and formats the pages back
// (getRange), with the two operations below.
class PrintRangeController : public RotatingTableViewController, public platform::TextFieldDelegate {
public:
    static std::shared_ptr<PrintRangeController> initWithStyle(platform::TableViewStyle style);
    explicit PrintRangeController(platform::TableViewStyle style) : RotatingTableViewController(style) {}

    // Replaces the whole content of `enabledPages` by the pages of 1..pageCount that `text`
    // selects. Text that selects none of them enables page 1 alone (when there is one).
    static void setRange(std::map<int32_t, bool>& enabledPages, int32_t pageCount, const std::string& text);
    // The text for `enabledPages` over pages 1..pageCount ("1,3,5-10"); with allPagesText,
    // "All pages" when every one of them is enabled.
    static std::string getRange(const std::map<int32_t, bool>& enabledPages, int32_t pageCount,
                                bool allPagesText);

    std::shared_ptr<PrintRangeControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PrintRangeControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<platform::TextField> textField() const { return editCell_->textField(); }

    void btnSave_Touched();
    void btnCancel_Touched();
    void setAllPages();

    const std::shared_ptr<platform::BarButtonItem>& btnSave() const { return btnSave_; }
    const std::shared_ptr<platform::BarButtonItem>& btnCancel() const { return btnCancel_; }
    const std::shared_ptr<EditableCell>& editCell() const { return editCell_; }
    const std::shared_ptr<platform::TableViewCell>& cellAllPages() const { return cellAllPages_; }
    const std::shared_ptr<platform::View>& headerView() const { return headerView_; }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    int numberOfRowsInSection(platform::TableView&, int) override { return 2; }
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath path) override;
    std::optional<float> heightForHeaderInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView&, int section) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView, platform::IndexPath path) override;
    bool textFieldShouldReturn(platform::TextField&) override;

private:
    std::weak_ptr<PrintRangeControllerDelegate> delegate_;
    std::shared_ptr<platform::BarButtonItem> btnSave_, btnCancel_;
    std::shared_ptr<EditableCell> editCell_;
    std::shared_ptr<platform::TableViewCell> cellAllPages_;
    std::shared_ptr<platform::View> headerView_;
};
