/*
 * Holds a progress value and a style for a bar that the renderer paints; the height passed in the
 * frame is ignored and replaced by 9, while position and width are kept.
 */
#pragma once

#include <algorithm>

#include "platform/ui/View.h"

namespace platform {

enum class ProgressViewStyle : int { Default = 0, Bar = 1 };

class ProgressView : public View {
public:
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default, Rect frame = {})
        : View({frame.x(), frame.y(), frame.width(), 9}), style_(style) {}

    float progress() const { return progress_; }
    // Kept within 0 to 1.
    void setProgress(float p) { progress_ = std::clamp(p, 0.f, 1.f); }
    ProgressViewStyle style() const { return style_; }

private:
    ProgressViewStyle style_;
    float progress_ = 0;
};

}  // namespace platform
