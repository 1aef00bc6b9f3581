/*
 * Gives the row's text the width that the switch leaves free. The base layout runs first, since
 * the label keeps the x it was given there.
 */
#include "CheckboxCell.h"

#include "KestrovaAppDelegate.h"

CheckboxCell::CheckboxCell(platform::TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    checkbox_ = std::make_shared<platform::Switch>();
    addSubview(checkbox_);
}

void CheckboxCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    platform::Rect C = contentView()->frame();
    float W = C.width(), H = C.height();
    auto text = textLabel();
    text->setFrame({text->frame().x(), 0, W - 105, H});
    bool phone = !appDelegate || appDelegate->deviceIsPhone();
    // In a content view 320 wide the switch starts at 225 on a phone and 260 on a tablet.
    checkbox_->setFrame(phone ? platform::Rect{W - 95, 10, 95, 27} : platform::Rect{W - 60, 10, 60, 27});
}
