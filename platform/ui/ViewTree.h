#pragma once

#include <string>

namespace platform {

class Window;

// The window's visible views that show text or take touches, one line each in
// drawing order: kind, x, y, width, height (the visible part, in window
// points) and text, separated by tabs. End-to-end tests read it to find what
// a person would see and click; the program writes it only when asked to.
std::string describeViewTree(Window& window);

}  // namespace platform
