#pragma once

#include <string_view>

namespace platform {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// Whether text holds part anywhere, ignoring case (Unicode case folding; plain
// ASCII takes a fast path). An empty part is in every text.
bool containsIgnoringCase(std::string_view text, std::string_view part);

}  // namespace platform
