/*
 * Reads 32-bit numbers and flags from the front of a text and filters texts for display; each
 * optional overload settles absence itself (0, false or still absent) and leaves the rest to its
 * plain twin.
 */
#include "TextValues.h"

#include <algorithm>
#include <limits>

#include "platform/foundation/Text.h"

std::int32_t intValue(std::string_view text) {
    // Clamped in 64 bits before the narrowing cast: 3000000000 gives 2147483647, where a bare cast
    // would give -1294967296.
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

std::string shownText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) continue;
        // Past the end this yields 0, which falls in none of the ranges below, so a sequence cut
        // short is copied as it stands.
        auto next = [&](std::size_t k) {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        };
        // U+0080-U+009F are C2 80 to C2 9F in UTF-8.
        if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
            // The loop's own step skips the first byte, so the bytes 41 C2 85 42 come out as 41
            // 42.
            i += 1;
            continue;
        }
        // U+202A-U+202E are E2 80 AA to E2 80 AE; U+2066-U+2069 are E2 81 A6 to E2 81 A9.
        if (c == 0xE2 && ((next(1) == 0x80 && next(2) >= 0xAA && next(2) <= 0xAE) ||
                          (next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9))) {
            i += 2;
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::optional<std::string> shownText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return shownText(*text);
}
