#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

namespace platform {

// One laid-out text, shared by measuring (Font) and drawing (Context) so that both apply the
// same breaking and the same whole-line rule. Internal to the graphics layer.
class TextLayout {
public:
    TextLayout(const std::string& text, const Font& font);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // One line; width < 0 means unlimited, otherwise the line is cut at the tail with an
    // ellipsis.
    void layoutLine(float width);
    // A box, as LineBreakMode says, lines aligned inside the box's width.
    void layoutBox(Size box, LineBreakMode mode, TextAlignment alignment);

    // The size of the lines that will be drawn.
    Size size() const { return size_; }
    // The text as it is laid out: broken UTF-8 made valid, and nothing after a NUL.
    const char* text() const;
    // For each line that will be drawn: its first byte, its bottom and its width, in the
    // layout's own units (1/1024 point), as the size above is summed from them.
    struct Line {
        std::size_t start;
        int bottom;
        int width;
    };
    void lineUnits(std::vector<Line>& out) const;
    bool clipsToWidth() const { return clipWidth_ >= 0; }
    // Draws the lines that fit, the layout's top-left corner at `origin`, in the current source.
    void draw(cairo_t* cr, Point origin) const;

    // The calling thread's text context (resolution 72, metrics not hinted).
    static PangoContext* threadContext();

private:
    void fit(double maxHeight);

    PangoLayout* layout_ = nullptr;
    bool empty_ = false;
    int lines_ = 0;
    Size size_;
    float clipWidth_ = -1;
};

}  // namespace platform
