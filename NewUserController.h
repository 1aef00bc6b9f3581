/*
 * Declares the registration form, a table controller that is also the delegate of its own text
 * fields and the client of the request it starts. Make it with `initWithStyle` and then call
 * `setDelegate`: without a delegate, Cancel and a successful registration have nobody to close the
 * form.
 */
#pragma once

#include <memory>
#include <string>

#include "EditableCell.h"
#include "InetProvider.h"
#include "RotatingTableViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

class LoginController;

// "New Account": registers an e-mail address with a password (one is drawn
// for the user); the service assigns the user ID.
class NewUserController : public RotatingTableViewController,
                          public platform::TextFieldDelegate,
                          public LoginRequestClient,
                          public RequestFailedClient {
public:
    static std::shared_ptr<NewUserController> initWithStyle(platform::TableViewStyle style);
    // Public for `make_shared` inside `initWithStyle`. Used by itself it leaves the button and all
    // the cells null.
    explicit NewUserController(platform::TableViewStyle style) : RotatingTableViewController(style) {}

    // Six characters of "abcdefghijkmnpqrstuvwxyz234567".
    static std::string generatePassword();

    // Not owned: the login dialog that pushed this form.
    std::shared_ptr<LoginController> delegate() const { return delegate_.lock(); }
    // Held weakly, so once the login dialog is gone `delegate()` gives null and the callers skip
    // the dismissal.
    void setDelegate(std::weak_ptr<LoginController> d) { delegate_ = std::move(d); }

    // Reached from the Register row and from Return in the email field; starts a request only if
    // the password and email pass its checks.
    void newUser();
    void btnCancel_Touched();
    void loginOrRegisterRequestFinished() override;
    void requestFailedWithError(const std::string& error) override;

    const std::shared_ptr<platform::BarButtonItem>& btnCancel() const { return btnCancel_; }
    const std::shared_ptr<EditableCell>& cellLogin() const { return cellLogin_; }
    const std::shared_ptr<EditableCell>& cellPassword() const { return cellPassword_; }
    const std::shared_ptr<EditableCell>& cellEmail() const { return cellEmail_; }
    const std::shared_ptr<platform::TableViewCell>& cellNewUser() const { return cellNewUser_; }

    // The same four for any section; `cellForRowAtIndexPath` has a cell for rows 0 to 3 and
    // answers null beyond them.
    int numberOfRowsInSection(platform::TableView&, int) override { return 4; }
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath path) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView, platform::IndexPath path) override;
    bool textFieldShouldReturn(platform::TextField& field) override;

private:
    std::shared_ptr<platform::BarButtonItem> btnCancel_;
    // Also the form's storage: `newUser` reads the password and email straight from these cells'
    // text fields.
    std::shared_ptr<EditableCell> cellLogin_, cellPassword_, cellEmail_;
    std::shared_ptr<platform::TableViewCell> cellNewUser_;
    std::weak_ptr<LoginController> delegate_;
};
