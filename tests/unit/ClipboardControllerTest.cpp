/*
 * Drives a ClipboardController against an in-memory pasteboard and checks what it ends up showing:
 * a text view, a web view or an alert. The fixture installs the pasteboard and records alerts in a
 * list. Contents or a failure must be set before the screen is made, because the read belongs to
 * that moment. The answer arrives through the run loop, so the tests call view() and then run the
 * loop before they look at the result.
 */
#include <gtest/gtest.h>

#include "ClipboardController.h"
#include "RunLoopUntil.h"
#include "Utils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PlistValue.h"
#include "platform/pasteboard/Pasteboard.h"

using platform::Data;
using platform::Pasteboard;
using platform::PlistDictionary;
using platform::PlistValue;

namespace {

// The value must be one that toBinary can encode, because the result is dereferenced at once.
Data binary(const PlistValue& v) {
    std::string error;
    return *platform::plist::toBinary(v, &error);
}

// Fixes the outer WebMainResource key, so that a case varies just what lies under it, wrong types
// included.
Data archiveWith(PlistValue mainResource) {
    return binary(PlistValue(PlistDictionary{{"WebMainResource", std::move(mainResource)}}));
}

// The general pasteboard and the alert presenter are set through static calls and outlive a test
// object, so SetUp installs both and TearDown takes both away.
class ClipboardControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pasteboard = std::make_shared<platform::MemoryPasteboard>();
        Pasteboard::setGeneralPasteboard(pasteboard);
        // Joins the two parts as "title: message", which is why the expected alerts begin with
        // "Error: ".
        Utils::setAlertPresenter([this](const std::string& message, const std::string& title) {
            alerts.push_back(title + ": " + message);
        });
    }
    void TearDown() override {
        // The presenter captured this fixture's address, so it has to go before the fixture is
        // destroyed.
        Utils::setAlertPresenter(nullptr);
        Pasteboard::setGeneralPasteboard(nullptr);
    }
    // The screen with its view, once the pasteboard's answer has come.
    std::shared_ptr<ClipboardController> shownScreen() {
        auto screen = std::make_shared<ClipboardController>();
        screen->view();
        // Ends at the first view or alert, or after 5 seconds. The alerts list must be empty on
        // entry: an alert left from an earlier case would end the wait before the answer came. A
        // timeout is not reported here; it shows in the caller's checks.
        runLoopUntil([&] { return screen->textView() || screen->webView() || !alerts.empty(); }, 5);
        return screen;
    }
    std::shared_ptr<platform::MemoryPasteboard> pasteboard;
    std::vector<std::string> alerts;
};

TEST_F(ClipboardControllerTest, WebArchivesThatCannotBeReadShowTheTextBesideThem) {
    // C3 A9 is é in UTF-8, so the readable case also shows that a multi-byte character comes
    // through unchanged.
    std::string html = "<p>caf\xC3\xA9</p>";
    struct Case {
        const char* what;
        Data archive;
        bool readable;
    } cases[] = {
        {"the document",
         archiveWith(
             PlistValue(PlistDictionary{{"WebResourceData", PlistValue(Data(html.begin(), html.end()))}})),
         true},
        {"not a property list", Data{'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'}, false},
        {"an array at the top", binary(PlistValue(platform::PlistArray{PlistValue("x")})), false},
        {"no main resource",
         binary(PlistValue(PlistDictionary{{"WebSubresources", PlistValue(platform::PlistArray{})}})), false},
        {"a main resource that is no dictionary", archiveWith(PlistValue("text")), false},
        {"no resource data",
         archiveWith(PlistValue(PlistDictionary{{"WebResourceMIMEType", PlistValue("text/html")}})), false},
        {"resource data as text",
         archiveWith(PlistValue(PlistDictionary{{"WebResourceData", PlistValue(html)}})), false},
        {"bytes that are not UTF-8",
         archiveWith(PlistValue(
             PlistDictionary{{"WebResourceData", PlistValue(Data{'<', 'p', '>', 0xFF, 0xFE, 'x'})}})),
         false},
    };
    for (auto& c : cases) {
        auto got = ClipboardController::htmlOfWebArchive(c.archive);
        EXPECT_EQ(got.has_value(), c.readable) << c.what;
        // The readable archive is checked through the parser alone; the part below is about what
        // the screen falls back to.
        if (c.readable) {
            EXPECT_EQ(*got, html);
            continue;
        }
        // Without a text beside it, the screen would look like an empty clipboard: it says why.
        for (bool withText : {true, false}) {
            // Drops the archive and text of the previous round, so that the round without text
            // really has none.
            pasteboard->clear();
            alerts.clear();
            pasteboard->setData(Pasteboard::WebArchiveType, c.archive);
            if (withText) pasteboard->setString("plain beside it");
            auto screen = shownScreen();
            EXPECT_FALSE(screen->webView()) << c.what;
            // Stops the test on a mismatch, because the text view is dereferenced next.
            ASSERT_EQ(screen->textView() != nullptr, withText) << c.what;
            if (withText) {
                EXPECT_EQ(screen->textView()->text(), "plain beside it") << c.what;
            }
            // Falling back to the text is silent; the alert comes when there is nothing to fall
            // back to.
            EXPECT_EQ(alerts, withText
                                  ? std::vector<std::string>{}
                                  : std::vector<std::string>{"Error: The clipboard holds something that "
                                                             "cannot be shown as text or as a web page."})
                << c.what;
        }
    }
}

TEST_F(ClipboardControllerTest, TheTextViewAndTheTextProvidersBlock) {
    pasteboard->setString("one\ntwo");
    auto screen = std::make_shared<ClipboardController>();
    // The pasteboard is read once, from when the screen is made.
    pasteboard->setString("later");
    // The run loop has not run since the screen was made, so the checks up to the wait see the
    // state before the answer.
    screen->view();
    // Until its answer: a turning spinner, and a Print that prints nothing.
    EXPECT_FALSE(screen->textView());
    ASSERT_TRUE(screen->activityIndicator());
    EXPECT_TRUE(screen->activityIndicator()->isAnimating());
    EXPECT_EQ(screen->activityIndicator()->superview(), screen->view());
    EXPECT_FALSE(screen->btnPrint()->enabled());
    // strings() gives a pointer, so the comparison after Print is one of identity: the list object
    // itself must not have been replaced.
    auto blocks = screen->textPageProvider()->strings();
    screen->btnPrint_Touched();
    EXPECT_EQ(screen->textPageProvider()->strings(), blocks);
    ASSERT_TRUE(runLoopUntil([&] { return screen->textView() != nullptr; }, 5));
    EXPECT_FALSE(screen->activityIndicator());
    EXPECT_TRUE(screen->btnPrint()->enabled());
    auto tv = screen->textView();
    EXPECT_EQ(tv->text(), "one\ntwo");
    EXPECT_EQ(tv->font().pointSize(), 18);
    EXPECT_FALSE(tv->editable());
    EXPECT_TRUE(tv->scrollEnabled());
    EXPECT_EQ(tv->autoresizingMask(), platform::AutoresizingFlexibleHeight);
    EXPECT_EQ(tv->frame(), screen->view()->frame());
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem()->title(), "Print");
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem()->title(), "Cancel");
    screen->btnPrint_Touched();
    // Dereferenced here to compare contents: the whole text is one block, with its line break kept
    // inside.
    EXPECT_EQ(*screen->textPageProvider()->strings(), std::vector<std::string>{"one\ntwo"});
}

TEST_F(ClipboardControllerTest, AReadThatFailsSaysWhyAndLogsOneLine) {
    struct Case {
        Pasteboard::Failure failure;
        const char* message;
    } cases[] = {
        {Pasteboard::Failure::Unreachable,
         "The clipboard could not be read: there is no display to read it from."},
        {Pasteboard::Failure::NoAnswer,
         "The clipboard could not be read: the program that holds it did not answer within 5 seconds."},
        {Pasteboard::Failure::TooLarge, "The clipboard could not be read: it holds more than 64 MB."},
        {Pasteboard::Failure::TooSlow,
         "The clipboard could not be read: the program that holds it did not send all of it within 5 "
         "seconds."},
        {Pasteboard::Failure::OwnerGone,
         "The clipboard could not be read: the program that holds it quit while sending it."},
        {Pasteboard::Failure::Unconvertible,
         "The clipboard holds something that cannot be shown as text or as a web page."},
    };
    // What the pasteboard holds besides does not show: the read failed.
    pasteboard->setString("not shown");
    for (auto& c : cases) {
        alerts.clear();
        // The failure kind decides the alert's wording, while the text passed beside it goes to
        // the log line.
        pasteboard->setFailure(c.failure, "what went wrong");
        // Made anew for each case and before the screen, so it holds the lines of this read alone.
        platform::LogCapture log;
        auto screen = shownScreen();
        EXPECT_EQ(alerts, std::vector<std::string>{std::string("Error: ") + c.message}) << c.message;
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Clipboard not read: what went wrong"}) << c.message;
        EXPECT_FALSE(screen->textView()) << c.message;
        EXPECT_FALSE(screen->webView()) << c.message;
        // After a failure the indicator is still there but stopped, whereas after a successful
        // read the screen has none.
        EXPECT_FALSE(screen->activityIndicator()->isAnimating()) << c.message;
        EXPECT_FALSE(screen->btnPrint()->enabled()) << c.message;
        auto blocks = screen->textPageProvider()->strings();
        screen->btnPrint_Touched();
        EXPECT_EQ(screen->textPageProvider()->strings(), blocks) << c.message;
    }
}

TEST_F(ClipboardControllerTest, AScreenClosedBeforeTheReadEndsHearsNothingOfIt) {
    // A failure is used because it would raise an alert if it reached a screen, which gives the
    // test something to see.
    pasteboard->setFailure(Pasteboard::Failure::NoAnswer, "no answer");
    // Gone at once, and closed while still held by someone else.
    std::make_shared<ClipboardController>()->view();
    auto closed = std::make_shared<ClipboardController>();
    closed->view();
    closed->dismiss();
    // The condition is never true, so the loop runs for the whole 0.2 seconds and a late answer
    // has time to arrive.
    runLoopUntil([] { return false; }, 0.2);
    EXPECT_TRUE(alerts.empty());
    // Still turning means the closed screen was not touched, since a failure that is heard stops
    // the spinner.
    EXPECT_TRUE(closed->activityIndicator()->isAnimating());
}

}  // namespace
