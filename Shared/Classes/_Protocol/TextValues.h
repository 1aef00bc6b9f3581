#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How numbers and flags are read from the texts of attributes and elements
// (service answers, peer answers, records), of settings and of editors: the
// foundation's one reader, in the records' 32-bit form.

// Leading white space, an optional sign, then decimal digits up to the first
// other character; no digits or no text give 0; beyond 32 bits, the nearest limit.
std::int32_t intValue(std::string_view text);
std::int32_t intValue(const std::optional<std::string>& text);

// Leading white space, an optional sign, any zeros; true when the next
// character is Y, y, T, t or a digit 1 to 9.
bool flagValue(std::string_view text);
bool flagValue(const std::optional<std::string>& text);
