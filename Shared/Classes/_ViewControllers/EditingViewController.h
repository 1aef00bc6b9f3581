/*
 * Declares a one-field editing screen and the interface through which its opener learns that the
 * user has accepted the text. The opener creates the screen with the factory method, fills the
 * text field, sets itself as delegate and pushes the screen; when the delegate is called it reads
 * the field from the controller it is passed.
 */
#pragma once

#include <memory>

#include "EditableCell.h"
#include "RotatingTableViewController.h"
#include "platform/ui/BarButtonItem.h"

// Needed because the delegate's method names the controller before its class is defined.
class EditingViewController;

class EditingViewControllerDelegate {
public:
    virtual ~EditingViewControllerDelegate() = default;
    // Called for OK and for the Done key, before the screen is popped, and not for Cancel.
    virtual void editingViewController_Done(EditingViewController& controller) = 0;
};

// One text field on its own screen; the opener sets it up and reads it back.
class EditingViewController : public RotatingTableViewController, public platform::TextFieldDelegate {
public:
    static std::shared_ptr<EditingViewController> initWithStyle(platform::TableViewStyle style);
    // Public so that std::make_shared can reach it, but it leaves the cell, the buttons and the
    // header null. Create the screen through initWithStyle().
    explicit EditingViewController(platform::TableViewStyle style) : RotatingTableViewController(style) {}

    std::shared_ptr<EditingViewControllerDelegate> delegate() const { return delegate_.lock(); }
    // Held weakly: the screen does not keep its opener alive, and delegate() gives null once the
    // opener is gone.
    void setDelegate(std::weak_ptr<EditingViewControllerDelegate> d) { delegate_ = std::move(d); }
    // Reads through editCell_, so it is valid only on a screen made by initWithStyle().
    std::shared_ptr<platform::TextField> textField() const { return editCell_->textField(); }

    void btnSave_Touched();
    void btnCancel_Touched();

    const std::shared_ptr<platform::BarButtonItem>& btnSave() const { return btnSave_; }
    const std::shared_ptr<platform::BarButtonItem>& btnCancel() const { return btnCancel_; }
    const std::shared_ptr<EditableCell>& editCell() const { return editCell_; }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    int numberOfRowsInSection(platform::TableView&, int) override { return 1; }
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath) override {
        // The one cell is kept and not taken from the reuse queue, so typed text survives a
        // reload.
        return editCell_;
    }
    std::optional<float> heightForHeaderInSection(platform::TableView&, int section) override {
        return section == 0 ? 45.f : 10.f;
    }
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView&, int section) override {
        return section == 0 ? headerView_ : nullptr;
    }
    bool textFieldShouldReturn(platform::TextField&) override;

private:
    std::weak_ptr<EditingViewControllerDelegate> delegate_;
    std::shared_ptr<platform::BarButtonItem> btnSave_, btnCancel_;
    std::shared_ptr<EditableCell> editCell_;
    std::shared_ptr<platform::View> headerView_;
};
