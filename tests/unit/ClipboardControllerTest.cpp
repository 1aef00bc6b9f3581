/*
 * Checks what the clipboard screen makes of the general pasteboard: HTML out of a web archive when
 * it can be read, otherwise a text view with the plain string. The fixture installs an in-memory
 * pasteboard as the general one, and a test fills it before it makes a controller, because the
 * content is taken at that point. Archives are built as binary property lists, so each case can
 * spoil one level of the structure.
 */
#include <gtest/gtest.h>

#include "ClipboardController.h"
#include "platform/foundation/PlistValue.h"
#include "platform/pasteboard/Pasteboard.h"

using platform::Data;
using platform::Pasteboard;
using platform::PlistDictionary;
using platform::PlistValue;

namespace {

Data binary(const PlistValue& v) {
    std::string error;
    return *platform::plist::toBinary(v, &error);
}

// Puts the given value where an archive keeps its main resource, so a case can vary that value
// alone, even to one of the wrong type.
Data archiveWith(PlistValue mainResource) {
    return binary(PlistValue(PlistDictionary{{"WebMainResource", std::move(mainResource)}}));
}

class ClipboardControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new pasteboard for each test, so no content carries over from the one before.
        pasteboard = std::make_shared<platform::MemoryPasteboard>();
        Pasteboard::setGeneralPasteboard(pasteboard);
    }
    void TearDown() override { Pasteboard::setGeneralPasteboard(nullptr); }
    std::shared_ptr<platform::MemoryPasteboard> pasteboard;
};

// The unreadable cases fail one level deeper at a time: the list itself, its top type, the main
// resource, that resource's type, its data, the data's type, and the text encoding.
TEST_F(ClipboardControllerTest, WebArchivesThatCannotBeReadShowTheTextBesideThem) {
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
        if (c.readable) {
            EXPECT_EQ(*got, html);
            // The fallback below concerns unreadable archives only.
            continue;
        }
        // Without a string on the pasteboard the text view must still exist and be empty, so both
        // situations are tried.
        for (bool withText : {true, false}) {
            pasteboard->clear();
            pasteboard->setData(Pasteboard::WebArchiveType, c.archive);
            if (withText) pasteboard->setString("plain beside it");
            auto screen = std::make_shared<ClipboardController>();
            // Called for its effect: the subviews are looked at only after the screen has been
            // asked for its view.
            screen->view();
            EXPECT_FALSE(screen->webView()) << c.what;
            ASSERT_TRUE(screen->textView()) << c.what;
            EXPECT_EQ(screen->textView()->text(), withText ? "plain beside it" : "") << c.what;
        }
    }
}

TEST_F(ClipboardControllerTest, TheTextViewAndTheTextProvidersBlock) {
    pasteboard->setString("one\ntwo");
    auto screen = std::make_shared<ClipboardController>();
    screen->view();
    // The pasteboard is read once, when the screen is made.
    pasteboard->setString("later");
    ASSERT_TRUE(screen->textView());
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
    // The line break stays inside a single block, and the block holds the text from when the
    // screen was made, not "later".
    EXPECT_EQ(*screen->textPageProvider()->strings(), std::vector<std::string>{"one\ntwo"});
}

}  // namespace
