/*
 * Declares a table row that owns three text fields; the accessors return const references to the
 * shared pointers, so a caller can change a field but cannot swap it for another.
 */
#pragma once

#include <optional>
#include <string>

#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

// One row with three fields: city, state and ZIP code.
class EditableCityCell : public platform::TableViewCell {
public:
    explicit EditableCityCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                              std::optional<std::string> reuseIdentifier = std::nullopt);
    // The rectangle is unnamed and unused: this form only forwards the identifier with the default
    // style.
    EditableCityCell(platform::Rect, std::optional<std::string> reuseIdentifier)
        : EditableCityCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}

    const std::shared_ptr<platform::TextField>& txtCity() const { return txtCity_; }
    const std::shared_ptr<platform::TextField>& txtState() const { return txtState_; }
    const std::shared_ptr<platform::TextField>& txtZip() const { return txtZip_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::TextField> txtCity_, txtState_, txtZip_;
};
