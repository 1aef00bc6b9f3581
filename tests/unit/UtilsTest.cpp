/*
 * Checks the settings store, a property list named data.plist in the documents folder, along with
 * email validation, alert routing and the conversion of C strings. Settings tests make a TempHome
 * first, then write through Utils or put raw bytes in the file, and read the result back through
 * Utils or straight from disk. A LogCapture is in place before the reads or writes whose log lines
 * are counted. Some state belongs to the whole process: the file-size limit, the SIGXFSZ handler
 * and the alert presenter. Tests that change it put it back or clear it before their remaining
 * checks, since a failed ASSERT returns at once.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "TempHome.h"
#include "Utils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

using platform::PlistValue;

namespace {
// Binary mode keeps the bytes as they are on disk, so results can be compared with what was
// written. A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// An ofstream creates a file but no folders, hence the first step. The stream is a temporary, so
// it is flushed and closed at the end of its statement, and a read right after the call sees the
// whole content.
void writeFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}
}  // namespace

TEST(Settings, MissingFileAnswersDefaultsSilently) {
    TempHome home;
    platform::LogCapture log;
    EXPECT_EQ(Utils::settingForKey("font-size", PlistValue(12)), PlistValue(12));
    EXPECT_EQ(Utils::settingForKey("selected-paper", std::nullopt), std::nullopt);
    EXPECT_TRUE(log.lines().empty());
    // Removing a key from no file creates the file with an empty dictionary.
    Utils::writeSettingForKey("selected-paper", std::nullopt);
    auto list = Utils::applicationPlistFromFile("data.plist");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->asDictionary());
    EXPECT_TRUE(list->asDictionary()->empty());
}

TEST(Settings, WrittenValuesReadBackWithTheirTypes) {
    TempHome home;
    Utils::writeSettingForKey("printer-title", PlistValue("Office \"A\" <1> & co"));
    Utils::writeSettingForKey("custom-width", PlistValue(2159));
    Utils::writeSettingForKey("offset", PlistValue(-40));
    Utils::writeSettingForKey("web-zoom", PlistValue(1.25));
    Utils::writeSettingForKey("photo-width", PlistValue(1016.0));
    Utils::writeSettingForKey("selected-landscape", PlistValue(true));
    EXPECT_EQ(Utils::settingForKey("printer-title", std::nullopt), PlistValue("Office \"A\" <1> & co"));
    EXPECT_EQ(Utils::settingForKey("custom-width", std::nullopt), PlistValue(2159));
    EXPECT_EQ(Utils::settingForKey("offset", std::nullopt)->integerValue(), -40);
    EXPECT_EQ(Utils::settingForKey("web-zoom", std::nullopt), PlistValue(1.25));
    // 1016.0 has no fraction, so a writer that shortened it would bring it back as the integer
    // 1016. The type is checked here, not the number.
    EXPECT_TRUE(Utils::settingForKey("photo-width", std::nullopt)->isReal());
    EXPECT_EQ(Utils::settingForKey("selected-landscape", std::nullopt), PlistValue(true));
    // Writing nullopt removes the key. The default asked for next, 2160, differs from the stored
    // 2159, so a value left behind would show.
    Utils::writeSettingForKey("custom-width", std::nullopt);
    EXPECT_EQ(Utils::settingForKey("custom-width", PlistValue(2160)), PlistValue(2160));
    // The file is an XML property list, version 1.0.
    auto text = readFile(home.documents() + "/data.plist");
    EXPECT_NE(text.find("<plist version=\"1.0\">"), std::string::npos);
    EXPECT_NE(text.find("<key>printer-title</key>"), std::string::npos);
}

TEST(Settings, GarbageFileLogsOnEveryReadAndIsReplacedByTheNextWrite) {
    TempHome home;
    writeFile(home.documents() + "/data.plist", "this is <not> a property list");
    platform::LogCapture log;
    EXPECT_EQ(Utils::settingForKey("font-size", PlistValue(12)), PlistValue(12));
    EXPECT_EQ(Utils::settingForKey("margin", PlistValue(200)), PlistValue(200));
    auto lines = log.lines();
    // Two reads give two lines, so a failed parse is not remembered between reads. This is an
    // ASSERT because lines[0] is used next.
    ASSERT_EQ(lines.size(), 2u);
    // rfind with start position 0 can match only at the very beginning, so this tests for a prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(lines[0].rfind("Plist not returned, error: ", 0), 0u) << lines[0];
    // Reading does not touch it.
    EXPECT_EQ(readFile(home.documents() + "/data.plist"), "this is <not> a property list");
    Utils::writeSettingForKey("font-size", PlistValue(14));
    auto list = Utils::applicationPlistFromFile("data.plist");
    ASSERT_TRUE(list && list->asDictionary());
    // One entry means the write started from an empty dictionary, holding just the key written.
    EXPECT_EQ(list->asDictionary()->size(), 1u);
    EXPECT_EQ(Utils::settingForKey("font-size", std::nullopt), PlistValue(14));
}

namespace {
// Turns each pair of hex digits into one byte: "ff" becomes 255, stored as a char. Building the
// string byte by byte keeps zero bytes, at which a plain C literal would be cut. An unpaired last
// digit is ignored, and stoi throws if a pair does not start with a hex digit.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}
}  // namespace

// Files that libplist reads but whose texts cannot be used or written back:
// each must read as a damaged file (defaults, one log line per read) and be
// replaced by the next write instead of aborting the program or refusing
// every later write.
TEST(Settings, FilesWithUnusableTextReadAsDamagedAndAreReplaced) {
    // The contents are std::string, not const char*, because they may hold zero bytes and their
    // full length must reach the file.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"XML text holding NUL",
         fromHex(
             "3c706c6973743e3c646963743e3c6b65793e6b3c2f6b65793e3c737472696e673e003c2f737472696e673e3c2f6469"
             "63743e3c2f706c6973743e")},
        {"binary UTF-16 text U+0000",
         fromHex("62706c697374303061000008000000000000010100000000000000010000000000000000000000000000000b")},
        {"binary dictionary key U+0000", fromHex("62706c6973743030d101026100005161080b0e000000000000010100000"
                                                 "00000000003000000000000000000000000000000"
                                                 "10")},
        {"binary value with an embedded U+0000", fromHex("62706c6973743030d10102516b6200610000080b0d000000000"
                                                         "00001010000000000000003000000000000000000000000"
                                                         "00000012")},
        {"XML Latin-1 text", fromHex("3c706c6973743e3c646963743e3c6b65793e6b3c2f6b65793e3c737472696e673ee93c2"
                                     "f737472696e673e3c2f646963"
                                     "743e3c2f706c6973743e")},
        {"binary key with a byte past ASCII", fromHex("62706c6973743030d1010251e95161080b0d000000000000010100"
                                                      "00000000000003000000000000000000000000000000"
                                                      "0f")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so the file replaced in one case is not what the next one
        // reads.
        TempHome home;
        const std::string path = home.documents() + "/data.plist";
        writeFile(path, c.bytes);
        {
            // This capture ends with its block, so the one opened after the write starts empty and
            // can show that the replaced file reads without complaint.
            platform::LogCapture log;
            EXPECT_EQ(Utils::settingForKey("font-size", PlistValue(12)), PlistValue(12));
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0].rfind("Plist not returned, error: ", 0), 0u) << log.lines()[0];
        }
        Utils::writeSettingForKey("font-size", PlistValue(14));
        EXPECT_NE(readFile(path), c.bytes);
        platform::LogCapture log;
        EXPECT_EQ(Utils::settingForKey("font-size", std::nullopt), PlistValue(14));
        auto list = Utils::applicationPlistFromFile("data.plist");
        ASSERT_TRUE(list && list->asDictionary());
        EXPECT_EQ(list->asDictionary()->size(), 1u);
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(Settings, RealsOutOfRangeReadAsSaturatedIntegers) {
    // Converting a double outside the integer's range is undefined in C++, so the limits need
    // explicit handling. 9223372036854775808.0 is 2^63, one more than the largest int64, and
    // saturates; -2^63 is exactly the smallest and fits. NaN gives 0, and fractions are cut
    // towards zero: -12.9 gives -12, not -13.
    const struct {
        double real;
        std::int64_t integer;
    } cases[] = {
        {1e30, std::numeric_limits<std::int64_t>::max()},
        {-1e30, std::numeric_limits<std::int64_t>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::min()},
        {std::nan(""), 0},
        {9223372036854775808.0, std::numeric_limits<std::int64_t>::max()},
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
        {-12.9, -12},
        {13.9, 13},
    };
    for (const auto& c : cases) EXPECT_EQ(PlistValue(c.real).integerValue(), c.integer) << c.real;

    // Read through the profile's 32-bit preferences, the file's value saturates too.
    TempHome home;
    writeFile(home.documents() + "/data.plist",
              "<plist><dict><key>font-size</key><real>1e30</real></dict></plist>");
    EXPECT_EQ(Utils::settingForKey("font-size", std::nullopt)->integerValue(),
              std::numeric_limits<std::int64_t>::max());
}

TEST(Settings, AValueThatDoesNotSerialiseIsLoggedAndDropped) {
    TempHome home;
    Utils::writeSettingForKey("kept", PlistValue("yes"));
    platform::LogCapture log;
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so this text cannot go into the list.
    // "kept" is written beforehand to show that the refused write leaves earlier settings in
    // place.
    Utils::writeSettingForKey("bad", PlistValue(std::string("\xff\xfe not utf-8")));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("UTF-8"), std::string::npos);
    EXPECT_EQ(Utils::settingForKey("bad", std::nullopt), std::nullopt);
    EXPECT_EQ(Utils::settingForKey("kept", std::nullopt), PlistValue("yes"));
}

TEST(Settings, AFailedWriteLeavesTheOldFileWhole) {
    TempHome home;
    Utils::writeSettingForKey("font-size", PlistValue(13));
    const std::string path = home.documents() + "/data.plist";
    auto before = readFile(path);
    // The old file must be smaller than the limit set below, and the 8000-character value larger,
    // so that only the new content runs into it.
    ASSERT_LT(before.size(), 2000u);
    // A file-size limit makes the write fail part way, as a full disk would
    // (and unlike permissions, it binds root too).
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error the code can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
    // restored without privileges.
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Utils::writeSettingForKey("printer-description", PlistValue(std::string(8000, 'x')));
    // Restored before any check, because the limit covers every file this process writes, later
    // tests included.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(Utils::settingForKey("font-size", std::nullopt), PlistValue(13));
    EXPECT_EQ(Utils::settingForKey("printer-description", std::nullopt), std::nullopt);
    int entries = 0;  // no temporary file is left behind
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(home.documents())) ++entries;
    EXPECT_EQ(entries, 1);
}

// A start that tidies the documents folder while another run writes the settings leaves
// that write alone: every write lands whole.
TEST(Settings, TidyingUpWhileAnotherRunWritesLeavesItsWritesAlone) {
    TempHome home;
    ASSERT_TRUE(platform::Paths::ensureDocuments());
    const std::string path = home.documents() + "/data.plist";
    const platform::Data bytes(256 * 1024, 'x');
    std::atomic<bool> done{false};
    // A plain int is enough: only the writer thread changes it, and it is read after join, which
    // orders the two.
    int failed = 0;
    std::thread writer([&] {
        for (int i = 0; i < 100; ++i) failed += !platform::files::writeAtomically(path, bytes);
        done = true;
    });
    // Sweeps run until the writer has finished its 100 writes, so the two overlap. The count only
    // keeps the loop finite.
    for (int sweeps = 0; !done && sweeps < 10000000; ++sweeps) platform::files::removeAbandonedCopies(path);
    writer.join();
    EXPECT_EQ(failed, 0);
    // Compared inside EXPECT_TRUE, so a mismatch does not print 256 KiB of data.
    EXPECT_TRUE(platform::files::readAll(path) == bytes) << "the last write is not whole";
}

TEST(Settings, FileIsReadableByPlistutil) {
    TempHome home;
    Utils::writeSettingForKey("printer-title", PlistValue("Büro & Co"));
    Utils::writeSettingForKey("custom-height", PlistValue(2790));
    Utils::writeSettingForKey("web-zoom", PlistValue(0.5));
    Utils::writeSettingForKey("selected-landscape", PlistValue(false));
    const std::string bin = home.path() + "/out.bin", xml = home.path() + "/back.xml";
    // Converts XML to binary and back to XML with an outside tool, so the file is judged by a
    // parser other than Utils. The && makes the status nonzero if either step fails. plistutil has
    // to be on the PATH.
    std::string cmd = "plistutil -i '" + home.documents() + "/data.plist' -o '" + bin +
                      "' -f bin && plistutil -i '" + bin + "' -o '" + xml + "' -f xml";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto back = readFile(xml);
    EXPECT_NE(back.find("<string>Büro &amp; Co</string>"), std::string::npos) << back;
    EXPECT_NE(back.find("<integer>2790</integer>"), std::string::npos) << back;
    // The closing tag is left out because the tool may print more digits after 0.5.
    EXPECT_NE(back.find("<real>0.5"), std::string::npos) << back;
    EXPECT_NE(back.find("<false/>"), std::string::npos) << back;
}

// The cases together ask for exactly one @, a dot somewhere after it, and no empty piece beside a
// dot or the @. "a.b@c" fails because its only dot comes before the @. Letters, digits, '_' and
// '-' pass, while '+', a space and an accented letter do not.
TEST(Utils, ValidateEmail) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"a@b.c", true},
        {"John.Doe@Example.COM", true},
        {"x_y-z@sub.domain.org", true},
        {"1@2.3", true},
        {"", false},
        {"a@b", false},
        {"a@@b.c", false},
        {"a@b@c.d", false},
        {"a..b@c.d", false},
        {"a@b..c", false},
        {".a@b.c", false},
        {"a@b.c.", false},
        {"@a.b", false},
        {"a@b.c@", false},
        {"a@.b.c", false},
        {"a.@b.c", false},
        {"a b@c.d", false},
        {"a+b@c.d", false},
        {"é@c.d", false},
        {"a.b@c", false},
        {"a@", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::validateEmail(c.text), c.ok) << c.text;
}

TEST(Utils, AlertsGoThroughThePresenter) {
    std::vector<std::pair<std::string, std::string>> shown;
    // The presenter receives the message first and the title second; the pairs are stored the
    // other way round, title first.
    Utils::setAlertPresenter(
        [&](const std::string& message, const std::string& title) { shown.emplace_back(title, message); });
    Utils::alertError("");
    Utils::alert("Printer is offline", "Printing");
    // The lambda refers to the local vector, so it is taken out before the ASSERT below can leave
    // the test.
    Utils::setAlertPresenter(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (std::pair<std::string, std::string>{"Error", ""}));
    EXPECT_EQ(shown[1], (std::pair<std::string, std::string>{"Printing", "Printer is offline"}));
}

TEST(Utils, FromCString) {
    EXPECT_EQ(fromCString("Generic PCL 5e Printer"), "Generic PCL 5e Printer");
    EXPECT_EQ(fromCString("Canon PIXMA \xc3\xa9"), "Canon PIXMA \xc3\xa9");
    EXPECT_EQ(fromCString(""), "");
    // 0xc3 opens a two-byte sequence, as in the accented letter above, but here the text ends
    // before the second byte. The whole string is refused, not just its last character.
    EXPECT_EQ(fromCString("bad \xc3"), std::nullopt);
    EXPECT_EQ(fromCString("\xed\xa0\x80"), std::nullopt);  // a surrogate
}
