#pragma once

#include <string>

#include "platform/graphics/Geometry.h"

typedef struct _cairo cairo_t;

namespace platform {

class View;
class Window;

// Draws a view tree with cairo, in the look of the original platform: the
// status bar, navigation and tab bars, grouped tables, controls, alerts and the
// keyboard focus. The window on the display and the PNG files of tests use the
// same drawing.
class Renderer {
public:
    // Lays the window out and draws it (its tree, then its alerts) into cr, whose
    // origin is the window's top-left corner, one unit a point.
    static void drawWindow(cairo_t* cr, Window& window);
    // Draws one view and its subviews at the current origin of cr.
    static void drawView(cairo_t* cr, View& view);
    // Renders the window into a PNG file at scale 1; answers success.
    static bool renderToPNG(Window& window, const std::string& path);
};

}  // namespace platform
