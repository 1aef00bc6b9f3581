/*
 * Four tables keyed by state bits hold what was set for a button. The getters ending in ForState
 * resolve a given state, and those starting with current do the same for the control's present
 * state(). No result is cached, so a change of state or of a table entry counts from the next
 * call.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

namespace platform {

class Image;

enum class ButtonType : int {
    Custom = 0,
    RoundedRect = 1,
    DetailDisclosure = 2,
    InfoLight = 3,
    InfoDark = 4,
    ContactAdd = 5
};

// A button with a title, an image and a background image per control state;
// a state without its own falls back to the normal state's.
class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom, Rect frame = {});
    // A button has to be owned by a shared_ptr before it is touched, because sending its actions
    // calls shared_from_this().
    static std::shared_ptr<Button> buttonWithType(ButtonType type) { return std::make_shared<Button>(type); }

    ButtonType buttonType() const { return type_; }

    // The state is stored as an exact key: a title for highlighted and selected together is a
    // separate entry from the titles of the single flags. Passing nullopt lets the state fall back
    // again.
    void setTitle(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state);
    // Unlike the title and image getters this one has a result for every state, ending in a
    // default that depends on the button type.
    Color titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<Image> image, unsigned state);
    std::shared_ptr<Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, unsigned state);
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    Color currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    const Font& font() const { return font_; }
    void setFont(Font f) { font_ = std::move(f); }

    // The argument is ignored; the size follows from the current title and the font alone.
    Size sizeThatFits(Size size) const override;

private:
    template <class T>
    static T pick(const std::map<unsigned, T>& table, unsigned state, T fallback);

    ButtonType type_;
    Font font_ = Font::boldSystemFont(15);
    std::map<unsigned, std::optional<std::string>> titles_;
    std::map<unsigned, std::optional<Color>> titleColors_;
    std::map<unsigned, std::shared_ptr<Image>> images_;
    std::map<unsigned, std::shared_ptr<Image>> backgrounds_;
};

}  // namespace platform
