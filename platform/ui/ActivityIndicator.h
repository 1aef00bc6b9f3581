/*
 * Holds the state of a spinner: its style, whether it is animating and whether stopping hides it.
 * Starting shows the view whatever that last setting is.
 */
#pragma once

#include "platform/ui/View.h"

namespace platform {

enum class ActivityIndicatorStyle : int { WhiteLarge = 0, White = 1, Gray = 2 };

// A spinner. It hides itself while stopped unless told otherwise.
class ActivityIndicator : public View {
public:
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White, Rect frame = {})
        : View(frame), style_(style) {
        // A new spinner is not animating, so it begins hidden.
        setHidden(hidesWhenStopped_);
    }

    ActivityIndicatorStyle style() const { return style_; }
    void setStyle(ActivityIndicatorStyle s) { style_ = s; }
    void startAnimating() {
        animating_ = true;
        setHidden(false);
    }
    void stopAnimating() {
        animating_ = false;
        if (hidesWhenStopped_) setHidden(true);
    }
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    // Changes just the setting; the view's visibility follows at the next stopAnimating().
    void setHidesWhenStopped(bool on) { hidesWhenStopped_ = on; }

private:
    ActivityIndicatorStyle style_;
    bool animating_ = false, hidesWhenStopped_ = true;
};

}  // namespace platform
