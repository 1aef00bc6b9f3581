// Printing a web page through the web provider: one letter page (default margin,
// fit to page) of a document 980 points wide, composed from 51 strips of 980 x 81
// (three columns of 17 rows) as a job asks for it; and the cost of the first use,
// the start of the shared browser with its first page, with the memory it adds
// (proportional set size of the browser's whole process group).
#include <benchmark/benchmark.h>

#include "PrintManager.h"
#include "Profile.h"
#include "WebPage.h"
#include "platform/foundation/Keychain.h"

namespace {

void BM_WebLetterPage(benchmark::State& state) {
    platform::Keychain::setShared(
        std::make_shared<platform::Keychain>(platform::Keychain::Backend::MemoryOnly));
    profile = std::make_shared<Profile>();
    printManager = std::make_shared<PrintManager>();
    WebPage p;
    if (!p.load()) {
        state.SkipWithError("page did not load");
        return;
    }
    p.provider->setWebView(p.view);
    printManager->setPageProvider(p.provider);
    printManager->recalcPage();
    p.provider->start();
    int pages = p.provider->pageCountInRect(printManager->printRect());
    int n = 0;
    for (auto _ : state) {
        auto image = printManager->jobSender_ImageForPage(1 + (n++ % pages));
        benchmark::DoNotOptimize(image);
    }
    p.provider->finish();
    state.counters["pages"] = pages;
    printManager.reset();
    profile.reset();
    platform::WebView::stopBrowser();
}
BENCHMARK(BM_WebLetterPage)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

void BM_WebFirstUse(benchmark::State& state) {
    WebPage p;
    double pss = 0;
    for (auto _ : state) {
        platform::WebView::stopBrowser();
        auto view = std::make_shared<platform::WebView>(platform::Rect{0, 0, 320, 416});
        p.view = view;
        if (!p.load()) {
            state.SkipWithError("page did not load");
            return;
        }
        state.PauseTiming();
        pss = groupPssKiB(platform::WebView::browserPid());
        state.ResumeTiming();
    }
    state.counters["browser_PSS_MiB"] = pss / 1024;
    platform::WebView::stopBrowser();
}
BENCHMARK(BM_WebFirstUse)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
