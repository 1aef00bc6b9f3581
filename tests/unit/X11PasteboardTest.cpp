/*
 * Reads the clipboard of a private X server through X11Pasteboard while a ClipboardOwner, set up
 * by command-line style arguments, plays the program that holds it. The fixture points DISPLAY at
 * that server before a test body runs, and readClipboard() then starts a read and turns the main
 * run loop until the callback has delivered the contents. Two table-driven tests share that
 * helper: one expects a specific failure and no data, the other expects data and no failure. The
 * last test drives the pasteboard itself, because it has to let go of the read halfway.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "ClipboardOwner.h"
#include "RunLoopUntil.h"
#include "XvfbDisplay.h"
#include "platform/foundation/PlistValue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/pasteboard/Pasteboard.h"

using platform::Pasteboard;
using Failure = platform::Pasteboard::Failure;

namespace {

// The X11 clipboard of a private Xvfb, held by owners of the test's own that answer the
// way a slow, huge, silent or dying program would.
class X11PasteboardTest : public ::testing::Test {
protected:
    // One server serves the whole suite, so the clipboard's state carries over from test to test
    // unless an owner is set up anew.
    static void SetUpTestSuite() { display = new XvfbDisplay(); }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no read is tried against a
        // display that isn't there.
        ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
        // X11Pasteboard is given no display name, so this has to be set before one is constructed;
        // the 1 replaces a DISPLAY inherited from the desktop.
        setenv("DISPLAY", display->name().c_str(), 1);
    }
    void TearDown() override { unsetenv("DISPLAY"); }

    struct Outcome {
        // Stays empty until the callback runs, which tells "no answer" apart from an answer
        // without data.
        std::optional<Pasteboard::Contents> contents;
        bool answeredInside = false;  // the answer came before read() returned
        int ticks = 0;                // a 50 ms timer's runs while the read was under way
        double seconds = 0;
    };
    // One read of the web content and the text, the loop run until its answer (at most 15 s).
    Outcome readClipboard() {
        Outcome out;
        platform::X11Pasteboard pasteboard;
        auto& loop = platform::RunLoop::main();
        auto tick = loop.addRepeatingTimer(0.05, [&] { ++out.ticks; });
        auto start = std::chrono::steady_clock::now();
        // The returned handle has to be held until the answer is in: dropping it abandons the
        // read.
        auto read = pasteboard.read({Pasteboard::WebArchiveType, Pasteboard::TextType},
                                    [&](Pasteboard::Contents c) { out.contents = std::move(c); });
        // Taken before the loop turns, so a value here can only come from a callback made inside
        // read().
        out.answeredInside = out.contents.has_value();
        runLoopUntil([&] { return out.contents.has_value(); }, 15);
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The timer's callback writes to the local result by reference and would otherwise outlive
        // it on the shared main loop.
        loop.cancel(tick);
        return out;
    }

    static XvfbDisplay* display;
};
XvfbDisplay* X11PasteboardTest::display = nullptr;

std::string textOf(const Pasteboard::Contents& c) {
    auto it = c.data.find(Pasteboard::TextType);
    // The marker keeps a missing text entry distinct from one that is present but empty.
    return it == c.data.end() ? "(none)" : std::string(it->second.begin(), it->second.end());
}

// The second case announces 1024 bytes but sends 68157440, so checking the announcement alone
// would not yield TooLarge; the bytes received have to be counted too.
TEST_F(X11PasteboardTest, EachWayAReadFailsEndsInItsOwnFailureByTheDeadline) {
    struct Case {
        const char* what;
        std::vector<std::string> owner;
        Failure failure;
        bool lastsToTheDeadline;
    } cases[] = {
        {"100 MB announced", {"--bytes", "104857600", "--chunk", "1048576"}, Failure::TooLarge, false},
        {"65 MB sent after an announcement of 1 KB",
         {"--bytes", "68157440", "--chunk", "1048576", "--announce", "1024"},
         Failure::TooLarge,
         false},
        {"an owner that never answers", {"--silent"}, Failure::NoAnswer, true},
        {"a transfer in pieces that stalls after the first",
         {"--bytes", "4096", "--incr", "--chunk", "1024", "--stall-after", "1"},
         Failure::TooSlow,
         true},
        {"a byte a second",
         {"--text", "nineteen bytes long", "--incr", "--chunk", "1", "--delay", "1"},
         Failure::TooSlow,
         true},
        {"an owner that quits after two pieces",
         {"--bytes", "4096", "--incr", "--chunk", "1024", "--exit-after", "2"},
         Failure::OwnerGone,
         false},
        {"an owner that refuses every target", {"--refuse"}, Failure::Unconvertible, false},
        {"an owner with only an image", {"--target", "image/png"}, Failure::Unconvertible, false},
    };
    for (auto& c : cases) {
        ClipboardOwner owner(display->name(), c.owner);
        // Without an owner the read would end with no failure at all, as the "nobody" case below
        // shows, and the mismatch would be misleading.
        ASSERT_TRUE(owner.owns()) << c.what;
        auto got = readClipboard();
        ASSERT_TRUE(got.contents) << c.what << ": no answer in 15 s";
        EXPECT_FALSE(got.answeredInside) << c.what;
        EXPECT_EQ(got.contents->failure, c.failure) << c.what << ": " << got.contents->detail;
        EXPECT_FALSE(got.contents->detail.empty()) << c.what;
        EXPECT_TRUE(got.contents->data.empty()) << c.what;
        // The loop kept turning while the owner kept the read waiting.
        if (c.lastsToTheDeadline) {
            // More than 10 ticks of 50 ms means the loop turned for about half a second or longer;
            // a read that blocked the thread would leave the count near zero.
            EXPECT_GT(got.ticks, 10) << c.what;
        }
        std::printf("%s: %.2f s, %d ticks, %s\n", c.what, got.seconds, got.ticks,
                    got.contents->detail.c_str());
    }
}

TEST_F(X11PasteboardTest, WhatTheOwnerHoldsIsRead) {
    // What the owner sends for --bytes: the alphabet over and over.
    std::string big(300 * 1024, 'x');
    // The letter depends on the position, so lost or swapped pieces show. 65536 % 26 is 16, so the
    // second 64 KB piece starts with 'q', not 'a'.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    struct Case {
        const char* what;
        std::vector<std::string> owner;  // empty: nobody owns the clipboard
        std::vector<std::string> types;
        std::string text;
        bool web;
    } cases[] = {
        {"text", {"--text", "one\ntwo: caf\xC3\xA9"}, {Pasteboard::TextType}, "one\ntwo: caf\xC3\xA9", false},
        {"Latin-1 text",
         {"--text", "caf\xE9", "--target", "STRING"},
         {Pasteboard::TextType},
         "caf\xC3\xA9",
         false},
        {"300 KB in pieces of 64 KB",
         {"--bytes", std::to_string(big.size()), "--chunk", "65536"},
         {Pasteboard::TextType},
         big,
         false},
        {"web content and its text",
         {"--text", "<p>hi</p>", "--target", "text/html", "--target", "UTF8_STRING"},
         {Pasteboard::WebArchiveType, Pasteboard::TextType},
         "<p>hi</p>",
         true},
        {"an owner that offers nothing", {"--target", "TIMESTAMP"}, {}, "(none)", false},
        {"nobody", {}, {}, "(none)", false},
    };
    for (auto& c : cases) {
        std::unique_ptr<ClipboardOwner> owner;
        // An empty argument list starts no owner; the clipboard then has to read as empty
        // contents, not as a failure.
        if (!c.owner.empty()) {
            owner = std::make_unique<ClipboardOwner>(display->name(), c.owner);
            ASSERT_TRUE(owner->owns()) << c.what;
        }
        auto got = readClipboard();
        ASSERT_TRUE(got.contents) << c.what;
        EXPECT_FALSE(got.answeredInside) << c.what;
        // Offering nothing usable but TIMESTAMP counts as empty, whereas an owner with only an
        // image ends in Unconvertible in the test above.
        EXPECT_FALSE(got.contents->failure) << c.what << ": " << got.contents->detail;
        EXPECT_EQ(got.contents->types, c.types) << c.what;
        EXPECT_EQ(textOf(*got.contents), c.text) << c.what;
        EXPECT_EQ(got.contents->data.count(Pasteboard::WebArchiveType), c.web ? 1u : 0u) << c.what;
        if (c.web) {
            std::string error;
            // The owner sent bare HTML, so the bytes under WebArchiveType must have been wrapped
            // on the way: they have to parse as a property list with a dictionary at its root.
            auto archive = platform::plist::parse(got.contents->data[Pasteboard::WebArchiveType], &error);
            ASSERT_TRUE(archive && archive->asDictionary()) << c.what;
        }
    }
}

TEST_F(X11PasteboardTest, AReadDroppedBeforeItsEndIsNeverAnswered) {
    // 19 bytes at one a second take about 19 s, so the transfer is still under way when the read
    // is dropped after 1.5 s.
    ClipboardOwner owner(display->name(),
                         {"--text", "nineteen bytes long", "--incr", "--chunk", "1", "--delay", "1"});
    ASSERT_TRUE(owner.owns());
    platform::X11Pasteboard pasteboard;
    bool answered = false;
    auto read = pasteboard.read({Pasteboard::TextType}, [&](Pasteboard::Contents) { answered = true; });
    // The condition never holds, so this runs the full 1.5 s and lets the transfer begin.
    runLoopUntil([] { return false; }, 1.5);
    read.reset();
    // Past the deadline the read would have had.
    runLoopUntil([&] { return answered; }, Pasteboard::ReadDeadline + 1);
    EXPECT_FALSE(answered);
}

}  // namespace
