/*
 * Builds a search bar from a text field and a cancel button, and passes what happens in them on to
 * the bar's delegate. The bar is the field's own delegate and the target of both controls, so
 * typing, return and cancel arrive here first. Each call looks the delegate up again and does
 * without one if there is none.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/NavigationBar.h"

namespace platform {

namespace {
const float barMargin = 6, fieldHeight = 30, glassWidth = 26, cancelWidth = 60;
}  // namespace

SearchBar::SearchBar(Rect frame) : View(frame) {
    setAutoresizingMask(AutoresizingFlexibleWidth);
    setName("search bar");
}

std::shared_ptr<SearchBar> SearchBar::create(Rect frame) {
    // The field and button need a shared pointer to the bar, so they are wired here and not in the
    // constructor.
    auto bar = std::shared_ptr<SearchBar>(new SearchBar(frame));
    auto field = std::make_shared<TextField>();
    field->setName("search field");
    field->setPlaceholder(std::string("Search"));
    field->setFont(Font::systemFont(14));
    field->setContentVerticalAlignment(ContentVerticalAlignment::Center);
    field->setAutocorrectionType(TextAutocorrection::No);
    field->setAutocapitalizationType(TextAutocapitalization::None);
    field->setReturnKeyType(ReturnKeyType::Search);
    field->setDelegate(std::static_pointer_cast<TextFieldDelegate>(bar));
    field->addTarget(Action(bar, &SearchBar::editingChanged), ControlEventEditingChanged);
    bar->field_ = field;
    bar->addSubview(field);
    auto cancel = std::make_shared<BarButton>(BarButton::Kind::Bordered);
    cancel->setName("search cancel");
    cancel->setTitle(std::string("Cancel"), ControlStateNormal);
    cancel->setFont(Font::boldSystemFont(12));
    cancel->setHidden(true);
    cancel->addTarget(Action(bar, &SearchBar::cancelTouched), ControlEventTouchUpInside);
    bar->cancel_ = cancel;
    bar->addSubview(cancel);
    // Needs field_ and cancel_ set, as it places both.
    bar->layoutSubviews();
    return bar;
}

void SearchBar::setText(const std::string& text) {
    // Equal text ends here, so a delegate that sets the same text again from textDidChange does
    // not loop.
    if (text == field_->text()) return;
    field_->setText(text);
    if (auto d = delegate()) d->textDidChange(*this, field_->text());
}

void SearchBar::setShowsCancelButton(bool on, bool) {
    showsCancel_ = on;
    cancel_->setHidden(!on);
    layoutSubviews();
}

void SearchBar::cancel() {
    if (auto d = delegate()) d->searchBarCancelButtonClicked(*this);
}

void SearchBar::layoutSubviews() {
    float w = frame().width(), h = frame().height();
    // At width 320 with the button shown, right is 72 and the box is 242 wide, ending at 248; the
    // button starts at 254.
    float right = showsCancel_ ? cancelWidth + 2 * barMargin : barMargin;
    fieldBox_ = {barMargin, (h - fieldHeight) / 2, std::max(0.f, w - barMargin - right), fieldHeight};
    field_->setFrame({fieldBox_.x() + glassWidth, fieldBox_.y(),
                      std::max(0.f, fieldBox_.width() - glassWidth - 8), fieldHeight});
    cancel_->setFrame({w - barMargin - cancelWidth, (h - fieldHeight) / 2, cancelWidth, fieldHeight});
}

void SearchBar::touchEnded(Point p) {
    // Takes touches in the box but beside the narrower text field, such as on its left 26 points.
    if (!fieldBox_.contains(p) || field_->isFirstResponder() || !field_->enabled()) return;
    if (!textFieldShouldBeginEditing(*field_)) return;
    field_->becomeFirstResponder();
}

void SearchBar::editingChanged(Object*) {
    if (auto d = delegate()) d->textDidChange(*this, field_->text());
}

void SearchBar::cancelTouched(Object*) {
    cancel();
}

bool SearchBar::textFieldShouldBeginEditing(TextField&) {
    auto d = delegate();
    return d ? d->searchBarShouldBeginEditing(*this) : true;
}

void SearchBar::textFieldDidBeginEditing(TextField&) {
    if (auto d = delegate()) d->searchBarTextDidBeginEditing(*this);
}

void SearchBar::textFieldDidEndEditing(TextField&) {
    if (auto d = delegate()) d->searchBarTextDidEndEditing(*this);
}

bool SearchBar::textFieldShouldReturn(TextField&) {
    if (auto d = delegate()) d->searchBarSearchButtonClicked(*this);
    // The delegate hears of the search first, while the field has not yet been told to resign.
    field_->resignFirstResponder();
    return true;
}

}  // namespace platform
