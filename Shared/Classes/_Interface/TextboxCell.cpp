/*
 * Creates the text view once and resizes it at each layout.
 */
#include "TextboxCell.h"

TextboxCell::TextboxCell(platform::TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    textView_ = std::make_shared<platform::TextView>();
    addSubview(textView_);
}

void TextboxCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    // The text view is a child of the cell and not of contentView(), so the content view's frame
    // is the right base, not its bounds.
    textView_->setFrame(contentView()->frame().insetBy(10, 10));
}
