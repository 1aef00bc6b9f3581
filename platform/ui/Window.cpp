/*
 * Acts as the root of the view tree: it remembers the key window, passes size changes on to
 * screens, and routes input. A touch picks its target on touchDown, and that same view gets the
 * moves and the end wherever the pointer goes. While an alert is shown, touches go to the topmost
 * one, and the wheel and typing are dropped.
 */
#include "platform/ui/Window.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ViewController.h"

namespace platform {

namespace {
// Weak, so being key does not keep a window alive; keyWindow() gives null once it is gone.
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
    // A square window counts as portrait.
    return frame().height() >= frame().width() ? InterfaceOrientation::Portrait
                                               : InterfaceOrientation::LandscapeRight;
}

void Window::setSize(Size size) {
    if (size == frame().size) return;
    setFrame({frame().origin, size});
    // Alerts are resized by hand, as they are kept in their own list.
    for (auto& a : AlertView::shownAlerts()) a->setFrame(bounds());
    InterfaceOrientation o = orientation();
    // Loops over a copy, because a screen may change the window's subviews while it turns.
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
        // The alert is sized and laid out before the hit test, so the test never uses a stale
        // frame.
        top->setFrame(bounds());
        top->layoutIfNeeded();
        auto hit = top->hitTest(p);
        // A miss still answers the alert, so a touch cannot fall through to the views beneath.
        return hit ? hit : top;
    }
    return hitTest(p);
}

void Window::touchDown(Point p) {
    // A new touch before the last one ended cancels the old target first.
    if (touchTarget_) touchTarget_->touchCancelled();
    touchTarget_ = hitTestWindow(p);
    if (touchTarget_) touchTarget_->touchBegan(touchTarget_->convertFromWindow(p));
}

void Window::touchMove(Point p) {
    if (touchTarget_) touchTarget_->touchMoved(touchTarget_->convertFromWindow(p));
}

void Window::touchUp(Point p) {
    // The target is cleared before touchEnded runs, so a handler that starts another touch does
    // not cancel this one. The local pointer keeps the view alive during the call.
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
    // Climbs from the deepest view hit until one accepts the scroll.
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

}  // namespace platform
