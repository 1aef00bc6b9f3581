/*
 * Setters write one table entry per state, and the getters search those tables through pick(),
 * which falls back to other states. Title colours get extra rules before that search, because
 * rounded buttons have built-in colours for the disabled and highlighted states.
 */
#include "platform/ui/Button.h"

#include "platform/graphics/Font.h"

namespace platform {

namespace {
// The platform's default title colours: blue-grey text on rounded buttons,
// white on custom ones, grey while disabled.
const Color roundedTitle{0.196f, 0.31f, 0.522f, 1};
const Color disabledTitle = Color::gray(0.5f);
}  // namespace

// The four icon types have a fixed size of 18 by 19, so only the origin of the given frame counts
// for them.
Button::Button(ButtonType type, Rect frame) : Control(frame), type_(type) {
    if (type == ButtonType::InfoDark || type == ButtonType::InfoLight ||
        type == ButtonType::DetailDisclosure || type == ButtonType::ContactAdd)
        setFrame({frame.x(), frame.y(), 18, 19});
}

template <class T>
T Button::pick(const std::map<unsigned, T>& table, unsigned state, T fallback) {
    // Exact state first, then the single flags in the order the toolkit tries
    // them, then normal.
    for (unsigned s : {state, state & ControlStateDisabled, state & ControlStateHighlighted,
                       state & ControlStateSelected, unsigned(ControlStateNormal)}) {
        auto it = table.find(s);
        // An entry holding nullopt or a null image counts as missing and the search goes on. An
        // empty title string is a value and ends it.
        if (it != table.end() && it->second) return it->second;
    }
    return fallback;
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
    titles_[state] = std::move(title);
}
std::optional<std::string> Button::titleForState(unsigned state) const {
    return pick<std::optional<std::string>>(titles_, state, std::nullopt);
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
    titleColors_[state] = color;
}
Color Button::titleColorForState(unsigned state) const {
    Color fallback = type_ == ButtonType::RoundedRect ? roundedTitle : Color::white();
    // Disabled is tested before highlighted, so a rounded button in both states without a disabled
    // colour of its own is grey, not white.
    if (state & ControlStateDisabled) {
        auto it = titleColors_.find(ControlStateDisabled);
        if (it != titleColors_.end() && it->second) return *it->second;
        if (type_ == ButtonType::RoundedRect) return disabledTitle;
    }
    // Without a highlighted colour of its own a pressed rounded button turns white, even when a
    // normal colour was set. The general search would have returned that normal colour.
    if (state & ControlStateHighlighted && type_ == ButtonType::RoundedRect) {
        auto it = titleColors_.find(ControlStateHighlighted);
        if (it == titleColors_.end() || !it->second) return Color::white();
    }
    return pick<std::optional<Color>>(titleColors_, state, fallback).value_or(fallback);
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state) {
    images_[state] = std::move(image);
}
std::shared_ptr<Image> Button::imageForState(unsigned state) const {
    return pick(images_, state, {});
}
void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state) {
    backgrounds_[state] = std::move(image);
}
std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
    return pick(backgrounds_, state, {});
}

Size Button::sizeThatFits(Size) const {
    Size t = font_.measureLine(currentTitle().value_or(""));
    // A title measuring 80 by 18 gives 104 by 37, since 18 + 12 = 30 is under the minimum height.
    // Only text higher than 25 makes the button grow beyond 37.
    return {t.width + 24, std::max(t.height + 12, 37.f)};
}

}  // namespace platform
