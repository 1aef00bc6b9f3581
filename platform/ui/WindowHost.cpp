#include "platform/ui/WindowHost.h"

#include <cairo.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/Log.h"
#include "platform/foundation/Wait.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewTree.h"
#include "platform/ui/Window.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names above.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

bool drawsNowhere(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Any visible spinner that turns: the picture changes on its own then.
bool hasTurningSpinner(const View& v) {
    if (v.hidden()) return false;
    if (auto* spinner = dynamic_cast<const ActivityIndicator*>(&v); spinner && spinner->isAnimating())
        return true;
    for (auto& s : v.subviews())
        if (hasTurningSpinner(*s)) return true;
    return false;
}

}  // namespace

std::unique_ptr<WindowHost> WindowHost::open(Size size) {
    // Software surfaces only: the GL path recreates the window and drops early input.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Our run loop takes SIGINT and SIGTERM through a signalfd.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        platform::log("No display: {}", SDL_GetError());
        return nullptr;
    }
    // Without a display SDL falls back to a driver that draws nowhere, and the
    // program would run invisibly for ever. Only an explicit choice of such a
    // driver (SDL_VIDEODRIVER) is honoured.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (drawsNowhere(SDL_GetCurrentVideoDriver()) && !drawsNowhere(chosen)) {
        platform::log("No display: set DISPLAY to a running X server (the program needs a window to run)");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // Hidden until its first frame is drawn, so that it never shows black.
    SDL_Window* sdl = SDL_CreateWindow("Kestrova Corvial", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       static_cast<int>(size.width), static_cast<int>(size.height),
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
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
    if (redrawTimer_) loop.cancel(redrawTimer_);
    platform::log("Window: {} frames drawn", frames_);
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
    // Before each sleep: take what SDL and Xlib already hold, draw (a pass
    // runs only when something woke the loop: input, a timer, an answer, a
    // task), and do not sleep over events read into Xlib's queue. An idle
    // program sleeps: nothing wakes it but the clock's minute and a turning
    // spinner.
    checks_.push_back(loop.addPreSleepCheck([this] {
        pump();
        render();
        if (!display_) return false;
        XFlush(display_);
        return XEventsQueued(display_, QueuedAlready) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }));
    // The first frame goes into the window before it is shown, and again once
    // it is on the screen (a hidden window's content is not kept).
    render();
    SDL_ShowWindow(sdl_);
    render();
}

void WindowHost::scheduleRedraw() {
    // A turning spinner at ten frames a second; otherwise the status bar's
    // clock, at the start of the next minute.
    auto now = RunLoop::Clock::now();
    RunLoop::Clock::time_point due;
    if (window_ && hasTurningSpinner(*window_)) {
        due = now + std::chrono::milliseconds(100);
    } else {
        auto wall = std::chrono::system_clock::now();
        auto next = std::chrono::ceil<std::chrono::minutes>(wall + std::chrono::milliseconds(1));
        due = now + std::chrono::duration_cast<RunLoop::Clock::duration>(next - wall) +
              std::chrono::milliseconds(50);
    }
    // A timer already set for then or earlier stays: setting one wakes the
    // loop, and every wake draws a frame.
    if (redrawTimer_ && redrawDue_ <= due) return;
    auto& loop = RunLoop::main();
    if (redrawTimer_) loop.cancel(redrawTimer_);
    redrawDue_ = due;
    // The timer only wakes the loop; the pass it makes draws the frame.
    redrawTimer_ =
        loop.performAfter(std::chrono::duration<double>(due - now).count(), [this] { redrawTimer_ = 0; });
}

int WindowHost::pump() {
    int n = 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        ++n;
        take(e);
    }
    return n;
}

void WindowHost::take(const SDL_Event& e) {
    if (!window_) return;
    bool input = false, leaving = false;
    switch (e.type) {
        case SDL_WINDOWEVENT:
            input = e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            input = true;
            if (e.button.button != SDL_BUTTON_LEFT) break;
            // A click meant to leave: pressed and released on a control that ends waits, as
            // its action would be sent.
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                leavingPress_ = leavingControlAt(e.button.x, e.button.y);
            } else {
                auto pressed = leavingPress_.lock();
                leaving = pressed && pressed == leavingControlAt(e.button.x, e.button.y);
                leavingPress_.reset();
            }
            break;
        case SDL_KEYDOWN:
            input = true;
            leaving = e.key.keysym.sym == SDLK_ESCAPE;
            break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
        case SDL_TEXTINPUT:
            input = true;
            break;
        default:
            break;
    }
    // The window's end is never held: it ends the waits too.
    if (!input) {
        handle(e);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    Wait::input(
        [this, alive, e] {
            if (alive.lock()) handle(e);
        },
        leaving);
}

std::shared_ptr<View> WindowHost::leavingControlAt(int x, int y) {
    auto hit = window_->hitTestWindow({static_cast<float>(x), static_cast<float>(y)});
    for (View* v = hit.get(); v; v = v->superviewPtr())
        if (auto* control = dynamic_cast<Control*>(v)) {
            if (!control->endsWaits() || !control->enabled()) return nullptr;
            return std::static_pointer_cast<View>(control->shared_from_this());
        }
    return nullptr;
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
            else if (e.key.keysym.sym == SDLK_TAB)
                window_->pressTab((e.key.keysym.mod & KMOD_SHIFT) != 0);
            break;
        default:
            break;
    }
}

void WindowHost::render() {
    if (!window_) return;
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_);
    if (!surface) return;
    bool xrgb = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0x00FF0000 &&
                surface->format->Gmask == 0x0000FF00 && surface->format->Bmask == 0x000000FF;
    if (xrgb) {
        // cairo draws straight into the window's own pixels.
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        cairo_surface_t* cs =
            cairo_image_surface_create_for_data(static_cast<unsigned char*>(surface->pixels),
                                                CAIRO_FORMAT_RGB24, surface->w, surface->h, surface->pitch);
        cairo_t* cr = cairo_create(cs);
        Renderer::drawWindow(cr, *window_);
        cairo_destroy(cr);
        cairo_surface_flush(cs);
        cairo_surface_destroy(cs);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else {
        // Any other depth (16-bit, 15-bit, another order): draw in cairo's
        // format and let SDL convert the frame into the window's.
        cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_RGB24, surface->w, surface->h);
        cairo_t* cr = cairo_create(cs);
        Renderer::drawWindow(cr, *window_);
        cairo_destroy(cr);
        cairo_surface_flush(cs);
        SDL_Surface* frame =
            SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(cs), surface->w, surface->h, 32,
                                               cairo_image_surface_get_stride(cs), SDL_PIXELFORMAT_RGB888);
        if (frame) {
            SDL_BlitSurface(frame, nullptr, surface, nullptr);
            SDL_FreeSurface(frame);
        }
        cairo_surface_destroy(cs);
    }
    SDL_UpdateWindowSurface(sdl_);
    ++frames_;
    writeViewTree();
    scheduleRedraw();
}

void WindowHost::writeViewTree() {
    // Asked for by end-to-end tests only; written whole, then renamed, so
    // that a reader never sees half a frame's list.
    static const char* path = std::getenv("KESTROVA_VIEWTREE");
    if (!path || !*path) return;
    std::string tree = describeViewTree(*window_);
    if (tree == lastViewTree_) return;
    std::string part = std::string(path) + ".part";
    if (FILE* f = std::fopen(part.c_str(), "w")) {
        bool ok = std::fwrite(tree.data(), 1, tree.size(), f) == tree.size();
        ok = std::fclose(f) == 0 && ok;
        if (ok && std::rename(part.c_str(), path) == 0) lastViewTree_ = std::move(tree);
    }
}

}  // namespace platform
