#pragma once

#include <optional>
#include <string>

#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"

// A row with the cell's text at the left and an on/off switch at the right.
class CheckboxCell : public platform::TableViewCell {
public:
    explicit CheckboxCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                          std::optional<std::string> reuseIdentifier = std::nullopt);
    CheckboxCell(platform::Rect frame, std::optional<std::string> reuseIdentifier)
        : CheckboxCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
        (void)frame;
    }

    const std::shared_ptr<platform::Switch>& checkbox() const { return checkbox_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Switch> checkbox_;
};
