/*
 * Builds a two-row form for a width and a height and reads both numbers straight from the text of
 * its fields, so no second copy can drift from what the user sees. Save and the keyboard's return
 * key take the same path: the delegate is told first, then the form is popped. Cancel pops it
 * without telling the delegate. The cells and buttons that the other methods use are made in
 * initWithStyle, so it must come before any of them.
 */
#include "SizeEditController.h"

#include <cctype>
#include <climits>

#include "TextValues.h"
#include "platform/ui/NavigationController.h"

int leadingInteger(const std::string& text) {
    return intValue(std::string_view(text));
}

// The wiring is done here and not in the constructor because the button actions and the field
// delegates need a shared pointer to the finished object.
std::shared_ptr<SizeEditController> SizeEditController::initWithStyle(platform::TableViewStyle style) {
    auto c = std::make_shared<SizeEditController>(style);
    c->setTitle(std::string("Paper Size"));
    c->btnCancel_ = std::make_shared<platform::BarButtonItem>(
        std::string("Cancel"), platform::BarButtonItemStyle::Bordered,
        platform::Action(c, &SizeEditController::btnCancel_Touched));
    c->btnOk_ =
        std::make_shared<platform::BarButtonItem>(std::string("Save"), platform::BarButtonItemStyle::Bordered,
                                                  platform::Action(c, &SizeEditController::btnOk_Touched));
    c->navigationItem()->setLeftBarButtonItem(c->btnCancel_);
    c->navigationItem()->setRightBarButtonItem(c->btnOk_);
    c->headerView_ = std::make_shared<platform::View>();
    auto make = [&](const char* placeholder) {
        auto cell = std::make_shared<EditableCell>(platform::TableViewCellStyle::Default, std::nullopt);
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
        cell->textField()->setPlaceholder(std::string(placeholder));
        cell->textField()->setKeyboardType(platform::KeyboardType::NumberPad);
        cell->textField()->setDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(c));
        return cell;
    };
    c->cellWidth_ = make("Width");
    c->cellHeight_ = make("Height");
    c->cellWidth_->textField()->becomeFirstResponder();
    return c;
}

void SizeEditController::viewDidLoad() {
    tableView()->setAllowsSelection(false);
}

// Only the upper end is limited, and only on reading: "1200" gives 999, "210" gives 210 and an
// empty field gives 0.
int SizeEditController::width() const {
    return std::min(maxSide, leadingInteger(cellWidth_->textField()->text()));
}
int SizeEditController::height() const {
    return std::min(maxSide, leadingInteger(cellHeight_->textField()->text()));
}
void SizeEditController::setWidth(int width) {
    cellWidth_->textField()->setText(std::to_string(width));
}
void SizeEditController::setHeight(int height) {
    cellHeight_->textField()->setText(std::to_string(height));
}

void SizeEditController::btnOk_Touched() {
    // Popping may drop the last outside owner of this controller; this pointer keeps it alive
    // until the method returns.
    auto keep = shared_from_this();
    // The delegate must be called before the pop, while the form is still in place. If the
    // delegate is gone, the form just closes.
    if (auto d = delegate()) d->sizeEditController_Done(*this);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void SizeEditController::btnCancel_Touched() {
    auto keep = shared_from_this();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

std::shared_ptr<platform::TableViewCell> SizeEditController::cellForRowAtIndexPath(platform::TableView&,
                                                                                   platform::IndexPath path) {
    // The same two cells are returned on every call, because they hold the typed text; fresh cells
    // would lose it.
    return path.row == 0 ? cellWidth_ : cellHeight_;
}

std::optional<float> SizeEditController::heightForHeaderInSection(platform::TableView&, int section) {
    return section == 0 ? 25.f : 10.f;
}

std::shared_ptr<platform::View> SizeEditController::viewForHeaderInSection(platform::TableView&,
                                                                           int section) {
    return section == 0 ? headerView_ : nullptr;
}

bool SizeEditController::textFieldShouldReturn(platform::TextField&) {
    btnOk_Touched();
    return true;
}
