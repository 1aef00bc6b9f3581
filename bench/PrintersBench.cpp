// The driver choice's search: one typed letter over every driver of both
// engines (about a thousand entries), first the filter alone, then the whole
// keystroke as the window takes it (filter, results reload and layout). Both
// should stay well inside one frame (16 ms).
#include <benchmark/benchmark.h>

#include "DriverController.h"
#include "KestrovaAppDelegate.h"
#include "TempHome.h"
#include "platform/ui/NavigationController.h"

namespace {

struct DriverScreen {
    TempHome home;
    std::shared_ptr<KestrovaAppDelegate> app = KestrovaAppDelegate::startHeadless({320, 480});
    std::shared_ptr<DriverController> driver = std::make_shared<DriverController>();
    DriverScreen() {
        auto nav = std::dynamic_pointer_cast<platform::NavigationController>(
            app->tabBarController()->viewControllers()[1]);
        app->tabBarController()->setSelectedIndex(1);
        nav->pushViewController(driver, false);
        app->window()->layoutIfNeeded();
    }
    ~DriverScreen() { KestrovaAppDelegate::stopHeadless(); }
};

void BM_FilterDriversOneLetter(benchmark::State& state) {
    DriverScreen screen;
    if (screen.driver->items().empty()) state.SkipWithError("no drivers listed");
    const std::string letters[] = {"e", "S", "z", "4"};
    const std::string& letter = letters[state.range(0)];
    for (auto _ : state) {
        screen.driver->filterItems(letter);
        benchmark::DoNotOptimize(screen.driver->displayItems().data());
    }
    state.SetLabel("'" + letter + "' of " + std::to_string(screen.driver->items().size()) + " drivers, " +
                   std::to_string(screen.driver->displayItems().size()) + " match");
}
BENCHMARK(BM_FilterDriversOneLetter)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_TypeLetterIntoDriverSearch(benchmark::State& state) {
    DriverScreen screen;
    if (screen.driver->items().empty()) state.SkipWithError("no drivers listed");
    auto window = screen.app->window();
    platform::Rect bar = screen.driver->searchBar()->frameInWindow();
    window->tap({bar.midX(), bar.midY()});
    for (auto _ : state) {
        window->typeText("e");
        window->layoutIfNeeded();
        state.PauseTiming();
        window->pressBackspace();
        window->layoutIfNeeded();
        state.ResumeTiming();
    }
    state.SetLabel(std::to_string(screen.driver->items().size()) + " drivers");
}
BENCHMARK(BM_TypeLetterIntoDriverSearch)->Unit(benchmark::kMillisecond);

}  // namespace
