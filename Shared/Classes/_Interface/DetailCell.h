#pragma once

#include <optional>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// A read-only row of two columns: a caption of the width the screen sets, and
// the value beside it; two looks (the default, and the settings look).
class DetailCell : public platform::TableViewCell {
public:
    explicit DetailCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                        std::optional<std::string> reuseIdentifier = std::nullopt);
    DetailCell(platform::Rect, std::optional<std::string> reuseIdentifier)
        : DetailCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}

    const std::shared_ptr<platform::Label>& Header() const { return header_; }
    const std::shared_ptr<platform::Label>& Content() const { return content_; }
    int HeaderWidth() const { return headerWidth_; }
    // Takes effect at the next layout.
    void setHeaderWidth(int width) { headerWidth_ = width; }
    bool settingsStyle() const { return settingsStyle_; }
    void setSettingsStyle(bool on);

    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Label> header_, content_;
    int headerWidth_ = 0;
    bool settingsStyle_ = false;
};
