#include "platform/graphics/TextLines.h"

#include <glib.h>
#include <pango/pango.h>

#include <algorithm>
#include <cmath>

#include "platform/graphics/TextLayout.h"

namespace platform {

namespace {

// Texts up to this size are laid out in one piece, as they always were.
constexpr std::size_t kWhole = 8192;
// Short paragraphs are laid out together up to about this size.
constexpr std::size_t kParagraphs = 2048;
// A paragraph longer than this is laid out a piece at a time: each piece this long, and only
// its lines that end this far before the piece's end are kept (the last ones may break
// differently without the text after them).
constexpr std::size_t kLongParagraph = 4096;
constexpr std::size_t kPiece = 1536;
constexpr std::size_t kMargin = 256;

gunichar at(const std::string& s, std::size_t i) {
    return g_utf8_get_char(s.data() + i);
}

// A paragraph whose lines can be laid out from any line start that begins with a letter (or
// a digit, without letters) and come out as in one layout of the paragraph: characters of
// one of the Latin, Greek and Cyrillic scripts and the common signs among them, no marks that
// join characters, no controls but the tab. Answers whether it is, and whether it holds letters.
bool plainParagraph(const std::string& s, std::size_t from, std::size_t to, bool& hasLetters) {
    GUnicodeScript letters = G_UNICODE_SCRIPT_INVALID_CODE;
    for (std::size_t i = from; i < to;
         i = static_cast<std::size_t>(g_utf8_next_char(s.data() + i) - s.data())) {
        gunichar c = at(s, i);
        if (c == '\t') continue;
        if (c < 0x20 || c >= 0x2100) return false;
        switch (g_unichar_type(c)) {
            case G_UNICODE_CONTROL:
            case G_UNICODE_FORMAT:
            case G_UNICODE_UNASSIGNED:
            case G_UNICODE_PRIVATE_USE:
            case G_UNICODE_SURROGATE:
            case G_UNICODE_LINE_SEPARATOR:
            case G_UNICODE_PARAGRAPH_SEPARATOR:
            case G_UNICODE_SPACING_MARK:
            case G_UNICODE_ENCLOSING_MARK:
            case G_UNICODE_NON_SPACING_MARK:
                return false;
            default:
                break;
        }
        GUnicodeScript script = g_unichar_get_script(c);
        if (script != G_UNICODE_SCRIPT_COMMON && script != G_UNICODE_SCRIPT_LATIN &&
            script != G_UNICODE_SCRIPT_GREEK && script != G_UNICODE_SCRIPT_CYRILLIC)
            return false;
        if (script != G_UNICODE_SCRIPT_COMMON) {
            if (letters != G_UNICODE_SCRIPT_INVALID_CODE && letters != script) return false;
            letters = script;
        }
    }
    hasLetters = letters != G_UNICODE_SCRIPT_INVALID_CODE;
    return true;
}

}  // namespace

TextLines::TextLines(const std::string& text, const Font& font, float width) : font_(font), width_(width) {
    TextLayout whole(text, font);
    text_ = whole.text();
    inPieces_ = text_.size() > kWhole;
    if (!inPieces_) {
        // Laid out at once, from the text as given, as every other measurement does.
        whole.layoutBox({width_, INFINITY}, LineBreakMode::WordWrap, TextAlignment::Left);
        std::vector<TextLayout::Line> lines;
        whole.lineUnits(lines);
        for (const auto& l : lines) {
            starts_.push_back(l.start);
            bottoms_.push_back(l.bottom);
            widths_.push_back(l.width);
        }
        next_ = text_.size();
    }
}

std::size_t TextLines::end(std::size_t line) const {
    return line + 1 < starts_.size() ? starts_[line + 1] : text_.size();
}

float TextLines::bottom(std::size_t line) const {
    return static_cast<float>(bottoms_[line]) / PANGO_SCALE;
}

std::size_t TextLines::lineBelow(float y) const {
    double units = static_cast<double>(y) * PANGO_SCALE;
    auto it = std::upper_bound(bottoms_.begin(), bottoms_.end(), units,
                               [](double v, int bottom) { return v < static_cast<double>(bottom); });
    return static_cast<std::size_t>(it - bottoms_.begin());
}

void TextLines::layoutTo(float bottom) {
    double limit = static_cast<double>(bottom) * PANGO_SCALE;
    while (!complete() && (bottoms_.empty() || static_cast<double>(bottoms_.back()) < limit)) {
        if (paragraphNext_ > next_)
            layoutPieceOfParagraph();
        else
            layoutParagraphs();
    }
}

void TextLines::append(std::size_t from, std::size_t to, std::size_t take) {
    TextLayout layout(text_.substr(from, to - from), font_);
    layout.layoutBox({width_, INFINITY}, LineBreakMode::WordWrap, TextAlignment::Left);
    std::vector<TextLayout::Line> lines;
    layout.lineUnits(lines);
    if (take > lines.size()) take = lines.size();
    for (std::size_t i = 0; i < take; ++i) {
        starts_.push_back(from + lines[i].start);
        bottoms_.push_back(top_ + lines[i].bottom);
        widths_.push_back(lines[i].width);
    }
    if (take > 0) top_ = bottoms_.back();
}

void TextLines::layoutParagraphs() {
    const char* base = text_.data();
    const int size = static_cast<int>(text_.size());
    int delimiter = 0, next = 0;
    pango_find_paragraph_boundary(base + next_, size - static_cast<int>(next_), &delimiter, &next);
    bool hasLetters = false;
    if (static_cast<std::size_t>(delimiter) > kLongParagraph &&
        plainParagraph(text_, next_, next_ + delimiter, hasLetters)) {
        paragraphEnd_ = next_ + static_cast<std::size_t>(delimiter);
        paragraphNext_ = next_ + static_cast<std::size_t>(next);
        paragraphHasLetters_ = hasLetters;
        layoutPieceOfParagraph();
        return;
    }
    // Whole paragraphs, with the separator after the last: a paragraph breaks the same
    // whatever comes after its separator. The layout then ends with the empty paragraph
    // after that separator, which belongs to the text only at its very end.
    std::size_t end = next_ + static_cast<std::size_t>(next);
    while (end < text_.size() && end - next_ < kParagraphs) {
        pango_find_paragraph_boundary(base + end, size - static_cast<int>(end), &delimiter, &next);
        if (static_cast<std::size_t>(delimiter) > kLongParagraph) break;
        end += static_cast<std::size_t>(next);
    }
    bool separatorLast = end > next_ && end < text_.size();
    std::size_t before = starts_.size();
    append(next_, end);
    if (separatorLast && starts_.size() > before) {
        starts_.pop_back();
        bottoms_.pop_back();
        widths_.pop_back();
        top_ = bottoms_.size() > 0 ? bottoms_.back() : 0;
    }
    next_ = end;
}

void TextLines::layoutPieceOfParagraph() {
    auto rest = [this] {
        std::size_t before = starts_.size();
        append(next_, paragraphNext_);
        // The empty paragraph after the separator, unless the text ends there.
        if (paragraphNext_ > paragraphEnd_ && paragraphNext_ < text_.size() && starts_.size() > before) {
            starts_.pop_back();
            bottoms_.pop_back();
            widths_.pop_back();
            top_ = bottoms_.empty() ? 0 : bottoms_.back();
        }
        next_ = paragraphNext_;
    };
    if (paragraphEnd_ - next_ <= kPiece + kMargin) return rest();
    std::size_t cut = next_ + kPiece;
    while (cut > next_ && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) --cut;

    TextLayout layout(text_.substr(next_, cut - next_), font_);
    layout.layoutBox({width_, INFINITY}, LineBreakMode::WordWrap, TextAlignment::Left);
    std::vector<TextLayout::Line> lines;
    layout.lineUnits(lines);
    // The next piece starts at the last line that begins well before the cut with a letter
    // (a digit in a paragraph without letters), so that it begins the same way in both.
    std::size_t keep = 0;
    for (std::size_t j = lines.size(); j-- > 1;) {
        std::size_t start = next_ + lines[j].start;
        if (start + kMargin > cut) continue;
        gunichar c = at(text_, start);
        if (paragraphHasLetters_ ? g_unichar_isalpha(c) : g_unichar_isdigit(c)) {
            keep = j;
            break;
        }
    }
    if (keep == 0) return rest();
    for (std::size_t i = 0; i < keep; ++i) {
        starts_.push_back(next_ + lines[i].start);
        bottoms_.push_back(top_ + lines[i].bottom);
        widths_.push_back(lines[i].width);
    }
    top_ = bottoms_.back();
    next_ += lines[keep].start;
}

}  // namespace platform
