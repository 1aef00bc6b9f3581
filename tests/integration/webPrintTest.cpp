/*
 * Prints web documents through a live browser view fed by a local server and checks the composed
 * pages pixel by pixel. The usual course is to load a document, call start() on the provider,
 * which narrows the view to a strip 980 wide and 81 high, draw pages, and call finish(), which
 * gives the view its frame and scroll position back. The print manager draws through that same
 * provider, so its capture counter tells how a page was built. Fitted to the paper, k = 980 / 832
 * document points make one page pixel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "PrintManager.h"
#include "Profile.h"
#include "TempHome.h"
#include "WebPageProvider.h"
#include "WebTestSupport.h"
#include "platform/foundation/Keychain.h"
#include "platform/graphics/ImageContext.h"

using platform::Rect;
using platform::WebView;

namespace {

// Counts the snapshots the provider takes.
class CountingProvider : public WebPageProvider {
public:
    std::shared_ptr<platform::Image> copySnapshot(WebView* webView) override {
        // Counted before the base class runs, so a capture that yields no image counts too.
        ++snapshots;
        return WebPageProvider::copySnapshot(webView);
    }
    int snapshots = 0;
};

// profile and printManager are not members but live outside the fixture, so SetUp replaces them
// for each test and TearDown empties them. The members are built anew by gtest with each fixture
// object.
class WebPrintTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { stopBrowserAndCheckNoneLeft(); }

    void SetUp() override {
        platform::Keychain::setShared(
            std::make_shared<platform::Keychain>(platform::Keychain::Backend::MemoryOnly));
        profile = std::make_shared<Profile>();
        printManager = std::make_shared<PrintManager>();
        provider = std::make_shared<CountingProvider>();
        printManager->setPageProvider(provider);
        printManager->recalcPage();
        view = std::make_shared<WebView>(Rect{0, 0, 320, 416});
        delegate = std::make_shared<RecordingWebDelegate>();
        view->setDelegate(delegate);
        provider->setWebView(view);
    }
    void TearDown() override {
        printManager.reset();
        profile.reset();
        platform::Keychain::setShared(nullptr);
    }
    void loadLong() {
        view->loadRequest(platform::UrlRequest(server.url("/long.html")));
        ASSERT_TRUE(runLoopUntil([&] { return delegate->count("finish") == 1 && !view->isLoading(); }, 20));
    }
    void loadHtml(const std::string& html) {
        // Taken before the load, so that finishes of earlier loads in the same test cannot end the
        // wait.
        int before = delegate->count("finish");
        view->loadHTMLString(html, std::nullopt);
        ASSERT_TRUE(runLoopUntil([&] { return delegate->count("finish") > before; }, 20));
    }
    // The page image as the print manager composes it for a job.
    std::shared_ptr<platform::Image> page(int32_t n) {
        // Scale 1 makes one page point one image pixel, so tests can use page coordinates as pixel
        // indexes. The image has to be taken while the context is current, before end(); after a
        // failed begin() there is nothing to end and the caller gets null.
        if (!platform::ImageContext::begin(printManager->pageSize(), 1)) return nullptr;
        printManager->drawPage(n);
        auto image = platform::ImageContext::image();
        platform::ImageContext::end();
        return image;
    }

    TempHome home;
    WebFixtureServer server{webFixtures()};
    std::shared_ptr<CountingProvider> provider;
    std::shared_ptr<WebView> view;
    std::shared_ptr<RecordingWebDelegate> delegate;
};

bool isWhite(uint32_t p) {
    return (p & 0xFFFFFF) == 0xFFFFFF;
}

TEST_F(WebPrintTest, LetterPagesOfADocument980By5000AtFitToPage) {
    loadLong();
    view->stringByEvaluatingJavaScriptFromString("window.scrollTo(0, 300)");
    Rect printRect = printManager->printRect();
    ASSERT_EQ(printRect, (Rect{94, 94, 832, 1130}));
    provider->start();
    EXPECT_EQ(view->frame(), (Rect{0, 0, 980, 81}));
    // One page covers 1130 * k = 1331 document points, and 5000 / 1331 = 3.76 rounds up to 4.
    EXPECT_EQ(provider->pageCountInRect(printRect), 4);
    for (int n = 1; n <= 4; ++n) {
        provider->snapshots = 0;
        auto image = page(n);
        ASSERT_TRUE(image);
        // 1331 / 81 = 16.4 gives 17 strips, at 3 captures each 51. Page 4 starts at 3993 and has
        // just 1007 points of document left, yet its count is the same.
        EXPECT_EQ(provider->snapshots, 51) << "page " << n;
        // The document's red column at x = 300..306 lies at 94 + 300 / k on the page.
        float k = 980.0f / 832.0f;
        // 303 is the middle of the column: it lands at 351, between edges near 348.7 and 353.8, so
        // rounding cannot miss the colour.
        int x = static_cast<int>(94 + 303 / k);
        EXPECT_FALSE(isWhite(image->pixel(x, 600))) << "page " << n;
        EXPECT_TRUE(isWhite(image->pixel(50, 600))) << "margin of page " << n;
    }
    provider->snapshots = 0;
    auto fifth = page(5);
    ASSERT_TRUE(fifth);
    EXPECT_EQ(provider->snapshots, 0);
    EXPECT_TRUE(isWhite(fifth->pixel(500, 600)));
    provider->finish();
    EXPECT_EQ(view->frame(), (Rect{0, 0, 320, 416}));
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("scrollY"), "300");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("innerWidth + 'x' + innerHeight"), "320x416");
}

// The composed page against one capture of the whole document scaled the same way:
// strips are scaled one by one, so edges may differ by a resampled pixel.
TEST_F(WebPrintTest, ComposedPageMatchesOneCaptureOfTheWholeDocument) {
    loadLong();
    Rect printRect = printManager->printRect();
    provider->start();
    auto composed = page(2);
    provider->finish();
    ASSERT_TRUE(composed);

    view->setFrame({0, 0, 980, 5000});
    auto whole = view->snapshot();
    view->setFrame({0, 0, 320, 416});
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->pixelHeight(), 5000);
    float k = 980.0f / 832.0f;
    float top = std::min(k * printRect.height(), 5000.0f);
    ASSERT_TRUE(platform::ImageContext::begin(printManager->pageSize(), 1));
    auto* ctx = platform::ImageContext::current();
    ctx->setFillColor(platform::Color::white());
    ctx->fillRect({{0, 0}, printManager->pageSize()});
    ctx->clip(printRect);
    // Places the whole capture so that document point 1331, where page 2 begins, falls on the top
    // of the printable rectangle: y = 94 - 1331 / k = -1036. The clip set above cuts off what
    // belongs to the other pages.
    ctx->drawImage(*whole, {printRect.x(), printRect.y() - top / k, 980 / k, 5000 / k});
    auto reference = platform::ImageContext::image();
    platform::ImageContext::end();

    int w = composed->pixelWidth(), h = composed->pixelHeight(), far = 0;
    double total = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t a = composed->pixel(x, y), b = reference->pixel(x, y);
            int worst = 0;
            // A pixel is judged by its worst colour channel, so differences of 10, 40 and 5 give
            // 40 and count as far off instead of averaging out.
            for (int shift : {0, 8, 16}) {
                int d =
                    std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
                worst = std::max(worst, d);
            }
            total += worst;
            if (worst > 32) ++far;
        }
    double share = static_cast<double>(far) / (w * h);
    RecordProperty("pixels_off_by_more_than_32", far);
    std::printf("composed vs whole capture: %d of %d pixels differ by more than 32 (%.4f%%), mean %.3f\n",
                far, w * h, 100 * share, total / (w * h));
    // The share leaves room for a few bad pixels along edges; the mean catches a slight error
    // spread over the page that stays below 32 everywhere.
    EXPECT_LT(share, 0.005);
    EXPECT_LT(total / (w * h), 1.0);
    composed->writePng(testOutputFile("web-print-page2.png"));
    reference->writePng(testOutputFile("web-print-page2-reference.png"));
}

TEST_F(WebPrintTest, EdgeCasesOfTheStrips) {
    Rect printRect = printManager->printRect();
    // A document shorter than a page: one page, its end where it really lies.
    loadHtml(
        "<html><body style='margin:0;width:980px;height:300px;background:#fff'>"
        "<div style='position:absolute;left:0;top:290px;width:980px;height:10px;background:#00c000'></div>"
        "</body></html>");
    provider->start();
    EXPECT_EQ(provider->pageCountInRect(printRect), 1);
    auto image = page(1);
    provider->finish();
    ASSERT_TRUE(image);
    float k = 980.0f / 832.0f;
    // The bar covers 290 to 300, so its middle lands on row 344. Point 280 (row 331) is above it,
    // and 310 (row 357) lies past the document's end, where the paper must stay white.
    int bar = static_cast<int>(94 + 295 / k);
    EXPECT_EQ(image->pixel(400, bar) & 0xFFFFFF, 0x00C000u);
    EXPECT_TRUE(isWhite(image->pixel(400, static_cast<int>(94 + 280 / k))));
    EXPECT_TRUE(isWhite(image->pixel(400, static_cast<int>(94 + 310 / k))));

    // Zoom 1: one web point a page pixel, cut at the printable rectangle's right edge.
    loadLong();
    profile->setWebZoom(1);
    provider->start();
    // At zoom 1 a page holds 1130 points, and 5000 / 1130 = 4.4 makes 5 pages.
    EXPECT_EQ(provider->pageCountInRect(printRect), 5);
    auto zoomed = page(1);
    provider->finish();
    ASSERT_TRUE(zoomed);
    EXPECT_FALSE(isWhite(zoomed->pixel(94 + 703, 500)));
    EXPECT_TRUE(isWhite(zoomed->pixel(94 + 832 + 20, 500)));
    // Zoom 0 fits the document to the width; the narrow case below counts on that for its scale of
    // 980 / 10.
    profile->setWebZoom(0);

    // A printable rectangle so narrow that the rows would not advance: the loop still ends.
    provider->start();
    provider->snapshots = 0;
    ASSERT_TRUE(platform::ImageContext::begin({40, 40}, 1));
    // With k = 98 a strip of 81 points is just 0.83 of a page pixel high. The 20 pixels cover 1960
    // points, and 1960 / 81 = 24.2 gives 25 rows, so 75 captures are expected.
    provider->drawPage(1, {5, 5, 10, 20});
    platform::ImageContext::end();
    float kNarrow = 980.0f / 10.0f;
    int rows = static_cast<int>(std::ceil(kNarrow * 20 / 81));
    EXPECT_EQ(provider->snapshots, 3 * rows);
    provider->finish();
}

// Uses of the provider that overlap (a job's page drawn while the preview draws): the view's
// frame and scroll position saved by the first start come back with the last finish, not the
// strip that a start in between would have seen. A finish without a start leaves the view alone.
TEST_F(WebPrintTest, OverlappingUsesPutBackWhatTheFirstStartSaved) {
    loadLong();
    view->stringByEvaluatingJavaScriptFromString("window.scrollTo(0, 300)");
    provider->finish();
    EXPECT_EQ(view->frame(), (Rect{0, 0, 320, 416})) << "a finish without a start";
    provider->start();
    ASSERT_TRUE(page(2));
    Rect drawn = view->frame();
    EXPECT_NE(drawn, (Rect{0, 0, 320, 416}));
    provider->start();
    EXPECT_EQ(provider->pageCountInRect(printManager->printRect()), 4) << "the inner use sees the strip";
    provider->finish();
    EXPECT_EQ(view->frame(), drawn) << "the outer use still holds the view";
    provider->finish();
    EXPECT_EQ(view->frame(), (Rect{0, 0, 320, 416}));
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("scrollY"), "300");
}

TEST_F(WebPrintTest, ADocumentWithoutAWidthHasNoPages) {
    loadLong();
    view->loadRequest(platform::UrlRequest("chrome://crash"));
    // The wait passes over a last error of code -999 and goes on until another code arrives, so
    // the checks below begin after the failure has been reported.
    ASSERT_TRUE(
        runLoopUntil([&] { return !delegate->errors.empty() && delegate->errors.back().code != -999; }, 10));
    provider->start();
    EXPECT_EQ(provider->pageCountInRect(printManager->printRect()), 0);
    auto image = page(1);
    ASSERT_TRUE(image);
    EXPECT_EQ(provider->snapshots, 0);
    provider->finish();
    EXPECT_EQ(view->frame(), (Rect{0, 0, 320, 416}));
}

}  // namespace
