/*
 * Declares a form for editing a paper size and the callback that reports a saved one. Its owner
 * makes the form with initWithStyle, may fill it through setWidth and setHeight, and sets a
 * delegate, which can read width() and height() from the controller it is handed.
 */
#pragma once

#include <memory>

#include "EditableCell.h"
#include "RotatingTableViewController.h"
#include "platform/ui/BarButtonItem.h"

class SizeEditController;

class SizeEditControllerDelegate {
public:
    virtual ~SizeEditControllerDelegate() = default;
    // Called on Save or the return key, before the form is popped, and not on Cancel.
    virtual void sizeEditController_Done(SizeEditController& controller) = 0;
};

// A width and a height in whole millimetres, each at most 999.
class SizeEditController : public RotatingTableViewController, public platform::TextFieldDelegate {
public:
    // Applied by width() and height(), not by the setters: after setWidth(1200) the field shows
    // 1200 while width() gives 999.
    static constexpr int maxSide = 999;

    static std::shared_ptr<SizeEditController> initWithStyle(platform::TableViewStyle style);
    // Makes no cells, so width() or setWidth() on an object built this way alone would go through
    // a null pointer. It is public because std::make_shared needs it.
    explicit SizeEditController(platform::TableViewStyle style) : RotatingTableViewController(style) {}

    std::shared_ptr<SizeEditControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SizeEditControllerDelegate> d) { delegate_ = std::move(d); }
    int width() const;
    void setWidth(int width);
    int height() const;
    void setHeight(int height);

    void btnOk_Touched();
    void btnCancel_Touched();

    const std::shared_ptr<EditableCell>& cellWidth() const { return cellWidth_; }
    const std::shared_ptr<EditableCell>& cellHeight() const { return cellHeight_; }
    const std::shared_ptr<platform::BarButtonItem>& btnOk() const { return btnOk_; }
    const std::shared_ptr<platform::BarButtonItem>& btnCancel() const { return btnCancel_; }

    void viewDidLoad() override;
    int numberOfRowsInSection(platform::TableView&, int) override { return 2; }
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath path) override;
    std::optional<float> heightForHeaderInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView&, int section) override;
    bool textFieldShouldReturn(platform::TextField&) override;

private:
    // Weak, so a delegate that owns this form does not create an ownership cycle.
    std::weak_ptr<SizeEditControllerDelegate> delegate_;
    std::shared_ptr<platform::BarButtonItem> btnCancel_, btnOk_;
    std::shared_ptr<platform::View> headerView_;
    // The text in these cells is the only store of the size being edited.
    std::shared_ptr<EditableCell> cellWidth_, cellHeight_;
};

// The integer at the start of a text ("12abc" is 12, "" is 0), as the toolkit
// reads a field's number.
int leadingInteger(const std::string& text);
