#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// Whether text holds part anywhere, ignoring case (Unicode case folding; plain
// ASCII takes a fast path). An empty part is in every text.
bool containsIgnoringCase(std::string_view text, std::string_view part);

// The one reader of numbers and flags in texts (settings, records, answers,
// editors). The integer at the start of a text: blanks, an optional sign,
// then decimal digits up to the first other character; no digits give 0;
// beyond 64 bits, the nearest limit.
std::int64_t leadingInteger(std::string_view text);
// Blanks, an optional sign, any zeros; true when the next character is Y, y,
// T, t or a digit 1 to 9.
bool leadingFlag(std::string_view text);

}  // namespace platform
