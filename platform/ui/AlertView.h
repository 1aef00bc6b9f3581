#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, int /*index*/) {}
    virtual void didDismissWithButtonIndex(AlertView&, int /*index*/) {}
};

// A message box above everything else in the window, with its buttons. The
// cancel button, when there is one, has index 0; the others follow in order.
class AlertView : public View {
public:
    AlertView(std::optional<std::string> title, std::optional<std::string> message,
              std::weak_ptr<AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
              std::vector<std::string> otherButtonTitles = {});

    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& message() const { return message_; }
    int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
    std::string buttonTitleAtIndex(int i) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    int addButtonWithTitle(const std::string& title);
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }

    void show();
    bool visible() const;
    // What a touch on button i does: tells the delegate, then goes away.
    void dismissWithClickedButtonIndex(int index, bool animated);
    std::shared_ptr<Button> buttonAtIndex(int i) const;
    std::shared_ptr<View> panel() const { return panel_; }

    // Alerts on screen, oldest first; the newest takes the touches.
    static const std::vector<std::shared_ptr<AlertView>>& shownAlerts();
    static void dismissAll();

    void layoutSubviews() override;

private:
    void buttonTouched(Object* sender);
    void build();

    std::optional<std::string> title_, message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> buttonTitles_;
    int cancelIndex_ = -1;
    std::shared_ptr<View> panel_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
    std::vector<std::shared_ptr<Button>> buttons_;
};

}  // namespace platform
