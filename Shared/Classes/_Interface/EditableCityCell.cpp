/*
 * Puts city, state and zip fields side by side in one row, styled alike by a shared helper and
 * sized in proportion to the content width.
 */
#include "EditableCityCell.h"

#include "FormCellColors.h"

EditableCityCell::EditableCityCell(platform::TableViewCellStyle style,
                                   std::optional<std::string> reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    auto make = [] {
        auto f = std::make_shared<platform::TextField>();
        f->setFont(platform::Font::systemFont(17));
        f->setTextColor(ValueBlue);
        f->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
        return f;
    };
    txtCity_ = make();
    txtState_ = make();
    txtZip_ = make();
    contentView()->addSubview(txtCity_);
    addSubview(txtState_);
    addSubview(txtZip_);
}

void EditableCityCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    platform::Rect C = contentView()->frame();
    float W = C.width(), H = C.height();
    // The shares are 8, 3 and 5 sixteenths: at W 320 the fields are 160, 60 and 100 wide, starting
    // at 10, 170 and 230.
    txtCity_->setFrame({10, 0, W * 8 / 16, H});
    txtState_->setFrame({10 + W * 8 / 16, 0, W * 3 / 16, H});
    txtZip_->setFrame({10 + W * 11 / 16, 0, W * 5 / 16, H});
}
