/*
 * Lays out text with Pango and paints it with cairo, taking and answering points while Pango
 * counts PANGO_SCALE units to the point. Each measurement or drawing makes its own layout on one
 * shared context, fills it through configure, reads its extents and releases it. Wrapped measuring
 * and drawing share setWrapping and wholeLines, so the same text, font and width give the same
 * line breaks.
 */
#include "platform/ui/TextMetrics.h"

#include <pango/pangocairo.h>

#include <mutex>

namespace platform {

namespace {

// One measuring context for the process, set up like the page renderer's: 72 dpi,
// no hinting of metrics, so line breaks do not depend on the scale drawn at.
PangoContext* measuringContext() {
    // Created on first use and kept for the life of the process; callers borrow the pointer and
    // must not unref it.
    static std::once_flag once;
    static PangoContext* context = nullptr;
    std::call_once(once, [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        context = pango_font_map_create_context(map);
        pango_cairo_context_set_resolution(context, 72);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        // Rounded glyph positions would change the widths that decide where a line breaks.
        pango_context_set_round_glyph_positions(context, FALSE);
    });
    return context;
}

// The layout copies the font description and the text, so neither has to outlive this call. The
// size is absolute, so the context's resolution does not scale it: 17 becomes 17 * 1024 = 17408
// units.
void configure(PangoLayout* layout, const std::string& text, const FontSpec& font) {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.family.c_str());
    pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
}

// A line breaks inside a word only when the word is too long for a line of its own; the attribute
// stops Pango from adding a hyphen there. The list owns the attribute, and the layout keeps its
// own reference to the list.
void setWrapping(PangoLayout* layout, float width) {
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
}

// Height of the whole lines that fit into maxHeight, and the widest of them.
Size wholeLines(PangoLayout* layout, float maxHeight, int maxLines, int* lineCount) {
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    float height = 0, width = 0;
    int count = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        float bottom = static_cast<float>(logical.y + logical.height) / PANGO_SCALE;
        // The tolerance keeps a line that misses maxHeight only by float rounding.
        if (bottom > maxHeight + 0.001f) break;
        if (maxLines > 0 && count >= maxLines) break;
        height = bottom;
        width = std::max(width, static_cast<float>(logical.width) / PANGO_SCALE);
        ++count;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    if (lineCount) *lineCount = count;
    return {width, height};
}

}  // namespace

Size TextMetrics::measure(const std::string& text, const FontSpec& font) {
    PangoLayout* layout = pango_layout_new(measuringContext());
    configure(layout, text, font);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return {static_cast<float>(logical.width) / PANGO_SCALE, static_cast<float>(logical.height) / PANGO_SCALE};
}

// When not even the first line fits the height, the answer is zero by zero.
Size TextMetrics::measureWrapped(const std::string& text, const FontSpec& font, Size maxSize) {
    PangoLayout* layout = pango_layout_new(measuringContext());
    configure(layout, text, font);
    setWrapping(layout, maxSize.width);
    Size size = wholeLines(layout, maxSize.height, 0, nullptr);
    g_object_unref(layout);
    return size;
}

float TextMetrics::lineHeight(const FontSpec& font) { return measure("Xg", font).height; }

void TextMetrics::draw(cairo_t* cr, const std::string& text, const FontSpec& font, Rect rect,
                       TextAlignment alignment, int lines, Color color) {
    if (text.empty() || rect.isEmpty()) return;
    PangoLayout* layout = pango_layout_new(measuringContext());
    configure(layout, text, font);
    pango_layout_set_alignment(layout, alignment == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                                       : alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                           : PANGO_ALIGN_LEFT);
    pango_layout_set_width(layout, static_cast<int>(rect.width() * PANGO_SCALE));
    int shown = 1;
    float height;
    if (lines == 1) {
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        height = static_cast<float>(logical.height) / PANGO_SCALE;
    } else {
        setWrapping(layout, rect.width());
        height = wholeLines(layout, rect.height(), lines, &shown).height;
        if (shown == 0) {  // not one whole line fits: show the first one clipped
            shown = 1;
            height = TextMetrics::lineHeight(font);
        }
    }
    // Save and restore keep the clip and colour out of the caller's later drawing.
    cairo_save(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    float y = rect.y() + (rect.height() - height) / 2;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int index = 0;
    do {
        // The layout holds the lines of the whole text, so drawing stops at the count found above.
        if (index++ >= shown) break;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        // The baseline counts from the top of the layout, so y moves all lines together; logical.x
        // carries the alignment offset.
        int baseline = pango_layout_iter_get_baseline(iter);
        cairo_move_to(cr, rect.x() + static_cast<float>(logical.x) / PANGO_SCALE,
                      y + static_cast<float>(baseline) / PANGO_SCALE);
        pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter));
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    cairo_restore(cr);
    g_object_unref(layout);
}

}  // namespace platform
