// The print preview: where the page goes in the picture, paging through it, what Print and
// Cancel do, the rows in front of the preferences, and that the subscriptions to the scanner
// and the network watcher neither keep it alive nor call into it once it is gone.
#include "PrintPreviewController.h"

#include <gtest/gtest.h>

#include "PrintManager.h"
#if __has_include("PhotoPageProvider.h")
#include "PhotoPageProvider.h"
#endif
#if __has_include("FavoritesController.h")
#include "FavoritesController.h"
#endif
#include "Profile.h"
#include "RotatingNavigationController.h"
#include "TextPageProvider.h"
#include "UiTestSupport.h"
#include "WebPageProvider.h"
#include "WiFiReachability.h"
#include "WiFiScanner.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Renderer.h"

using namespace platform;

namespace {

// A provider of a given number of pages that checks it is used start, ..., finish.
class CountingProvider : public PageProvider {
public:
    // Counts of the calls received, and the last page drawn. The tests compare starts with
    // finishes to see that each use was closed.
    int pages = 0, starts = 0, finishes = 0, draws = 0, lastDrawn = 0;
    // misuse is only ever or-ed into, so one call out of order stays visible until the end of the
    // test, however many correct ones follow.
    bool inUse = false, misuse = false;
    void start() override {
        misuse |= inUse;
        inUse = true;
        ++starts;
    }
    void finish() override {
        misuse |= !inUse;
        inUse = false;
        ++finishes;
    }
    int32_t pageCountInRect(Rect) override {
        misuse |= !inUse;
        return pages;
    }
    void drawPage(int32_t page, Rect) override {
        misuse |= !inUse;
        ++draws;
        lastDrawn = page;
    }
    // Not checked against inUse: the print manager asks for the margin in recalcPage(), which
    // open() calls before anything has started the provider. Taking it from the profile lets the
    // margin preference act on the geometry.
    int32_t marginForPageSize(Size) override { return profile->margin(); }
};

// Stands in for the print flow's next step.
class Flow : public Object {
public:
    int prints = 0;
    void print_PassedPreview() { ++prints; }
};

// Makes text of a chosen length, to get documents of several pages.
std::shared_ptr<TextPageProvider> textProvider(int blocks) {
    auto provider = std::make_shared<TextPageProvider>();
    auto strings = std::make_shared<std::vector<std::string>>();
    // Blocks 0, 5, 10 and so on start with the byte 1 and are section titles, the rest are lines:
    // 40 blocks give Section 1 to Section 8. The escape ends before the S because S is no hex
    // digit; a title starting with a letter from A to F would be swallowed by it.
    for (int i = 0; i < blocks; ++i)
        strings->push_back(i % 5 == 0
                               ? fmt::format("\x01Section {}", i / 5 + 1)
                               : fmt::format("Line {}: the quick brown fox jumps over the lazy dog.", i));
    provider->setStrings(strings);
    return provider;
}

// A running app with one preview in it. app is declared first and so destroyed last: the
// references to nav, preview and provider held here go before it. preview and nav are empty until
// open() is called.
struct PreviewApp {
    explicit PreviewApp(Size size = {320, 480}) : app(size) {}
    HeadlessApp app;
    std::shared_ptr<Flow> flow = std::make_shared<Flow>();
    // Held here because the print manager does not own its provider.
    std::shared_ptr<PageProvider> provider;
    std::shared_ptr<PrintPreviewController> preview;
    std::shared_ptr<RotatingNavigationController> nav;

    // As the print flow does it: geometry first, then the screen, presented in a new stack.
    void open(std::shared_ptr<PageProvider> p) {
        provider = std::move(p);
        // The provider must be set before the recalculation, since the page's margin is asked from
        // it.
        printManager->setPageProvider(provider);
        printManager->recalcPage();
        preview = PrintPreviewController::initWithStyle(TableViewStyle::Grouped);
        // The provider and the print action are given before the screen is presented, so both are
        // there when the view loads and draws its first picture.
        preview->setPageProvider(provider);
        preview->setPrintAction(Action(flow, &Flow::print_PassedPreview));
        nav = RotatingNavigationController::create(preview);
        app.delegate->presentModalViewController(nav, false);
        // Layout is forced at once so that the frames and cells the tests read are in place
        // without a run loop.
        app.delegate->window()->layoutIfNeeded();
    }
    TableView& table() { return *preview->tableView(); }
};

// Gives each test a fresh phone-sized app. Tests that need another window size, or a new app for
// each case, use plain TEST and make their own.
struct PrintPreviewTest : ::testing::Test {
    PreviewApp p;
};

// The picture keeps 2 points free on each side, so 160 leaves 156. The scale is the smaller of the
// two ratios: for Letter 156 / 1318 = 0.1184, which makes the page 120.7 wide, and (160 - 120.7) /
// 2 = 19.6 centres it across. On the tablet 476 / 1318 gives a width of 368.4 and an offset of
// 55.8.
TEST(PrintPreviewFit, PageFitsThePictureKeepingItsAspect) {
    struct Case {
        Size page, view;
        float k, x, y;
    };
    const Case cases[] = {
        // Letter at 20 mm on a phone: relatively taller, centred across.
        {{1020, 1318}, {160, 160}, 156.f / 1318, 19.635f, 2},
        // Turned to landscape: centred down.
        {{1318, 1020}, {160, 160}, 156.f / 1318, 2, 19.635f},
        // Square: exactly the area.
        {{1000, 1000}, {160, 160}, 0.156f, 2, 2},
        // Letter on a tablet.
        {{1020, 1318}, {480, 480}, 476.f / 1318, 55.81f, 2},
        // A4 landscape on a tablet.
        {{1403, 992}, {480, 480}, 476.f / 1403, 2, 71.72f},
        // No page at all (a custom paper of 0 mm): nothing to fit.
        {{0, 1318}, {160, 160}, 0, 0, 0},
        {{1020, 0}, {160, 160}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page.width << " x " << c.page.height << " in " << c.view.width);
        // Called without an app or a view, as the result depends on the two sizes alone. A page
        // with a zero side must give zeros throughout instead of a division by zero.
        auto fit = PrintPreviewController::fitPage(c.page, c.view);
        EXPECT_NEAR(fit.k, c.k, 1e-5);
        EXPECT_NEAR(fit.offset.x, c.x, 0.01);
        EXPECT_NEAR(fit.offset.y, c.y, 0.01);
    }
}

TEST_F(PrintPreviewTest, PicturePageAndGreyFrame) {
    // One page that draws nothing itself, so the pixels checked below come from the preview: white
    // page, grey frame, transparent surroundings.
    auto provider = std::make_shared<CountingProvider>();
    provider->pages = 1;
    LogCapture log;
    p.open(provider);
    EXPECT_TRUE(log.contains("drawPreview"));
    EXPECT_EQ(p.preview->title(), "Preview");
    auto image = p.preview->ivPreview()->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 160);
    EXPECT_EQ(image->pixelHeight(), 160);
    // Letter at 20 mm: the page from x 19.64 to 140.36, y 2 to 158, its grey frame one point
    // outside (whole pixels above and below the page).
    struct Spot {
        int x, y;
        uint32_t argb;
    };
    // From the fit of 1020 x 1318 into 160: the page spans y 2 to 158, so row 1 and row 158 hold
    // the frame, while rows 0 and 159 stay transparent. The columns 21 and 139 lie just inside the
    // page's edges.
    const Spot spots[] = {
        {80, 80, 0xFFFFFFFF}, {21, 3, 0xFFFFFFFF},   {139, 157, 0xFFFFFFFF},  // the page
        {80, 1, 0xFF808080},  {80, 158, 0xFF808080},                          // the frame
        {80, 0, 0},           {80, 159, 0},          {10, 80, 0},
        {150, 80, 0},  // outside
    };
    for (const auto& s : spots) {
        uint32_t px = image->pixel(s.x, s.y);
        // The frame must be opaque, but its grey may be off by 2. Comparing the blue byte is
        // enough for a grey. The other spots have to match exactly.
        if (s.argb == 0xFF808080) {
            EXPECT_EQ(px >> 24, 0xFFu) << s.x << "," << s.y;
            EXPECT_NEAR(static_cast<int>(px & 0xFF), 0x80, 2) << s.x << "," << s.y;
        } else {
            EXPECT_EQ(px, s.argb) << s.x << "," << s.y;
        }
    }
    // Opening draws the picture exactly once, and the provider is finished again afterwards
    // instead of staying in use while the screen is up.
    EXPECT_EQ(provider->starts, 1);
    EXPECT_EQ(provider->finishes, 1);
    EXPECT_EQ(provider->lastDrawn, 1);
    EXPECT_FALSE(provider->misuse);
}

// Prev is enabled above page 1 and Next below the last page. A document without pages still says
// page 1, as "Page 1 of 0", with both buttons disabled.
TEST(PrintPreviewPaging, PrevAndNextByPageCount) {
    struct Step {
        const char* press;  // "", "next", "prev"
        const char* label;
        bool prev, next;
    };
    struct Case {
        int pages;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {0,
         {{"", "Page 1 of 0", false, false},
          {"next", "Page 1 of 0", false, false},
          {"prev", "Page 1 of 0", false, false}}},
        {1, {{"", "Page 1 of 1", false, false}, {"next", "Page 1 of 1", false, false}}},
        {3,
         {{"", "Page 1 of 3", false, true},
          {"next", "Page 2 of 3", true, true},
          {"next", "Page 3 of 3", true, false},
          // Pressed anyway (the button is disabled): the drawing clamps.
          {"next", "Page 3 of 3", true, false},
          {"prev", "Page 2 of 3", true, true},
          {"prev", "Page 1 of 3", false, true},
          {"prev", "Page 1 of 3", false, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        // A new app for each case, so paging starts at page 1 again.
        PreviewApp p;
        auto provider = std::make_shared<CountingProvider>();
        provider->pages = c.pages;
        p.open(provider);
        for (const auto& s : c.steps) {
            SCOPED_TRACE(s.press);
            // The handlers are called directly, which gets past a disabled button and so reaches
            // the clamping. The text is compared as std::string, because == on two char pointers
            // would compare addresses.
            if (std::string(s.press) == "next") p.preview->btnNext_Touched();
            if (std::string(s.press) == "prev") p.preview->btnPrev_Touched();
            EXPECT_EQ(p.preview->lPage()->text(), s.label);
            EXPECT_EQ(p.preview->btnPrev()->enabled(), s.prev);
            EXPECT_EQ(p.preview->btnNext()->enabled(), s.next);
            if (!s.next) {
                EXPECT_EQ(p.preview->btnNext()->currentTitleColor(), Color::gray(0.5f));
            }
        }
        EXPECT_FALSE(provider->misuse);
        // Each redraw has to close the use it opened, also when the page number was clamped.
        EXPECT_EQ(provider->starts, provider->finishes);
    }
}

// Here the presses travel through the window as taps, so the hit test, the enabled state and the
// wiring of the buttons are covered, which the direct calls of the paging test skip.
TEST_F(PrintPreviewTest, ButtonsSendOnTouchUpInside) {
    auto provider = std::make_shared<CountingProvider>();
    provider->pages = 3;
    p.open(provider);
    // The frame has to be in window coordinates, as tap() is called on the window.
    Rect r = p.preview->btnNext()->frameInWindow();
    p.app.delegate->window()->tap({r.midX(), r.midY()});
    EXPECT_EQ(p.preview->pageNumber(), 2);
    r = p.preview->btnPrev()->frameInWindow();
    p.app.delegate->window()->tap({r.midX(), r.midY()});
    EXPECT_EQ(p.preview->pageNumber(), 1);
    // Disabled now: a tap does nothing.
    p.app.delegate->window()->tap({r.midX(), r.midY()});
    EXPECT_EQ(p.preview->pageNumber(), 1);
}

TEST_F(PrintPreviewTest, APreferenceThatShortensTheDocumentShowsTheNewLastPage) {
    // Set before opening, so that the first layout of the text already uses the large size and
    // gives many pages.
    profile->setFontSize(72);
    p.open(textProvider(40));
    int pagesAt72 = p.preview->pageCount();
    // Leaves room for the page count to shrink; with too few pages the checks below would prove
    // little.
    ASSERT_GT(pagesAt72, 3);
    // Starts at page 1, so one press fewer than there are pages reaches the last one.
    for (int i = 1; i < pagesAt72; ++i) p.preview->btnNext_Touched();
    EXPECT_EQ(p.preview->pageNumber(), pagesAt72);
    // Font size 8 through its list (section 2 is the Contacts section in the preview).
    p.preview->didSelectRowAtIndexPath(p.table(), {2, 0});
    auto list = std::dynamic_pointer_cast<GenericListController>(p.nav->topViewController());
    ASSERT_TRUE(list);
    // The row of size 72, the current setting; row 0, chosen below, is size 8.
    EXPECT_EQ(list->selectedIndex(), 15);
    p.app.delegate->window()->layoutIfNeeded();
    list->didSelectRowAtIndexPath(*list->tableView(), {0, 0});
    EXPECT_EQ(profile->fontSize(), 8);
    int pagesAt8 = p.preview->pageCount();
    EXPECT_LT(pagesAt8, pagesAt72);
    // The old page number lies past the end of the shorter document, so the preview falls back to
    // the new last page rather than to page 1.
    EXPECT_EQ(p.preview->pageNumber(), pagesAt8);
    EXPECT_EQ(p.preview->lPage()->text(), fmt::format("Page {} of {}", pagesAt8, pagesAt8));
    EXPECT_FALSE(p.preview->btnNext()->enabled());
    // Landscape through the orientation list: the geometry turns with the picture.
    auto printer = std::make_shared<Printer>();
    printer->setPublicId(std::string("p"));
    printer->setHasLandscape(true);
    // A new current printer alone does not change the geometry, as the next check shows. It is
    // needed because landscape is only answered for a printer that has it.
    profile->setPrinter(printer);
    EXPECT_EQ(printManager->pageSize(), (Size{1020, 1318}));
    // Section 3 is General here, and its row 2 is the orientation. Row 1 of the list that opens is
    // landscape.
    p.preview->didSelectRowAtIndexPath(p.table(), {3, 2});
    list = std::dynamic_pointer_cast<GenericListController>(p.nav->topViewController());
    ASSERT_TRUE(list);
    p.app.delegate->window()->layoutIfNeeded();
    list->didSelectRowAtIndexPath(*list->tableView(), {0, 1});
    EXPECT_EQ(printManager->pageSize(), (Size{1318, 1020}));
    // The picture: page across, its top edge near y 19.6.
    auto image = p.preview->ivPreview()->image();
    ASSERT_TRUE(image);
    // The turned page is centred down and starts at y 19.6 with its frame one point above. So y 14
    // is still outside and transparent, and y 24 is inside and white.
    EXPECT_EQ(image->pixel(80, 14), 0x00000000u);
    EXPECT_EQ(image->pixel(80, 24), 0xFFFFFFFFu);
}

TEST(PrintPreviewSections, RowsInFrontAndTheContentKind) {
    struct Case {
        const char* what;
        int kind;
        int sections;
        const char* contentCaption;  // of section 2, or nullptr when section 2 is General
    };
    // Declared after Case, which therefore keeps its kind as an int.
    enum Kind { Text, Web, Photo, Other };
    const Case cases[] = {
#if __has_include("PhotoPageProvider.h")
        {"photo", Photo, 4, "Photo Size"},
#endif
        {"text", Text, 4, "Font Size"},
        {"web", Web, 4, "Web Content Zoom"},
        {"other", Other, 3, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PreviewApp p;
        std::shared_ptr<PageProvider> provider;
        // The section of content settings depends on the provider's type. CountingProvider is none
        // of the known kinds, so the preview shows no such section and General moves from index 3
        // to 2.
        if (c.kind == Text)
            provider = textProvider(3);
        else if (c.kind == Web)
            provider = std::make_shared<WebPageProvider>();
#if __has_include("PhotoPageProvider.h")
        else if (c.kind == Photo)
            provider = std::make_shared<PhotoPageProvider>();
#endif
        else
            provider = std::make_shared<CountingProvider>();
        p.open(provider);
        auto& table = p.table();
        ASSERT_EQ(table.numberOfSections(), c.sections);
        for (int s = 0; s < c.sections; ++s) {
            // Section 0 has the preview itself as its header, 200 points high on a phone: a
            // picture of 160 plus 40. The other sections have neither a title nor a header view.
            EXPECT_FALSE(p.preview->titleForHeaderInSection(table, s)) << s;
            EXPECT_EQ(p.preview->viewForHeaderInSection(table, s),
                      s == 0 ? p.preview->viewPreview() : nullptr);
            EXPECT_EQ(p.preview->heightForHeaderInSection(table, s), s == 0 ? 200.f : 0.f);
        }
        EXPECT_EQ(table.numberOfRowsInSection(0), 1);
        EXPECT_EQ(table.numberOfRowsInSection(1), 1);
        // General is the last section whichever content there is, so it is addressed from the end.
        EXPECT_EQ(table.numberOfRowsInSection(c.sections - 1), 7);
        if (c.contentCaption) {
            EXPECT_EQ(table.numberOfRowsInSection(2), 1);
            EXPECT_EQ(p.preview->cellForRowAtIndexPath(table, {2, 0})->textLabel()->text(), c.contentCaption);
        }
        EXPECT_EQ(p.preview->cellForRowAtIndexPath(table, {c.sections - 1, 0})->textLabel()->text(), "Paper");
        // The printer row is taller than the others.
        EXPECT_EQ(p.preview->heightForRowAtIndexPath(table, {0, 0}), 48.f);
        EXPECT_EQ(p.preview->heightForRowAtIndexPath(table, {1, 0}), 44.f);
        EXPECT_EQ(p.preview->heightForRowAtIndexPath(table, {c.sections - 1, 3}), 44.f);
        // No printer: "Find printers"; the page range row.
        auto row0 = p.preview->cellForRowAtIndexPath(table, {0, 0});
        // With no current printer the row is the preview's own cell for that state, not the one
        // that shows a printer.
        EXPECT_EQ(row0, p.preview->cellNoPrinter());
        EXPECT_EQ(row0->textLabel()->text(), "Find printers");
        EXPECT_EQ(row0->accessoryType(), TableViewCellAccessory::DisclosureIndicator);
        auto row1 = p.preview->cellForRowAtIndexPath(table, {1, 0});
        EXPECT_EQ(row1->style(), TableViewCellStyle::Value1);
        EXPECT_EQ(row1->textLabel()->text(), "Page Range");
        EXPECT_EQ(row1->detailTextLabel()->text(), "All pages");
        // The navigation bar's right button.
        auto cancel = p.preview->navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(cancel);
        EXPECT_EQ(cancel, p.preview->btnCancel());
        EXPECT_EQ(cancel->title(), "Cancel");
        EXPECT_EQ(cancel->style(), BarButtonItemStyle::Bordered);
    }
}

TEST_F(PrintPreviewTest, PageRangeRowOpensTheRangeScreenAndTakesItsAnswers) {
    auto provider = std::make_shared<CountingProvider>();
    provider->pages = 10;
    p.open(provider);
    // Opens the range screen from its row and returns it. A lambda with a result cannot use
    // ASSERT, so it returns null on failure and the callers assert.
    auto openRange = [&] {
        p.preview->didSelectRowAtIndexPath(p.table(), {1, 0});
        auto range = std::dynamic_pointer_cast<PrintRangeController>(p.nav->topViewController());
        EXPECT_TRUE(range);
        if (range) p.app.delegate->window()->layoutIfNeeded();
        return range;
    };
    auto range = openRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->title(), "Page Range");
    EXPECT_EQ(range->tableStyle(), TableViewStyle::Grouped);
    EXPECT_EQ(range->textField()->text(), "1-10") << "the field never shows \"All pages\"";
    EXPECT_EQ(range->textField()->placeholder(), "Page Range");
    // Typed with a blank after the comma; the row and the reopened field show it normalised as
    // "2-4,9".
    range->textField()->setText("2-4, 9");
    range->btnSave_Touched();
    EXPECT_EQ(p.nav->topViewController(), p.preview);
    // Saving a range writes an entry for each of the 10 pages. The size is checked first because
    // operator[] on a map yields false for a page that has no entry.
    EXPECT_EQ(printManager->enabledPages().size(), 10u);
    EXPECT_FALSE(printManager->enabledPages()[1]);
    EXPECT_TRUE(printManager->enabledPages()[3]);
    // Read through the table, not the controller, so it shows that the visible row was updated on
    // return.
    EXPECT_EQ(p.table().cellForRowAtIndexPath({1, 0})->detailTextLabel()->text(), "2-4,9");
    // The picture still shows page 1: every page is shown, whatever prints.
    EXPECT_EQ(p.preview->pageNumber(), 1);
    range = openRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->textField()->text(), "2-4,9");
    // All pages is stored as an empty map, the form in which the print manager treats each page as
    // enabled.
    range->setAllPages();
    EXPECT_TRUE(printManager->enabledPages().empty());
    EXPECT_EQ(p.table().cellForRowAtIndexPath({1, 0})->detailTextLabel()->text(), "All pages");
    // Cancel changes nothing.
    range = openRange();
    ASSERT_TRUE(range);
    // Text that is typed but not saved must not reach the print manager.
    range->textField()->setText("5");
    range->btnCancel_Touched();
    EXPECT_TRUE(printManager->enabledPages().empty());
}

TEST(PrintPreviewHeader, GeometryByDevice) {
    struct Case {
        Size window;
        float width, m, s, c;
    };
    // m is the left margin, s the side of the square picture and c the left edge of the button
    // column: 10 + 160 + 10 = 180 on the phone, 45 + 480 + 30 = 555 on the tablet.
    const Case cases[] = {{{320, 480}, 320, 10, 160, 180}, {{768, 1024}, 768, 45, 480, 555}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.width);
        PreviewApp p(c.window);
        p.open(std::make_shared<CountingProvider>());
        auto& pv = *p.preview;
        EXPECT_EQ(pv.viewPreview()->frame(), (Rect{0, 0, c.width, c.s + 40}));
        EXPECT_EQ(pv.heightForHeaderInSection(p.table(), 0), c.s + 40);
        EXPECT_EQ(pv.ivPreview()->frame(), (Rect{c.m, 10, c.s, c.s}));
        EXPECT_EQ(pv.btnPrint()->frame(), (Rect{c.c, 15, 130, 36}));
        EXPECT_EQ(pv.lPage()->frame(), (Rect{c.c, 75, 130, 20}));
        EXPECT_EQ(pv.btnPrev()->frame(), (Rect{c.c, 100, 60, 36}));
        // Prev is 60 wide and followed by a gap of 10, so the pair spans 130 points, the width of
        // the Print button and the page label.
        EXPECT_EQ(pv.btnNext()->frame(), (Rect{c.c + 70, 100, 60, 36}));
        for (const auto& b : {pv.btnPrint(), pv.btnPrev(), pv.btnNext()}) {
            EXPECT_EQ(b->buttonType(), ButtonType::RoundedRect);
            EXPECT_EQ(b->superview().get(), pv.viewPreview().get());
        }
        EXPECT_EQ(pv.btnPrint()->titleForState(ControlStateNormal), "Print");
        EXPECT_EQ(pv.btnPrev()->titleForState(ControlStateNormal), "Prev");
        EXPECT_EQ(pv.btnNext()->titleForState(ControlStateNormal), "Next");
        EXPECT_EQ(pv.lPage()->textAlignment(), TextAlignment::Center);
        EXPECT_EQ(pv.lPage()->backgroundColor(), Color::gray(0, 0));
        // The picture is drawn at one pixel per point, so its pixel size equals the side of the
        // view.
        EXPECT_EQ(pv.ivPreview()->image()->pixelWidth(), static_cast<int>(c.s));
    }
}

TEST_F(PrintPreviewTest, PrintWithAndWithoutAPrinter) {
    p.open(std::make_shared<CountingProvider>());
    // Without a printer the print action is not sent. Where the favourites screen is built, Print
    // opens it on the same stack instead.
    p.preview->btnPrint_Touched();
    EXPECT_EQ(p.flow->prints, 0) << "no printer: nothing is printed";
#if __has_include("FavoritesController.h")
    // The printers list instead, on the preview's stack; the printer row leads there too.
    auto favorites = std::dynamic_pointer_cast<FavoritesController>(p.nav->topViewController());
    ASSERT_TRUE(favorites);
    EXPECT_EQ(favorites->tableStyle(), TableViewStyle::Grouped);
    // Back to the preview, so that the controller found next can only come from the printer row.
    p.nav->popViewControllerAnimated(false);
    // The row is selected as a touch would do it, to check that the handler clears the selection.
    p.table().selectRowAtIndexPath(IndexPath{0, 0}, false, TableViewScrollPosition::None);
    p.preview->didSelectRowAtIndexPath(p.table(), {0, 0});
    EXPECT_TRUE(std::dynamic_pointer_cast<FavoritesController>(p.nav->topViewController()));
    EXPECT_FALSE(p.table().indexPathForSelectedRow());
    p.nav->popViewControllerAnimated(false);
#endif
    auto printer = std::make_shared<Printer>();
    printer->setPublicId(std::string("p"));
    // The preview hands an offline printer on; it only checks that there is one.
    printer->setOnline(false);
    profile->setPrinter(printer);
    Rect r = p.preview->btnPrint()->frameInWindow();
    p.app.delegate->window()->tap({r.midX(), r.midY()});
    EXPECT_EQ(p.flow->prints, 1) << "an offline printer is the flow's to check";
    // The printer row shows it now.
    p.preview->wifiScanner_UpdatedProfile();
    EXPECT_EQ(p.preview->cellForRowAtIndexPath(p.table(), {0, 0}), p.preview->cellPrinter());
    EXPECT_EQ(p.preview->cellPrinter()->accessoryType(), TableViewCellAccessory::DisclosureIndicator);
}

TEST_F(PrintPreviewTest, CancelClosesTheWholeModalStack) {
    // A content screen presented modally, with the preview pushed onto its stack.
    auto content = std::make_shared<ViewController>();
    // The stack is built by hand, without open(), so that the preview is not its root; p.preview
    // stays empty in this test. Cancel must close the whole stack, not just pop back to the
    // content screen.
    auto contentNav = RotatingNavigationController::create(content);
    p.app.delegate->presentModalViewController(contentNav, false);
    // A local owner that outlives the preview, as the print manager does not keep the provider.
    auto provider = std::make_shared<CountingProvider>();
    printManager->setPageProvider(provider);
    printManager->recalcPage();
    auto preview = PrintPreviewController::initWithStyle(TableViewStyle::Grouped);
    preview->setPageProvider(provider);
    contentNav->pushViewController(preview, false);
    p.app.delegate->window()->layoutIfNeeded();
    ASSERT_TRUE(preview->btnCancel()) << "the view loaded";
    ASSERT_EQ(p.app.delegate->tabBarController()->modalViewController(), contentNav);
    // Only watches. Once the stack is dismissed, the two resets below drop the test's own
    // references, and any owner left over would keep this from expiring.
    std::weak_ptr<PrintPreviewController> weak = preview;
    preview->btnCancel()->tap();
    EXPECT_FALSE(p.app.delegate->tabBarController()->modalViewController());
    preview.reset();
    contentNav.reset();
    EXPECT_TRUE(weak.expired()) << "nothing else keeps the preview";
}

TEST_F(PrintPreviewTest, SubscriptionsDoNotKeepThePreviewAlive) {
    auto provider = std::make_shared<CountingProvider>();
    provider->pages = 2;
    p.open(provider);
    // Alive, it hears both and reloads its table: the printer row follows the profile.
    auto printer = std::make_shared<Printer>();
    printer->setPublicId(std::string("p"));
    profile->setPrinter(printer);
    // The change of printer is followed by a notification, on which the preview reloads its table.
    // The second round does the same through the network watcher, so both subscriptions are seen
    // to work before their end is tested.
    wifiScanner->notifyDelegates();
    EXPECT_EQ(p.table().cellForRowAtIndexPath({0, 0}), p.preview->cellPrinter());
    profile->setPrinter(nullptr);
    wifiReachability->notifyDelegates();
    EXPECT_EQ(p.table().cellForRowAtIndexPath({0, 0}), p.preview->cellNoPrinter());

    std::weak_ptr<PrintPreviewController> weak = p.preview;
    // The presenting controller, nav and p.preview each keep the preview alive, so all three must
    // let go before the weak pointer can expire.
    p.app.delegate->tabBarController()->dismissModalViewControllerAnimated(false);
    p.nav.reset();
    p.preview.reset();
    EXPECT_TRUE(weak.expired());
    // Gone: the lists have let it go (a call into it would be a use after free under ASan).
    LogCapture log;
    wifiScanner->notifyDelegates();
    wifiReachability->notifyDelegates();
    EXPECT_FALSE(log.contains("drawPreview"));
    // A preview whose view never loaded never subscribed, and goes as quietly.
    auto unloaded = PrintPreviewController::initWithStyle(TableViewStyle::Grouped);
    unloaded.reset();
    wifiScanner->notifyDelegates();
}

TEST_F(PrintPreviewTest, PrinterListsEmptiedOrReplacedWhileShown) {
    auto printer = std::make_shared<Printer>();
    printer->setPublicId(std::string("p"));
    auto letter = std::make_shared<Paper>();
    letter->setServerId(std::string("letter"));
    letter->setTitle(std::string("Letter"));
    letter->setWidth(2159);
    letter->setHeight(2794);
    auto a5 = std::make_shared<Paper>();
    a5->setServerId(std::string("a5"));
    a5->setTitle(std::string("A5"));
    a5->setWidth(1480);
    a5->setHeight(2100);
    // The preview has to follow these lists when they are swapped. Two papers are used, and the
    // second is selected, so that a fall back to the default can be told from the choice.
    printer->setPapers(std::make_shared<Printer::PaperList>(Printer::PaperList{letter, a5}));
    auto tray = std::make_shared<Bin>();
    tray->setServerId(std::string("t"));
    tray->setTitle(std::string("Tray"));
    printer->setBins(std::make_shared<Printer::BinList>(Printer::BinList{tray}));
    printer->setQualities(std::make_shared<Printer::QualityMap>(Printer::QualityMap{{"n", "Normal"}}));
    profile->setPrinter(printer);
    profile->setPaper(a5);
    profile->setBin(tray);
    profile->setQuality(std::string("n"));
    p.open(textProvider(30));
    // Text has a content section at index 2, so General is section 3.
    const int general = 3;
    // Asks the controller for the row anew, so the value does not depend on the table having
    // reloaded. An absent text reads as an empty string.
    auto detail = [&](int row) {
        return p.preview->cellForRowAtIndexPath(p.table(), {general, row})
            ->detailTextLabel()
            ->text()
            .value_or("");
    };
    EXPECT_EQ(detail(0), "A5");
    // A5 at 120 dpi: 1480 / 254 * 120 = 699 by 2100 / 254 * 120 = 992.
    EXPECT_EQ(printManager->pageSize(), (Size{699, 992}));
    // The scanner empties the printer's lists while the preview is shown.
    printer->setPapers(std::make_shared<Printer::PaperList>());
    printer->setBins(std::make_shared<Printer::BinList>());
    printer->setQualities(std::make_shared<Printer::QualityMap>());
    wifiScanner->notifyDelegates();
    // With empty lists the rows show defaults, although the profile still has its choices.
    EXPECT_EQ(detail(0), "Letter");
    EXPECT_EQ(detail(3), "Printer default");
    EXPECT_EQ(detail(5), "N/A");
    // The picture stays as drawn until a layout preference changes; a redraw now is safe.
    p.preview->refresh();
    // This is the default page. The letter object made above, 2794 high, would give 1320 rather
    // than 1318.
    EXPECT_EQ(printManager->pageSize(), (Size{1020, 1318}));
    EXPECT_GE(p.preview->pageCount(), 1);
    // The settings are not lost: the same papers back, the same choices show.
    printer->setPapers(std::make_shared<Printer::PaperList>(Printer::PaperList{letter, a5}));
    printer->setBins(std::make_shared<Printer::BinList>(Printer::BinList{tray}));
    printer->setQualities(std::make_shared<Printer::QualityMap>(Printer::QualityMap{{"n", "Normal"}}));
    wifiReachability->notifyDelegates();
    EXPECT_EQ(detail(0), "A5");
    EXPECT_EQ(detail(3), "Tray");
    EXPECT_EQ(detail(5), "Normal");
    // Replaced by other lists while the paper list is open: the pick stores no paper.
    p.preview->didSelectRowAtIndexPath(p.table(), {general, 0});
    auto list = std::dynamic_pointer_cast<GenericListController>(p.nav->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->items(), (std::vector<std::string>{"Letter", "A5"}));
    // The open list still shows two rows while the printer now has one paper. Row 1, picked below,
    // lies past the end of the new list, so no paper is stored and the page goes back to the
    // default size.
    printer->setPapers(std::make_shared<Printer::PaperList>(Printer::PaperList{a5}));
    p.app.delegate->window()->layoutIfNeeded();
    list->didSelectRowAtIndexPath(*list->tableView(), {0, 1});
    EXPECT_FALSE(profile->paper());
    EXPECT_EQ(printManager->pageSize(), (Size{1020, 1318}));
}

TEST_F(PrintPreviewTest, NoPagesAndNoPaperSize) {
    auto provider = std::make_shared<CountingProvider>();
    p.open(provider);
    // The provider has no pages, yet a picture exists and the label is filled.
    EXPECT_EQ(p.preview->lPage()->text(), "Page 1 of 0");
    EXPECT_TRUE(p.preview->ivPreview()->image());
    // A custom paper of 0 x 0 mm: no page to draw, and no crash.
    auto printer = std::make_shared<Printer>();
    printer->setPublicId(std::string("p"));
    auto custom = std::make_shared<Paper>();
    custom->setServerId(std::string("c"));
    custom->setCustom(true);
    printer->setPapers(std::make_shared<Printer::PaperList>(Printer::PaperList{custom}));
    profile->setPrinter(printer);
    profile->setPaper(custom);
    profile->setCustomWidth(0);
    profile->setCustomHeight(0);
    // One page now, so the empty picture below is due to the page size and not to the page count.
    provider->pages = 1;
    p.preview->refresh();
    EXPECT_EQ(printManager->pageSize(), (Size{0, 0}));
    auto image = p.preview->ivPreview()->image();
    ASSERT_TRUE(image);
    // Transparent in the middle: neither a white page nor a frame is drawn.
    EXPECT_EQ(image->pixel(80, 80), 0u);
    EXPECT_FALSE(provider->misuse);
}

// Pictures for review in test-output/.
TEST(PrintPreviewRender, PhoneTabletAndPreferences) {
    for (Size size : {Size{320, 480}, Size{768, 1024}}) {
        PreviewApp p(size);
        // Set once the app exists and before opening, so that the first layout uses it.
        profile->setFontSize(14);
        p.open(textProvider(60));
        // Page 2 is rendered, which shows both paging buttons in the picture when there is a third
        // page.
        p.preview->btnNext_Touched();
        std::string path = testOutputFile(fmt::format("preview-{}x{}.png", size.width, size.height));
        ASSERT_TRUE(Renderer::renderToPNG(*p.app.delegate->window(), path));
        auto picture = Image::fromFile(path);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelWidth(), static_cast<int>(size.width));
        // The page's white inside the picture, in the window.
        Point mid =
            p.preview->ivPreview()->convertToWindow({p.preview->ivPreview()->frame().width() / 2, 12});
        // 12 points down is 10 below the page's top edge. On the phone the 20 mm margin takes 94 *
        // 0.118 = 11 points, so the probe hits blank paper above the text. The mask drops the
        // alpha byte.
        EXPECT_EQ(picture->pixel(static_cast<int>(mid.x), static_cast<int>(mid.y)) & 0xFFFFFF, 0xFFFFFFu);
    }
    // A separate app for the preferences on their own, pushed onto the first tab instead of being
    // reached through a preview.
    HeadlessApp app;
    auto prefs = PrintingPreferencesController::initWithStyle(TableViewStyle::Grouped);
    auto nav = std::dynamic_pointer_cast<NavigationController>(
        app.delegate->tabBarController()->viewControllers()[0]);
    nav->pushViewController(prefs, false);
    std::string path = testOutputFile("printing-preferences.png");
    ASSERT_TRUE(Renderer::renderToPNG(*app.delegate->window(), path));
    EXPECT_TRUE(Image::fromFile(path));
    // The General section with a printer that has colour but no landscape and no qualities.
    auto printer = std::make_shared<Printer>();
    printer->setPublicId(std::string("p"));
    printer->setHasColor(true);
    profile->setPrinter(printer);
    profile->setColor(2);
    profile->setMargin(0);
    // The printer, colour and margin were changed behind the screen's back, so it has to be told
    // to show them.
    prefs->refresh();
    app.delegate->window()->layoutIfNeeded();
    // Scrolls to the last of General's 7 rows, which brings the end of the section into the
    // picture. The layout before it applies the refreshed rows, and the one after it puts the
    // cells at the new position in place.
    prefs->tableView()->scrollToRowAtIndexPath({3, 6}, TableViewScrollPosition::Bottom, false);
    app.delegate->window()->layoutIfNeeded();
    path = testOutputFile("printing-preferences-general.png");
    ASSERT_TRUE(Renderer::renderToPNG(*app.delegate->window(), path));
    auto picture = Image::fromFile(path);
    ASSERT_TRUE(picture);
    // The grey caption of the unavailable Orientation row, in the window.
    auto orientation = prefs->tableView()->cellForRowAtIndexPath({3, 2});
    ASSERT_TRUE(orientation);
    // The printer was never given landscape, so the row is greyed out.
    EXPECT_EQ(orientation->textLabel()->textColor(), Color::gray(0.5f));
}

}  // namespace
