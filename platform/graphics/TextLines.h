#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"

namespace platform {

// The lines of a text wrapped at word boundaries into a width, exactly as one layout of the
// whole text breaks them (Font::measureWrapped, Context::drawText with WordWrap), but laid out
// a few kilobytes at a time and only as far as asked. The text library spends time on every
// paragraph and every line in proportion to the text before it (and on a long run without a
// space, to the text after it), so one layout of a long text costs its length times its
// lines; in pieces the cost follows the length. Pieces start where one whole-text layout
// starts a paragraph (every paragraph is laid out on its own, left to right), or where it
// starts a line inside a long paragraph of plain Latin, Greek or Cyrillic text.
class TextLines {
public:
    TextLines(const std::string& text, const Font& font, float width);

    // Lays out until the laid-out lines reach `bottom` (points from the text's top) or the
    // text ends.
    void layoutTo(float bottom);
    bool complete() const { return next_ >= text_.size(); }

    float width() const { return width_; }
    // The text as laid out (broken UTF-8 made valid, nothing after a NUL).
    const std::string& text() const { return text_; }
    // The lines laid out so far.
    std::size_t count() const { return starts_.size(); }
    std::size_t start(std::size_t line) const { return starts_[line]; }
    // Where a line ends: the next line's start, or the text's end.
    std::size_t end(std::size_t line) const;
    // In 1/1024 point, from the text's top, as a layout of the whole text counts them.
    int bottomUnits(std::size_t line) const { return bottoms_[line]; }
    int widthUnits(std::size_t line) const { return widths_[line]; }
    float bottom(std::size_t line) const;
    // The first laid-out line whose bottom lies below `y`, or count() when none does.
    std::size_t lineBelow(float y) const;

private:
    void layoutParagraphs();
    void layoutPieceOfParagraph();
    // Lays out text_[from, to) and appends its first `take` lines.
    void append(std::size_t from, std::size_t to, std::size_t take = SIZE_MAX);

    std::string text_;
    Font font_;
    float width_;
    bool inPieces_ = false;  // false: one layout of the whole text
    std::size_t next_ = 0;   // where the next piece starts: a paragraph or a line start
    int top_ = 0;            // the bottom of the lines laid out so far
    // The long paragraph being laid out line by line, when next_ lies inside one.
    std::size_t paragraphEnd_ = 0, paragraphNext_ = 0;
    bool paragraphHasLetters_ = false;
    std::vector<std::size_t> starts_;
    std::vector<int> bottoms_, widths_;
};

}  // namespace platform
