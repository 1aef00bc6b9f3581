#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

class TableView;

enum class TableViewCellStyle : int { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessory : int {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3
};
enum class TableViewCellSelectionStyle : int { None = 0, Blue = 1, Gray = 2 };
enum class TableViewCellEditingStyle : int { None = 0, Delete = 1, Insert = 2 };

// One row of a table: a content view with the text, detail and image of its
// style, an accessory at the right, and the editing control at the left while
// the table edits.
class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                           std::optional<std::string> reuseIdentifier = std::nullopt);
    // The older construction: a frame and a reuse identifier, default style.
    TableViewCell(Rect frame, std::optional<std::string> reuseIdentifier);

    TableViewCellStyle style() const { return style_; }
    const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // Made on first use and placed by the style's layout.
    std::shared_ptr<Label> textLabel();
    // Value-1, value-2 and subtitle cells only; nullptr for the default style.
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();
    bool hasTextLabel() const { return textLabel_ != nullptr; }

    TableViewCellAccessory accessoryType() const { return accessory_; }
    void setAccessoryType(TableViewCellAccessory a) {
        accessory_ = a;
        setNeedsLayout();
    }
    TableViewCellAccessory editingAccessoryType() const { return editingAccessory_; }
    void setEditingAccessoryType(TableViewCellAccessory a) {
        editingAccessory_ = a;
        setNeedsLayout();
    }
    std::shared_ptr<View> accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> v);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }

    bool selected() const { return selected_; }
    void setSelected(bool on, bool animated = false);
    bool highlighted() const { return highlighted_; }
    void setHighlighted(bool on);
    bool editing() const { return editing_; }
    void setEditing(bool on, bool animated = false);
    TableViewCellEditingStyle editingStyle() const { return editingStyle_; }
    bool showingDeleteConfirmation() const { return deleteConfirmation_; }

    // The accessory in force: the editing one while editing.
    TableViewCellAccessory currentAccessory() const { return editing_ ? editingAccessory_ : accessory_; }
    // Set by the table while it lays the cell out.
    bool grouped() const { return grouped_; }
    float groupedMargin() const { return margin_; }

    void layoutSubviews() override;
    virtual void prepareForReuse() {}

private:
    friend class TableView;
    std::shared_ptr<TableView> table() const;

    TableViewCellStyle style_;
    std::optional<std::string> reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_, detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> accessoryView_;
    TableViewCellAccessory accessory_ = TableViewCellAccessory::None;
    TableViewCellAccessory editingAccessory_ = TableViewCellAccessory::None;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
    TableViewCellEditingStyle editingStyle_ = TableViewCellEditingStyle::None;
    bool selected_ = false, highlighted_ = false, editing_ = false, deleteConfirmation_ = false;
    bool grouped_ = false;
    float margin_ = 0;
};

}  // namespace platform
