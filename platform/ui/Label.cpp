/*
 * Measures a single line without regard to the given width; any other line count, 0 and 3 alike,
 * wraps at that width with practically unlimited height.
 */
#include "platform/ui/Label.h"

#include "platform/graphics/Font.h"

namespace platform {

Size Label::sizeThatFits(Size size) const {
    std::string t = textOrEmpty();
    if (lines_ == 1) return font_.measureLine(t);
    return font_.measureWrapped(t, {size.width, 1e6f});
}

}  // namespace platform
