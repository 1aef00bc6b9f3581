#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

typedef struct _PangoFontDescription PangoFontDescription;

namespace platform {

// How text that does not fit its box is broken.
enum class LineBreakMode {
    WordWrap,        // wrapped at word boundaries (a word longer than the box is broken between
                     // characters, never hyphenated); only whole lines that fit the box's height
    TailTruncation,  // wrapped as WordWrap; the last line shown ends in an ellipsis when text remains
    Clip,            // one line per paragraph, cut at the box's right edge
};

enum class TextAlignment { Left, Center, Right };

// A font: a family, a weight and a size in points. 1 point is 1 pixel at scale 1 and text is
// laid out without hinted metrics at a resolution of 72, so the same text breaks the same way
// on screen and on a page image at any scale. The system font and the families "Arial" and
// "Helvetica" are Liberation Sans (metric-compatible with Arial) so that measurements do not
// depend on the machine's font configuration. Cheap to copy; usable from any thread.
class Font {
public:
    static Font systemFont(float size);
    static Font boldSystemFont(float size);
    // A family by name: "Arial", "Helvetica", "Courier"...; a "-Bold" suffix
    // ("Helvetica-Bold") selects the bold weight.
    static Font named(const std::string& family, float size);

    float pointSize() const;
    bool bold() const;
    // The height of one line of text (ascent + descent), as every measurement counts it.
    float lineHeight() const;

    // Empty text measures (0, 0) in every form below.
    // One line, as wide as it needs (line breaks in the text are not followed).
    Size measureLine(const std::string& text) const;
    // One line no wider than `width`, cut at the tail with an ellipsis when it is wider.
    Size measureLine(const std::string& text, float width) const;
    // Wrapped at word boundaries into box.width; only the whole lines that fit box.height
    // count, so the height is never more than box.height. The width is the widest of those
    // lines. Drawing the same text with Context::drawText in a box of the answered size
    // shows exactly those lines.
    Size measureWrapped(const std::string& text, Size box) const;

    // The lines of text wrapped at word boundaries into `width` with no height limit, as
    // measureWrapped breaks them: the text as laid out (broken UTF-8 made valid), the byte
    // offset in it where each line starts, and each line's bottom from the top of the text.
    // Lets a caller cut a long text between whole lines. Costs time in proportion to the
    // text's length (see TextLines), where measureWrapped costs more for a long one.
    struct WrappedLines {
        std::string text;
        std::vector<std::size_t> starts;
        std::vector<float> bottoms;
        // What measureWrapped answers for the same text in a box of this width and `height`.
        Size sizeWithin(float height) const;

        float width = 0;
        std::vector<int> bottomUnits, widthUnits;  // 1/1024 point, as the layout counts
    };
    WrappedLines wrapLines(const std::string& text, float width) const;

    PangoFontDescription* description() const;

private:
    struct Impl;
    explicit Font(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

}  // namespace platform
