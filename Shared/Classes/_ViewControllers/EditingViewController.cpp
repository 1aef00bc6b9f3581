/*
 * Builds and runs a screen with a single text field between Cancel and OK buttons. OK and the
 * keyboard's Done key take the same path: the delegate is told first and the screen is popped
 * after. Cancel only pops, so the delegate hears nothing.
 */
#include "EditingViewController.h"

#include "platform/ui/NavigationController.h"

std::shared_ptr<EditingViewController> EditingViewController::initWithStyle(platform::TableViewStyle style) {
    // The button actions and the text field's delegate need a shared pointer to the finished
    // object, which a constructor cannot give; that is why the set-up is done here.
    auto c = std::make_shared<EditingViewController>(style);
    c->btnSave_ = std::make_shared<platform::BarButtonItem>(
        std::string("OK"), platform::BarButtonItemStyle::Bordered,
        platform::Action(c, &EditingViewController::btnSave_Touched));
    c->btnCancel_ = std::make_shared<platform::BarButtonItem>(
        std::string("Cancel"), platform::BarButtonItemStyle::Bordered,
        platform::Action(c, &EditingViewController::btnCancel_Touched));
    c->navigationItem()->setRightBarButtonItem(c->btnSave_);
    c->navigationItem()->setLeftBarButtonItem(c->btnCancel_);
    c->headerView_ = std::make_shared<platform::View>();
    c->editCell_ = std::make_shared<EditableCell>(platform::TableViewCellStyle::Default, "cell");
    c->editCell_->textField()->setReturnKeyType(platform::ReturnKeyType::Done);
    c->editCell_->textField()->setDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(c));
    c->editCell_->textField()->becomeFirstResponder();
    return c;
}

void EditingViewController::viewDidLoad() {
    tableView()->setScrollEnabled(false);
}

void EditingViewController::viewWillDisappear(bool animated) {
    RotatingTableViewController::viewWillDisappear(animated);
    textField()->resignFirstResponder();
}

void EditingViewController::btnSave_Touched() {
    // The delegate or the pop may drop the last other reference to this screen.
    auto keep = shared_from_this();
    // Comes before the pop, while the field still holds the text for the delegate to read.
    if (auto d = delegate()) d->editingViewController_Done(*this);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void EditingViewController::btnCancel_Touched() {
    auto keep = shared_from_this();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool EditingViewController::textFieldShouldReturn(platform::TextField&) {
    btnSave_Touched();
    return true;
}
