#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace platform {

class SearchBar;

// What a search bar tells its delegate; every message is optional.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    virtual void textDidChange(SearchBar&, const std::string& /*searchText*/) {}
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

// A bar with one rounded search field (a magnifier, the typed text or the
// placeholder) and a Cancel button that shows while the owner wants it. It
// reports typing, the Search key and Cancel to its delegate.
class SearchBar : public View, public TextFieldDelegate {
public:
    static constexpr float defaultHeight = 44;

    // Made through the factory: the field and the button call back into the bar.
    static std::shared_ptr<SearchBar> create(Rect frame = {0, 0, 320, defaultHeight});

    const std::string& text() const { return field_->text(); }
    // Sets the text as typing would: the delegate hears of the change.
    void setText(const std::string& text);
    const std::optional<std::string>& placeholder() const { return field_->placeholder(); }
    void setPlaceholder(std::optional<std::string> p) { field_->setPlaceholder(std::move(p)); }
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool on, bool animated = false);

    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> d) { delegate_ = std::move(d); }

    const std::shared_ptr<TextField>& searchField() const { return field_; }
    const std::shared_ptr<Button>& cancelButton() const { return cancel_; }
    // The rounded box the field sits in, in the bar's coordinates.
    Rect fieldBox() const { return fieldBox_; }

    // What a touch on Cancel does; the Escape key while typing in the field too.
    void cancel();
    void cancelOperation() override { cancel(); }

    void layoutSubviews() override;
    // A touch on the magnifier or the box's margin starts typing too.
    void touchBegan(Point) override {}
    void touchMoved(Point) override {}
    void touchEnded(Point p) override;
    Size sizeThatFits(Size size) const override { return {size.width, defaultHeight}; }

    bool textFieldShouldBeginEditing(TextField&) override;
    void textFieldDidBeginEditing(TextField&) override;
    void textFieldDidEndEditing(TextField&) override;
    bool textFieldShouldReturn(TextField&) override;

private:
    explicit SearchBar(Rect frame);
    void editingChanged(Object* sender);
    void cancelTouched(Object* sender);

    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    std::weak_ptr<SearchBarDelegate> delegate_;
    Rect fieldBox_;
    bool showsCancel_ = false;
};

}  // namespace platform
