/*
 * Narrows the foundation's readings of numbers and flags to the types the callers use; absent text
 * reads as 0 or false.
 */
#include "TextValues.h"

#include <algorithm>
#include <limits>

#include "platform/foundation/Text.h"

std::int32_t intValue(std::string_view text) {
    // Clamping in 64 bits before the cast keeps "3000000000" at 2147483647, where a bare cast
    // would give a negative number.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(platform::leadingInteger(text),
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::int32_t intValue(const std::optional<std::string>& text) {
    return text ? intValue(std::string_view(*text)) : 0;
}

bool flagValue(std::string_view text) {
    return platform::leadingFlag(text);
}

bool flagValue(const std::optional<std::string>& text) {
    return text && flagValue(std::string_view(*text));
}
