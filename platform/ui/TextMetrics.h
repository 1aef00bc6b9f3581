#pragma once

#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/ui/FontSpec.h"
#include "platform/ui/UiTypes.h"

typedef struct _cairo cairo_t;

namespace platform {

// Measuring and drawing the text of views. Every answer is in points; wrapped
// text is measured in whole lines only, never beyond maxSize.height.
class TextMetrics {
public:
    // The size of the text on one line (no wrapping).
    static Size measure(const std::string& text, const FontSpec& font);
    // The size of the text wrapped at word boundaries into maxSize.width, in the
    // whole lines that fit into maxSize.height.
    static Size measureWrapped(const std::string& text, const FontSpec& font, Size maxSize);
    static float lineHeight(const FontSpec& font);
    // Draws the text in rect: lines = 1 truncates at the tail, 0 wraps without a
    // line limit, n wraps into at most n lines; vertically centred in rect.
    static void draw(cairo_t* cr, const std::string& text, const FontSpec& font, Rect rect,
                     TextAlignment alignment, int lines, Color color);
};

}  // namespace platform
