/*
 * Declares the account data screen, which is at once a table, the delegate of the one-field editor
 * and the client of the update request. The editors' callbacks change the working copy, and the
 * request's callbacks decide whether that copy is written back or an error is shown.
 */
#pragma once

#include <memory>

#include "EditingViewController.h"
#include "InetProvider.h"
#include "Person.h"
#include "RotatingTableViewController.h"
#include "platform/ui/BarButtonItem.h"

class AddressEditController;

// "User Details": the logged-in person's account data. Edits go to a working
// copy; only a copy the service has accepted replaces the profile's person.
class UserDetailsController : public RotatingTableViewController,
                              public EditingViewControllerDelegate,
                              public UpdateProfileRequestClient,
                              public RequestFailedClient {
public:
    static std::shared_ptr<UserDetailsController> initWithStyle(platform::TableViewStyle style);
    // The working copy and the buttons are not made here but in viewDidLoad, so their accessors
    // return null until the view has loaded.
    explicit UserDetailsController(platform::TableViewStyle style) : RotatingTableViewController(style) {}

    void btnEdit_Touched();
    void btnSave_Touched();
    void btnCancel_Touched();
    void editingViewController_Done(EditingViewController& editor) override;
    // The address form's counterpart of editingViewController_Done: it takes over all five address
    // parts at once.
    void addressViewReturn(AddressEditController& form);
    void updateProfileRequestFinished() override;
    void requestFailedWithError(const std::string& error) override;

    // Edit mode is exactly "the navigation item has a left button".
    bool inEditMode();
    const std::shared_ptr<Person>& editedUser() const { return editedUser_; }
    const std::shared_ptr<platform::BarButtonItem>& btnEdit() const { return btnEdit_; }
    const std::shared_ptr<platform::BarButtonItem>& btnSave() const { return btnSave_; }
    const std::shared_ptr<platform::BarButtonItem>& btnCancel() const { return btnCancel_; }

    void viewDidLoad() override;
    // The same number as RowCount in the implementation, where the row table is defined; change
    // both together.
    int numberOfRowsInSection(platform::TableView&, int) override { return 6; }
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                   platform::IndexPath path) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView, platform::IndexPath path) override;

private:
    // A separate object from the profile's person, and the one sent to the service on Save.
    std::shared_ptr<Person> editedUser_;
    std::shared_ptr<platform::BarButtonItem> btnEdit_, btnSave_, btnCancel_;
};
