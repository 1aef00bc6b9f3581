// Draws the pictures that the screens load by name, so that the artwork is our
// own and can be redrawn: drawimages <folder>.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using Draw = std::function<void(cairo_t*, double w, double h)>;

// Draws one picture on a surface in memory, which starts out transparent, and writes it to the
// folder as a PNG. The folder must already exist. A failure is reported here and returned, so the
// caller can go on with the other pictures.
bool save(const std::string& folder, const std::string& name, int w, int h, const Draw& draw) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
    draw(cr, w, h);
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(s, (folder + "/" + name).c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok) std::fprintf(stderr, "could not write %s\n", name.c_str());
    return ok;
}

// Sets the colour for whatever is filled or stroked next; a path already laid down takes the
// colour that is set when it is painted.
void rgb(cairo_t* cr, double r, double g, double b, double a = 1) {
    cairo_set_source_rgba(cr, r, g, b, a);
}

// A printer seen from the front: body, paper slot, a sheet coming out.
void printer(cairo_t* cr, double x, double y, double s) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // From here on the printer is drawn in a unit square, so the caller chooses place and size.
    // Line widths scale too: on a splash 240 wide, s is 153.6 and the width of 0.02 comes to about
    // 3 pixels.
    cairo_scale(cr, s, s);
    rgb(cr, 0.96, 0.96, 0.96);
    cairo_rectangle(cr, 0.25, 0.05, 0.5, 0.3);
    cairo_fill(cr);
    rgb(cr, 0.3, 0.32, 0.36);
    cairo_rectangle(cr, 0.05, 0.3, 0.9, 0.4);
    cairo_fill(cr);
    rgb(cr, 0.15, 0.15, 0.17);
    cairo_rectangle(cr, 0.2, 0.55, 0.6, 0.06);
    cairo_fill(cr);
    rgb(cr, 1, 1, 1);
    // The sheet starts at 0.6, above the body's lower edge at 0.7, and is painted after the body
    // so that it seems to come out of it.
    cairo_rectangle(cr, 0.25, 0.6, 0.5, 0.32);
    cairo_fill(cr);
    rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 0.02);
    // Gives four lines of print, at 0.68, 0.74, 0.80 and 0.86, all on the sheet.
    for (double ly = 0.68; ly < 0.9; ly += 0.06) {
        cairo_move_to(cr, 0.3, ly);
        cairo_line_to(cr, 0.7, ly);
    }
    cairo_stroke(cr);
    rgb(cr, 0.3, 0.85, 0.3);
    cairo_arc(cr, 0.85, 0.4, 0.035, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Only lays down the path; the caller sets the colour and fills or strokes it. The four corner
// arcs run clockwise from the top right, and cairo joins each to the one before with a straight
// line, which makes the sides. The new sub-path keeps the first arc from being joined to an
// earlier point. The radius must not exceed half the shorter side.
void roundedBox(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Radio waves (nearby) or a globe (service).
void waves(cairo_t* cr, double cx, double cy, double r, double lw) {
    cairo_set_line_width(cr, lw);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 1; i <= 3; ++i) {
        // The y axis points down, so the angles from -135 to -45 degrees open upwards. Each arc is
        // stroked by itself, since arcs gathered in one path would be joined by straight lines.
        cairo_arc(cr, cx, cy, r * i / 3.0, -M_PI * 0.75, -M_PI * 0.25);
        cairo_stroke(cr);
    }
    cairo_arc(cr, cx, cy, lw * 0.9, 0, 2 * M_PI);
    cairo_fill(cr);
}

void globe(cairo_t* cr, double cx, double cy, double r, double lw) {
    cairo_set_line_width(cr, lw);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // The ellipse is a circle squeezed to 45 percent of its width. The scale is undone before the
    // stroke, because the pen would otherwise be squeezed as well and the line would be thinner at
    // the sides.
    cairo_scale(cr, 0.45, 1);
    cairo_arc(cr, 0, 0, r, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_stroke(cr);
    cairo_move_to(cr, cx - r, cy);
    cairo_line_to(cr, cx + r, cy);
    // At half the radius above or below the centre the circle is about 0.87 r wide to each side,
    // so lines of 0.85 r end just inside it.
    cairo_move_to(cr, cx - r * 0.85, cy - r * 0.5);
    cairo_line_to(cr, cx + r * 0.85, cy - r * 0.5);
    cairo_move_to(cr, cx - r * 0.85, cy + r * 0.5);
    cairo_line_to(cr, cx + r * 0.85, cy + r * 0.5);
    cairo_stroke(cr);
}

void statusIcon(cairo_t* cr, double w, double h, bool wifi, bool online) {
    // Leaves a margin of one pixel: at 16 by 16 the disc has a radius of 7.
    double cx = w / 2, cy = h / 2, r = w / 2 - 1;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    if (online)
        rgb(cr, 0.16, 0.62, 0.24);
    else
        rgb(cr, 0.55, 0.55, 0.58);
    cairo_fill(cr);
    rgb(cr, 1, 1, 1);
    // The waves spread upwards from their origin, so it is set below the centre to balance the
    // sign. At 16 pixels it lies at about 11.2, and the outer arc, with a radius of 7.35, reaches
    // up to about 3.8.
    if (wifi)
        waves(cr, cx, cy + r * 0.45, r * 1.05, w / 12);
    else
        globe(cr, cx, cy, r * 0.62, w / 18);
}

void warning(cairo_t* cr, double w, double h) {
    // The corners lie half a pixel inside the edges, so the outline, one pixel wide, covers whole
    // pixels along the bottom.
    cairo_move_to(cr, w / 2, 0.5);
    cairo_line_to(cr, w - 0.5, h - 0.5);
    cairo_line_to(cr, 0.5, h - 0.5);
    cairo_close_path(cr);
    rgb(cr, 0.98, 0.75, 0.1);
    // Keeps the path, so the same triangle can be outlined after it is filled.
    cairo_fill_preserve(cr);
    rgb(cr, 0.55, 0.35, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    rgb(cr, 0.1, 0.1, 0.1);
    cairo_rectangle(cr, w / 2 - w / 14, h * 0.3, w / 7, h * 0.38);
    cairo_rectangle(cr, w / 2 - w / 14, h * 0.76, w / 7, h * 0.12);
    cairo_fill(cr);
}

// The overlay's pictures: the printer with what the job is doing.
void splash(cairo_t* cr, double w, double h, bool wifi, const std::string& state) {
    // The printer is sized by the width alone, so the picture must be high enough for it. At 240
    // by 200 it starts at 24 and the sheet ends at about 165.
    printer(cr, w * 0.18, h * 0.12, w * 0.64);
    double bx = w * 0.78, by = h * 0.2, br = w * 0.13;
    // The badge's circle is laid down first and its colour chosen after. While sending, the badge
    // shows the way the job goes; a tick or a cross takes that place at the end.
    cairo_arc(cr, bx, by, br, 0, 2 * M_PI);
    if (state == "send")
        rgb(cr, 0.2, 0.45, 0.9);
    else if (state == "done")
        rgb(cr, 0.15, 0.65, 0.25);
    else
        rgb(cr, 0.85, 0.15, 0.15);
    cairo_fill(cr);
    rgb(cr, 1, 1, 1);
    if (state == "done") {
        cairo_set_line_width(cr, br / 4);
        cairo_move_to(cr, bx - br * 0.5, by);
        cairo_line_to(cr, bx - br * 0.1, by + br * 0.45);
        cairo_line_to(cr, bx + br * 0.55, by - br * 0.45);
        cairo_stroke(cr);
    } else if (state == "error") {
        cairo_set_line_width(cr, br / 4);
        cairo_move_to(cr, bx - br * 0.45, by - br * 0.45);
        cairo_line_to(cr, bx + br * 0.45, by + br * 0.45);
        cairo_move_to(cr, bx + br * 0.45, by - br * 0.45);
        cairo_line_to(cr, bx - br * 0.45, by + br * 0.45);
        cairo_stroke(cr);
    } else if (wifi) {
        waves(cr, bx, by + br * 0.45, br * 1.05, br / 6);
    } else {
        globe(cr, bx, by, br * 0.6, br / 9);
    }
    if (state == "send") return;
    // The outcome badge hides the way the job went, so a small emblem at the printer's
    // foot keeps nearby and service jobs apart on the final screen too.
    double ex = w * 0.2, ey = h * 0.8, er = w * 0.075;
    // On a canvas of 240 by 200 this is a disc of radius 18 around 48, 160, at the lower left,
    // away from the badge at the upper right.
    cairo_arc(cr, ex, ey, er, 0, 2 * M_PI);
    rgb(cr, 0.2, 0.45, 0.9);
    cairo_fill(cr);
    rgb(cr, 1, 1, 1);
    if (wifi)
        waves(cr, ex, ey + er * 0.45, er * 1.05, er / 6);
    else
        globe(cr, ex, ey, er * 0.6, er / 8);
}

void tabIcon(cairo_t* cr, double w, double h, const std::string& kind) {
    // Used by the gear and the last icon; the printer sets its own colours.
    rgb(cr, 0.75, 0.85, 1);
    if (kind == "print") {
        printer(cr, 2, 2, w - 4);
    } else if (kind == "settings") {
        double cx = w / 2, cy = h / 2;
        // Lays down the gear's eight teeth, 45 degrees apart. Cairo turns points into device
        // coordinates as they are added, so restoring the matrix leaves the finished teeth in
        // place, and one fill after the loop paints them all. They start at a quarter of the
        // height from the centre, inside the disc of 0.3 w that follows, so no gap shows.
        for (int i = 0; i < 8; ++i) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, i * M_PI / 4);
            cairo_rectangle(cr, -w * 0.07, -h * 0.45, w * 0.14, h * 0.2);
            cairo_restore(cr);
        }
        cairo_fill(cr);
        cairo_arc(cr, cx, cy, w * 0.3, 0, 2 * M_PI);
        cairo_fill(cr);
        // Clearing makes the hub a real hole through which the tab's background shows, where a
        // painted colour would have to match it. The operator is set back so that later drawing
        // paints again.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_arc(cr, cx, cy, w * 0.12, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    } else {
        cairo_arc(cr, w / 2, h / 2, w / 2 - 2, 0, 2 * M_PI);
        cairo_fill(cr);
        // The sign is cut out of the disc in the same way as the gear's hub.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(cr, w / 2 - 2, h * 0.42, 4, h * 0.36);
        cairo_arc(cr, w / 2, h * 0.28, 2.5, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
}

void webButton(cairo_t* cr, double w, double h, bool stop, bool highlighted) {
    rgb(cr, highlighted ? 0.15 : 0.35, highlighted ? 0.3 : 0.4, highlighted ? 0.6 : 0.5);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    double cx = w / 2, cy = h / 2, r = w * 0.32;
    if (stop) {
        cairo_move_to(cr, cx - r, cy - r);
        cairo_line_to(cr, cx + r, cy + r);
        cairo_move_to(cr, cx + r, cy - r);
        cairo_line_to(cr, cx - r, cy + r);
        cairo_stroke(cr);
    } else {
        // Runs clockwise from -54 to 270 degrees and so leaves a gap of 36 degrees to the right of
        // the top. The arrowhead is then filled over the end where the arc starts.
        cairo_arc(cr, cx, cy, r, -M_PI * 0.3, M_PI * 1.5);
        cairo_stroke(cr);
        cairo_move_to(cr, cx + r * 0.35, cy - r * 1.3);
        cairo_line_to(cr, cx + r * 0.95, cy - r * 0.8);
        cairo_line_to(cr, cx + r * 0.25, cy - r * 0.45);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

// The home screen's content buttons: a photo, a contact card, a globe, a clipboard.
void homePicture(cairo_t* cr, double w, double h, const std::string& kind) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (kind == "photos") {
        cairo_rectangle(cr, 4, 10, w - 8, h - 20);
        rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        rgb(cr, 0.55, 0.58, 0.62);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_rectangle(cr, 8, 14, w - 16, h - 28);
        // The gradient covers the same height as the picture inside the frame, from 14 to h - 14,
        // so both end colours are reached exactly at its edges.
        cairo_pattern_t* sky = cairo_pattern_create_linear(0, 14, 0, h - 14);
        cairo_pattern_add_color_stop_rgb(sky, 0, 0.45, 0.7, 0.95);
        cairo_pattern_add_color_stop_rgb(sky, 1, 0.8, 0.9, 1);
        cairo_set_source(cr, sky);
        cairo_fill(cr);
        // The context holds its own reference to the pattern, so this only gives up ours.
        cairo_pattern_destroy(sky);
        rgb(cr, 1, 0.85, 0.2);
        cairo_arc(cr, w * 0.7, h * 0.35, w * 0.08, 0, 2 * M_PI);
        cairo_fill(cr);
        // Painted after the sky and the sun, so the hills cover both where they overlap.
        cairo_move_to(cr, 8, h - 14);
        cairo_line_to(cr, w * 0.35, h * 0.4);
        cairo_line_to(cr, w * 0.55, h * 0.62);
        cairo_line_to(cr, w * 0.7, h * 0.5);
        cairo_line_to(cr, w - 8, h - 14);
        cairo_close_path(cr);
        rgb(cr, 0.25, 0.55, 0.3);
        cairo_fill(cr);
    } else if (kind == "contacts") {
        roundedBox(cr, 6, 8, w - 12, h - 16, 6);
        rgb(cr, 0.98, 0.95, 0.88);
        cairo_fill_preserve(cr);
        rgb(cr, 0.6, 0.5, 0.35);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        rgb(cr, 0.35, 0.45, 0.65);
        cairo_arc(cr, w * 0.32, h * 0.4, w * 0.1, 0, 2 * M_PI);
        cairo_fill(cr);
        // The angles from 180 to 360 degrees are the upper half of the circle, and the fill closes
        // it with a flat lower edge: the shoulders under the head.
        cairo_arc(cr, w * 0.32, h * 0.72, w * 0.17, M_PI, 2 * M_PI);
        cairo_fill(cr);
        rgb(cr, 0.55, 0.5, 0.45);
        cairo_set_line_width(cr, 3);
        for (double ly : {0.36, 0.5, 0.64}) {
            cairo_move_to(cr, w * 0.56, h * ly);
            cairo_line_to(cr, w * 0.84, h * ly);
        }
        cairo_stroke(cr);
    } else if (kind == "web") {
        double cx = w / 2, cy = h / 2, r = w * 0.4;
        cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        rgb(cr, 0.3, 0.55, 0.9);
        cairo_fill(cr);
        rgb(cr, 1, 1, 1);
        globe(cr, cx, cy, r * 0.92, 2.5);
    } else {
        roundedBox(cr, 10, 8, w - 20, h - 12, 5);
        rgb(cr, 0.6, 0.42, 0.25);
        cairo_fill(cr);
        cairo_rectangle(cr, 15, 15, w - 30, h - 24);
        rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        roundedBox(cr, w / 2 - 10, 3, 20, 11, 3);
        rgb(cr, 0.7, 0.72, 0.75);
        cairo_fill(cr);
        rgb(cr, 0.45, 0.5, 0.6);
        cairo_set_line_width(cr, 2.5);
        // At a height of 64 this gives four lines, at 24, 31, 38 and 45, well inside the paper,
        // which ends at 55.
        for (double ly = 24; ly < h - 14; ly += 7) {
            cairo_move_to(cr, 20, ly);
            cairo_line_to(cr, w - 20, ly);
        }
        cairo_stroke(cr);
    }
}

}  // namespace

// Returns 0 when every picture was written, 1 when at least one could not be written, and 2 for
// wrong usage.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawimages <folder>\n");
        return 2;
    }
    std::string dir = argv[1];
    // The &= below evaluates its right side even after a failure, so one picture that cannot be
    // written does not stop the rest.
    bool ok = true;
    for (bool wifi : {true, false})
        for (bool online : {true, false})
            ok &= save(dir, std::string(wifi ? "wifi" : "inet") + (online ? "-online.png" : "-offline.png"),
                       16, 16, [=](cairo_t* cr, double w, double h) { statusIcon(cr, w, h, wifi, online); });
    // The same drawing as wifi-online.png, under a name that does not tell the way of connection;
    // offline.png matches wifi-offline.png likewise.
    ok &= save(dir, "online.png", 16, 16,
               [](cairo_t* cr, double w, double h) { statusIcon(cr, w, h, true, true); });
    ok &= save(dir, "offline.png", 16, 16,
               [](cairo_t* cr, double w, double h) { statusIcon(cr, w, h, true, false); });
    ok &= save(dir, "warning.png", 12, 12, warning);
    for (bool wifi : {true, false})
        for (const char* state : {"send", "done", "error"})
            ok &= save(dir, std::string("splash-") + (wifi ? "wifi-" : "inet-") + state + ".png", 240, 200,
                       [=](cairo_t* cr, double w, double h) { splash(cr, w, h, wifi, state); });
    for (const char* kind : {"print", "settings", "about"})
        ok &= save(dir, std::string("tab-") + kind + ".png", 30, 30,
                   [=](cairo_t* cr, double w, double h) { tabIcon(cr, w, h, kind); });
    ok &= save(dir, "disclosure.png", 10, 14, [](cairo_t* cr, double w, double h) {
        rgb(cr, 0.5, 0.5, 0.5);
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, 2, 2);
        // The tip stays 3 pixels from the edge because the mitred corner reaches beyond the point:
        // with a width of 3 and a right angle it extends about 2.1 further, to 9.1 of 10.
        cairo_line_to(cr, w - 3, h / 2);
        cairo_line_to(cr, 2, h - 2);
        cairo_stroke(cr);
    });
    for (bool stop : {true, false})
        for (bool hlt : {false, true})
            ok &= save(dir, std::string("web_") + (stop ? "stop" : "refresh") + (hlt ? "_hlt" : "") + ".png",
                       20, 20, [=](cairo_t* cr, double w, double h) { webButton(cr, w, h, stop, hlt); });
    for (const char* kind : {"photos", "contacts", "web", "clipboard"})
        ok &= save(dir, std::string("home-") + kind + ".png", 64, 64,
                   [=](cairo_t* cr, double w, double h) { homePicture(cr, w, h, kind); });
    return ok ? 0 : 1;
}
