#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/Image.h"

// The bare libgutenprint loop: one letter page on the generic PCL driver at
// Standard quality, fed straight from the image's memory (grey or RGB as the
// driver asks), with the output counted and, when `keep` is given, kept.
// The library must have been started (the bridge does that, or
// bareGutenprintStart). Answers the bytes written.
std::size_t bareGutenprintPage(const platform::Image& image, std::vector<std::uint8_t>* keep = nullptr);

// Starts the library without the bridge, as a program of its own would.
bool bareGutenprintStart();
