/*
 * Builds a table row and works out where its parts go. The labels and the image view are made on
 * first request and placed inside the content view. Setters that affect geometry store their state
 * and ask for a layout, so layoutSubviews is the one place that turns this state into frames. It
 * first reserves room at both sides for margin, editing control and accessory, then arranges the
 * content view's children by style.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>

#include "platform/graphics/Font.h"
#include "platform/ui/TableView.h"

namespace platform {

namespace {
const Color detailBlue{0.22f, 0.33f, 0.53f, 1};
const float editingControlWidth = 32;
const float deleteButtonWidth = 70;

// Only reserves room at the right edge and creates no view. The disclosure indicator and the
// checkmark share the default width.
float accessoryWidth(TableViewCellAccessory a) {
    switch (a) {
        case TableViewCellAccessory::None:
            return 0;
        case TableViewCellAccessory::DetailDisclosureButton:
            return 40;
        default:
            return 30;
    }
}
}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    contentView_ = std::make_shared<View>(bounds());
    addSubview(contentView_);
    setBackgroundColor(Color::white());
}

TableViewCell::TableViewCell(Rect frame, std::optional<std::string> reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    // An empty frame leaves the 320 by 44 one from the delegated constructor in place.
    if (!frame.isEmpty()) setFrame(frame);
}

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        textLabel_->setFont(Font::boldSystemFont(style_ == TableViewCellStyle::Value2 ? 12 : 17));
        if (style_ == TableViewCellStyle::Value2) {
            textLabel_->setTextColor(detailBlue);
            textLabel_->setTextAlignment(TextAlignment::Right);
        }
        textLabel_->setHighlightedTextColor(Color::white());
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    // Callers must check for null here, since the default style has no detail label.
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>();
        switch (style_) {
            case TableViewCellStyle::Value1:
                detailTextLabel_->setFont(Font::systemFont(17));
                detailTextLabel_->setTextColor(detailBlue);
                detailTextLabel_->setTextAlignment(TextAlignment::Right);
                break;
            case TableViewCellStyle::Value2:
                detailTextLabel_->setFont(Font::boldSystemFont(15));
                break;
            default:
                detailTextLabel_->setFont(Font::systemFont(14));
                detailTextLabel_->setTextColor(Color::gray(0.5f));
        }
        detailTextLabel_->setHighlightedTextColor(Color::white());
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    // The old view is detached at once, but the new one is attached only by a layout outside
    // editing and delete confirmation. Null brings back the width of the accessory type.
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(v);
    setNeedsLayout();
}

void TableViewCell::setSelected(bool on, bool) {
    selected_ = on;
    setHighlighted(on);
}

void TableViewCell::setHighlighted(bool on) {
    // With selection style None a cell can be selected yet not highlighted, so its labels keep
    // their normal colours.
    highlighted_ = on && selectionStyle_ != TableViewCellSelectionStyle::None;
    for (auto& l : {textLabel_, detailTextLabel_})
        if (l) l->setHighlighted(highlighted_);
}

void TableViewCell::setEditing(bool on, bool) {
    editing_ = on;
    // Leaving editing also drops a pending confirmation, otherwise the next layout would still
    // reserve room for the delete button.
    if (!on) deleteConfirmation_ = false;
    setNeedsLayout();
}

// Climbs the whole superview chain, so the table need not be the direct parent. Returns null while
// the cell is in no table.
std::shared_ptr<TableView> TableViewCell::table() const {
    for (View* v = superviewPtr(); v; v = v->superviewPtr())
        if (auto t = dynamic_cast<TableView*>(v))
            return std::static_pointer_cast<TableView>(t->shared_from_this());
    return nullptr;
}

void TableViewCell::layoutSubviews() {
    float W = frame().width(), H = frame().height();
    // The margin counts only for grouped cells and is applied at both sides.
    float margin = grouped_ ? margin_ : 0;
    float left =
        margin + (editing_ && editingStyle_ != TableViewCellEditingStyle::None ? editingControlWidth : 0);
    float right = margin;
    // The confirmation takes precedence over an accessory, which in turn gives way to the
    // accessory type while editing.
    if (deleteConfirmation_) {
        right += deleteButtonWidth + 10;
    } else if (accessoryView_ && !editing_) {
        right += accessoryView_->frame().width() + 10;
        // Attached only when it isn't a child yet, so repeated layouts don't add it again. The
        // view keeps its own size and is centred vertically.
        if (accessoryView_->superviewPtr() != this) addSubview(accessoryView_);
        Rect a = accessoryView_->frame();
        accessoryView_->setFrame({W - margin - 10 - a.width(), (H - a.height()) / 2, a.width(), a.height()});
    } else {
        right += accessoryWidth(currentAccessory());
    }
    // Hidden rather than removed, so it can reappear once editing ends.
    if (accessoryView_) accessoryView_->setHidden(editing_ || deleteConfirmation_);
    // A plain 320 wide cell with a disclosure indicator, not editing, has left 0 and right 30, so
    // its content is 290 wide. The clamp keeps a narrow cell from getting a negative width.
    contentView_->setFrame({left, 0, std::max(0.f, W - left - right), H});

    float CW = contentView_->frame().width(), CH = H;
    float textX = 10;
    // An image view without an image takes no room. In a 44 high row the side is 36, the image
    // sits at y 4 and the text starts at 55.
    if (imageView_ && imageView_->image()) {
        float side = std::min(CH - 8, 40.f);
        imageView_->setFrame({9, (CH - side) / 2, side, side});
        textX = 9 + side + 10;
    }
    switch (style_) {
        case TableViewCellStyle::Default:
            if (textLabel_) textLabel_->setFrame({textX, 0, std::max(0.f, CW - textX - 10), CH});
            break;
        case TableViewCellStyle::Value1: {
            float dw = 0;
            if (detailTextLabel_) {
                // The detail is measured first and capped at 60 percent, so the title keeps some
                // room. With content 300 wide and a detail of 80, the detail starts at 210 and the
                // title runs from 10 to 200.
                dw = std::min(detailTextLabel_->font().measureLine(detailTextLabel_->textOrEmpty()).width,
                              CW * 0.6f);
                detailTextLabel_->setFrame({CW - 10 - dw, 0, dw, CH});
            }
            if (textLabel_) textLabel_->setFrame({textX, 0, std::max(0.f, CW - textX - dw - 20), CH});
            break;
        }
        case TableViewCellStyle::Value2:
            if (textLabel_) textLabel_->setFrame({10, 0, 67, CH});
            if (detailTextLabel_) detailTextLabel_->setFrame({83, 0, std::max(0.f, CW - 93), CH});
            break;
        case TableViewCellStyle::Subtitle:
            // At a height of 44 the title spans 2 to 26.2 and the detail 24.2 to 42.
            if (textLabel_) textLabel_->setFrame({textX, 2, std::max(0.f, CW - textX - 10), CH * 0.55f});
            if (detailTextLabel_)
                detailTextLabel_->setFrame(
                    {textX, CH * 0.55f, std::max(0.f, CW - textX - 10), CH * 0.45f - 2});
            break;
    }
}

}  // namespace platform
