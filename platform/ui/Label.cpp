#include "platform/ui/Label.h"

#include "platform/ui/TextMetrics.h"

namespace platform {

Size Label::sizeThatFits(Size size) const {
    std::string t = textOrEmpty();
    if (lines_ == 1) return TextMetrics::measure(t, font_);
    return TextMetrics::measureWrapped(t, font_, {size.width, 1e6f});
}

}  // namespace platform
