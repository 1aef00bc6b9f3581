/*
 * Runs an action once there is a logged-in person, asking for credentials only when needed.
 * startWithTarget runs the action at once, tries a login on the profile's token, or opens a modal
 * dialog with user ID and password rows. Success leads through loginOrRegisterRequestFinished to
 * dismissing the dialog and running the action; failure leads to requestFailedWithError, which
 * keeps the dialog or opens it. The file-level loginController carries the action across these
 * steps until dismiss clears it.
 */
#include "LoginController.h"

#include "KestrovaAppDelegate.h"
#include "NewUserController.h"
#include "Profile.h"
#include "RotatingNavigationController.h"
#include "Utils.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {

// The one login under way: made by a start without a logged-in person,
// released by dismiss.
std::shared_ptr<LoginController> loginController;

void showActivity(bool show) {
    if (appDelegate) appDelegate->showActivityView(show);
}

}  // namespace

std::shared_ptr<LoginController> LoginController::sharedInstance() {
    return loginController;
}

// The set-up is done here and not in the constructor because the button action and the field
// delegates need a shared_ptr to the controller, which exists only after make_shared returns.
std::shared_ptr<LoginController> LoginController::initWithStyle(platform::TableViewStyle style) {
    auto c = std::make_shared<LoginController>(style);
    auto fieldDelegate = std::static_pointer_cast<platform::TextFieldDelegate>(c);

    c->btnCancel_ = std::make_shared<platform::BarButtonItem>(
        std::string("Cancel"), platform::BarButtonItemStyle::Bordered,
        platform::Action(c, &LoginController::btnCancel_Touched));
    c->headerView0_ = std::make_shared<platform::View>();
    c->headerView1_ = std::make_shared<platform::View>();

    c->cellLogin_ = std::make_shared<EditableCell>();
    c->cellLogin_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    auto login = c->cellLogin_->textField();
    login->setPlaceholder(std::string("User ID"));
    login->setAutocapitalizationType(platform::TextAutocapitalization::None);
    login->setAutocorrectionType(platform::TextAutocorrection::No);
    login->setKeyboardType(platform::KeyboardType::NumbersAndPunctuation);
    login->setReturnKeyType(platform::ReturnKeyType::Done);
    login->setDelegate(fieldDelegate);

    c->cellPassword_ = std::make_shared<EditableCell>();
    c->cellPassword_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    auto password = c->cellPassword_->textField();
    password->setPlaceholder(std::string("Password"));
    password->setAutocapitalizationType(platform::TextAutocapitalization::None);
    password->setAutocorrectionType(platform::TextAutocorrection::No);
    password->setReturnKeyType(platform::ReturnKeyType::Done);
    password->setDelegate(fieldDelegate);
    password->setSecureTextEntry(true);

    c->cellDoLogin_ = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default);
    c->cellDoLogin_->textLabel()->setText(std::string("Login"));
    c->cellDoLogin_->textLabel()->setTextAlignment(platform::TextAlignment::Center);
    return c;
}

void LoginController::startWithTarget(const platform::Action& successAction) {
    if (profile && profile->person()) {
        successAction();
        return;
    }
    // A start during a login under way reuses its controller and replaces the action, so only the
    // latest action runs on success.
    if (!loginController) loginController = initWithStyle(platform::TableViewStyle::Grouped);
    loginController->setAction(successAction);
    if (profile && profile->hasToken()) {
        showActivity(true);
        // With a token, the login is tried without credentials and without a dialog; the dialog
        // appears only if this attempt fails.
        inetProvider->startLogin(std::nullopt, std::nullopt, loginController);
    } else {
        loginController->openDialog();
    }
}

void LoginController::openDialog() {
    // Already presented (a second start while the dialog is up): the one
    // dialog stays; a controller cannot sit in two navigation stacks.
    if (parentViewController() || !appDelegate) return;
    auto nav = RotatingNavigationController::create(loginController ? loginController : self());
    appDelegate->presentModalViewController(nav, true);
}

void LoginController::viewDidLoad() {
    setTitle(std::string("Server Account"));
    navigationItem()->setRightBarButtonItem(btnCancel_);

    float width = view()->frame().width();
    headerView0_->setFrame({0, 0, width, 5});
    headerView1_->setFrame({0, 0, width, 44});
    headerView1_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);

    // Without an app delegate the phone layout applies. A 320-point width gives a button 300 wide
    // at x = 10; on other devices a 768-point width gives 680 at x = 44.
    bool phone = !appDelegate || appDelegate->deviceIsPhone();
    platform::Rect frame =
        phone ? platform::Rect{10, 0, width - 20, 44} : platform::Rect{44, 0, width - 88, 44};
    auto button = platform::Button::buttonWithType(platform::ButtonType::RoundedRect);
    button->setFrame(frame);
    button->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    button->addTarget(platform::Action(self(), &LoginController::newUser),
                      platform::ControlEventTouchUpInside);
    // Placed in the button's own coordinates: a 300 by 44 button gets a 280 by 34 label at (10,
    // 5).
    auto label =
        std::make_shared<platform::Label>(platform::Rect{10, 5, frame.width() - 20, frame.height() - 10});
    label->setText(std::string("New account"));
    label->setFont(platform::Font::boldSystemFont(17));
    label->setBackgroundColor(platform::Color::clear());
    label->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    button->addSubview(label);
    if (auto image = platform::Image::named("disclosure.png")) {
        auto imageView = std::make_shared<platform::ImageView>(image);
        platform::Size size = image->size();
        imageView->setFrame(
            {frame.width() - 20, (frame.height() - size.height) / 2, size.width, size.height});
        // The flexible left margin keeps the image at the right edge when the button changes
        // width.
        imageView->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
        button->addSubview(imageView);
    }
    headerView1_->addSubview(button);
}

void LoginController::viewWillAppear(bool animated) {
    RotatingTableViewController::viewWillAppear(animated);
    focusLater(cellLogin_->textField());
}

// Queues the focus change on the main run loop with no delay, so it happens after the current
// call, such as viewWillAppear, has returned. The weak reference lets the field go in the
// meantime, and then nothing happens.
void LoginController::focusLater(const std::shared_ptr<platform::TextField>& field) {
    std::weak_ptr<platform::TextField> weak = field;
    platform::RunLoop::main().performAfter(0, [weak] {
        if (auto f = weak.lock()) f->becomeFirstResponder();
    });
}

std::shared_ptr<platform::TableViewCell> LoginController::cellForRowAtIndexPath(platform::TableView&,
                                                                                platform::IndexPath path) {
    // The three cells are built once in initWithStyle and kept, not dequeued, so the text fields
    // that login() reads stay the same objects across reloads.
    if (path.section != 0) return nullptr;
    switch (path.row) {
        case 0:
            return cellLogin_;
        case 1:
            return cellPassword_;
        case 2:
            return cellDoLogin_;
        default:
            return nullptr;
    }
}

// The height comes from the frames set in viewDidLoad: 5 for section 0 and 44 for the section with
// the "New account" button.
std::optional<float> LoginController::heightForHeaderInSection(platform::TableView& tableView, int section) {
    auto header = viewForHeaderInSection(tableView, section);
    return header->frame().height();
}

std::shared_ptr<platform::View> LoginController::viewForHeaderInSection(platform::TableView&, int section) {
    return section == 0 ? headerView0_ : headerView1_;
}

void LoginController::didSelectRowAtIndexPath(platform::TableView& tableView, platform::IndexPath path) {
    tableView.deselectRowAtIndexPath(path, true);
    if (path.section == 0 && path.row == 2) login();
}

// Return in either field submits the form; with a user ID but no password, login() just moves the
// focus to the password field.
bool LoginController::textFieldShouldReturn(platform::TextField&) {
    login();
    return true;
}

// Sends nothing until both fields have text: the first empty one gets the focus instead, the user
// ID being checked first.
void LoginController::login() {
    auto user = cellLogin_->textField();
    auto password = cellPassword_->textField();
    if (user->text().empty()) {
        user->becomeFirstResponder();
        return;
    }
    if (password->text().empty()) {
        password->becomeFirstResponder();
        return;
    }
    resignFirstResponders();
    showActivity(true);
    inetProvider->startLogin(user->text(), password->text(), self());
}

void LoginController::newUser() {
    auto nav = navigationController();
    if (!nav) return;
    auto form = NewUserController::initWithStyle(platform::TableViewStyle::Grouped);
    form->setDelegate(self());
    nav->pushViewController(form, true);
}

void LoginController::resignFirstResponders() {
    cellLogin_->textField()->resignFirstResponder();
    cellPassword_->textField()->resignFirstResponder();
}

// Cancelling never runs the success action; dismiss releases the shared controller that holds it.
void LoginController::btnCancel_Touched() {
    dismiss();
}

void LoginController::loginOrRegisterRequestFinished() {
    showActivity(false);
    dismissWithSuccess();
}

void LoginController::requestFailedWithError(const std::string& error) {
    showActivity(false);
    // A parent means the dialog is up, so the error is shown over it for another try. Without one,
    // as after a token login, the dialog opens and the error text is not shown.
    if (parentViewController()) {
        cellLogin_->textField()->becomeFirstResponder();
        Utils::alertError(error);
    } else {
        openDialog();
    }
}

void LoginController::dismissWithSuccess() {
    auto keep = self();
    // Copied before dismiss, which resets loginController. The action runs last, so if it starts
    // another login, that one gets a fresh controller.
    platform::Action success = loginController ? loginController->action() : action_;
    dismiss();
    if (!success.empty()) success();
}

void LoginController::dismiss() {
    // Closing the dialog and resetting loginController may release the last references to this
    // object, so keep holds it to the end.
    auto keep = self();
    resignFirstResponders();
    if (auto nav = navigationController()) {
        // The presenter is asked to close the dialog when it is known; otherwise the request goes
        // to the navigation controller itself.
        if (auto presenter = nav->presentingViewController())
            presenter->dismissModalViewControllerAnimated(true);
        else
            nav->dismissModalViewControllerAnimated(true);
    }
    if (loginController) loginController.reset();
}
