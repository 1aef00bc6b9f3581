#pragma once

#include <memory>

#include "EditableCell.h"
#include "InetProvider.h"
#include "RotatingTableViewController.h"
#include "platform/foundation/Action.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

// The one way to get a person logged in to the print service: the caller hears
// of success only through its action; a cancelled or failed login never calls it.
class LoginController : public RotatingTableViewController,
                        public platform::TextFieldDelegate,
                        public LoginRequestClient,
                        public RequestFailedClient {
public:
    // Calls action at once when a person is logged in; else tries the stored
    // token silently, or shows the "Server Account" dialog.
    static void startWithTarget(const platform::Action& successAction);
    // The shared instance while a login is under way, else nullptr.
    static std::shared_ptr<LoginController> sharedInstance();

    // The dialog with its fields made and empty.
    static std::shared_ptr<LoginController> initWithStyle(platform::TableViewStyle style);
    explicit LoginController(platform::TableViewStyle style) : RotatingTableViewController(style) {}

    // The success action (target not owned); replaced by every start.
    const platform::Action& action() const { return action_; }
    void setAction(platform::Action action) { action_ = std::move(action); }
    std::shared_ptr<platform::Object> target() const { return action_.target(); }

    void openDialog();
    void login();
    void newUser();
    void dismissWithSuccess();
    void dismiss();
    void resignFirstResponders();
    void btnCancel_Touched();

    void loginOrRegisterRequestFinished() override;
    void requestFailedWithError(const std::string& error) override;

    const std::shared_ptr<platform::BarButtonItem>& btnCancel() const { return btnCancel_; }
    const std::shared_ptr<EditableCell>& cellLogin() const { return cellLogin_; }
    const std::shared_ptr<EditableCell>& cellPassword() const { return cellPassword_; }
    const std::shared_ptr<platform::TableViewCell>& cellDoLogin() const { return cellDoLogin_; }
    const std::shared_ptr<platform::View>& headerView1() const { return headerView1_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
    int numberOfRowsInSection(platform::TableView&, int section) override { return section == 0 ? 3 : 0; }
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath path) override;
    std::optional<float> heightForHeaderInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView&, int section) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView, platform::IndexPath path) override;
    bool textFieldShouldReturn(platform::TextField&) override;

private:
    void focusLater(const std::shared_ptr<platform::TextField>& field);
    std::shared_ptr<LoginController> self() {
        return std::static_pointer_cast<LoginController>(shared_from_this());
    }

    std::shared_ptr<platform::BarButtonItem> btnCancel_;
    std::shared_ptr<platform::View> headerView0_;
    std::shared_ptr<EditableCell> cellLogin_, cellPassword_;
    std::shared_ptr<platform::TableViewCell> cellDoLogin_;
    std::shared_ptr<platform::View> headerView1_;
    platform::Action action_;
};
