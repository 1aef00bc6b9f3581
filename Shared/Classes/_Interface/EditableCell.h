/*
 * Declares a form row whose owner works directly on the two views it exposes: typed text is read
 * from the field, and the caption is set on the label.
 */
#pragma once

#include <optional>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

// A text-entry row, with an optional bold caption at its left.
class EditableCell : public platform::TableViewCell {
public:
    explicit EditableCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                          std::optional<std::string> reuseIdentifier = std::nullopt);
    // The frame is ignored; the row is built in the default style.
    EditableCell(platform::Rect, std::optional<std::string> reuseIdentifier)
        : EditableCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}

    const std::shared_ptr<platform::TextField>& textField() const { return textField_; }
    const std::shared_ptr<platform::Label>& placeholderLabel() const { return placeholderLabel_; }
    // Must run again after the caption's text or width changes.
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::TextField> textField_;
    std::shared_ptr<platform::Label> placeholderLabel_;
};
