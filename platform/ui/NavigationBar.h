#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace platform {

// The bar at the top of a navigation stack: the top screen's title, its right
// button, and its left button or else the back button.
class NavigationBar : public View {
public:
    static constexpr float height = 44;

    explicit NavigationBar(Rect frame = {});

    // The items of the stack, bottom first; back is called by the back button.
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items,
                  std::vector<std::optional<std::string>> titles, std::function<void()> back);

    std::optional<std::string> shownTitle() const { return title_; }
    std::shared_ptr<Button> backButton() const { return backButton_; }
    std::shared_ptr<Button> leftButton() const { return leftButton_; }
    std::shared_ptr<Button> rightButton() const { return rightButton_; }
    // The item a bar button stands for (nullptr for the back button).
    std::shared_ptr<BarButtonItem> itemForButton(const Button& b) const;

    void layoutSubviews() override;
    bool layoutIsStale() const override { return generation_ != BarButtonItem::generation(); }

private:
    std::shared_ptr<Button> makeButton(const std::shared_ptr<BarButtonItem>& item,
                                       const std::shared_ptr<Button>& shown);
    void rebuild();
    static float sizeFor(const std::optional<std::string>& title);
    void backTouched(Object*);
    void itemTouched(Object* sender);

    std::vector<std::shared_ptr<NavigationItem>> items_;
    std::vector<std::optional<std::string>> titles_;
    std::function<void()> back_;
    std::optional<std::string> title_;
    // The previous screen's title, which the back button shows while it leaves the title room.
    std::optional<std::string> backTitle_;
    std::shared_ptr<Button> backButton_, leftButton_, rightButton_;
    std::shared_ptr<BarButtonItem> leftItem_, rightItem_;
    unsigned generation_ = ~0u;
};

// Bar buttons: the renderer draws them as bordered bar buttons, the back button
// with its arrow shape.
class BarButton : public Button {
public:
    enum class Kind { Plain, Bordered, Done, Back };
    explicit BarButton(Kind kind) : Button(ButtonType::Custom), kind_(kind) {}
    Kind kind() const { return kind_; }
    std::shared_ptr<BarButtonItem> item() const { return item_.lock(); }
    // Back always leaves; another bar button as its item says.
    bool endsWaits() const override {
        auto i = item();
        return kind_ == Kind::Back || (i && i->endsWaits());
    }
    void setItem(const std::shared_ptr<BarButtonItem>& item) { item_ = item; }

private:
    Kind kind_;
    std::weak_ptr<BarButtonItem> item_;
};

}  // namespace platform
