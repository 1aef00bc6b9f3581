/*
 * Builds a text field with a caption label and divides the row between them at each layout, by
 * whether the caption has text.
 */
#include "EditableCell.h"

#include "FormCellColors.h"

EditableCell::EditableCell(platform::TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    textField_ = std::make_shared<platform::TextField>();
    textField_->setFont(platform::Font::systemFont(17));
    textField_->setTextColor(ValueBlue);
    textField_->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    addSubview(textField_);
    placeholderLabel_ = std::make_shared<platform::Label>(platform::Rect{0, 0, 100, 44});
    placeholderLabel_->setFont(platform::Font::boldSystemFont(14));
    addSubview(placeholderLabel_);
}

void EditableCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    platform::Rect C = contentView()->frame();
    float W = C.width(), H = C.height();
    // Of the label's frame only the width is kept, so a caller sets the caption's room through it;
    // the constructor's default is 100.
    platform::Rect L = placeholderLabel_->frame();
    bool captioned = !placeholderLabel_->textOrEmpty().empty();
    placeholderLabel_->setHidden(!captioned);
    if (!captioned) {
        textField_->setFrame({C.x() + 10, C.y(), W - 20, H});
    } else {
        placeholderLabel_->setFrame({C.x() + 10, C.y() + 3, L.width(), H - 3});
        // With a caption 80 wide in a row of 320, the field starts at 90 and is 230 wide, ending
        // at the row's edge.
        textField_->setFrame({C.x() + 10 + L.width(), C.y(), W - 10 - L.width(), H});
    }
}
