// A page's printer data in memory and, beyond the limit, in its unnamed file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "PrinterData.h"

namespace {

std::vector<std::uint8_t> pattern(std::size_t n, std::size_t from) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = std::uint8_t((from + i) * 31 + 7);
    return bytes;
}

TEST(PrinterDataTest, BytesComeBackInOrderFromMemoryAndFromTheFile) {
    struct Case {
        std::size_t limit, pieces, pieceSize;
        bool spilled;
    };
    const Case cases[] = {
        {1 << 20, 10, 1000, false},  // well within memory
        {10000, 10, 1000, false},    // exactly at the limit
        {10000, 11, 1000, true},     // one piece beyond it
        {4096, 40, 70001, true},     // pieces larger than the file's write buffer
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.limit) + " / " + std::to_string(k.pieces));
        PrinterData data(k.limit);
        std::vector<std::uint8_t> all;
        for (std::size_t i = 0; i < k.pieces; ++i) {
            auto piece = pattern(k.pieceSize, all.size());
            data.append(piece);
            all.insert(all.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(data.spilled(), k.spilled);
        EXPECT_FALSE(data.failed());
        EXPECT_EQ(data.size(), all.size());
        EXPECT_EQ(data.bytes(), all);
        EXPECT_EQ(data.bytes(), all) << "reading does not use the data up";
    }
}

TEST(PrinterDataTest, ASinkThatRefusesStopsTheWalk) {
    PrinterData data(100);
    data.append(pattern(5000, 0));
    int calls = 0;
    EXPECT_FALSE(data.forEach([&](const std::uint8_t*, std::size_t) { return ++calls, false; }));
    EXPECT_EQ(calls, 1);
}

// Without a place for the file the data is incomplete, and says so.
TEST(PrinterDataTest, NoTemporaryFolderFailsTheData) {
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", "/nonexistent/kestrova", 1);
    PrinterData data(100);
    data.append(pattern(50, 0));
    EXPECT_FALSE(data.failed());
    data.append(pattern(100, 50));
    EXPECT_TRUE(data.failed());
    EXPECT_FALSE(data.forEach([](const std::uint8_t*, std::size_t) { return true; }));
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace
