// One letter page through the generic PCL driver (Standard quality): from the
// page image to printer bytes by the application's own path (sender worker,
// row capture, bridge, socket to the test printer), and the same page by a
// bare libgutenprint loop that reads the image's memory and keeps the output
// in memory. BM_AppPathOverBareLoop runs the two in turn and reports their
// ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "BareGutenprint.h"
#include "NearbyPage.h"

namespace {

using Clock = std::chrono::steady_clock;

NearbyPage& setup() {
    static NearbyPage s;
    return s;
}

std::size_t barePage(const platform::Image& image) {
    std::vector<std::uint8_t> out;
    return bareGutenprintPage(image, &out);
}

void BM_AppPath(benchmark::State& state) {
    auto& s = setup();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = s.send();
    state.counters["bytes"] = static_cast<double>(bytes);
    if (bytes == 0) state.SkipWithError("the page did not reach the printer");
}
BENCHMARK(BM_AppPath)->Unit(benchmark::kMillisecond);

void BM_BareLoop(benchmark::State& state) {
    auto& s = setup();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = barePage(*s.page());
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);

// The bare loop on a new thread each time, as the sender's worker is: most of
// what the application's path costs beyond the bare loop is this start-up.
void BM_BareLoopOnFreshThread(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        std::thread t([&] { barePage(*s.page()); });
        t.join();
    }
}
BENCHMARK(BM_BareLoopOnFreshThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both paths in turn, so that they share the machine's state; the iteration
// time is the application's, the counters carry both and their ratio.
void BM_AppPathOverBareLoop(benchmark::State& state) {
    auto& s = setup();
    double app = 0, plain = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        s.send();
        auto t1 = Clock::now();
        barePage(*s.page());
        auto t2 = Clock::now();
        app += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["app_ms"] = 1000 * app / n;
    state.counters["bare_ms"] = 1000 * plain / n;
    state.counters["ratio"] = plain > 0 ? app / plain : 0;
}
BENCHMARK(BM_AppPathOverBareLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
