/*
 * Fills and lays out a contact row from three labels made once in the constructor. Setting the
 * names picks texts and fonts and then requests a layout, because the last name's position depends
 * on the measured width of the first label's text. The check mark's hidden flag is the only record
 * of the checked state.
 */
#include "PeoplePickerCell.h"

#include <algorithm>

#include "platform/contacts/AddressBook.h"
#include "platform/graphics/Font.h"

PeoplePickerCell::PeoplePickerCell(platform::TableViewCellStyle style,
                                   std::optional<std::string> reuseIdentifier)
    : platform::TableViewCell(style, std::move(reuseIdentifier)) {
    firstName_ = std::make_shared<platform::Label>();
    firstName_->setBackgroundColor(platform::Color::clear());
    lastName_ = std::make_shared<platform::Label>();
    lastName_->setBackgroundColor(platform::Color::clear());
    checkmark_ = std::make_shared<platform::Label>();
    checkmark_->setText(std::string("\u2714"));
    checkmark_->setHidden(true);
    contentView()->addSubview(firstName_);
    contentView()->addSubview(lastName_);
    contentView()->addSubview(checkmark_);
}

void PeoplePickerCell::setFirstName(const std::optional<std::string>& first,
                                    const std::optional<std::string>& last) {
    // A last name without a first one goes into the first label, so the row starts at the left
    // without a gap.
    if (first) {
        firstName_->setText(first);
        lastName_->setText(last);
    } else if (last) {
        firstName_->setText(last);
        lastName_->setText(std::string());
    } else {
        firstName_->setText(std::string("No Name"));
        lastName_->setText(std::string());
    }
    bool byLast = platform::AddressBook::sortOrdering() == platform::NameSortOrdering::ByLastName;
    // Without a first name the only text sits in the first label, so that label is bold whatever
    // the sort order.
    if (byLast && first) {
        firstName_->setFont(platform::Font::systemFont(20));
        lastName_->setFont(platform::Font::boldSystemFont(20));
    } else {
        firstName_->setFont(platform::Font::boldSystemFont(20));
        lastName_->setFont(platform::Font::systemFont(20));
    }
    setNeedsLayout();
}

void PeoplePickerCell::setChecked(bool on) {
    checkmark_->setHidden(!on);
}

void PeoplePickerCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    platform::Rect r = contentView()->bounds();
    r.origin.x += 10;
    r.size.width = std::max(0.0f, r.size.width - 20);
    const std::string text = firstName_->text().value_or("");
    // With a content width of 320, r is 300 wide: a first name measuring 80 puts the last name at
    // x 97 with width 203, and the check mark at x 305.
    float w = std::min(firstName_->font().measureLine(text, r.size.width).width, r.size.width);
    firstName_->setFrame({10, 0, w, r.size.height});
    lastName_->setFrame({w + 17, 0, std::max(0.0f, r.size.width - w - 17), r.size.height});
    checkmark_->setFrame({r.size.width + 5, 0, 14, r.size.height});
}
