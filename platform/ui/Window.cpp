/*
 * Turns input in window points into calls on views. A press picks a target by hit test and holds
 * it, so later moves and the release go to that view wherever the pointer is. Typed text and keys
 * go to the first responder through typingTarget, and the wheel climbs the superviews until one
 * scrolls. A shown alert takes over touches and holds off typing and scrolling.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/AlertView.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform {

namespace {
// Weak, so being key does not keep a window alive; keyWindow() answers null once it is gone.
std::weak_ptr<Window> key;
}  // namespace

Window::Window(Rect frame) : View(frame) {
    setBackgroundColor(Color::black());
}
Window::~Window() = default;

std::shared_ptr<Window> Window::keyWindow() {
    return key.lock();
}

void Window::makeKeyWindow() {
    // Needs the window to be owned by a shared_ptr already, so this cannot run in the constructor.
    key = std::static_pointer_cast<Window>(shared_from_this());
}

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
    layoutIfNeeded();
}

bool Window::isKeyWindow() const {
    return key.lock().get() == this;
}

std::shared_ptr<Window> Window::window() const {
    return std::static_pointer_cast<Window>(std::const_pointer_cast<Object>(shared_from_this()));
}

InterfaceOrientation Window::orientation() const {
    return frame().height() >= frame().width() ? InterfaceOrientation::Portrait
                                               : InterfaceOrientation::LandscapeRight;
}

void Window::setSize(Size size) {
    if (size == frame().size) return;
    setFrame({frame().origin, size});
    for (auto& a : AlertView::shownAlerts()) a->setFrame(bounds());
    InterfaceOrientation o = orientation();
    // Loops over a copy, because turning a screen may change the subviews meanwhile.
    for (auto& sub : std::vector(subviews()))
        if (auto c = sub->viewController()) c->rotateTo(o);
    layoutIfNeeded();
}

void Window::layoutSubviews() {
    for (auto& a : AlertView::shownAlerts()) a->setFrame(bounds());
}

std::shared_ptr<View> Window::hitTestWindow(Point p) {
    auto& alerts = AlertView::shownAlerts();
    if (!alerts.empty()) {
        auto& top = alerts.back();
        top->setFrame(bounds());
        top->layoutIfNeeded();
        auto hit = top->hitTest(p);
        // A touch that misses the alert's views still goes to the alert, never to what lies
        // beneath.
        return hit ? hit : top;
    }
    return hitTest(p);
}

void Window::touchDown(Point p) {
    // A press that comes before the last one was released cancels the old touch first, so its view
    // hears that it ended.
    if (touchTarget_) touchTarget_->touchCancelled();
    touchTarget_ = hitTestWindow(p);
    if (touchTarget_) touchTarget_->touchBegan(touchTarget_->convertFromWindow(p));
}

void Window::touchMove(Point p) {
    if (touchTarget_) touchTarget_->touchMoved(touchTarget_->convertFromWindow(p));
}

void Window::touchUp(Point p) {
    // Cleared before the call, so a touch started by the handler is not wiped afterwards, while
    // the local pointer keeps the view alive.
    auto target = std::move(touchTarget_);
    touchTarget_.reset();
    if (target) target->touchEnded(target->convertFromWindow(p));
}

void Window::tap(Point p) {
    touchDown(p);
    touchUp(p);
}

bool Window::scroll(Point p, float dy) {
    if (!AlertView::shownAlerts().empty()) return false;
    auto hit = hitTest(p);
    for (View* v = hit.get(); v; v = v->superviewPtr())
        if (v->scrollWheel(dy)) return true;
    return false;
}

namespace {
// Typing goes to the first responder only while it is in this window.
std::shared_ptr<View> typingTarget(const Window& w) {
    auto r = Responder::firstResponder();
    if (!r || r->window().get() != &w || !AlertView::shownAlerts().empty()) return nullptr;
    return r;
}
}  // namespace

void Window::typeText(const std::string& text) {
    if (auto r = typingTarget(*this)) r->insertText(text);
}

void Window::pressBackspace() {
    if (auto r = typingTarget(*this)) r->deleteBackward();
}

void Window::pressReturn() {
    if (auto r = typingTarget(*this)) r->pressReturn();
}

void Window::pressEscape() {
    if (auto r = typingTarget(*this)) r->cancelOperation();
}

namespace {
// The fields a person can type into, under v.
void shownFields(View& v, std::vector<std::shared_ptr<TextField>>& out) {
    if (v.hidden() || v.alpha() <= 0.001f || !v.userInteractionEnabled()) return;
    if (auto* f = dynamic_cast<TextField*>(&v); f && f->canBecomeFirstResponder())
        out.push_back(std::static_pointer_cast<TextField>(f->shared_from_this()));
    for (auto& sub : v.subviews()) shownFields(*sub, out);
}
}  // namespace

void Window::pressTab(bool backward) {
    auto r = typingTarget(*this);
    if (!dynamic_cast<TextField*>(r.get())) return;
    // The screen is the nearest view a controller owns: Tab never leaves it.
    View* screen = r.get();
    while (screen->superviewPtr() && !screen->viewController()) screen = screen->superviewPtr();
    std::vector<std::shared_ptr<TextField>> fields;
    shownFields(*screen, fields);
    // Reading order, as the forms' Return keys go: row by row, then left to right.
    std::stable_sort(fields.begin(), fields.end(), [](auto& a, auto& b) {
        // Rounding puts fields at 99.8 and 100.2 on one row, ordered by x.
        Rect fa = a->frameInWindow(), fb = b->frameInWindow();
        float ya = std::round(fa.y()), yb = std::round(fb.y());
        return ya != yb ? ya < yb : fa.x() < fb.x();
    });
    auto at = std::find(fields.begin(), fields.end(), r);
    // The responder may itself be hidden or not interactive by now, and then has no place in the
    // order.
    if (at == fields.end()) return;
    size_t n = fields.size(), i = static_cast<size_t>(at - fields.begin());
    for (size_t step = 1; step < n; ++step) {
        // Adding n keeps the unsigned index from wrapping: of 3 fields, backward from 0 gives (0 +
        // 3 - 1) % 3 = 2. Stopping below n leaves out the current field.
        auto& next = fields[(backward ? i + n - step : i + step) % n];
        auto d = next->delegate();
        // A field whose delegate refuses editing is passed over; one without a delegate is taken.
        if (d && !d->textFieldShouldBeginEditing(*next)) continue;
        next->becomeFirstResponder();
        return;
    }
}

}  // namespace platform
