// The page-range text in both directions: typed text to enabled pages, and the pages back
// to text; and the range screen's ways out.
#include <gtest/gtest.h>

#include "PrintRangeController.h"

namespace {

using Pages = std::map<int32_t, bool>;

// The enabled pages of 1..N, as a list.
std::vector<int32_t> enabledOf(const Pages& pages, int32_t N) {
    std::vector<int32_t> on;
    for (int32_t p = 1; p <= N; ++p) {
        auto it = pages.find(p);
        if (it == pages.end() || it->second) on.push_back(p);
    }
    return on;
}

std::vector<int32_t> span(int32_t first, int32_t last) {
    std::vector<int32_t> v;
    for (int32_t p = first; p <= last; ++p) v.push_back(p);
    return v;
}

}  // namespace

TEST(PrintRangeTest, TypedTextSelectsPagesAndFormatsBack) {
    struct Case {
        std::string typed;
        std::vector<int32_t> enabled;
        std::string formatted;     // getRange NO
        std::string formattedAll;  // getRange YES
    } cases[] = {
        {"1,3,5-12", {1, 3, 5, 6, 7, 8, 9, 10}, "1,3,5-10", "1,3,5-10"},
        {"2 4", {2, 4}, "2,4", "2,4"},
        {"1 - 3", {1, 2, 3}, "1-3", "1-3"},
        {"5,3-4", {3, 4, 5}, "3-5", "3-5"},
        {"2-5,3", {2, 3, 4, 5}, "2-5", "2-5"},
        {"1;2.3", {1, 2, 3}, "1-3", "1-3"},
        {"a5", {5}, "5", "5"},
        {"9-12", {9, 10}, "9-10", "9-10"},
        {"1-100", span(1, 10), "1-10", "All pages"},
        {"1-3-5", {3, 4, 5}, "3-5", "3-5"},
        {"2-,5", {2, 3, 4, 5}, "2-5", "2-5"},
        {"0-3", {3}, "3", "3"},
        {"-3", {3}, "3", "3"},
        {"1--3", {1, 2, 3}, "1-3", "1-3"},
        {"7-3", {1}, "1", "1"},
        {"12-15", {1}, "1", "1"},
        {"12", {1}, "1", "1"},
        {"3-", {1}, "1", "1"},
        {"0", {1}, "1", "1"},
        {"", {1}, "1", "1"},
        // Beyond the examples: separators of every kind, spaces, odd bytes.
        {"   ", {1}, "1", "1"},
        {",,,;;--", {1}, "1", "1"},
        {" 4 ", {4}, "4", "4"},
        {"10,1", {1, 10}, "1,10", "1,10"},
        {"1 2 3 7 8", {1, 2, 3, 7, 8}, "1-3,7-8", "1-3,7-8"},
        {"3 -  6", {3, 4, 5, 6}, "3-6", "3-6"},
        {"007", {7}, "7", "7"},
        {"4,4,4", {4}, "4", "4"},
        {"2\xC3\xA9"
         "4",
         {2, 4},
         "2,4",
         "2,4"},  // a two-byte character between
        {"\xE2\x80\x93"
         "5",
         {5},
         "5",
         "5"},  // an en dash is no hyphen
        {std::string("3\0"
                     "6",
                     3),
         {3, 6},
         "3,6",
         "3,6"},                   // a NUL byte separates too
        {"\t8\n", {8}, "8", "8"},  // only the space character is a space
        {"6-99999999999999999999999999", {6, 7, 8, 9, 10}, "6-10", "6-10"},
        {"99999999999999999999999999", {1}, "1", "1"},
        {"99999999999999999999999999-2", {1}, "1", "1"},  // a start past the end, reversed
        {"2147483647", {1}, "1", "1"},
        {"2147483648-5,2", {2}, "2", "2"},  // the pending start ends with the next number
        {std::string(100000, '9') + ",3", {3}, "3", "3"},
        {std::string(50000, '-') + "4", {4}, "4", "4"},
        {std::string(100000, ' '), {1}, "1", "1"},
    };
    for (const auto& c : cases) {
        std::string name = c.typed.size() > 40 ? c.typed.substr(0, 40) + "..." : c.typed;
        Pages pages{{3, false}, {40, true}};  // left over from before: replaced whole
        PrintRangeController::setRange(pages, 10, c.typed);
        EXPECT_EQ(enabledOf(pages, 10), c.enabled) << "typed \"" << name << "\"";
        // Every page of the document has an entry, and none beyond it.
        EXPECT_EQ(pages.size(), 10u) << name;
        EXPECT_EQ(pages.begin()->first, 1) << name;
        EXPECT_EQ(pages.rbegin()->first, 10) << name;
        EXPECT_EQ(PrintRangeController::getRange(pages, 10, false), c.formatted) << name;
        EXPECT_EQ(PrintRangeController::getRange(pages, 10, true), c.formattedAll) << name;
        // What the range screen shows again (getRange NO) selects the same pages.
        Pages again;
        PrintRangeController::setRange(again, 10, c.formatted);
        EXPECT_EQ(again, pages) << "round trip of \"" << name << "\"";
    }
}

TEST(PrintRangeTest, FormattingOfMapsNotMadeByParsing) {
    struct Case {
        const char* name;
        Pages pages;
        int32_t N;
        std::string formatted, formattedAll;
    } cases[] = {
        {"empty map", {}, 10, "1-10", "All pages"},
        {"only YES entries", {{2, true}, {5, true}}, 10, "1-10", "All pages"},
        {"first and last off", {{1, false}, {10, false}}, 10, "2-9", "2-9"},
        {"every page off", {{1, false}, {2, false}, {3, false}}, 3, "", ""},
        {"alternate", {{2, false}, {4, false}}, 5, "1,3,5", "1,3,5"},
        {"entries beyond the count", {{7, false}, {12, false}}, 5, "1-5", "All pages"},
        {"one page", {}, 1, "1", "All pages"},
        {"no pages", {}, 0, "", "All pages"},
        {"no pages, entries", {{1, false}}, 0, "", "All pages"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintRangeController::getRange(c.pages, c.N, false), c.formatted) << c.name;
        EXPECT_EQ(PrintRangeController::getRange(c.pages, c.N, true), c.formattedAll) << c.name;
    }
}

TEST(PrintRangeTest, DocumentWithoutPagesSelectsNothing) {
    for (const char* typed : {"1", "1-5", "", "0"}) {
        Pages pages{{1, true}};
        PrintRangeController::setRange(pages, 0, typed);
        EXPECT_TRUE(pages.empty()) << typed;
        EXPECT_EQ(PrintRangeController::getRange(pages, 0, true), "All pages");
        EXPECT_EQ(PrintRangeController::getRange(pages, 0, false), "");
    }
}

TEST(PrintRangeTest, LargeDocumentsStayExact) {
    Pages pages;
    PrintRangeController::setRange(pages, 5000, "4990-99999999999999,1");
    EXPECT_EQ(PrintRangeController::getRange(pages, 5000, false), "1,4990-5000");
    EXPECT_EQ(pages.size(), 5000u);
}
