/*
 * Builds the form for a new account and carries it through registration. `initWithStyle` makes the
 * four fixed rows and fills in a drawn password; tapping Register, or Return in the email field,
 * leads to `newUser`. That checks the fields, shows the activity overlay and hands the request to
 * `inetProvider` with this controller as its client. The answer comes back through
 * `loginOrRegisterRequestFinished` or `requestFailedWithError`, and both take the overlay down
 * before doing anything else.
 */
#include "NewUserController.h"

#include <random>

#include "KestrovaAppDelegate.h"
#include "LoginController.h"
#include "Profile.h"
#include "Utils.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationItem.h"

namespace {

constexpr const char* PasswordCharacters = "abcdefghijkmnpqrstuvwxyz234567";
// Both the length of a drawn password and the least length `newUser` accepts. The alert text there
// spells out 6 by itself and has to change along with this.
constexpr int PasswordLength = 6;

// Does nothing while there is no application delegate, as before launch or after a headless stop.
void showActivity(bool show) {
    if (appDelegate) appDelegate->showActivityView(show);
}

// Characters, not bytes: a typed password may hold letters outside ASCII.
size_t characterCount(const std::string& text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "né" is three bytes, 6E
    // C3 A9, and counts as 2.
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::shared_ptr<EditableCell> captionedCell(const char* caption) {
    auto cell = std::make_shared<EditableCell>();
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    cell->placeholderLabel()->setText(std::string(caption));
    // Only the width of 80 lasts: `EditableCell::layoutSubviews` sets the position and height anew
    // and starts the text field where this width ends.
    cell->placeholderLabel()->setFrame({0, 0, 80, 44});
    return cell;
}

}  // namespace

std::string NewUserController::generatePassword() {
    static std::mt19937 random{std::random_device{}()};
    // Both bounds are included, so 0 to 29 covers exactly the 30 entries of `PasswordCharacters`.
    // A change to that string needs a change here.
    std::uniform_int_distribution<int> pick(0, 29);
    std::string password;
    for (int i = 0; i < PasswordLength; ++i) password += PasswordCharacters[pick(random)];
    return password;
}

// A factory rather than constructor work, because the button's action and the text fields'
// delegate need a shared pointer to the finished object.
std::shared_ptr<NewUserController> NewUserController::initWithStyle(platform::TableViewStyle style) {
    auto c = std::make_shared<NewUserController>(style);
    auto fieldDelegate = std::static_pointer_cast<platform::TextFieldDelegate>(c);
    c->setTitle(std::string("New Account"));
    std::string password = generatePassword();

    c->btnCancel_ = std::make_shared<platform::BarButtonItem>(
        std::string("Cancel"), platform::BarButtonItemStyle::Bordered,
        platform::Action(c, &NewUserController::btnCancel_Touched));
    c->navigationItem()->setRightBarButtonItem(c->btnCancel_);

    c->cellLogin_ = captionedCell("User ID");
    c->cellLogin_->placeholderLabel()->setTextColor(platform::Color::gray(0.5f));
    auto login = c->cellLogin_->textField();
    login->setText("will be auto-generated");
    login->setTextColor(platform::Color::gray(0.5f));
    // The row is only a notice: the field takes no input, and `newUser` never reads it.
    login->setEnabled(false);

    c->cellPassword_ = captionedCell("Password");
    auto pass = c->cellPassword_->textField();
    pass->setText(password);
    // Shown in clear, so that the user can read the password that was drawn.
    pass->setSecureTextEntry(false);
    pass->setAutocapitalizationType(platform::TextAutocapitalization::None);
    pass->setAutocorrectionType(platform::TextAutocorrection::No);
    pass->setReturnKeyType(platform::ReturnKeyType::Next);
    pass->setDelegate(fieldDelegate);

    c->cellEmail_ = captionedCell("Email");
    auto mail = c->cellEmail_->textField();
    mail->setPlaceholder(std::string("(required)"));
    mail->setAdjustsFontSizeToFitWidth(true);
    mail->setAutocapitalizationType(platform::TextAutocapitalization::None);
    mail->setAutocorrectionType(platform::TextAutocorrection::No);
    mail->setKeyboardType(platform::KeyboardType::EmailAddress);
    mail->setReturnKeyType(platform::ReturnKeyType::Done);
    mail->setDelegate(fieldDelegate);

    c->cellNewUser_ = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default);
    c->cellNewUser_->textLabel()->setText(std::string("Register"));
    c->cellNewUser_->textLabel()->setTextAlignment(platform::TextAlignment::Center);

    // Focus is queued on the main run loop because the cell is not in a table yet. The weak
    // pointer lets the field go if the form is dropped before the block runs.
    std::weak_ptr<platform::TextField> weak = pass;
    platform::RunLoop::main().performAfter(0, [weak] {
        if (auto f = weak.lock()) f->becomeFirstResponder();
    });
    return c;
}

// The cells are members and not recycled, so typed text stays with its row. The row numbers must
// agree with `numberOfRowsInSection` and with the 3 tested in `didSelectRowAtIndexPath`.
std::shared_ptr<platform::TableViewCell> NewUserController::cellForRowAtIndexPath(platform::TableView&,
                                                                                  platform::IndexPath path) {
    switch (path.row) {
        case 0:
            return cellLogin_;
        case 1:
            return cellPassword_;
        case 2:
            return cellEmail_;
        case 3:
            return cellNewUser_;
        default:
            return nullptr;
    }
}

void NewUserController::didSelectRowAtIndexPath(platform::TableView& tableView, platform::IndexPath path) {
    tableView.deselectRowAtIndexPath(path, true);
    if (path.row == 3) newUser();
}

bool NewUserController::textFieldShouldReturn(platform::TextField& field) {
    // Told apart by address: Return in the password field moves on to the email, and Return in the
    // email field submits.
    if (&field == cellPassword_->textField().get())
        cellEmail_->textField()->becomeFirstResponder();
    else
        newUser();
    return true;
}

void NewUserController::newUser() {
    const std::string& password = cellPassword_->textField()->text();
    const std::string& mail = cellEmail_->textField()->text();
    if (characterCount(password) < PasswordLength) {
        Utils::alert("Password must be at least 6 characters long", "Invalid password");
        return;
    }
    // Tested ahead of the format check so that a missing address gets its own message.
    if (mail.empty()) {
        Utils::alert("You need a valid email to retrieve your password in case you'll misplace it",
                     "Invalid email");
        return;
    }
    if (!Utils::validateEmail(mail)) {
        Utils::alert("Email address is not in accepted format", "Invalid email");
        return;
    }
    // Logs out only once every check has passed, so a rejected form leaves the current profile as
    // it was.
    if (profile) profile->logout();
    cellPassword_->textField()->resignFirstResponder();
    // The overlay goes up before the request starts; the other way round, an answer that came at
    // once would hide it first and leave it showing.
    showActivity(true);
    inetProvider->startUserRegister(mail, password, shared_from_this());
}

void NewUserController::btnCancel_Touched() {
    if (auto d = delegate()) d->dismiss();
}

void NewUserController::loginOrRegisterRequestFinished() {
    showActivity(false);
    if (auto d = delegate()) d->dismissWithSuccess();
}

// The form stays open with its text, ready for another try.
void NewUserController::requestFailedWithError(const std::string& error) {
    showActivity(false);
    Utils::alertError(error);
    cellPassword_->textField()->becomeFirstResponder();
}
