// Long texts through the screens that show and print them, on the headless application:
// the clipboard screen's first frame with 1 MB on the clipboard, Print to its first preview
// page, a page turn in that preview (page 2 and page 250), every page image of a job (per
// page, an 11-page text against the 1 MB one), and one contact whose fields hold 100,000
// characters each, from Print to the first preview page and a page turn after it.
#include <benchmark/benchmark.h>

#include "ClipboardFlow.h"
#include "ContactPrintStarter.h"
#include "KestrovaAppDelegate.h"
#include "LongText.h"
#include "PrintManager.h"
#include "PrintPreviewController.h"
#include "RotatingNavigationController.h"
#include "TempHome.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageContext.h"

namespace {

constexpr std::size_t Megabyte = 1 << 20;

void BM_LongTextClipboardScreen(benchmark::State& state) {
    ClipboardFlow app(LongText::licence(Megabyte));
    for (auto _ : state) {
        auto screen = app.openClipboard();
        state.PauseTiming();
        app.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LongTextClipboardScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LongTextPrintToPreview(benchmark::State& state) {
    ClipboardFlow app(LongText::licence(Megabyte));
    int pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = app.openClipboard();  // a fresh screen: nothing laid out yet
        state.ResumeTiming();
        auto preview = app.print(*screen);
        if (!preview) {
            state.SkipWithError("no preview");
            break;
        }
        pages = preview->pageCount();
        state.PauseTiming();
        app.close();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_LongTextPrintToPreview)->Unit(benchmark::kMillisecond)->Iterations(2);

// Next from page range(0) - 1 to range(0), to the frame that shows it.
void BM_LongTextPreviewNext(benchmark::State& state) {
    ClipboardFlow app(LongText::licence(Megabyte));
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
// text is range(0) bytes of the licence (32 kB: 11 pages; 1 MB: 321).
void BM_LongTextJobPerPage(benchmark::State& state) {
    TempHome home;
    auto delegate = KestrovaAppDelegate::startHeadless({320, 480});
    auto provider = std::make_shared<TextPageProvider>();
    provider->setStrings(std::make_shared<std::vector<std::string>>(
        1, LongText::licence(static_cast<std::size_t>(state.range(0)))));
    printManager->setPageProvider(provider);
    printManager->recalcPage();
    int32_t pages = 0;
    for (auto _ : state) pages = textJobPages(*provider);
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
