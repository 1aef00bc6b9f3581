// The page-range text as a person types it, against any page count: the
// pages it selects stay within the document, formatting them and reading the
// text back selects the same pages, and the text stays short.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "PrintRangeController.h"

namespace {
// Documents of up to 47 pages, none, or a negative count: enough for every
// shape of range, and the text may name any page. Long documents only slow
// the search down: every page costs map entries, many times over.
int32_t pageCount(std::uint8_t a) {
    return int32_t{a % 56} - 8;
}

size_t digits(int64_t n) {
    size_t d = 1;
    while (n >= 10) n /= 10, ++d;
    return d;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int32_t count = pageCount(data[0]);
    const int64_t N = count > 0 ? count : 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::map<int32_t, bool> pages;
    pages[-1] = true;  // whatever was there before is replaced
    pages[count + 1] = true;
    PrintRangeController::setRange(pages, count, text);

    // Exactly the pages 1..N, at least one of them enabled.
    if (static_cast<int64_t>(pages.size()) != N) __builtin_trap();
    bool any = false, all = true;
    for (auto& [page, on] : pages) {
        if (page < 1 || page > N) __builtin_trap();
        any = any || on;
        all = all && on;
    }
    if (N > 0 && !any) __builtin_trap();

    const std::string formatted = PrintRangeController::getRange(pages, count, false);
    // Only digits, commas and hyphens, each page written at most once.
    if (formatted.size() > static_cast<size_t>(N) * (digits(N) + 1)) __builtin_trap();
    for (char c : formatted)
        if (!(c >= '0' && c <= '9') && c != ',' && c != '-') __builtin_trap();
    if (N > 0 && (PrintRangeController::getRange(pages, count, true) == "All pages") != all) __builtin_trap();

    std::map<int32_t, bool> again;
    PrintRangeController::setRange(again, count, formatted);
    if (again != pages) __builtin_trap();
    if (PrintRangeController::getRange(again, count, false) != formatted) __builtin_trap();
    return 0;
}
