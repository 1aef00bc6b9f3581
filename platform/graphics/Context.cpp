/*
 * Draws rectangles, lines, pictures and text through cairo, keeping colours, line width and a log
 * of transform and clip steps on its own state stack. Before each drawing, prepare() may swap in a
 * fresh cairo context and replay that log, so cr_ must not be read for drawing until prepare() has
 * returned. Colours and line width need no replay, because drawing methods set what they use from
 * the top of the stack. The bottom stack entry is never popped.
 */
#include "platform/graphics/Context.h"

#include <algorithm>
#include <utility>

#include "platform/graphics/TextLayout.h"

namespace platform {

namespace {

void setSource(cairo_t* cr, Color c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// Paints the bitmap's pixel rectangle under `pixelToUser` (maps stored pixel coordinates to
// the current user space), edges padded so that scaled pictures keep crisp, opaque borders.
void paintBitmap(cairo_t* cr, const Image& image, const cairo_matrix_t& pixelToUser) {
    int w = image.pixelWidth(), h = image.pixelHeight();
    if (w <= 0 || h <= 0) return;
    cairo_save(cr);
    // Comes before the source is set, because cairo ties a pattern to the user space in force at
    // that moment.
    cairo_transform(cr, &pixelToUser);
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Drops any path left on the context, which cairo_fill would otherwise paint too.
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Only an exact zero is refused; negative factors pass and mirror the drawing.
bool invertible(double sx, double sy) {
    return sx != 0 && sy != 0;
}

}  // namespace

// Takes a reference of its own, which the destructor or a swap in prepare() gives back.
Context::Context(cairo_t* cr, WillDraw willDraw) : cr_(cairo_reference(cr)), willDraw_(std::move(willDraw)) {}

Context::~Context() {
    cairo_destroy(cr_);
}

// Without a callback, or when it answers null, the present context stays in use. A fresh one is
// adopted without a further reference, so the callback hands its own over.
void Context::prepare() {
    if (!willDraw_) return;
    cairo_t* fresh = willDraw_();
    if (!fresh) return;
    cairo_destroy(cr_);
    cr_ = fresh;
    // The same saves and the same steps in the same order give the same transform and clip.
    for (size_t level = 0; level < state_.size(); ++level) {
        // Level 0 has no matching save. A translate, a save() and a scale are replayed as
        // translate, cairo_save, scale, so later restores still balance.
        if (level > 0) cairo_save(cr_);
        for (const Step& step : state_[level].steps) apply(step);
    }
}

void Context::apply(const Step& step) {
    switch (step.kind) {
        case Step::Translate:
            cairo_translate(cr_, step.a, step.b);
            break;
        case Step::Scale:
            cairo_scale(cr_, step.a, step.b);
            break;
        case Step::Rotate:
            cairo_rotate(cr_, step.a);
            break;
        case Step::Clip:
            // cairo_clip works on the current path, so leftovers would widen the clip.
            cairo_new_path(cr_);
            cairo_rectangle(cr_, step.a, step.b, step.c, step.d);
            cairo_clip(cr_);
            break;
    }
}

// Steps are logged only if a callback exists, as nothing but prepare() reads them. They belong to
// the current level and vanish with it on restore().
void Context::record(const Step& step) {
    apply(step);
    if (willDraw_) state_.back().steps.push_back(step);
}

void Context::save() {
    cairo_save(cr_);
    state_.push_back(state_.back());
    // The new level inherits colours and line width but not the steps: prepare() replays those
    // from the level below, and a copy would apply them twice.
    state_.back().steps.clear();
}

void Context::restore() {
    // Unbalanced restores are ignored rather than left to corrupt cairo's state stack.
    if (state_.size() <= 1) return;
    cairo_restore(cr_);
    state_.pop_back();
}

void Context::translate(float tx, float ty) {
    record({Step::Translate, tx, ty});
}

void Context::scale(float sx, float sy) {
    // A zero scale would leave cairo in an error state for good.
    if (invertible(sx, sy)) record({Step::Scale, sx, sy});
}

void Context::rotate(float radians) {
    record({Step::Rotate, radians});
}

// Negative sizes become 0, which clips everything away. Clips intersect, so the area can only
// shrink until restore().
void Context::clip(const Rect& rect) {
    record({Step::Clip, rect.x(), rect.y(), std::max(rect.width(), 0.0f), std::max(rect.height(), 0.0f)});
}

void Context::setFillColor(Color color) {
    state_.back().fill = color;
}

void Context::setStrokeColor(Color color) {
    state_.back().stroke = color;
}

void Context::setLineWidth(float width) {
    state_.back().lineWidth = width;
}

void Context::fillRect(const Rect& rect) {
    // Tested before prepare(), so an empty rectangle does not trigger the callback.
    if (rect.isEmpty()) return;
    prepare();
    setSource(cr_, state_.back().fill);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_fill(cr_);
}

// The line is centred on the edge: a width of 2 reaches 1 unit outside the rectangle and 1 inside.
void Context::strokeRect(const Rect& rect) {
    prepare();
    setSource(cr_, state_.back().stroke);
    cairo_set_line_width(cr_, state_.back().lineWidth);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_stroke(cr_);
}

void Context::strokeLine(Point from, Point to) {
    prepare();
    setSource(cr_, state_.back().stroke);
    cairo_set_line_width(cr_, state_.back().lineWidth);
    cairo_new_path(cr_);
    cairo_move_to(cr_, from.x, from.y);
    cairo_line_to(cr_, to.x, to.y);
    cairo_stroke(cr_);
}

// Builds one matrix from two steps: the orientation turns stored pixels into upright points, then
// the result is stretched to fill the rectangle, whatever its proportions. The size test also
// keeps the divisions below from dividing by zero.
void Context::drawImage(const Image& image, const Rect& rect) {
    Size upright = image.size();
    if (rect.isEmpty() || upright.width <= 0 || upright.height <= 0) return;
    // Upright points into the rectangle, then stored pixels into upright points.
    double kx = rect.width() / upright.width, ky = rect.height() / upright.height;
    // At an image scale of 2, s is 0.5, so stored pixel 200 lies at point 100.
    double s = 1.0 / image.scale(), W = upright.width, H = upright.height;
    cairo_matrix_t m;  // xx, yx, xy, yy, x0, y0: U = xx i + xy j + x0, V = yx i + yy j + y0
    switch (image.orientation()) {
        case ImageOrientation::Up:
            cairo_matrix_init(&m, s, 0, 0, s, 0, 0);
            break;
        case ImageOrientation::Down:
            cairo_matrix_init(&m, -s, 0, 0, -s, W, H);
            break;
        case ImageOrientation::Left:
            // U = s j and V = H - s i. With s = 1 and H = 200, stored pixel (200, 0) lands at (0,
            // 0), the top left corner.
            cairo_matrix_init(&m, 0, -s, s, 0, 0, H);
            break;
        case ImageOrientation::Right:
            cairo_matrix_init(&m, 0, s, -s, 0, W, 0);
            break;
        case ImageOrientation::UpMirrored:
            cairo_matrix_init(&m, -s, 0, 0, s, W, 0);
            break;
        case ImageOrientation::DownMirrored:
            cairo_matrix_init(&m, s, 0, 0, -s, 0, H);
            break;
        case ImageOrientation::LeftMirrored:
            cairo_matrix_init(&m, 0, s, s, 0, 0, 0);
            break;
        case ImageOrientation::RightMirrored:
            cairo_matrix_init(&m, 0, -s, -s, 0, W, H);
            break;
    }
    cairo_matrix_t place;
    cairo_matrix_init(&place, kx, 0, 0, ky, rect.x(), rect.y());
    cairo_matrix_t total;
    // cairo applies the first operand first: orientation, then placement. Swapped, the offsets in
    // m would miss the stretch.
    cairo_matrix_multiply(&total, &m, &place);
    prepare();
    paintBitmap(cr_, image, total);
}

// The negative vertical factor puts row 0 at the rectangle's bottom edge. With a top of 10, a
// height of 50 and 100 rows, row 0 lies at 60 and row 100 at 60 - 50 = 10. Works on stored pixels
// and does not consult the orientation.
void Context::drawImageBottomUp(const Image& image, const Rect& rect) {
    if (rect.isEmpty() || image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return;
    cairo_matrix_t m;
    cairo_matrix_init(&m, rect.width() / image.pixelWidth(), 0, 0, -rect.height() / image.pixelHeight(),
                      rect.x(), rect.maxY());
    prepare();
    paintBitmap(cr_, image, m);
}

Size Context::drawText(const std::string& text, const Rect& box, const Font& font, LineBreakMode mode,
                       TextAlignment alignment) {
    TextLayout layout(text, font);
    layout.layoutBox(box.size, mode, alignment);
    // The layout is complete by now, so only the colour and the drawing itself touch the context
    // that prepare() settles on.
    prepare();
    setSource(cr_, state_.back().fill);
    layout.draw(cr_, box.origin);
    return layout.size();
}

Size Context::drawText(const std::string& text, Point at, const Font& font) {
    TextLayout layout(text, font);
    layout.layoutLine(-1);
    prepare();
    // Text takes the fill colour; the stroke colour plays no part.
    setSource(cr_, state_.back().fill);
    layout.draw(cr_, at);
    return layout.size();
}

}  // namespace platform
