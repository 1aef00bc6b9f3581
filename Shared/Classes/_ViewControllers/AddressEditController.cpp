/*
 * Builds the address form and hands it back to the screen that opened it. initWithStyle creates
 * the buttons and the three cells, the table callbacks give out those same cells, and the form is
 * the delegate of the five text fields, so Return steps through them. OK passes the whole form to
 * the parent and then pops the screen; Cancel pops without that call. The address lives in the
 * text fields themselves, with no second copy in the form.
 */
#include "AddressEditController.h"

#include "UserDetailsController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

// A factory is needed because the actions and the field delegate refer to the controller through a
// shared pointer, which does not exist yet inside a constructor.
std::shared_ptr<AddressEditController> AddressEditController::initWithStyle(platform::TableViewStyle style) {
    auto c = std::make_shared<AddressEditController>(style);
    auto fieldDelegate = std::static_pointer_cast<platform::TextFieldDelegate>(c);
    c->setTitle(std::string("Edit Address"));
    c->btnCancel_ = std::make_shared<platform::BarButtonItem>(
        std::string("Cancel"), platform::BarButtonItemStyle::Bordered,
        platform::Action(c, &AddressEditController::btnCancel_Touched));
    c->btnSave_ = std::make_shared<platform::BarButtonItem>(
        std::string("OK"), platform::BarButtonItemStyle::Bordered,
        platform::Action(c, &AddressEditController::btnSave_Touched));
    c->navigationItem()->setLeftBarButtonItem(c->btnCancel_);
    c->navigationItem()->setRightBarButtonItem(c->btnSave_);
    c->headerView_ = std::make_shared<platform::View>();

    auto setUp = [&](const std::shared_ptr<platform::TextField>& field, const char* placeholder) {
        field->setPlaceholder(std::string(placeholder));
        field->setReturnKeyType(platform::ReturnKeyType::Next);
        field->setDelegate(fieldDelegate);
    };
    c->cellStreet_ = std::make_shared<EditableCell>();
    setUp(c->cellStreet_->textField(), "Street");
    c->cellStreet_->textField()->becomeFirstResponder();
    c->cellCityEtc_ = std::make_shared<EditableCityCell>();
    setUp(c->cellCityEtc_->txtCity(), "City");
    setUp(c->cellCityEtc_->txtState(), "State");
    setUp(c->cellCityEtc_->txtZip(), "ZIP");
    c->cellCityEtc_->txtZip()->setKeyboardType(platform::KeyboardType::NumbersAndPunctuation);
    c->cellCountry_ = std::make_shared<EditableCell>();
    setUp(c->cellCountry_->textField(), "Country");
    // The casts give the list one element type, since the three cells are of two classes.
    for (auto cell : {std::static_pointer_cast<platform::TableViewCell>(c->cellStreet_),
                      std::static_pointer_cast<platform::TableViewCell>(c->cellCityEtc_),
                      std::static_pointer_cast<platform::TableViewCell>(c->cellCountry_)})
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    return c;
}

std::string AddressEditController::createAddressWithStreet(const std::string& street, const std::string& city,
                                                           const std::string& state, const std::string& zip,
                                                           const std::string& country) {
    std::string text = street;
    for (const std::string* part : {&city, &state, &zip, &country}) {
        if (part->empty()) continue;
        // The separator is added only after existing text, so an empty street leaves no leading
        // comma: "", "Oslo", "", "0150", "" gives "Oslo, 0150".
        text = text.empty() ? *part : text + ", " + *part;
    }
    return text;
}

void AddressEditController::viewDidLoad() {
    tableView()->setScrollEnabled(false);
    tableView()->setAllowsSelection(false);
}

void AddressEditController::viewWillDisappear(bool animated) {
    RotatingTableViewController::viewWillDisappear(animated);
    // Any of the five may hold the focus, so each is asked to give it up.
    for (auto& field : {cellStreet_->textField(), cellCityEtc_->txtCity(), cellCityEtc_->txtState(),
                        cellCityEtc_->txtZip(), cellCountry_->textField()})
        field->resignFirstResponder();
}

std::shared_ptr<platform::TableViewCell> AddressEditController::cellForRowAtIndexPath(
    platform::TableView&, platform::IndexPath path) {
    if (path.section != 0) return nullptr;
    switch (path.row) {
        case 0:
            return cellStreet_;
        case 1:
            return cellCityEtc_;
        case 2:
            return cellCountry_;
        default:
            return nullptr;
    }
}

bool AddressEditController::textFieldShouldReturn(platform::TextField& field) {
    // The fields in the order Return visits them; the modulo leads from Country, index 4, to (4 +
    // 1) % 5 = 0, Street. The match is by object address, and a field outside the ring moves
    // nothing.
    const std::shared_ptr<platform::TextField> ring[] = {cellStreet_->textField(), cellCityEtc_->txtCity(),
                                                         cellCityEtc_->txtState(), cellCityEtc_->txtZip(),
                                                         cellCountry_->textField()};
    for (size_t i = 0; i < std::size(ring); ++i)
        if (ring[i].get() == &field) {
            ring[(i + 1) % std::size(ring)]->becomeFirstResponder();
            break;
        }
    return true;
}

void AddressEditController::btnSave_Touched() {
    // Popping may drop the navigation controller's reference to this form; keep holds it alive
    // until the method returns.
    auto keep = shared_from_this();
    // The parent gets the form before the pop; if the parent is already gone, the form still
    // closes.
    if (auto p = parent()) p->addressViewReturn(*this);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void AddressEditController::btnCancel_Touched() {
    auto keep = shared_from_this();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
