/*
 * Shows a person's account data in six rows and lets the user edit it. Loading the view copies the
 * profile's person into a working copy, and the rows and the pushed editors use that copy only.
 * Edit swaps the navigation buttons, which is also what marks edit mode. Each editor reports back
 * through its own callback, which stores the values and reloads the table. Save sends the copy to
 * the service, and the profile's person is changed only in the success callback.
 */
#include "UserDetailsController.h"

#include "AddressEditController.h"
#include "DetailCell.h"
#include "KestrovaAppDelegate.h"
#include "Profile.h"
#include "Utils.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace {

struct Row {
    const char* header;
    int property;  // -1: shown by its own rule, not edited in the one-field editor
};
// The position in this table is the table row, and other code depends on it: rows 0 and 5 get
// their text by special rules, and rows 1 to 4 are the ones the one-field editor may write. The
// titles "Address", "Email" and "Phone" are also compared as text when a row is selected, so
// changing one here changes which editor or keyboard appears.
constexpr Row Rows[] = {
    {"User ID", -1},         {"Nickname", Person::Nick}, {"Name", Person::Name},
    {"Email", Person::Mail}, {"Phone", Person::Phone},   {"Address", -1},
};
// Has to agree with the 6 returned by numberOfRowsInSection in the header.
constexpr int RowCount = 6;

void showActivity(bool show) {
    if (appDelegate) appDelegate->showActivityView(show);
}

}  // namespace

std::shared_ptr<UserDetailsController> UserDetailsController::initWithStyle(platform::TableViewStyle style) {
    return std::make_shared<UserDetailsController>(style);
}

bool UserDetailsController::inEditMode() {
    return navigationItem()->leftBarButtonItem() != nullptr;
}

void UserDetailsController::viewDidLoad() {
    setTitle(std::string("User Details"));
    // The values are copied one by one into a separate Person, so edits cannot reach the profile's
    // own object. Without a logged-in person the copy stays blank, but it exists, which the cell
    // code relies on.
    editedUser_ = std::make_shared<Person>();
    if (auto person = profile ? profile->person() : nullptr)
        for (int i = 0; i < Person::PropertyCount; ++i) editedUser_->setProperty(i, person->getProperty(i));

    auto self = std::static_pointer_cast<UserDetailsController>(shared_from_this());
    auto button = [&](const char* title, void (UserDetailsController::*op)()) {
        return std::make_shared<platform::BarButtonItem>(
            std::string(title), platform::BarButtonItemStyle::Bordered, platform::Action(self, op));
    };
    btnEdit_ = button("Edit", &UserDetailsController::btnEdit_Touched);
    btnSave_ = button("Save", &UserDetailsController::btnSave_Touched);
    btnCancel_ = button("Cancel", &UserDetailsController::btnCancel_Touched);
    navigationItem()->setRightBarButtonItem(btnEdit_);
}

std::shared_ptr<platform::TableViewCell> UserDetailsController::cellForRowAtIndexPath(
    platform::TableView& tableView, platform::IndexPath path) {
    if (path.row < 0 || path.row >= RowCount) return nullptr;
    auto cell = std::dynamic_pointer_cast<DetailCell>(tableView.dequeueReusableCellWithIdentifier("cell"));
    if (!cell)
        cell = std::make_shared<DetailCell>(platform::TableViewCellStyle::Default, std::string("cell"));
    cell->setHeaderWidth(70);
    const Row& row = Rows[path.row];
    cell->Header()->setText(std::string(row.header));
    std::optional<std::string> value;
    // Rows 0 and 5 have property -1, which is no valid index, so they must be caught before the
    // general case.
    if (path.row == 0)
        value = editedUser_->login();
    else if (path.row == 5)
        value = editedUser_->getCompleteAddress();
    else
        value = editedUser_->getProperty(row.property);
    cell->Content()->setText(value);

    // Set on every row, so that a reused cell never keeps another row's look.
    bool edit = inEditMode();
    // The user ID cannot be edited, so in edit mode row 0 has no arrow and turns grey.
    cell->setAccessoryType(edit && path.row > 0 ? platform::TableViewCellAccessory::DisclosureIndicator
                                                : platform::TableViewCellAccessory::None);
    cell->Content()->setTextColor(edit && path.row == 0 ? platform::Color::gray(0.5f)
                                                        : platform::Color::black());
    cell->setNeedsLayout();
    return cell;
}

void UserDetailsController::didSelectRowAtIndexPath(platform::TableView& tableView,
                                                    platform::IndexPath path) {
    // Outside edit mode, and for the user ID, a tap only removes the highlight. Rows that open an
    // editor stay selected, because editingViewController_Done finds the edited property through
    // the selection.
    if (!inEditMode() || path.row <= 0 || path.row >= RowCount) {
        tableView.deselectRowAtIndexPath(path, false);
        return;
    }
    auto nav = navigationController();
    if (!nav) return;
    auto self = std::static_pointer_cast<UserDetailsController>(shared_from_this());
    const Row& row = Rows[path.row];
    // An address consists of five properties, so it gets its own form, which returns through
    // addressViewReturn instead of the editor delegate.
    if (std::string(row.header) == "Address") {
        auto form = AddressEditController::initWithStyle(platform::TableViewStyle::Grouped);
        form->setStreet(editedUser_->getProperty(Person::Address).value_or(""));
        form->setCity(editedUser_->getProperty(Person::City).value_or(""));
        form->setState(editedUser_->getProperty(Person::State).value_or(""));
        form->setZip(editedUser_->getProperty(Person::Zip).value_or(""));
        form->setCountry(editedUser_->getProperty(Person::Country).value_or(""));
        form->setParent(self);
        nav->pushViewController(form, true);
        return;
    }
    auto editor = EditingViewController::initWithStyle(platform::TableViewStyle::Grouped);
    editor->setDelegate(std::static_pointer_cast<EditingViewControllerDelegate>(self));
    editor->setTitle(std::string(row.header));
    auto field = editor->textField();
    field->setText(editedUser_->getProperty(row.property).value_or(""));
    if (std::string(row.header) == "Email") {
        field->setKeyboardType(platform::KeyboardType::EmailAddress);
        field->setAutocorrectionType(platform::TextAutocorrection::No);
    } else if (std::string(row.header) == "Phone") {
        field->setKeyboardType(platform::KeyboardType::NumberPad);
    }
    nav->pushViewController(editor, true);
}

void UserDetailsController::btnEdit_Touched() {
    // The left button is what inEditMode tests, so it must be set before the reload; otherwise the
    // rows would be drawn in their read-only look.
    navigationItem()->setLeftBarButtonItem(btnCancel_);
    navigationItem()->setRightBarButtonItem(btnSave_);
    tableView()->reloadData();
}

void UserDetailsController::editingViewController_Done(EditingViewController& editor) {
    // The editor does not say which property it edited, so the selected row decides: row 3 is
    // "Email" and writes Person::Mail. The range check keeps the -1 entries away from setProperty.
    // The selection is read before the reload, which may clear it.
    auto selected = tableView()->indexPathForSelectedRow();
    if (selected && selected->row >= 1 && selected->row <= 4)
        editedUser_->setProperty(Rows[selected->row].property, editor.textField()->text());
    tableView()->reloadData();
}

void UserDetailsController::addressViewReturn(AddressEditController& form) {
    editedUser_->setProperty(Person::Country, form.country());
    editedUser_->setProperty(Person::State, form.state());
    editedUser_->setProperty(Person::City, form.city());
    editedUser_->setProperty(Person::Zip, form.zip());
    editedUser_->setProperty(Person::Address, form.street());
    tableView()->reloadData();
}

void UserDetailsController::btnSave_Touched() {
    showActivity(true);
    // Nothing is stored in the profile yet. The request ends in updateProfileRequestFinished or
    // requestFailedWithError, and both take down the activity view shown here.
    inetProvider->startUpdateProfile(editedUser_, shared_from_this());
}

void UserDetailsController::updateProfileRequestFinished() {
    showActivity(false);
    // The service has accepted the data, so the copy is written back into the existing Person
    // object; whoever holds that object sees the new values.
    if (auto person = profile ? profile->person() : nullptr)
        for (int i = 0; i < Person::PropertyCount; ++i) person->setProperty(i, editedUser_->getProperty(i));
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// The screen stays in edit mode with the working copy intact, so the user can correct a value and
// save again.
void UserDetailsController::requestFailedWithError(const std::string& error) {
    showActivity(false);
    Utils::alertError(error);
}

// Leaves the screen altogether instead of going back to the read-only view; the profile's person
// keeps its old values.
void UserDetailsController::btnCancel_Touched() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
