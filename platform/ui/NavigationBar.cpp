#include "platform/ui/NavigationBar.h"

#include <algorithm>

#include "platform/graphics/Font.h"

namespace platform {

NavigationBar::NavigationBar(Rect frame) : View(frame) {
    setBackgroundColor(Color{0.427f, 0.518f, 0.635f, 1});
    setAutoresizingMask(AutoresizingFlexibleWidth);
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items,
                             std::vector<std::optional<std::string>> titles, std::function<void()> back) {
    items_ = std::move(items);
    titles_ = std::move(titles);
    back_ = std::move(back);
    generation_ = ~0u;
    setNeedsLayout();
}

std::shared_ptr<BarButtonItem> NavigationBar::itemForButton(const Button& b) const {
    if (leftButton_.get() == &b) return leftItem_;
    if (rightButton_.get() == &b) return rightItem_;
    return nullptr;
}

std::shared_ptr<Button> NavigationBar::makeButton(const std::shared_ptr<BarButtonItem>& item) {
    auto kind = item->style() == BarButtonItemStyle::Done    ? BarButton::Kind::Done
                : item->style() == BarButtonItemStyle::Plain ? BarButton::Kind::Plain
                                                             : BarButton::Kind::Bordered;
    auto b = std::make_shared<BarButton>(kind);
    b->setItem(item);
    b->setTitle(item->title(), ControlStateNormal);
    b->setFont(Font::boldSystemFont(12));
    b->setEnabled(item->enabled());
    b->addTarget(
        Action(std::static_pointer_cast<NavigationBar>(shared_from_this()), &NavigationBar::itemTouched),
        ControlEventTouchUpInside);
    return b;
}

void NavigationBar::itemTouched(Object* sender) {
    auto* button = dynamic_cast<BarButton*>(sender);
    if (!button) return;
    if (auto item = button->item()) item->tap();
}

void NavigationBar::backTouched(Object*) {
    if (back_) back_();
}

void NavigationBar::layoutSubviews() {
    generation_ = BarButtonItem::generation();
    for (auto& b : {backButton_, leftButton_, rightButton_})
        if (b) b->removeFromSuperview();
    backButton_ = leftButton_ = rightButton_ = nullptr;
    leftItem_ = rightItem_ = nullptr;
    title_.reset();
    if (items_.empty()) return;
    auto& top = items_.back();
    title_ = top->title() ? top->title() : titles_.back();
    float W = frame().width();
    auto sizeFor = [](const std::optional<std::string>& t) {
        return std::clamp(Font::boldSystemFont(12).measureLine(t.value_or("")).width + 20, 32.f, 120.f);
    };
    if (top->leftBarButtonItem()) {
        leftItem_ = top->leftBarButtonItem();
        leftButton_ = makeButton(leftItem_);
        leftButton_->setFrame({5, 7, sizeFor(leftItem_->title()), 30});
        addSubview(leftButton_);
    } else if (items_.size() > 1 && !top->hidesBackButton()) {
        auto& previous = items_[items_.size() - 2];
        std::optional<std::string> backTitle = previous->backBarButtonItem()
                                                   ? previous->backBarButtonItem()->title()
                                               : previous->title() ? previous->title()
                                                                   : titles_[items_.size() - 2];
        if (!backTitle || backTitle->empty() || sizeFor(backTitle) >= 120) backTitle = "Back";
        backButton_ = std::make_shared<BarButton>(BarButton::Kind::Back);
        backButton_->setTitle(backTitle, ControlStateNormal);
        backButton_->setFont(Font::boldSystemFont(12));
        backButton_->setFrame({5, 7, sizeFor(backTitle) + 6, 30});
        backButton_->addTarget(
            Action(std::static_pointer_cast<NavigationBar>(shared_from_this()), &NavigationBar::backTouched),
            ControlEventTouchUpInside);
        addSubview(backButton_);
    }
    if (top->rightBarButtonItem()) {
        rightItem_ = top->rightBarButtonItem();
        rightButton_ = makeButton(rightItem_);
        float w = sizeFor(rightItem_->title());
        rightButton_->setFrame({W - 5 - w, 7, w, 30});
        rightButton_->setAutoresizingMask(AutoresizingFlexibleLeftMargin);
        addSubview(rightButton_);
    }
}

}  // namespace platform
