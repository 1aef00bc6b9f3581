#pragma once

#include <functional>
#include <memory>

namespace platform {

class View;

// The one view that takes typed text (the window has one keyboard). A view may
// ask for it before it is in the window: a screen gives its field the keyboard
// while it is being built, and the keyboard is up once the screen shows.
class Responder {
public:
    static std::shared_ptr<View> firstResponder();
    // Resigns the previous responder (didResignFirstResponder) and makes view
    // the responder (didBecomeFirstResponder); nullptr leaves none.
    static void setFirstResponder(const std::shared_ptr<View>& view);
    // Called whenever the responder changes (the window host turns SDL's text
    // input on and off with it).
    static void setObserver(std::function<void(View*)> observer);
};

}  // namespace platform
