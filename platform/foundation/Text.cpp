/*
 * Checks UTF-8, searches without regard to case and reads leading numbers and flags, all on string
 * views. The search leans on the UTF-8 check, since only well-formed text is given to GLib for
 * folding. The number and flag readers report no errors: text without a usable start reads as 0 or
 * false.
 */
#include "platform/foundation/Text.h"

#include <glib.h>

#include <algorithm>
#include <limits>
#include <string>

namespace platform {

bool isValidUtf8(std::string_view s) {
    size_t i = 0, n = s.size();
    // Tests the bound first, so a sequence cut off at the end of the text fails instead of reading
    // past it.
    auto cont = [&](size_t k) { return k < n && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!cont(i + 1)) return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (!cont(i + 1) || !cont(i + 2)) return false;
            unsigned char c1 = s[i + 1];
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return false;  // overlong, surrogates
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return false;
            unsigned char c1 = s[i + 1];
            // F0 90 starts at U+10000, the first character that needs four bytes, and F4 8F ends
            // at U+10FFFF.
            if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) return false;
            i += 4;
        } else {
            // Stray continuation bytes, C0 and C1 (overlong by nature) and F5 upwards end here.
            return false;
        }
    }
    return true;
}

namespace {
bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Malformed text is returned unchanged and so is compared byte for byte.
std::string fold(std::string_view s) {
    if (!isValidUtf8(s)) return std::string(s);
    gchar* folded = g_utf8_casefold(s.data(), static_cast<gssize>(s.size()));
    std::string out = folded ? folded : "";
    g_free(folded);
    return out;
}
}  // namespace

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    if (isAscii(text) && isAscii(part)) {
        auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                              [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
        return it != text.end();
    }
    // Folding can change the length: "straße" becomes "strasse", so "STRASSE" is found in it.
    return fold(text).find(fold(part)) != std::string::npos;
}

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

std::int64_t leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Gathered as a negative number, whose range reaches one further.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Tests before multiplying. At value -922337203685477580 the digit 8 still fits and gives
        // exactly the lowest limit; the digit 9 makes the bound -922337203685477579 and saturates.
        if (saturated || value < (lowest + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated) return negative ? lowest : std::numeric_limits<std::int64_t>::max();
    if (negative) return value;
    // The lowest value has no positive counterpart, so 9223372036854775808 reads as the highest
    // limit.
    return value == lowest ? std::numeric_limits<std::int64_t>::max() : -value;
}

// Only the first character after the zeros counts: "007" is true, while "00" and "0.5" are false.
bool leadingFlag(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace platform
