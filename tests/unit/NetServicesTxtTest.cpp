/*
 * Checks how the bytes of a DNS-SD TXT record become a key/value table. record() packs strings
 * into the length-prefixed form, and the cases compare the whole parsed map for well-formed,
 * malformed, empty and cut-off buffers.
 */
#include <gtest/gtest.h>

#include "NetServices.h"

namespace {

std::vector<std::uint8_t> record(const std::vector<std::string>& entries) {
    std::vector<std::uint8_t> r;
    for (auto& e : entries) {
        // The prefix is a single byte, so an entry must stay below 256 bytes: "a=1" becomes 3,
        // 'a', '=', '1', while 300 bytes would be announced as 44.
        r.push_back(static_cast<std::uint8_t>(e.size()));
        r.insert(r.end(), e.begin(), e.end());
    }
    return r;
}

// "a=b=c" splits into three parts and "flag" into one, so both are dropped.
TEST(NetServicesTxt, KeepsOnlyEntriesOfExactlyTwoParts) {
    using Table = std::map<std::string, std::string>;
    struct Case {
        std::vector<std::uint8_t> bytes;
        Table table;
    } cases[] = {
        {record({"ty=Office Laser", "rp=auto", "note=", "a=b=c", "flag"}),
         {{"ty", "Office Laser"}, {"rp", "auto"}, {"note", ""}}},
        {record({"=x", "Ty=A", "ty=B", "ty=C"}), {{"", "x"}, {"Ty", "A"}, {"ty", "C"}}},
        {record({"bad=\xff\xfe", "ok=1", "over=\xc0\xaf"}), {{"ok", "1"}}},
        {{}, {}},
        {{0}, {}},
        // The last entry claims more bytes than there are: the complete ones still count.
        {[] {
             auto r = record({"a=1"});
             r.push_back(50);
             r.push_back('b');
             return r;
         }(),
         {{"a", "1"}}},
    };
    for (auto& c : cases) EXPECT_EQ(NetServices::parseTxtRecordData(c.bytes), c.table);
}

TEST(NetServicesTxt, AServiceWithoutRecordGivesAnEmptyTable) {
    platform::NetService unresolved("x", "_printer._tcp.", "local.");
    EXPECT_TRUE(NetServices::parseTxtRecord(unresolved).empty());
    EXPECT_FALSE(NetServices::addressOfService(unresolved));
}

}  // namespace
