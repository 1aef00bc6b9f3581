/*
 * Paints a window's view tree with cairo and can save the result as a PNG. drawWindow lays the
 * window out, draws its tree through drawView, then puts the status bar and the shown alerts on
 * top. drawView recurses: it sets opacity, clip and origin for a view, lets drawContent paint it,
 * draws the subviews, and then adds cell decorations or a table's section index over them.
 * drawContent chooses a helper by the view's runtime type and falls back to the view's own
 * drawSelf. The helpers share one cairo context; the save and restore in drawView contain changes
 * of colour and line style, but not the current path, so a path kept for a stroke has to be used
 * up or dropped before the next shape.
 */
#include "platform/ui/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Responder.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

void setColor(cairo_t* cr, Color c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

Size imageSize(const Image& image) {
    return image.size();
}

// Works out where the image lands for the given mode, then draws it clipped to r. A mode that is
// not fit, fill or centre stretches the image over r. The early return for empty sizes also keeps
// the scale factors below from dividing by zero.
void paintImage(cairo_t* cr, const Image& image, Rect r, ContentMode mode) {
    Size s = image.size();
    if (s.width <= 0 || s.height <= 0 || r.isEmpty()) return;
    Rect target = r;
    if (mode == ContentMode::ScaleAspectFit || mode == ContentMode::ScaleAspectFill) {
        // Fit takes the smaller of the two ratios and fill the larger. A 200x100 image in a
        // 100x100 box gets k = 0.5 for fit, giving 100x50 with 25 free above and below, and k = 1
        // for fill, giving 200x100 that sticks out 50 on the left and right.
        float k = mode == ContentMode::ScaleAspectFit ? std::min(r.width() / s.width, r.height() / s.height)
                                                      : std::max(r.width() / s.width, r.height() / s.height);
        target = {r.midX() - s.width * k / 2, r.midY() - s.height * k / 2, s.width * k, s.height * k};
    } else if (mode == ContentMode::Center) {
        target = {r.midX() - s.width / 2, r.midY() - s.height / 2, s.width, s.height};
    }
    Context ctx(cr);
    ctx.save();
    // Fill and centre can produce a target larger than r, so without the clip the image would
    // spill over neighbouring views.
    ctx.clip(r);
    ctx.drawImage(image, target);
    ctx.restore();
}

// Appends a closed rounded rectangle to the current path and paints nothing; the caller fills or
// strokes it. top and bottom choose which pair of corners is rounded, which lets the rows of a
// grouped table join into one panel.
void roundedRect(cairo_t* cr, Rect r, float radius, bool top = true, bool bottom = true) {
    float x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // Limits the radius to half of each side so that opposite corners cannot overlap: a radius of
    // 20 on a 30x12 box becomes 6.
    radius = std::min({radius, w / 2, h / 2});
    // An arc of radius 0 adds just its centre point, which here is the corner itself, so an
    // unrounded corner comes out square.
    float rt = top ? radius : 0, rb = bottom ? radius : 0;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - rt, y + rt, rt, -M_PI / 2, 0);
    cairo_arc(cr, x + w - rb, y + h - rb, rb, 0, M_PI / 2);
    cairo_arc(cr, x + rb, y + h - rb, rb, M_PI / 2, M_PI);
    cairo_arc(cr, x + rt, y + rt, rt, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Sets the source to a gradient running from the top edge of r to its bottom edge. It depends on r
// alone and not on the path, so a caller may fill a shape that is inset from r or reaches beyond
// it.
void setVerticalGradient(cairo_t* cr, Rect r, Color top, Color bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, r.y(), 0, r.maxY());
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);  // the context keeps its own reference
}

// Fills and uses up the current path, so the caller needs to build the shape first and build it
// again if it also wants an outline.
void verticalGradient(cairo_t* cr, Rect r, Color top, Color bottom) {
    setVerticalGradient(cr, r, top, bottom);
    cairo_fill(cr);
}

// The same fill, keeping the path for a stroke that follows.
void verticalGradientPreserve(cairo_t* cr, Rect r, Color top, Color bottom) {
    setVerticalGradient(cr, r, top, bottom);
    // The path is still current after this call. A caller that doesn't stroke it has to call
    // cairo_new_path, or the shape becomes part of whatever is painted next.
    cairo_fill_preserve(cr);
}

// Text in a box, centred vertically as labels draw it: lines = 1 is one line cut
// with an ellipsis, 0 wraps into the box, n wraps into at most n lines.
void drawTextIn(cairo_t* cr, const std::string& s, const Font& f, Rect r, TextAlignment a, int lines,
                Color c) {
    if (s.empty() || r.width() <= 0) return;
    // Glyphs from fallback fonts (symbols, other scripts, emoji) can make a line taller
    // than the font's own line height; the box must hold such a line, or nothing at all
    // is drawn. Plain ASCII never needs a fallback.
    bool ascii =
        std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    float lh = ascii ? f.lineHeight() : std::max(f.lineHeight(), f.measureLine(s).height);
    Size size;
    LineBreakMode mode = LineBreakMode::TailTruncation;
    if (lines == 1) {
        size = {r.width(), lh};
    } else {
        // Limits the height to n lines when n is given, and otherwise to the box. The max with lh
        // below still leaves room for one line when the box is shorter than that.
        float h = lines > 1 ? std::min(r.height(), lh * static_cast<float>(lines)) : r.height();
        size = f.measureWrapped(s, {r.width(), std::max(h, lh)});
        if (lines == 0) mode = LineBreakMode::WordWrap;
    }
    // Centres the measured height in r: text 16 high in a box 40 high starts 12 down. Text taller
    // than r gets a negative offset and overflows equally at top and bottom. The extra 0.01 keeps
    // float rounding from making the box a hair too short for the line it was measured for.
    Rect box{r.x(), r.y() + (r.height() - size.height) / 2, r.width(), size.height + 0.01f};
    Context ctx(cr);
    ctx.setFillColor(c);
    ctx.drawText(s, box, f, mode, a);
}

// Draws the optional shadow first so that the text lies over it. With the default offset the
// shadow sits one unit above the text, since y grows downwards.
void text(cairo_t* cr, const std::string& s, const Font& f, Rect r, TextAlignment a, Color c, int lines = 1,
          std::optional<Color> shadow = std::nullopt, Size offset = {0, -1}) {
    if (shadow) drawTextIn(cr, s, f, r.offsetBy(offset.width, offset.height), a, lines, *shadow);
    drawTextIn(cr, s, f, r, a, lines, c);
}

// Colours shared by several helpers, with channels from 0 to 1.
const Color valueBlue{0.196f, 0.31f, 0.522f, 1};
const Color selectionBlue{0.02f, 0.45f, 0.94f, 1};
const Color separator{0.67f, 0.67f, 0.67f, 1};

// Strokes a right-pointing chevron 10 high with its tip at cx + 2. The square cap and the width
// stay set on the context afterwards, so later strokes in the same view have to set their own.
void drawChevron(cairo_t* cr, float cx, float cy, Color c) {
    cairo_move_to(cr, cx - 3, cy - 5);
    cairo_line_to(cr, cx + 2, cy);
    cairo_line_to(cr, cx - 3, cy + 5);
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    setColor(cr, c);
    cairo_stroke(cr);
}

void drawCheckmark(cairo_t* cr, float cx, float cy, Color c) {
    cairo_move_to(cr, cx - 7, cy);
    cairo_line_to(cr, cx - 2, cy + 6);
    cairo_line_to(cr, cx + 7, cy - 7);
    cairo_set_line_width(cr, 3);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColor(cr, c);
    cairo_stroke(cr);
}

void drawInfoButton(cairo_t* cr, Rect b, bool dark) {
    // The radius stops one unit short of the bounds, which leaves room for the outer half of the
    // 2-wide ring in the light style.
    float cx = b.midX(), cy = b.midY(), r = std::min(b.width(), b.height()) / 2 - 1;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    if (dark) {
        setColor(cr, Color::gray(0.25f));
        cairo_fill(cr);
    } else {
        cairo_set_line_width(cr, 2);
        setColor(cr, Color::white());
        cairo_stroke(cr);
    }
    // The letter scales with the disc: a 22x22 button gives a radius of 10 and a 14-point font.
    text(cr, "i", Font::boldSystemFont(r * 1.4f), {cx - r, cy - r, 2 * r, 2 * r}, TextAlignment::Center,
         Color::white());
}

// Draws twelve spokes whose brightness depends on the clock, not on stored state. The view has to
// be redrawn repeatedly for the spinner to appear to turn.
void drawSpinner(cairo_t* cr, const ActivityIndicator& a) {
    Rect b = a.bounds();
    float side = std::min(b.width(), b.height());
    // A view without a size still gets a spinner, at a default side for its style, centred on the
    // middle of its bounds.
    if (side <= 0) side = a.style() == ActivityIndicatorStyle::WhiteLarge ? 37 : 20;
    float cx = b.midX(), cy = b.midY(), outer = side / 2, inner = outer * 0.45f;
    Color base = a.style() == ActivityIndicatorStyle::Gray ? Color::gray(0.35f) : Color::white();
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Moves on by one spoke every 83 ms, so twelve steps take 996 ms, about one turn a second.
    int step = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() / 83) % 12;
    cairo_set_line_width(cr, std::max(2.f, side / 10));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 12; ++i) {
        // Subtracting 90 degrees puts spoke 0 at the top; with y growing downwards, rising angles
        // run clockwise.
        double angle = (i * 30.0 - 90.0) * M_PI / 180.0;
        // Counts how many steps ago spoke i was the leading one. Adding 12 keeps the value from
        // going negative: with step 2, spoke 2 has age 0 and spoke 3 has age (2 - 3 + 12) % 12 =
        // 11.
        int age = (step - i + 12) % 12;
        Color c = base;
        // Dividing by 14 rather than 12 keeps the oldest spoke faintly visible: age 11 gives an
        // alpha of about 0.21.
        c.a = 1.0f - static_cast<float>(age) / 14.0f;
        setColor(cr, c);
        cairo_move_to(cr, cx + inner * std::cos(angle), cy + inner * std::sin(angle));
        cairo_line_to(cr, cx + outer * std::cos(angle), cy + outer * std::sin(angle));
        cairo_stroke(cr);
    }
}

// Handles three families in turn: bar buttons, buttons inside an alert, and the rest by button
// type. The first two draw everything themselves and return; the last shares the image and title
// code at the end unless its type has a fixed symbol.
void drawButton(cairo_t* cr, Button& b) {
    Rect r = b.bounds();
    if (auto* bar = dynamic_cast<BarButton*>(&b)) {
        Color top{0.45f, 0.55f, 0.68f, 1}, bottom{0.28f, 0.38f, 0.53f, 1};
        if (bar->kind() == BarButton::Kind::Done)
            top = {0.35f, 0.55f, 0.9f, 1}, bottom = {0.15f, 0.35f, 0.8f, 1};
        // Reversing the gradient makes the pressed button look sunken without a second set of
        // colours.
        if (b.highlighted()) std::swap(top, bottom);
        if (bar->kind() == BarButton::Kind::Back) {
            float x = r.x(), y = r.y(), w = r.width(), h = r.height();
            // The outline of a back button: a point at the middle of the left edge, slanting over
            // 12 units to the top and bottom, with the right corners rounded by 5.
            cairo_move_to(cr, x, y + h / 2);
            cairo_line_to(cr, x + 12, y);
            cairo_line_to(cr, x + w - 5, y);
            cairo_arc(cr, x + w - 5, y + 5, 5, -M_PI / 2, 0);
            cairo_arc(cr, x + w - 5, y + h - 5, 5, 0, M_PI / 2);
            cairo_line_to(cr, x + 12, y + h);
            cairo_close_path(cr);
        } else if (bar->kind() != BarButton::Kind::Plain) {
            roundedRect(cr, r, 5);
        }
        // A Plain bar button has added no path at this point, so with an empty current path the
        // gradient and the outline paint nothing and just its title shows.
        verticalGradientPreserve(cr, r, top, bottom);
        cairo_set_line_width(cr, 1);
        setColor(cr, Color{0.15f, 0.2f, 0.3f, 0.8f});
        cairo_stroke(cr);
        // Moves the title of a back button away from the point: the box runs from 8 units inside
        // the left edge to 2 inside the right, so its centre lies 3 units right of the button's.
        Rect t =
            bar->kind() == BarButton::Kind::Back ? Rect{r.x() + 8, r.y(), r.width() - 10, r.height()} : r;
        Color tc = b.enabled() ? Color::white() : Color::gray(1, 0.5f);
        text(cr, b.currentTitle().value_or(""), b.font(), t, TextAlignment::Center, tc, 1,
             Color{0, 0, 0, 0.4f});
        return;
    }
    // An alert's buttons are recognised by position, as grandchildren of the AlertView with one
    // view in between. Changing that nesting would send them to the ordinary button styles below.
    if (dynamic_cast<AlertView*>(b.superviewPtr() ? b.superviewPtr()->superviewPtr() : nullptr)) {
        roundedRect(cr, r.insetBy(0.5f, 0.5f), 6);
        verticalGradientPreserve(cr, r, Color{1, 1, 1, b.highlighted() ? 0.55f : 0.35f},
                                 Color{1, 1, 1, 0.12f});
        setColor(cr, Color{0, 0, 0, 0.5f});
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        text(cr, b.currentTitle().value_or(""), b.font(), r, TextAlignment::Center, Color::white(), 1,
             Color{0, 0, 0, 0.5f});
        return;
    }
    switch (b.buttonType()) {
        case ButtonType::InfoDark:
        case ButtonType::InfoLight:
            drawInfoButton(cr, r, b.buttonType() == ButtonType::InfoDark);
            return;
        case ButtonType::DetailDisclosure:
            cairo_arc(cr, r.midX(), r.midY(), std::min(r.width(), r.height()) / 2 - 1, 0, 2 * M_PI);
            setColor(cr, selectionBlue);
            cairo_fill(cr);
            drawChevron(cr, r.midX() + 1, r.midY(), Color::white());
            return;
        case ButtonType::ContactAdd:
            cairo_arc(cr, r.midX(), r.midY(), std::min(r.width(), r.height()) / 2 - 1, 0, 2 * M_PI);
            setColor(cr, selectionBlue);
            cairo_fill(cr);
            text(cr, "+", Font::boldSystemFont(16), r, TextAlignment::Center, Color::white());
            return;
        case ButtonType::RoundedRect:
            // Insetting by half a unit keeps the 1-wide outline, which is centred on the path,
            // inside the bounds.
            roundedRect(cr, r.insetBy(0.5f, 0.5f), 9);
            if (b.highlighted()) {
                verticalGradientPreserve(cr, r, Color{0.02f, 0.55f, 0.96f, 1}, Color{0.0f, 0.37f, 0.9f, 1});
            } else {
                setColor(cr, Color::white());
                cairo_fill_preserve(cr);
            }
            setColor(cr, Color::gray(0.55f));
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            break;
        default:
            if (auto bg = b.currentBackgroundImage()) paintImage(cr, *bg, r, ContentMode::ScaleToFill);
            break;
    }
    Rect titleRect = r;
    if (auto img = b.currentImage()) {
        Size s = imageSize(*img);
        // Each side is limited on its own, so an image larger than the button in one direction is
        // squeezed in that direction alone.
        float w = std::min(s.width, r.width()), h = std::min(s.height, r.height());
        bool hasTitle = b.currentTitle() && !b.currentTitle()->empty();
        float x = hasTitle ? r.x() + 4 : r.midX() - w / 2;
        paintImage(cr, *img, {x, r.midY() - h / 2, w, h}, ContentMode::ScaleToFill);
        // The title gets what is left to the right of the image. In a button 100 wide at x = 0, a
        // 20-wide image sits at 4, and the title box starts at 28 and is 72 wide. An image without
        // a title is centred instead.
        titleRect = {x + w + 4, r.y(), r.maxX() - x - w - 4, r.height()};
    }
    if (auto t = b.currentTitle())
        text(cr, *t, b.font(), titleRect, TextAlignment::Center, b.currentTitleColor());
    // Drawn last so that the shade darkens the background, image and title together. RoundedRect
    // shows its pressed state through the gradient above.
    if (b.highlighted() && b.buttonType() == ButtonType::Custom) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        setColor(cr, Color{0, 0, 0, 0.2f});
        cairo_fill(cr);
    }
}

// Draws border, clear button, text and caret in that order. The rectangle called line is where the
// text goes; the clear button shortens it first, and the text, the scrolling test and the caret
// then all use the shortened version.
void drawTextField(cairo_t* cr, TextField& f) {
    Rect r = f.bounds();
    if (f.borderStyle() == TextBorderStyle::RoundedRect || f.borderStyle() == TextBorderStyle::Bezel) {
        roundedRect(cr, r.insetBy(0.5f, 0.5f), f.borderStyle() == TextBorderStyle::RoundedRect ? 7 : 0);
        setColor(cr, Color::white());
        cairo_fill_preserve(cr);
        setColor(cr, Color::gray(0.6f));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    } else if (f.borderStyle() == TextBorderStyle::Line) {
        cairo_rectangle(cr, r.x() + 0.5, r.y() + 0.5, r.width() - 1, r.height() - 1);
        setColor(cr, Color::black());
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    float inset = f.borderStyle() == TextBorderStyle::None ? 0 : 8;
    float lh = f.font().lineHeight();
    // For a bordered field 31 high with a line height of 19, y is 6 when centred, 8 at the bottom
    // and 4 at the top.
    float y = f.contentVerticalAlignment() == ContentVerticalAlignment::Center   ? (r.height() - lh) / 2
              : f.contentVerticalAlignment() == ContentVerticalAlignment::Bottom ? r.height() - lh - inset / 2
                                                                                 : inset / 2;
    Rect line{r.x() + inset, r.y() + y, r.width() - 2 * inset, lh};
    if (f.showsClearButton()) {
        // A grey disc with a white cross, and the text kept clear of it.
        Rect c = f.clearButtonRect();
        // Ends the text 4 units before the disc. The max stops the width from going negative in a
        // very narrow field.
        line = {line.x(), line.y(), std::max(0.f, c.x() - 4 - line.x()), line.height()};
        cairo_arc(cr, c.midX(), c.midY(), c.width() / 2, 0, 2 * M_PI);
        setColor(cr, Color::gray(0.7f));
        cairo_fill(cr);
        float d = c.width() / 5;
        cairo_move_to(cr, c.midX() - d, c.midY() - d);
        cairo_line_to(cr, c.midX() + d, c.midY() + d);
        cairo_move_to(cr, c.midX() + d, c.midY() - d);
        cairo_line_to(cr, c.midX() - d, c.midY() + d);
        setColor(cr, Color::white());
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    }
    std::string shown = f.displayText();
    bool focused = f.isFirstResponder();
    // A search bar draws its own rounded box; its field shows only the caret.
    bool inSearchBar = dynamic_cast<SearchBar*>(f.superviewPtr()) != nullptr;
    // Measures the same string that is drawn, so the caret lines up with the visible text.
    Size measured = f.font().measureLine(shown);
    // Being edited, a text wider than its room moves left so that its end, where the caret
    // is, stays in view (with room for the caret); the ellipsis is for fields not being edited.
    constexpr float caretRoom = 4;
    bool scrolled = focused && measured.width > line.width() - caretRoom;
    if (shown.empty() && f.placeholder()) {
        text(cr, *f.placeholder(), f.font(), line, f.textAlignment(), Color::gray(0.7f));
    } else if (scrolled) {
        cairo_save(cr);
        cairo_rectangle(cr, line.x(), line.y(), line.width(), line.height());
        cairo_clip(cr);
        Context ctx(cr);
        ctx.setFillColor(f.textColor());
        float h = std::max(lh, measured.height);
        // Places the end of the text 4 units before the right edge. With a line from 8 to 108 and
        // text 130 wide, drawing starts at -26 and ends at 104, the clip hides what lies left of
        // 8, and the caret covers 105 to 107.
        ctx.drawText(shown, Point{line.maxX() - caretRoom - measured.width, line.midY() - h / 2}, f.font());
        cairo_restore(cr);
    } else {
        text(cr, shown, f.font(), line, f.textAlignment(), f.textColor());
    }
    if (focused) {
        // The keyboard focus: a soft blue ring and the caret after the text.
        if (!inSearchBar) {
            roundedRect(cr, r.insetBy(1, 1), 5);
            setColor(cr, Color{0.2f, 0.5f, 1, 0.7f});
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
        // The caret follows the alignment: for centred text it stands half the text width right of
        // the middle. An empty field has no text width to add, so the caret then marks where
        // typing will begin.
        float w = std::min(measured.width, line.width());
        float cx = scrolled                                     ? line.maxX() - caretRoom
                   : f.textAlignment() == TextAlignment::Center ? line.midX() + w / 2
                   : f.textAlignment() == TextAlignment::Right  ? line.maxX()
                                                                : line.x() + w;
        cairo_rectangle(cr, cx + 1, line.y() + 1, 2, lh - 2);
        setColor(cr, Color{0.25f, 0.45f, 0.95f, 1});
        cairo_fill(cr);
    }
}

// Paints the bar, the field's white box and the magnifier. The text field is a child of the bar,
// so drawView paints its text over this box afterwards.
void drawSearchBar(cairo_t* cr, SearchBar& bar) {
    Rect r = bar.bounds();
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    verticalGradient(cr, r, Color{0.82f, 0.85f, 0.88f, 1}, Color{0.64f, 0.69f, 0.74f, 1});
    cairo_rectangle(cr, r.x(), r.maxY() - 1, r.width(), 1);
    setColor(cr, Color{0.45f, 0.5f, 0.56f, 1});
    cairo_fill(cr);
    Rect box = bar.fieldBox();
    if (box.isEmpty()) return;
    roundedRect(cr, box.insetBy(0.5f, 0.5f), box.height() / 2);
    setColor(cr, Color::white());
    cairo_fill_preserve(cr);
    // The border of the box shows the focus here, since drawTextField leaves out its own ring
    // inside a search bar.
    setColor(cr, bar.searchField()->isFirstResponder() ? Color{0.35f, 0.55f, 0.9f, 1} : Color::gray(0.55f));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The magnifier: a ring and its handle.
    float cx = box.x() + 13, cy = box.midY() - 1;
    cairo_arc(cr, cx, cy, 5, 0, 2 * M_PI);
    setColor(cr, Color::gray(0.45f));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // On a ring of radius 5 the 45 degree point is about 3.5 along each axis, so the handle starts
    // on the ring.
    cairo_move_to(cr, cx + 3.5, cy + 3.5);
    cairo_line_to(cr, cx + 7.5, cy + 7.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
}

// Uses a fixed 94x27 layout and ignores the size of the view's bounds.
void drawSwitch(cairo_t* cr, Switch& s) {
    Rect r{0, 0, 94, 27};
    roundedRect(cr, r.insetBy(0.5f, 0.5f), 5);
    if (s.on()) {
        verticalGradientPreserve(cr, r, Color{0.0f, 0.4f, 0.85f, 1}, Color{0.2f, 0.55f, 0.95f, 1});
    } else {
        setColor(cr, Color::gray(0.97f));
        cairo_fill_preserve(cr);
    }
    setColor(cr, Color::gray(0.55f));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The 40-wide knob covers one end and the label takes the other 54 units: ON to the left of a
    // knob at 54, OFF to the right of a knob at 0.
    Rect knob = s.on() ? Rect{54, 0, 40, 27} : Rect{0, 0, 40, 27};
    roundedRect(cr, knob.insetBy(0.5f, 0.5f), 5);
    verticalGradientPreserve(cr, knob, Color::gray(0.98f), Color::gray(0.82f));
    setColor(cr, Color::gray(0.5f));
    cairo_stroke(cr);
    if (s.on())
        text(cr, "ON", Font::boldSystemFont(16), {0, 0, 54, 27}, TextAlignment::Center, Color::white());
    else
        text(cr, "OFF", Font::boldSystemFont(16), {40, 0, 54, 27}, TextAlignment::Center, Color::gray(0.45f));
}

void drawProgress(cairo_t* cr, ProgressView& p) {
    Rect r = p.bounds();
    roundedRect(cr, r.insetBy(0.5f, 0.5f), r.height() / 2);
    setColor(cr, Color::white());
    cairo_fill_preserve(cr);
    setColor(cr, Color::gray(0.5f));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (p.progress() > 0) {
        // The filled part is at least as wide as the bar is high, so its rounded ends keep their
        // shape at small values. In a 150x9 bar, progress 0.5 gives 74 units, while 0.01 would
        // give 1.48 and is raised to 9.
        Rect fill{r.x() + 1, r.y() + 1, std::max(r.height(), (r.width() - 2) * p.progress()), r.height() - 2};
        roundedRect(cr, fill, fill.height() / 2);
        verticalGradientPreserve(cr, fill, Color{0.45f, 0.65f, 0.95f, 1}, Color{0.1f, 0.35f, 0.8f, 1});
        // The gradient helper kept the path and no outline follows, so it is dropped here.
        cairo_new_path(cr);
    }
}

// Draws the background, borders and selection of a cell. It runs before the cell's subviews;
// drawCellDecorations adds the parts that belong above them.
void drawCell(cairo_t* cr, TableViewCell& cell) {
    Rect r = cell.bounds();
    TableView* table = dynamic_cast<TableView*>(cell.superviewPtr());
    std::optional<IndexPath> path = table ? table->indexPathForCell(cell) : std::nullopt;
    // A cell that has no table as its direct superview, or that the table cannot place, counts as
    // both first and last, so a grouped one gets four rounded corners.
    bool first = true, last = true;
    if (table && path) {
        first = path->row == 0;
        last = path->row == table->numberOfRowsInSection(path->section) - 1;
    }
    bool highlight = cell.highlighted() && cell.selectionStyle() != TableViewCellSelectionStyle::None;
    Color fill = cell.backgroundColor().value_or(Color::white());
    if (cell.grouped()) {
        float m = cell.groupedMargin();
        // Makes adjoining rows share one border line. A 44-high row that isn't the last has its
        // bottom edge at 44.5, exactly where the next row's top edge lies at 0.5. The last row has
        // no neighbour, so it ends at 43.5 to keep its border inside the cell.
        Rect g{m + 0.5f, 0.5f, r.width() - 2 * m - 1, r.height() - (last ? 1.f : 0.f)};
        roundedRect(cr, g, 8, first, last);
        if (highlight) {
            verticalGradientPreserve(cr, g, Color{0.02f, 0.55f, 0.96f, 1}, Color{0.0f, 0.37f, 0.9f, 1});
        } else {
            setColor(cr, fill);
            cairo_fill_preserve(cr);
        }
        setColor(cr, separator);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    } else {
        cairo_rectangle(cr, 0, 0, r.width(), r.height());
        if (highlight) {
            verticalGradient(cr, r, Color{0.02f, 0.55f, 0.96f, 1}, Color{0.0f, 0.37f, 0.9f, 1});
        } else {
            setColor(cr, fill);
            cairo_fill(cr);
        }
        // Centred half a unit above the bottom edge, the 1-wide separator covers exactly the last
        // unit of the cell.
        cairo_move_to(cr, 0, r.height() - 0.5);
        cairo_line_to(cr, r.width(), r.height() - 0.5);
        setColor(cr, Color::gray(0.88f));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
}

// Accessories and editing controls are drawn above the cell's subviews.
void drawCellDecorations(cairo_t* cr, TableViewCell& cell) {
    Rect r = cell.bounds();
    float m = cell.grouped() ? cell.groupedMargin() : 0;
    float cy = r.height() / 2;
    bool highlight = cell.highlighted() && cell.selectionStyle() != TableViewCellSelectionStyle::None;
    if (cell.editing() && cell.editingStyle() != TableViewCellEditingStyle::None) {
        // The control is a disc of radius 10, covering 7 to 27 units from the cell's margin.
        float cx = m + 17;
        cairo_arc(cr, cx, cy, 10, 0, 2 * M_PI);
        bool del = cell.editingStyle() == TableViewCellEditingStyle::Delete;
        setColor(cr, del ? Color{0.86f, 0.1f, 0.1f, 1} : Color{0.1f, 0.7f, 0.2f, 1});
        cairo_fill(cr);
        setColor(cr, Color::white());
        cairo_rectangle(cr, cx - 6, cy - 1.5, 12, 3);
        // Delete shows a minus; insert adds the upright bar to make a plus.
        if (!del) cairo_rectangle(cr, cx - 1.5, cy - 6, 3, 12);
        if (del && cell.showingDeleteConfirmation()) {
            // Once confirmation is showing, the horizontal bar is discarded and an upright one
            // takes its place, so the minus appears turned by 90 degrees.
            cairo_new_path(cr);
            cairo_rectangle(cr, cx - 1.5, cy - 6, 3, 12);
        }
        cairo_fill(cr);
    }
    if (cell.showingDeleteConfirmation()) {
        // The right edge of this button is at the same place as ax below: in a 320-wide cell with
        // a margin of 10 it spans 230 to 300. The return further down keeps an accessory from
        // being drawn over it.
        Rect b{r.width() - m - 80, cy - 15, 70, 30};
        roundedRect(cr, b, 6);
        verticalGradientPreserve(cr, b, Color{0.95f, 0.35f, 0.35f, 1}, Color{0.75f, 0.05f, 0.05f, 1});
        cairo_new_path(cr);
        text(cr, "Delete", Font::boldSystemFont(14), b, TextAlignment::Center, Color::white());
        return;
    }
    // A custom accessory view takes the place of the drawn symbol, except while editing, when
    // currentAccessory decides what appears.
    if (cell.accessoryView() && !cell.editing()) return;
    float ax = r.width() - m - 10;
    switch (cell.currentAccessory()) {
        case TableViewCellAccessory::DisclosureIndicator:
            drawChevron(cr, ax - 6, cy, highlight ? Color::white() : Color::gray(0.5f));
            break;
        case TableViewCellAccessory::Checkmark:
            drawCheckmark(cr, ax - 9, cy, highlight ? Color::white() : valueBlue);
            break;
        case TableViewCellAccessory::DetailDisclosureButton:
            cairo_arc(cr, ax - 12, cy, 12, 0, 2 * M_PI);
            setColor(cr, selectionBlue);
            cairo_fill(cr);
            drawChevron(cr, ax - 11, cy, Color::white());
            break;
        case TableViewCellAccessory::None:
            break;
    }
}

void drawTableBackground(cairo_t* cr, TableView& t) {
    Rect r = t.bounds();
    if (t.style() == TableViewStyle::Grouped && t.backgroundColor()) {
        // The pinstripes of grouped tables.
        setColor(cr, *t.backgroundColor());
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        cairo_fill(cr);
        setColor(cr, Color{1, 1, 1, 0.18f});
        // Collects stripes 3 wide at intervals of 7 into one path, so a single fill paints them
        // all. They span r.y() and the full height, so they cover the visible part even when the
        // bounds origin has moved by scrolling.
        for (float x = 0; x < r.width(); x += 7) {
            cairo_rectangle(cr, x, r.y(), 3, r.height());
        }
        cairo_fill(cr);
    }
}

void drawSectionIndex(cairo_t* cr, TableView& t) {
    Rect f = t.sectionIndexFrame();
    if (f.isEmpty()) return;
    auto& titles = t.sectionIndexTitles();
    // Titles share the height evenly but get at most 18 units each, and the block is centred in
    // the frame. In a 390-high frame, 26 titles get 15 each and fill it; 5 titles get 18 each and
    // start 150 down.
    float slot = std::min(f.height() / static_cast<float>(titles.size()), 18.f);
    float y = f.y() + (f.height() - slot * static_cast<float>(titles.size())) / 2;
    for (auto& s : titles) {
        text(cr, s, Font::boldSystemFont(12), {f.x(), y, f.width(), slot}, TextAlignment::Center,
             Color{0.35f, 0.4f, 0.48f, 1});
        y += slot;
    }
}

void drawNavigationBar(cairo_t* cr, NavigationBar& bar) {
    Rect r = bar.bounds();
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    verticalGradient(cr, r, Color{0.69f, 0.74f, 0.8f, 1}, Color{0.43f, 0.52f, 0.63f, 1});
    cairo_rectangle(cr, 0, r.height() - 1, r.width(), 1);
    setColor(cr, Color{0.18f, 0.22f, 0.29f, 1});
    cairo_fill(cr);
    if (auto t = bar.shownTitle()) {
        // Reserves the width of the widest button plus 10 on both sides, which keeps the title
        // centred in the bar whatever the buttons are. With buttons 60 and 40 wide in a 320-wide
        // bar, the title gets 180 units starting at 70.
        float side = 0;
        for (auto& b : {bar.backButton(), bar.leftButton(), bar.rightButton()})
            if (b) side = std::max(side, b->frame().width() + 10);
        text(cr, *t, Font::boldSystemFont(20), {side, 0, r.width() - 2 * side, r.height()},
             TextAlignment::Center, Color::white(), 1, Color{0.2f, 0.25f, 0.33f, 0.8f});
    }
}

void drawTabBar(cairo_t* cr, TabBar& bar) {
    Rect r = bar.bounds();
    cairo_rectangle(cr, 0, 0, r.width(), r.height());
    verticalGradient(cr, r, Color::gray(0.22f), Color::gray(0.02f));
    auto owner = bar.owner();
    // Tabs and selection come from the owning controller, so without one the bar shows just its
    // background.
    if (!owner) return;
    auto& tabs = owner->viewControllers();
    for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
        Rect t = bar.rectForTab(i);
        bool selected = i == owner->selectedIndex();
        if (selected) {
            roundedRect(cr, t.insetBy(2, 2), 4);
            setColor(cr, Color{1, 1, 1, 0.15f});
            cairo_fill(cr);
        }
        auto& item = tabs[i]->tabBarItem();
        // The title set on the tab bar item wins; the controller's own title is the fallback, and
        // with neither the text is empty and nothing is drawn.
        auto title = item.title ? item.title : tabs[i]->title();
        Rect icon{t.midX() - 15, 4, 30, 30};
        if (item.image) {
            // Tabs not shown are drawn dimmed.
            cairo_push_group(cr);
            // The image is drawn into a temporary group first, so that one alpha value can dim it
            // as a whole when the group is painted back.
            paintImage(cr, *item.image, icon, ContentMode::ScaleAspectFit);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, selected ? 1.0 : 0.45);
        }
        text(cr, title.value_or(""), Font::boldSystemFont(10), {t.x(), 34, t.width(), 13},
             TextAlignment::Center, selected ? Color::white() : Color::gray(0.6f));
    }
}

// Insetting by 1 keeps the 2-wide border within the panel's bounds.
void drawAlertPanel(cairo_t* cr, View& panel) {
    Rect r = panel.bounds();
    roundedRect(cr, r.insetBy(1, 1), 10);
    setColor(cr, panel.backgroundColor().value_or(Color::black()));
    cairo_fill_preserve(cr);
    setColor(cr, Color{1, 1, 1, 0.85f});
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

// The popover's frame: a dark rounded panel with its arrow, under the content.
void drawPopover(cairo_t* cr, PopoverView& pop) {
    Rect p = pop.panel()->frame();
    // An empty panel frame gives neither a frame nor an arrow.
    if (p.isEmpty()) return;
    Point t = pop.arrowTip();
    float a = PopoverView::arrowHalfWidth;
    roundedRect(cr, p, 10);
    cairo_new_sub_path(cr);
    switch (pop.arrowDirection()) {
        case PopoverArrowDirectionUp: {
            // Keeps the base of the arrow on the straight part of the edge, 12 units from the side
            // where the corner takes up 10. With a panel starting at 100 and a half width of 10, a
            // tip at 105 gets its base centred at 122. The tip is not limited, so the arrow slants
            // towards it. std::clamp needs its lower limit not to exceed the upper, so the panel
            // must be at least 24 plus the full arrow width across.
            float x = std::clamp(t.x, p.x() + 12 + a, p.maxX() - 12 - a);
            cairo_move_to(cr, x - a, p.y() + 1);
            cairo_line_to(cr, t.x, t.y);
            cairo_line_to(cr, x + a, p.y() + 1);
            break;
        }
        case PopoverArrowDirectionDown: {
            float x = std::clamp(t.x, p.x() + 12 + a, p.maxX() - 12 - a);
            cairo_move_to(cr, x - a, p.maxY() - 1);
            cairo_line_to(cr, t.x, t.y);
            cairo_line_to(cr, x + a, p.maxY() - 1);
            break;
        }
        case PopoverArrowDirectionLeft: {
            // The same limit along the vertical edge, which makes it a condition on the panel's
            // height.
            float y = std::clamp(t.y, p.y() + 12 + a, p.maxY() - 12 - a);
            cairo_move_to(cr, p.x() + 1, y - a);
            cairo_line_to(cr, t.x, t.y);
            cairo_line_to(cr, p.x() + 1, y + a);
            break;
        }
        default: {
            float y = std::clamp(t.y, p.y() + 12 + a, p.maxY() - 12 - a);
            cairo_move_to(cr, p.maxX() - 1, y - a);
            cairo_line_to(cr, t.x, t.y);
            cairo_line_to(cr, p.maxX() - 1, y + a);
            break;
        }
    }
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // The gradient spans the panel alone. Cairo extends the end colours of a gradient by default,
    // so an arrow above or below the panel takes the colour of the nearest end.
    verticalGradientPreserve(cr, p, Color{0.2f, 0.25f, 0.35f, 0.97f}, Color{0.07f, 0.09f, 0.14f, 0.97f});
    setColor(cr, Color{0, 0, 0, 0.6f});
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// Reads the local time at each draw, so the clock moves on only when the window is drawn again.
void drawStatusBar(cairo_t* cr, Window& w) {
    Rect r{0, 0, w.frame().width(), Window::statusBarHeight};
    cairo_rectangle(cr, 0, 0, r.width(), r.height());
    verticalGradient(cr, r, Color::gray(0.3f), Color::gray(0.12f));
    std::time_t now = std::time(nullptr);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M", std::localtime(&now));
    text(cr, clock, Font::boldSystemFont(14), r, TextAlignment::Center, Color::white());
    text(cr, "Kestrova", Font::systemFont(12), {6, 0, 120, 20}, TextAlignment::Left, Color::gray(0.9f));
}

// Paints one view without its subviews. Cells, popovers, alerts and alert panels take care of
// their own background and return early; other views get the background colour first and their
// type's content after it.
void drawContent(cairo_t* cr, View& v) {
    if (auto* cell = dynamic_cast<TableViewCell*>(&v)) {
        drawCell(cr, *cell);
        return;
    }
    if (auto* pop = dynamic_cast<PopoverView*>(&v)) {
        drawPopover(cr, *pop);
        return;
    }
    if (auto* alert = dynamic_cast<AlertView*>(&v)) {
        cairo_rectangle(cr, 0, 0, alert->frame().width(), alert->frame().height());
        setColor(cr, alert->backgroundColor().value_or(Color::clear()));
        cairo_fill(cr);
        return;
    }
    // The panel has no type of its own and is found by its name and parent. Renaming that view
    // would make it draw as a plain rectangle.
    if (v.superviewPtr() && dynamic_cast<AlertView*>(v.superviewPtr()) && v.name() == "alert panel") {
        drawAlertPanel(cr, v);
        return;
    }
    // A navigation bar is left out because its gradient covers the whole bounds anyway. Grouped
    // tables go to the striped version.
    if (auto bg = v.backgroundColor(); bg && bg->a > 0 && !dynamic_cast<NavigationBar*>(&v)) {
        if (auto* t = dynamic_cast<TableView*>(&v); t && t->style() == TableViewStyle::Grouped) {
            drawTableBackground(cr, *t);
        } else {
            Rect b = v.bounds();
            cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
            setColor(cr, *bg);
            cairo_fill(cr);
        }
    }
    if (auto* l = dynamic_cast<Label*>(&v)) {
        Color c = l->highlighted() && l->highlightedTextColor() ? *l->highlightedTextColor() : l->textColor();
        Font f = l->font();
        std::string s = l->textOrEmpty();
        if (l->adjustsFontSizeToFitWidth() && l->numberOfLines() == 1) {
            float w = f.measureLine(s).width;
            if (w > l->bounds().width() && w > 0) {
                // Scales the font by the ratio of room to text width: 20-point text measuring 200
                // in a 150-wide label becomes 15 points. The size never goes below 8, and text
                // that is still too wide then ends in an ellipsis.
                float size = std::max(8.f, f.pointSize() * l->bounds().width() / w);
                f = f.bold() ? Font::boldSystemFont(size) : Font::systemFont(size);
            }
        }
        text(cr, s, f, l->bounds(), l->textAlignment(), c, l->numberOfLines(), l->shadowColor(),
             l->shadowOffset());
    } else if (auto* b = dynamic_cast<Button*>(&v)) {
        drawButton(cr, *b);
    } else if (auto* iv = dynamic_cast<ImageView*>(&v)) {
        if (iv->image()) paintImage(cr, *iv->image(), iv->bounds(), iv->contentMode());
    } else if (auto* tf = dynamic_cast<TextField*>(&v)) {
        drawTextField(cr, *tf);
    } else if (auto* tv = dynamic_cast<TextView*>(&v)) {
        Rect b = tv->bounds();
        Context ctx(cr);
        ctx.save();
        ctx.clip(b);
        ctx.setFillColor(tv->textColor());
        // Leaves a margin of 8 on each side and moves the text up by the scroll offset. The huge
        // height lets the text lay out in full, and the clip above cuts it to the visible part.
        ctx.drawText(tv->text(), {8, 8 - tv->scrollOffset(), b.width() - 16, 1e6f}, tv->font());
        ctx.restore();
    } else if (auto* sb = dynamic_cast<SearchBar*>(&v)) {
        drawSearchBar(cr, *sb);
    } else if (auto* sw = dynamic_cast<Switch*>(&v)) {
        drawSwitch(cr, *sw);
    } else if (auto* ai = dynamic_cast<ActivityIndicator*>(&v)) {
        drawSpinner(cr, *ai);
    } else if (auto* pv = dynamic_cast<ProgressView*>(&v)) {
        drawProgress(cr, *pv);
    } else if (auto* nb = dynamic_cast<NavigationBar*>(&v)) {
        drawNavigationBar(cr, *nb);
    } else if (auto* tb = dynamic_cast<TabBar*>(&v)) {
        drawTabBar(cr, *tb);
    } else {
        v.drawSelf(cr);
    }
}

}  // namespace

// Expects the context's origin at the top left of the view's frame, and leaves the graphics state
// as it found it. Hidden or practically transparent views are skipped along with their whole
// subtree.
void Renderer::drawView(cairo_t* cr, View& v) {
    if (v.hidden() || v.alpha() <= 0.001f) return;
    cairo_save(cr);
    Rect b = v.bounds();
    // A translucent view is drawn with its subviews into a group that is then blended once.
    // Applying the alpha to each piece would let the views underneath show through where they
    // overlap.
    bool group = v.alpha() < 0.999f;
    if (group) cairo_push_group(cr);
    if (v.clipsToBounds()) {
        // The clip is set before the translation below, so it stays at the view's visible area
        // however far the content has scrolled.
        cairo_rectangle(cr, 0, 0, b.width(), b.height());
        cairo_clip(cr);
    }
    // Moves the origin by the bounds origin, which is what scrolls content: with bounds starting
    // at y = 100, something at y = 100 appears at the top edge.
    cairo_translate(cr, -b.x(), -b.y());
    drawContent(cr, v);
    // A text view's text scrolls inside it; it draws no subviews of its own.
    for (auto& sub : v.subviews()) {
        cairo_save(cr);
        cairo_translate(cr, sub->frame().x(), sub->frame().y());
        drawView(cr, *sub);
        cairo_restore(cr);
    }
    // Comes after the subviews so that editing controls, accessories and the section index are not
    // covered by them.
    if (auto* cell = dynamic_cast<TableViewCell*>(&v)) drawCellDecorations(cr, *cell);
    if (auto* t = dynamic_cast<TableView*>(&v)) drawSectionIndex(cr, *t);
    if (group) {
        // Popping the group also restores the state from before the push, undoing the clip and the
        // translation, so the blend happens in the caller's coordinates.
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, v.alpha());
    }
    cairo_restore(cr);
}

// The order of calls is the stacking order: the view tree, the status bar over it, and then the
// alerts over both, later ones on top.
void Renderer::drawWindow(cairo_t* cr, Window& window) {
    // drawView performs no layout, so it has to happen before drawing, here and for each alert
    // below.
    window.layoutIfNeeded();
    drawView(cr, window);
    drawStatusBar(cr, window);
    for (auto& alert : AlertView::shownAlerts()) {
        // Each alert is resized to cover the window before its layout runs, so it follows changes
        // of the window's size.
        alert->setFrame(window.bounds());
        alert->layoutIfNeeded();
        drawView(cr, *alert);
    }
}

// Draws the window into an off-screen image and returns whether the file was written. Cairo
// reports errors through status values and hands back an inert object instead of null, so a
// surface that could not be created also ends as false at the write.
bool Renderer::renderToPNG(Window& window, const std::string& path) {
    // Rounds up so that a fractional size keeps its last partial pixel: 320.5 becomes 321.
    int w = static_cast<int>(std::ceil(window.frame().width())),
        h = static_cast<int>(std::ceil(window.frame().height()));
    // This format has no alpha channel and the surface starts zeroed, so spots that nothing paints
    // come out black.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    drawWindow(cr, window);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // The result has to be taken before the surface is released below.
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace platform
