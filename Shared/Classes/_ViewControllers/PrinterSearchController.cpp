/*
 * Builds a form with a keyword field and an online switch, sends its content to the print service,
 * and turns the answer into a pushed results screen or an alert. The constructor makes the views,
 * while viewDidLoad connects the callbacks that need a shared pointer to this screen. Both ways
 * into a search end in find(), which shows the activity view; whichever of the two answer
 * callbacks arrives takes it down again. The results screen gets this screen's own delegate, so a
 * picked printer is reported past this screen.
 */
#include "PrinterSearchController.h"

#include "FavoritesController.h"
#include "KestrovaAppDelegate.h"
#include "Utils.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {
// Without an app delegate the device counts as a phone, which selects the narrower margin in the
// constructor.
bool isPhone() {
    return !appDelegate || appDelegate->deviceIsPhone();
}
}  // namespace

PrinterSearchController::PrinterSearchController(platform::TableViewStyle style)
    : RotatingTableViewController(style) {
    setTitle(std::string("Find Printers"));

    cellOnline_ = std::make_shared<CheckboxCell>(platform::TableViewCellStyle::Default);
    cellOnline_->textLabel()->setText(std::string("Online printers only"));
    cellOnline_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    cellOnline_->checkbox()->setOn(true);

    cellKeyword_ = std::make_shared<EditableCell>(platform::Rect{}, std::string("cell"));
    cellKeyword_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    auto field = cellKeyword_->textField();
    field->setPlaceholder(std::string("Keyword"));
    field->setReturnKeyType(platform::ReturnKeyType::Search);
    field->setAutocorrectionType(platform::TextAutocorrection::No);
    field->setAutocapitalizationType(platform::TextAutocapitalization::None);
    field->setEnablesReturnKeyAutomatically(true);
    field->setClearButtonMode(platform::TextFieldViewMode::Always);

    headerView_ = std::make_shared<platform::View>();

    // M is the distance kept from the right edge of a 320-wide header: with 20 the label starts at
    // x = 130, with 50 at x = 100.
    float M = isPhone() ? 20 : 50;
    headerView2_ = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 30});
    auto label = std::make_shared<platform::Label>(platform::Rect{320 - 170 - M, 6, 200, 20});
    label->setText(std::string("What should I enter?"));
    label->setFont(platform::Font::systemFont(15));
    FavoritesController::applyEngravedStyle(*label);
    label->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin |
                               platform::AutoresizingFlexibleRightMargin);
    headerView2_->addSubview(label);
    btnHelp_ = platform::Button::buttonWithType(platform::ButtonType::InfoDark);
    platform::Size own = btnHelp_->frame().size;
    btnHelp_->setFrame({320 - own.width - M, (30 - own.height) / 2, 18, 19});
    btnHelp_->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin |
                                  platform::AutoresizingFlexibleRightMargin);
    headerView2_->addSubview(btnHelp_);
}

void PrinterSearchController::viewDidLoad() {
    // The field's delegate and the button's target need this screen as a
    // shared object, which it is only once it has been made.
    auto me = self();
    cellKeyword_->textField()->setDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(me));
    btnHelp_->addTarget(platform::Action(me, &PrinterSearchController::btnHelp_Touched),
                        platform::ControlEventTouchUpInside);
    tableView()->setScrollEnabled(false);
}

void PrinterSearchController::viewDidAppear(bool) {
    // This runs on each appearance, so the field also gets the focus back when the user returns
    // from the results.
    cellKeyword_->textField()->becomeFirstResponder();
}

int PrinterSearchController::numberOfRowsInSection(platform::TableView&, int section) {
    // Section 1 has no rows. It exists for its header, which carries the help line below the form.
    return section == 0 ? 2 : 0;
}

std::shared_ptr<platform::TableViewCell> PrinterSearchController::cellForRowAtIndexPath(
    platform::TableView&, platform::IndexPath indexPath) {
    // The same two cells are handed out each time instead of being recycled, so the typed text and
    // the switch state survive a reload, and find() can read the switch directly.
    if (indexPath.row == 0) return cellKeyword_;
    return cellOnline_;
}

std::optional<float> PrinterSearchController::heightForHeaderInSection(platform::TableView&, int section) {
    return section == 0 ? 25.f : headerView2_->frame().height();
}

std::shared_ptr<platform::View> PrinterSearchController::viewForHeaderInSection(platform::TableView&,
                                                                                int section) {
    return section == 0 ? headerView_ : headerView2_;
}

bool PrinterSearchController::textFieldShouldReturn(platform::TextField& textField) {
    find(textField.text());
    return true;
}

void PrinterSearchController::find(const std::string& keyword) {
    if (keyword.empty()) return;
    // The activity view goes up before the request starts, so an answer cannot try to remove it
    // before it is shown.
    if (appDelegate) appDelegate->showActivityView(true);
    cellKeyword_->textField()->resignFirstResponder();
    if (inetProvider) inetProvider->startSearchPrinters(keyword, cellOnline_->checkbox()->on(), self());
}

void PrinterSearchController::searchPrintersRequestFinished(
    const std::vector<std::shared_ptr<Printer>>& printers) {
    if (appDelegate) appDelegate->showActivityView(false);
    auto found = std::make_shared<FoundPrintersController>(platform::TableViewStyle::Grouped);
    // An empty result opens the list too, as the number of printers is not tested here.
    found->setDelegate(delegate_);
    found->setPrinters(printers);
    if (auto nav = navigationController()) nav->pushViewController(found, true);
}

void PrinterSearchController::requestFailedWithError(const std::string& error) {
    if (appDelegate) appDelegate->showActivityView(false);
    // The keyword is left as typed and the field takes the focus again, so the user can correct it
    // and retry.
    cellKeyword_->textField()->becomeFirstResponder();
    Utils::alertError(error);
}

void PrinterSearchController::btnHelp_Touched() {
    if (appDelegate) appDelegate->openHelpTopic(1, navigationController());
}
