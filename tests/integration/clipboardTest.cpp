/*
 * Each test puts text, HTML or nothing on the clipboard of a private X display, then follows it
 * through the pasteboard, the clipboard screen and the printed page. The fixture starts xclip,
 * shows the screen in a window and draws single pages into images. The clipboard must be filled
 * before the screen is made, since its content decides between a text view and a web view.
 * Touching Print hands the matching page provider to the print manager, and pages are then counted
 * and drawn between the provider's start() and finish().
 */
#include <gtest/gtest.h>

#include "ClipboardController.h"
#include "PrintManager.h"
#include "Profile.h"
#include "TempHome.h"
#include "WebTestSupport.h"
#include "XvfbDisplay.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/PlistValue.h"
#include "platform/graphics/ImageContext.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

using platform::Pasteboard;
using platform::Rect;

namespace {

// The real X11 clipboard of a private Xvfb, owned by xclip.
class ClipboardTest : public ::testing::Test {
protected:
    // The browser is shared by the whole suite, so it is stopped once after the last test and not
    // in TearDown.
    static void TearDownTestSuite() { stopBrowserAndCheckNoneLeft(); }

    // A failed display check ends SetUp and skips the test body, but TearDown still runs, with
    // owner at -1 and both managers unset.
    void SetUp() override {
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", display.name().c_str(), 1);
        Pasteboard::setGeneralPasteboard(nullptr);
        // The memory store must be in place before the Profile is made, because a Profile can move
        // a saved token into the shared keychain.
        platform::Keychain::setShared(
            std::make_shared<platform::Keychain>(platform::Keychain::Backend::MemoryOnly));
        profile = std::make_shared<Profile>();
        printManager = std::make_shared<PrintManager>();
    }
    void TearDown() override {
        stopProgram(owner);
        printManager.reset();
        profile.reset();
        platform::Keychain::setShared(nullptr);
        unsetenv("DISPLAY");
    }
    // xclip owns the clipboard with the file's bytes as `target` until it is stopped.
    void offer(const std::string& file, const std::string& target) {
        // xclip may lose a race for the fresh display: it is started again, at most three times.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // With -quiet xclip stays in the foreground, so the spawned process is the one that
            // owns the clipboard, and stopping it gives the clipboard up.
            owner = spawnProgram({"xclip", "-selection", "clipboard", "-quiet", "-t", target, "-i",
                                  webFixtures() + "/" + file},
                                 {"DISPLAY=" + display.name()});
            ASSERT_GT(owner, 0);
            if (runLoopUntil([] { return !Pasteboard::generalPasteboard().pasteboardTypes().empty(); }, 5))
                return;
            stopProgram(owner);
            // Back to -1, so that TearDown does not stop the same process a second time after the
            // last attempt fails.
            owner = -1;
        }
        // This ends only offer(): the calling test goes on and fails at its own checks of the
        // pasteboard types.
        FAIL() << "xclip did not take the clipboard";
    }
    // The screen in a window of its own, drawn to PNG once its content has settled.
    std::shared_ptr<ClipboardController> screen(const std::string& png) {
        auto c = std::make_shared<ClipboardController>();
        nav = platform::NavigationController::create(c);
        window = std::make_shared<platform::Window>(Rect{0, 0, 320, 480});
        nav->view()->setFrame(window->applicationFrame());
        window->addSubview(nav->view());
        nav->viewMovedToWindow(true);
        // Either view ends the wait. If neither appears within 10 seconds the screen is drawn
        // anyway, and the caller's check of the view fails.
        runLoopUntil([&] { return c->textView() || c->webView(); }, 10);
        if (c->webView()) {
            auto d = std::make_shared<RecordingWebDelegate>();
            c->webView()->setDelegate(d);
            runLoopUntil(
                [&] { return c->webView()->displayedFrame() != nullptr && !c->webView()->isLoading(); }, 10);
            // The condition is never true, so the loop runs for the full half second and late
            // repaints can still arrive before the picture is taken.
            runLoopUntil([] { return false; }, 0.5);
        }
        platform::Renderer::renderToPNG(*window, testOutputFile(png));
        return c;
    }
    // Call between the provider's start() and finish(). The result is null when no image context
    // can be opened.
    std::shared_ptr<platform::Image> page(int32_t n) {
        printManager->recalcPage();
        // Scale 1 gives one pixel per point, which lets the HTML test look up a place on the page
        // directly by pixel.
        if (!platform::ImageContext::begin(printManager->pageSize(), 1)) return nullptr;
        printManager->drawPage(n);
        // The image has to be taken while the context is still open.
        auto image = platform::ImageContext::image();
        platform::ImageContext::end();
        return image;
    }

    // Members are destroyed in reverse order, so the window and its views go before the display
    // they were made under.
    XvfbDisplay display;
    TempHome home;
    pid_t owner = -1;
    // Held here so that the screen stays in its window after screen() returns.
    std::shared_ptr<platform::NavigationController> nav;
    std::shared_ptr<platform::Window> window;
};

TEST_F(ClipboardTest, TextIsShownAndPrintedAsOneBlock) {
    offer("clip.txt", "UTF8_STRING");
    auto& pb = Pasteboard::generalPasteboard();
    EXPECT_EQ(pb.pasteboardTypes(), std::vector<std::string>{Pasteboard::TextType});
    EXPECT_EQ(pb.string(), "Clipboard line one\nline two: café\n");
    EXPECT_FALSE(pb.dataForPasteboardType(Pasteboard::WebArchiveType));

    auto c = screen("clipboard-text.png");
    ASSERT_TRUE(c->textView());
    EXPECT_FALSE(c->webView());
    EXPECT_EQ(c->title(), "Paste to Print");
    EXPECT_EQ(c->textView()->text(), "Clipboard line one\nline two: café\n");
    EXPECT_FALSE(c->textView()->editable());
    c->btnPrint_Touched();
    EXPECT_EQ(printManager->pageProvider(), c->textPageProvider());
    // The text has two lines but gives one string: line breaks do not split it into blocks.
    ASSERT_EQ(c->textPageProvider()->strings()->size(), 1u);
    auto provider = printManager->pageProvider();
    provider->start();
    printManager->recalcPage();
    EXPECT_EQ(provider->pageCountInRect(printManager->printRect()), 1);
    auto image = page(1);
    provider->finish();
    ASSERT_TRUE(image);
    image->writePng(testOutputFile("clipboard-text-page.png"));
}

TEST_F(ClipboardTest, HtmlIsShownInAWebViewAndPrintedThroughTheWebProvider) {
    offer("clip.html", "text/html");
    auto& pb = Pasteboard::generalPasteboard();
    // The source offers bare text/html, yet the pasteboard lists it as a web archive, so the HTML
    // has to be unwrapped from the archive below.
    EXPECT_EQ(pb.pasteboardTypes(), std::vector<std::string>{Pasteboard::WebArchiveType});
    auto archive = pb.dataForPasteboardType(Pasteboard::WebArchiveType);
    ASSERT_TRUE(archive);
    auto html = ClipboardController::htmlOfWebArchive(*archive);
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("Copied from a page: café"), std::string::npos);
    // HTML alone is no plain text.
    EXPECT_FALSE(pb.string());

    auto c = screen("clipboard-html.png");
    ASSERT_TRUE(c->webView());
    EXPECT_FALSE(c->textView());
    EXPECT_EQ(c->webView()->stringByEvaluatingJavaScriptFromString("document.title"), "Copied");
    // No base address: the missing image resolves nowhere.
    EXPECT_EQ(c->webView()->stringByEvaluatingJavaScriptFromString("document.baseURI"), "about:blank");
    c->btnPrint_Touched();
    EXPECT_EQ(printManager->pageProvider(), c->webPageProvider());
    // Printing uses the very view on the screen, not a second copy of the page.
    EXPECT_EQ(c->webPageProvider()->webView(), c->webView());
    auto provider = printManager->pageProvider();
    provider->start();
    printManager->recalcPage();
    EXPECT_EQ(provider->pageCountInRect(printManager->printRect()), 1);
    auto image = page(1);
    provider->finish();
    ASSERT_TRUE(image);
    // The red block, 400 points wide at fit-to-page on a 320-point view: across the page.
    EXPECT_EQ(image->pixel(200, 120) & 0xFFFFFF, 0xD02020u);
    image->writePng(testOutputFile("clipboard-html-page.png"));
}

TEST_F(ClipboardTest, AnEmptyClipboardShowsNothingAndPrintsOneBlankPage) {
    // Nothing is offered here, so no xclip runs and the new display's clipboard has no owner.
    auto& pb = Pasteboard::generalPasteboard();
    EXPECT_TRUE(pb.pasteboardTypes().empty());
    EXPECT_FALSE(pb.string());
    auto c = screen("clipboard-empty.png");
    ASSERT_TRUE(c->textView());
    EXPECT_EQ(c->textView()->text(), "");
    c->btnPrint_Touched();
    EXPECT_TRUE(c->textPageProvider()->strings()->empty());
    auto provider = printManager->pageProvider();
    provider->start();
    printManager->recalcPage();
    // No strings still count as one page, not zero.
    EXPECT_EQ(provider->pageCountInRect(printManager->printRect()), 1);
    auto image = page(1);
    provider->finish();
    ASSERT_TRUE(image);
    // Every seventh pixel in both directions is enough to find stray ink without reading the whole
    // page; the mask leaves out the top byte and compares colour only.
    for (int y = 0; y < image->pixelHeight(); y += 7)
        for (int x = 0; x < image->pixelWidth(); x += 7) ASSERT_EQ(image->pixel(x, y) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
