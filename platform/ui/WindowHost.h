#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Geometry.h"

struct SDL_Window;
union SDL_Event;
struct _XDisplay;

namespace platform {

class View;
class Window;

// The application window on the display: an SDL2 window whose surface the
// renderer draws into, fed into the main run loop. Clicks are touches, the
// wheel scrolls, typing goes to the first responder; a resize gives the window
// its new shape (and so its orientation, and phone or tablet).
class WindowHost {
public:
    // Opens the display and a window of this size; nullptr (after a log line)
    // when there is no display.
    static std::unique_ptr<WindowHost> open(Size size);
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Shows this window's view tree and starts taking input for it.
    void attach(std::shared_ptr<Window> window);
    void render();
    // Handles every queued event; answers how many there were.
    int pump();
    // Frames drawn so far.
    long frames() const { return frames_; }

private:
    explicit WindowHost(SDL_Window* sdl);
    // An event from the display: input goes through Wait (held while a wait is under way),
    // the window's end at once.
    void take(const ::SDL_Event& e);
    void handle(const ::SDL_Event& e);
    // The enabled control under the point that ends waits, if any.
    std::shared_ptr<View> leavingControlAt(int x, int y);
    // Wakes the loop for the next frame that changes on its own.
    void scheduleRedraw();
    void writeViewTree();

    SDL_Window* sdl_;
    _XDisplay* display_ = nullptr;
    std::shared_ptr<Window> window_;
    std::vector<RunLoop::Id> sources_, checks_, timers_;
    bool mouseDown_ = false;
    std::weak_ptr<View> leavingPress_;
    // Held inputs outlive nothing: they check this before they reach the window.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    long frames_ = 0;
    std::string lastViewTree_;
    RunLoop::Id redrawTimer_ = 0;
    RunLoop::Clock::time_point redrawDue_{};
};

}  // namespace platform
