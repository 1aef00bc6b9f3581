#include "platform/graphics/TextLayout.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

namespace platform {

namespace {

// One text context per thread: pango's default font map is per thread, and page images are
// composed on the main thread while other threads may measure too. Font configuration is read
// once for the process before the first thread makes its map.
struct ThreadText {
    PangoContext* context;
    ThreadText() {
        static std::once_flag once;
        std::call_once(once, [] { pango_cairo_font_map_get_default(); });
        context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        // Unhinted metrics at 72 dots per inch: one point per pixel at scale 1, and line
        // breaks that do not change with the scale a text is drawn at.
        pango_cairo_context_set_resolution(context, 72);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
    }
    ~ThreadText() {
        g_object_unref(context);
        // Lets go of this thread's font map (and the fontconfig patterns it caches) when the
        // thread ends, also for the main thread at exit.
        pango_cairo_font_map_set_default(nullptr);
    }
};

int toUnits(double points) {
    double units = std::ceil(points * PANGO_SCALE);
    return static_cast<int>(std::clamp(units, 0.0, static_cast<double>(INT_MAX / 2)));
}

}  // namespace

PangoContext* TextLayout::threadContext() {
    thread_local ThreadText text;
    return text.context;
}

TextLayout::TextLayout(const std::string& text, const Font& font) {
    layout_ = pango_layout_new(threadContext());
    // Every paragraph runs left to right, as the screens and pages do: a name in a
    // right-to-left script still reads right to left within its line, but the line keeps
    // the box's alignment (pango flips it for a paragraph it finds right-to-left).
    pango_layout_set_auto_dir(layout_, FALSE);
    pango_layout_set_font_description(layout_, font.description());
    empty_ = text.empty();
    // Text comes from the clipboard and the address book: never hand pango broken UTF-8.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
    } else {
        gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        pango_layout_set_text(layout_, valid, -1);
        g_free(valid);
    }
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout_, attrs);
    pango_attr_list_unref(attrs);
}

TextLayout::~TextLayout() {
    g_object_unref(layout_);
}

void TextLayout::layoutLine(float width) {
    pango_layout_set_single_paragraph_mode(layout_, TRUE);
    if (width >= 0) {
        pango_layout_set_width(layout_, toUnits(width));
        pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
    }
    fit(INFINITY);
}

void TextLayout::layoutBox(Size box, LineBreakMode mode, TextAlignment alignment) {
    if (box.width <= 0 || box.height <= 0) {
        lines_ = 0;
        size_ = {};
        return;
    }
    pango_layout_set_width(layout_, mode == LineBreakMode::Clip ? -1 : toUnits(box.width));
    if (mode != LineBreakMode::Clip) pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    if (mode == LineBreakMode::Clip) {
        clipWidth_ = box.width;
    } else {
        pango_layout_set_alignment(layout_, alignment == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                                            : alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                                : PANGO_ALIGN_LEFT);
    }
    fit(box.height);
    if (mode == LineBreakMode::TailTruncation && lines_ > 0 &&
        lines_ < pango_layout_get_line_count(layout_)) {
        // Pango's own height limit is lenient about the last line: give it the count of
        // whole lines that fit, so that the last of them takes the ellipsis.
        pango_layout_set_height(layout_, -lines_);
        pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
        fit(box.height);
    }
    // Spaces at a break may hang past the edge and count in pango's line width; the box's
    // width is the most a text takes, so that the same text drawn in a box of the answered
    // size breaks exactly as it was measured.
    size_.width = std::min(size_.width, box.width);
}

void TextLayout::fit(double maxHeight) {
    lines_ = 0;
    size_ = {};
    if (empty_) return;
    // Whole lines only: a line counts when its bottom lies within the height (to a unit).
    double limit = maxHeight * PANGO_SCALE + 1;
    int widest = 0, bottom = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        if (logical.y + logical.height > limit) break;
        widest = std::max(widest, logical.width);
        bottom = logical.y + logical.height;
        ++lines_;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    size_ = {static_cast<float>(widest) / PANGO_SCALE, static_cast<float>(bottom) / PANGO_SCALE};
}

void TextLayout::lines(std::string& text, std::vector<std::size_t>& starts,
                       std::vector<float>& bottoms) const {
    text = pango_layout_get_text(layout_);
    starts.clear();
    bottoms.clear();
    if (lines_ == 0) return;
    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    int counted = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        starts.push_back(static_cast<std::size_t>(pango_layout_iter_get_index(iter)));
        bottoms.push_back(static_cast<float>(logical.y + logical.height) / PANGO_SCALE);
    } while (++counted < lines_ && pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
}

void TextLayout::draw(cairo_t* cr, Point origin) const {
    if (lines_ == 0) return;
    cairo_save(cr);
    if (clipWidth_ >= 0) {
        cairo_rectangle(cr, origin.x, origin.y, clipWidth_, size_.height);
        cairo_clip(cr);
    }
    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    int drawn = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        int baseline = pango_layout_iter_get_baseline(iter);
        cairo_move_to(cr, origin.x + static_cast<double>(logical.x) / PANGO_SCALE,
                      origin.y + static_cast<double>(baseline) / PANGO_SCALE);
        pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter));
    } while (++drawn < lines_ && pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    cairo_restore(cr);
}

}  // namespace platform
