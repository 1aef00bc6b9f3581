#pragma once

#include "platform/graphics/Geometry.h"

// The blue of editable and value text in the form cells.
inline constexpr platform::Color ValueBlue{49.f / 255, 86.f / 255, 150.f / 255, 1};
