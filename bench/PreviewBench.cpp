// One redraw of the print preview's picture: the page count of a text document, then one
// letter page drawn scaled into the picture, on a phone (160 points) and on a tablet (480).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "KestrovaAppDelegate.h"
#include "PrintManager.h"
#include "PrintPreviewController.h"
#include "RotatingNavigationController.h"
#include "TempHome.h"
#include "TextPageProvider.h"
#include "platform/foundation/Log.h"

namespace {

void BM_DrawPreview(benchmark::State& state) {
    TempHome home;
    float width = static_cast<float>(state.range(0));
    auto delegate = KestrovaAppDelegate::startHeadless({width, width * 4 / 3});
    auto provider = std::make_shared<TextPageProvider>();
    auto strings = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < 200; ++i)
        strings->push_back(
            fmt::format("Line {}: the quick brown fox jumps over the lazy dog, twice over.", i));
    provider->setStrings(strings);
    printManager->setPageProvider(provider);
    printManager->recalcPage();
    auto preview = PrintPreviewController::initWithStyle(platform::TableViewStyle::Grouped);
    preview->setPageProvider(provider);
    auto nav = RotatingNavigationController::create(preview);
    delegate->presentModalViewController(nav, false);
    delegate->window()->layoutIfNeeded();
    platform::LogCapture quiet;  // one log line per redraw
    for (auto _ : state) {
        preview->drawPreview();
        benchmark::DoNotOptimize(preview->ivPreview()->image());
        quiet.clear();
    }
    state.counters["pages"] = preview->pageCount();
    nav.reset();
    preview.reset();
    KestrovaAppDelegate::stopHeadless();
}
BENCHMARK(BM_DrawPreview)->Arg(320)->Arg(768)->Unit(benchmark::kMillisecond);

}  // namespace
