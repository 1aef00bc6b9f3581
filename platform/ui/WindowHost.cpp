#include "platform/ui/WindowHost.h"

#include <cairo.h>
#include <poll.h>

#include <cstring>

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names above.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform {

std::unique_ptr<WindowHost> WindowHost::open(Size size) {
    // Software surfaces only: the GL path recreates the window and drops early input.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Our run loop takes SIGINT and SIGTERM through a signalfd.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        platform::log("No display: {}", SDL_GetError());
        return nullptr;
    }
    SDL_Window* sdl =
        SDL_CreateWindow("Kestrova Corvial", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         static_cast<int>(size.width), static_cast<int>(size.height), SDL_WINDOW_RESIZABLE);
    if (!sdl) {
        platform::log("No window: {}", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_StopTextInput();
    return std::unique_ptr<WindowHost>(new WindowHost(sdl));
}

WindowHost::WindowHost(SDL_Window* sdl) : sdl_(sdl) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdl_, &info) && info.subsystem == SDL_SYSWM_X11) display_ = info.info.x11.display;
}

WindowHost::~WindowHost() {
    auto& loop = RunLoop::main();
    for (auto id : sources_) loop.removeSource(id);
    for (auto id : checks_) loop.removePreSleepCheck(id);
    for (auto id : timers_) loop.cancel(id);
    Responder::setObserver(nullptr);
    SDL_DestroyWindow(sdl_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowHost::attach(std::shared_ptr<Window> window) {
    window_ = std::move(window);
    if (!window_) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl_, &w, &h);
    window_->setSize({static_cast<float>(w), static_cast<float>(h)});
    Responder::setObserver([](View* v) {
        if (v)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    });
    auto& loop = RunLoop::main();
    if (display_) {
        sources_.push_back(loop.addSource(ConnectionNumber(display_), POLLIN, [this](short) { pump(); }));
    } else {
        // Drivers without a connection to poll (dummy, offscreen) are pumped on a timer.
        timers_.push_back(loop.addRepeatingTimer(0.02, [this] { pump(); }));
    }
    // Before each sleep: take what SDL and Xlib already hold, draw what changed,
    // and do not sleep over events read into Xlib's queue.
    checks_.push_back(loop.addPreSleepCheck([this] {
        pump();
        render();
        if (!display_) return false;
        XFlush(display_);
        return XEventsQueued(display_, QueuedAlready) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }));
    // Spinners turn and the clock moves even when nothing else happens.
    timers_.push_back(loop.addRepeatingTimer(0.1, [] {}));
    render();
}

int WindowHost::pump() {
    int n = 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        ++n;
        handle(e);
    }
    return n;
}

void WindowHost::handle(const SDL_Event& e) {
    if (!window_) return;
    switch (e.type) {
        case SDL_QUIT:
            Application::shared()->terminate();
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                window_->setSize({static_cast<float>(e.window.data1), static_cast<float>(e.window.data2)});
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                mouseDown_ = true;
                window_->touchDown({static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_)
                window_->touchMove({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                window_->touchUp({static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
            }
            break;
        case SDL_MOUSEWHEEL: {
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            window_->scroll({static_cast<float>(x), static_cast<float>(y)},
                            static_cast<float>(-e.wheel.y) * 40);
            break;
        }
        case SDL_TEXTINPUT:
            window_->typeText(e.text.text);
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_BACKSPACE)
                window_->pressBackspace();
            else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
                window_->pressReturn();
            else if (e.key.keysym.sym == SDLK_ESCAPE)
                window_->pressEscape();
            break;
        default:
            break;
    }
}

void WindowHost::render() {
    if (!window_) return;
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_);
    if (!surface) return;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    bool xrgb = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0x00FF0000;
    if (xrgb) {
        cairo_surface_t* cs =
            cairo_image_surface_create_for_data(static_cast<unsigned char*>(surface->pixels),
                                                CAIRO_FORMAT_RGB24, surface->w, surface->h, surface->pitch);
        cairo_t* cr = cairo_create(cs);
        Renderer::drawWindow(cr, *window_);
        cairo_destroy(cr);
        cairo_surface_flush(cs);
        cairo_surface_destroy(cs);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (xrgb) SDL_UpdateWindowSurface(sdl_);
}

}  // namespace platform
