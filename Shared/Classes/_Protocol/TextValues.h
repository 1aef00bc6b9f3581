#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How numbers and flags are read from the texts of attributes and elements
// (service answers, peer answers, records), of settings and of editors: the
// foundation's one reader, in the records' 32-bit form. And how a text that
// another host wrote (a TXT record, a peer's or the service's answer) may be
// shown.

// Leading white space, an optional sign, then decimal digits up to the first
// other character; no digits or no text give 0; beyond 32 bits, the nearest limit.
std::int32_t intValue(std::string_view text);
std::int32_t intValue(const std::optional<std::string>& text);

// Leading white space, an optional sign, any zeros; true when the next
// character is Y, y, T, t or a digit 1 to 9.
bool flagValue(std::string_view text);
bool flagValue(const std::optional<std::string>& text);

// A text from another host as it may be shown: without control characters
// (C0, DEL, C1), which would reach screens and the printer's queue line, and
// without the bidirectional embedding, override and isolate controls
// (U+202A-U+202E, U+2066-U+2069), which would draw the text around them
// turned round, so that one printer could pass for another.
std::string shownText(const std::string& text);
std::optional<std::string> shownText(const std::optional<std::string>& text);
