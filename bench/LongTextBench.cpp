// Long texts through the screens that show and print them, on the headless application:
// the clipboard screen's first frame with 1 MB on the clipboard, Print to its first preview
// page, a page turn in that preview (page 2 and page 250), every page image of a job (per
// page, a 10-page text against the 1 MB one), and one contact whose fields hold 100,000
// characters each, from Print to the first preview page and a page turn after it.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>

#include "ClipboardController.h"
#include "ContactPrintStarter.h"
#include "KestrovaAppDelegate.h"
#include "LongText.h"
#include "PrintManager.h"
#include "PrintPreviewController.h"
#include "RotatingNavigationController.h"
#include "TempHome.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageContext.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/ui/Renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t Megabyte = 1 << 20;

// The headless application with `text` on the clipboard.
struct ClipboardApp {
    TempHome home;
    std::shared_ptr<KestrovaAppDelegate> delegate = KestrovaAppDelegate::startHeadless({320, 480});
    std::shared_ptr<platform::MemoryPasteboard> pasteboard = std::make_shared<platform::MemoryPasteboard>();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 320, 480);
    cairo_t* cr = cairo_create(surface);
    platform::LogCapture quiet;  // a log line per preview drawing
    std::shared_ptr<platform::NavigationController> nav;

    explicit ClipboardApp(const std::string& text) {
        pasteboard->setString(text);
        platform::Pasteboard::setGeneralPasteboard(pasteboard);
        frame();  // the first frame loads the fonts
    }
    ~ClipboardApp() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        platform::Pasteboard::setGeneralPasteboard(nullptr);
        KestrovaAppDelegate::stopHeadless();
    }
    void frame() {
        delegate->window()->layoutIfNeeded();
        platform::Renderer::drawWindow(cr, *delegate->window());
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    // The home screen's Clipboard button, to the frame that shows the screen.
    std::shared_ptr<ClipboardController> openClipboard() {
        auto screen = std::make_shared<ClipboardController>();
        nav = RotatingNavigationController::create(screen);
        printManager->setNavCtrForPreview(nav);
        delegate->presentModalViewController(nav, false);
        frame();
        return screen;
    }
    void close() {
        if (nav) nav->dismissModalViewControllerAnimated(false);
        nav.reset();
        printManager->setNavCtrForPreview(nullptr);
        frame();
        quiet.clear();
    }
    // Print on the screen, to the frame that shows the preview's first page.
    std::shared_ptr<PrintPreviewController> print(ClipboardController& screen) {
        screen.btnPrint_Touched();
        frame();
        return preview();
    }
    std::shared_ptr<PrintPreviewController> preview() {
        auto nav = printManager->navCtrForPreview();
        return nav ? std::dynamic_pointer_cast<PrintPreviewController>(nav->topViewController()) : nullptr;
    }
};

void BM_LongTextClipboardScreen(benchmark::State& state) {
    ClipboardApp app(LongText::licence(Megabyte));
    for (auto _ : state) {
        auto screen = app.openClipboard();
        state.PauseTiming();
        app.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LongTextClipboardScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LongTextPrintToPreview(benchmark::State& state) {
    ClipboardApp app(LongText::licence(Megabyte));
    int pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = app.openClipboard();  // a fresh screen: nothing laid out yet
        state.ResumeTiming();
        auto preview = app.print(*screen);
        if (!preview) state.SkipWithError("no preview");
        pages = preview ? preview->pageCount() : 0;
        state.PauseTiming();
        app.close();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_LongTextPrintToPreview)->Unit(benchmark::kMillisecond)->Iterations(2);

// Next from page range(0) - 1 to range(0), to the frame that shows it.
void BM_LongTextPreviewNext(benchmark::State& state) {
    ClipboardApp app(LongText::licence(Megabyte));
    auto screen = app.openClipboard();
    auto preview = app.print(*screen);
    if (!preview) {
        state.SkipWithError("no preview");
        return;
    }
    int target = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        while (preview->pageNumber() < target - 1) preview->btnNext_Touched();
        state.ResumeTiming();
        preview->btnNext_Touched();
        app.frame();
        state.PauseTiming();
        if (preview->pageNumber() != target) state.SkipWithError("the page did not turn");
        while (preview->pageNumber() > target - 1) preview->btnPrev_Touched();
        state.ResumeTiming();
    }
    state.counters["pages"] = preview->pageCount();
}
BENCHMARK(BM_LongTextPreviewNext)->Arg(2)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every page image of a job as the sender asks for them, from the provider's start; the
// text is range(0) bytes of the licence (32 kB: 10 pages; 1 MB: 305).
void BM_LongTextJobPerPage(benchmark::State& state) {
    TempHome home;
    auto delegate = KestrovaAppDelegate::startHeadless({320, 480});
    auto provider = std::make_shared<TextPageProvider>();
    provider->setStrings(std::make_shared<std::vector<std::string>>(
        1, LongText::licence(static_cast<std::size_t>(state.range(0)))));
    printManager->setPageProvider(provider);
    printManager->recalcPage();
    int32_t pages = 0;
    for (auto _ : state) {
        provider->start();
        pages = provider->pageCountInRect(printManager->printRect());
        for (int32_t n = 1; n <= pages; ++n)
            benchmark::DoNotOptimize(printManager->jobSender_ImageForPage(n));
        provider->finish();
        state.PauseTiming();
        provider->setStrings(std::make_shared<std::vector<std::string>>(*provider->strings()));
        provider->strings()->front() += " ";  // the next job lays out afresh
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    state.counters["ms_per_page"] =
        benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    KestrovaAppDelegate::stopHeadless();
}
BENCHMARK(BM_LongTextJobPerPage)->Arg(32 * 1024)->Arg(Megabyte)->Unit(benchmark::kMillisecond)->Iterations(1);

// A contact whose organisation, job title, nickname, note, e-mail and address each hold
// 100,000 letters without a space: Print on the contacts screen to the first preview
// page, then Next (range(0): 0 Print, 1 Next).
std::shared_ptr<platform::PersonRecord> hugeContact() {
    std::string field = LongText::unbroken(100000);
    return platform::PersonRecord::fromVCard(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Long;Lena;;;\r\nFN:Lena Long\r\nORG:" + field +
        "\r\nTITLE:" + field + "\r\nNICKNAME:" + field + "\r\nNOTE:" + field +
        "\r\nEMAIL;TYPE=WORK:" + field + "\r\nADR;TYPE=HOME:;;" + field + ";;;;\r\nEND:VCARD\r\n");
}

void BM_HugeContactPreview(benchmark::State& state) {
    TempHome home;
    auto delegate = KestrovaAppDelegate::startHeadless({320, 480});
    platform::LogCapture quiet;
    auto person = hugeContact();
    bool next = state.range(0) != 0;
    int pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto starter = std::make_shared<ContactPrintStarter>();  // nothing laid out yet
        auto nav = RotatingNavigationController::create(std::make_shared<platform::ViewController>());
        printManager->setNavCtrForPreview(nav);
        delegate->presentModalViewController(nav, false);
        if (next) starter->contactController_PrintPeople({person});
        state.ResumeTiming();
        if (!next) starter->contactController_PrintPeople({person});
        auto preview = std::dynamic_pointer_cast<PrintPreviewController>(nav->topViewController());
        if (!preview) {
            state.SkipWithError("no preview");
            break;
        }
        preview->view();
        if (next) preview->btnNext_Touched();
        benchmark::DoNotOptimize(preview->ivPreview()->image());
        pages = preview->pageCount();
        state.PauseTiming();
        nav->dismissModalViewControllerAnimated(false);
        printManager->setNavCtrForPreview(nullptr);
        quiet.clear();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    KestrovaAppDelegate::stopHeadless();
}
BENCHMARK(BM_HugeContactPreview)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"next"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
