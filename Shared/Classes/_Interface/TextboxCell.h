/*
 * Declares a table row that owns one text view and fits it to the row; callers reach the text
 * through the shared view.
 */
#pragma once

#include <optional>
#include <string>

#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"

// A row holding a multi-line text view.
class TextboxCell : public platform::TableViewCell {
public:
    explicit TextboxCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                         std::optional<std::string> reuseIdentifier = std::nullopt);
    // The rectangle is unused; this form only passes on the identifier with the default style.
    TextboxCell(platform::Rect, std::optional<std::string> reuseIdentifier)
        : TextboxCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}

    const std::shared_ptr<platform::TextView>& textView() const { return textView_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::TextView> textView_;
};
