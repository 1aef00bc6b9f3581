#pragma once

#include <string>

namespace platform {

// Which font a view draws its text in. The system font is Liberation Sans, pinned
// by name so that the screen and the paper measure text alike.
struct FontSpec {
    std::string family = "Liberation Sans";
    float size = 17;
    bool bold = false;

    static FontSpec systemFont(float size) { return {"Liberation Sans", size, false}; }
    static FontSpec boldSystemFont(float size) { return {"Liberation Sans", size, true}; }
    static FontSpec named(const std::string& family, float size) { return {family, size, false}; }
    bool operator==(const FontSpec&) const = default;
};

}  // namespace platform
