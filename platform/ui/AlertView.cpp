/*
 * Shows message panels with a title, a text and buttons, and reports the chosen button to a
 * delegate. show() builds the child views, adds the alert to a process-wide list and lays it out;
 * being in that list is what visible() means. A button's tag carries its index from build()
 * through buttonTouched() to dismissWithClickedButtonIndex(), which takes the alert off the list
 * and then calls the delegate.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/graphics/Font.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
// The list shares ownership, so a shown alert lives on when its creator lets go of it.
std::vector<std::shared_ptr<AlertView>>& alerts() {
    static std::vector<std::shared_ptr<AlertView>> shown;
    return shown;
}
const float panelWidth = 284;
}  // namespace

AlertView::AlertView(std::optional<std::string> title, std::optional<std::string> message,
                     std::weak_ptr<AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
    // A cancel title always takes index 0 and moves the others up by one: "No" with "Yes" and
    // "Later" gives 0, 1 and 2.
    if (cancelButtonTitle) {
        cancelIndex_ = 0;
        buttonTitles_.push_back(*cancelButtonTitle);
    }
    for (auto& t : otherButtonTitles) buttonTitles_.push_back(t);
    setBackgroundColor(Color{0, 0, 0, 0.4f});
}

std::string AlertView::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < numberOfButtons() ? buttonTitles_[i] : std::string();
}

// Answers the new button's index. build() makes the buttons from the titles, so add titles before
// show().
int AlertView::addButtonWithTitle(const std::string& title) {
    buttonTitles_.push_back(title);
    return numberOfButtons() - 1;
}

std::shared_ptr<Button> AlertView::buttonAtIndex(int i) const {
    return i >= 0 && i < static_cast<int>(buttons_.size()) ? buttons_[i] : nullptr;
}

const std::vector<std::shared_ptr<AlertView>>& AlertView::shownAlerts() {
    return alerts();
}

void AlertView::dismissAll() {
    // The copy keeps the alerts alive while they are removed. No delegate is told.
    auto all = alerts();
    alerts().clear();
    for (auto& a : all) a->removeFromSuperview();
}

bool AlertView::visible() const {
    for (auto& a : alerts())
        if (a.get() == this) return true;
    return false;
}

void AlertView::build() {
    // Goes through a copy, because removing a view changes the list of subviews.
    for (auto& s : std::vector(subviews())) s->removeFromSuperview();
    buttons_.clear();
    panel_ = std::make_shared<View>();
    panel_->setBackgroundColor(Color{0.11f, 0.2f, 0.42f, 0.92f});
    panel_->setName("alert panel");
    addSubview(panel_);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::boldSystemFont(17));
    titleLabel_->setTextColor(Color::white());
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(title_);
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setFont(Font::systemFont(15));
    messageLabel_->setTextColor(Color::white());
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setText(message_);
    panel_->addSubview(titleLabel_);
    panel_->addSubview(messageLabel_);
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto b = std::make_shared<Button>(ButtonType::Custom);
        b->setTitle(buttonTitles_[i], ControlStateNormal);
        // Beside other buttons the cancel button is in the regular weight; a lone button is bold
        // even when it cancels.
        b->setFont(i == cancelIndex_ && numberOfButtons() > 1 ? Font::systemFont(17)
                                                              : Font::boldSystemFont(17));
        b->setTag(i);
        b->addTarget(Action(self, &AlertView::buttonTouched), ControlEventTouchUpInside);
        panel_->addSubview(b);
        buttons_.push_back(b);
    }
}

void AlertView::show() {
    // Showing an alert twice would list it twice and rebuild its buttons.
    if (visible()) return;
    build();
    // shared_from_this() needs the alert to be owned by a shared_ptr already.
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    alerts().push_back(self);
    if (auto w = Window::keyWindow())
        setFrame(w->bounds());
    else
        setFrame({0, 0, 320, 480});
    setNeedsLayout();
    layoutIfNeeded();
}

// Stacks title, message and buttons from the top while y grows into the panel's height, then
// centres the panel. The inner width is 284 - 24 = 260, so a pair of buttons is 126 wide each, at
// x = 12 and x = 146.
void AlertView::layoutSubviews() {
    if (!panel_) return;
    float W = frame().width(), H = frame().height();
    float inner = panelWidth - 24;
    float y = 16;
    auto measure = [&](const std::shared_ptr<Label>& l) {
        // A missing or empty text takes no height, and for the title the 8 points below it go too.
        if (!l->text() || l->text()->empty()) return 0.f;
        return l->font().measureWrapped(*l->text(), {inner, H * 0.6f}).height;
    };
    float th = measure(titleLabel_);
    titleLabel_->setFrame({12, y, inner, th});
    y += th + (th > 0 ? 8 : 0);
    float mh = measure(messageLabel_);
    messageLabel_->setFrame({12, y, inner, mh});
    y += mh + 16;
    int n = numberOfButtons();
    if (n == 2) {
        float bw = (inner - 8) / 2;
        // The cancel button sits at the left of a pair.
        buttons_[0]->setFrame({12, y, bw, 43});
        buttons_[1]->setFrame({12 + bw + 8, y, bw, 43});
        y += 43 + 12;
    } else {
        for (int i = 0; i < n; ++i) {
            buttons_[i]->setFrame({12, y, inner, 43});
            y += 43 + 8;
        }
        // Brings the last button's 8 points up to the same 12 at the bottom as under a pair.
        y += 4;
    }
    panel_->setFrame({std::floor((W - panelWidth) / 2), std::floor((H - y) / 2), panelWidth, y});
}

void AlertView::buttonTouched(Object* sender) {
    auto* b = dynamic_cast<Button*>(sender);
    if (b) dismissWithClickedButtonIndex(b->tag(), true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    // Holds the alert through the delegate calls, since the list may have had the last other
    // reference.
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    auto& list = alerts();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    // The alert is off the list by now, so visible() is false inside the callback. The delegate is
    // fetched anew for the second call, as the first may have changed or released it.
    if (auto d = delegate()) d->clickedButtonAtIndex(*this, index);
    if (auto d = delegate()) d->didDismissWithButtonIndex(*this, index);
}

}  // namespace platform
