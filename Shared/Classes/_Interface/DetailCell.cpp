/*
 * Switches two labels between a default and a settings look. `setSettingsStyle` changes fonts,
 * colours and alignment at once, while `layoutSubviews` places the columns by the same flag, so a
 * change of style on a visible row needs a new layout to move them.
 */
#include "DetailCell.h"

#include "FormCellColors.h"

DetailCell::DetailCell(platform::TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    header_ = std::make_shared<platform::Label>();
    content_ = std::make_shared<platform::Label>();
    for (auto& l : {header_, content_}) {
        l->setBackgroundColor(platform::Color::clear());
        contentView()->addSubview(l);
    }
    // Run from the constructor so that the labels have fonts and colours before any caller picks a
    // style.
    setSettingsStyle(false);
}

void DetailCell::setSettingsStyle(bool on) {
    settingsStyle_ = on;
    using platform::Font;
    using platform::TextAlignment;
    if (!on) {
        header_->setFont(Font::boldSystemFont(12));
        header_->setTextColor(ValueBlue);
        header_->setTextAlignment(TextAlignment::Right);
        content_->setFont(Font::systemFont(14));
        content_->setTextColor(platform::Color::black());
        content_->setTextAlignment(TextAlignment::Left);
    } else {
        header_->setFont(Font::boldSystemFont(16));
        header_->setTextColor(platform::Color::black());
        header_->setTextAlignment(TextAlignment::Left);
        content_->setFont(Font::systemFont(16));
        content_->setTextColor(ValueBlue);
        content_->setTextAlignment(TextAlignment::Right);
    }
}

void DetailCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    platform::Rect B = contentView()->bounds();
    float W = B.width(), H = B.height(), HW = static_cast<float>(headerWidth_);
    // With W 300 and a header width of 100, the default value column runs from 110 to 300; in the
    // settings look it runs from 102 to 292, off the right edge.
    if (!settingsStyle_) {
        header_->setFrame({0, 1, HW, H - 1});
        content_->setFrame({HW + 10, 0, W - HW - 10, H});
    } else {
        header_->setFrame({10, 1, HW - 10, H - 1});
        content_->setFrame({HW + 2, 0, W - HW - 10, H});
    }
}
