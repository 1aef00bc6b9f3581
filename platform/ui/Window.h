#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {

// The application window: the root of the view tree. Its shape gives the
// orientation (taller than wide is portrait) and 500 points of width or more
// make it a tablet. It turns touches, the wheel and typing into calls on views;
// alerts are above everything and take the touches while shown.
class Window : public View {
public:
    static constexpr float statusBarHeight = 20;

    explicit Window(Rect frame);
    ~Window() override;

    static std::shared_ptr<Window> keyWindow();
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    std::shared_ptr<Window> window() const override;

    // The area below the status bar.
    Rect applicationFrame() const {
        return {0, statusBarHeight, frame().width(), frame().height() - statusBarHeight};
    }
    InterfaceOrientation orientation() const;
    // A new window size: views follow by their masks, screens turn by their rule.
    void setSize(Size size);

    // Input, in window points.
    void touchDown(Point p);
    void touchMove(Point p);
    void touchUp(Point p);
    void tap(Point p);
    bool scroll(Point p, float dy);
    void typeText(const std::string& text);
    void pressBackspace();
    void pressReturn() override;
    void pressEscape();
    // Tab (Shift+Tab: backward) gives the keyboard to the next field of the
    // responder's screen, in reading order; past the last comes the first.
    void pressTab(bool backward);
    std::shared_ptr<View> hitTestWindow(Point p);

    void layoutSubviews() override;

private:
    std::shared_ptr<View> touchTarget_;
};

}  // namespace platform
