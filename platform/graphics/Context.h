#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace platform {

// Drawing operations on a cairo context, with the y axis pointing down and the origin at the
// top-left corner. Coordinates are points; the context's own transform maps them to pixels.
// Obtained from ImageContext::current() (image contexts, or a cairo context a renderer made
// current with ImageContext::beginWithCairo).
class Context {
public:
    // Asked before every drawing operation: a cairo context to draw into from now on (set up as
    // the first one was, this context adopts its reference), or nullptr to keep drawing where it
    // draws. An image context uses it to give its bitmap away and copy it only when drawn into
    // again while that bitmap is still held.
    using WillDraw = std::function<cairo_t*()>;

    // References `cr` for the life of this object (or until `willDraw` replaces it).
    explicit Context(cairo_t* cr, WillDraw willDraw = {});
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // For anything not offered here; ask again for every use, as the context drawn into may
    // change. State set through it (transform, clip) does not follow such a change.
    cairo_t* cairo() {
        prepare();
        return cr_;
    }

    // Save and restore the whole state: transform, clip, colours, line width.
    void save();
    void restore();

    void translate(float tx, float ty);
    void scale(float sx, float sy);
    // Positive angles turn the x axis towards the y axis (clockwise on screen, as y is down).
    void rotate(float radians);
    // Intersects the clip with the rectangle.
    void clip(const Rect& rect);

    void setFillColor(Color color);
    void setStrokeColor(Color color);
    void setLineWidth(float width);
    Color fillColor() const { return state_.back().fill; }

    void fillRect(const Rect& rect);
    void strokeRect(const Rect& rect);
    void strokeLine(Point from, Point to);

    // Draws the upright picture into `rect`, turned as its orientation says (stretched to fill).
    void drawImage(const Image& image, const Rect& rect);
    // Draws the stored bitmap ignoring its orientation, by the bottom-up convention of page code
    // written for a y-up space: the bitmap's bottom row goes to rect's top edge and its top row
    // to rect's bottom edge. In a y-down context this shows the bitmap upside down unless the
    // caller has flipped the context (scale(1, -1) and a translation), which is what that code does.
    void drawImageBottomUp(const Image& image, const Rect& rect);

    // Text in the fill colour. In a box: laid out as Font::measureWrapped (or as `mode` says),
    // lines aligned inside the box's width, starting at its top; answers the size drawn.
    Size drawText(const std::string& text, const Rect& box, const Font& font,
                  LineBreakMode mode = LineBreakMode::WordWrap,
                  TextAlignment alignment = TextAlignment::Left);
    // One line with its top-left corner at `at`; answers its size.
    Size drawText(const std::string& text, Point at, const Font& font);

private:
    // A change of transform or clip, kept so that it can be made again on a new cairo context.
    struct Step {
        enum Kind { Translate, Scale, Rotate, Clip } kind;
        float a = 0, b = 0, c = 0, d = 0;
    };
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        float lineWidth = 1;
        std::vector<Step> steps;  // since this state was saved (kept only with a WillDraw)
    };
    void prepare();
    void apply(const Step& step);
    void record(const Step& step);

    cairo_t* cr_;
    WillDraw willDraw_;
    std::vector<State> state_{State{}};
};

}  // namespace platform
