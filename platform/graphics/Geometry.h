/*
 * Small value types for layout and drawing, compared field by field with exact float equality.
 * Rect stores just an origin and a size; its edges and midpoints are computed on each call, and
 * its operations return new rectangles. Sizes are not normalized, so a negative width or height
 * can occur and counts as empty.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace platform {

// Points, sizes and rectangles in points (float), y axis down, origin top-left.
struct Point {
    float x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    float width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(float x, float y, float w, float h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    float x() const { return origin.x; }
    float y() const { return origin.y; }
    float width() const { return size.width; }
    float height() const { return size.height; }
    float minX() const { return origin.x; }
    float minY() const { return origin.y; }
    float maxX() const { return origin.x + size.width; }
    float maxY() const { return origin.y + size.height; }
    float midX() const { return origin.x + size.width / 2; }
    float midY() const { return origin.y + size.height / 2; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    // Half-open: a rectangle (0, 0, 10, 10) contains (0, 0) but not (10, 5), so a point on the
    // edge between two neighbours belongs to one of them.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    Rect insetBy(float dx, float dy) const {
        // Both sides move, hence the factor 2: (0, 0, 100, 50) inset by (10, 5) is (10, 5, 80,
        // 40). Negative insets grow the rectangle.
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    Rect offsetBy(float dx, float dy) const {
        return {origin.x + dx, origin.y + dy, size.width, size.height};
    }
    Rect intersection(const Rect& o) const {
        float x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        float x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        // Rectangles that merely touch do not intersect. The answer is then the zero rectangle at
        // (0, 0), so test isEmpty() before using its position.
        if (x1 <= x0 || y1 <= y0) return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
    float top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// Colour components 0..1, not premultiplied.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    static Color white() { return {1, 1, 1, 1}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color gray(float w, float a = 1) { return {w, w, w, a}; }
    bool operator==(const Color&) const = default;
};

}  // namespace platform
