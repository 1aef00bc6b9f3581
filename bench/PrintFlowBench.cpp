// A 20-page text job through the whole print flow, from the last check passed to the end of
// the job (overlay, page images drawn by the manager, nearby sender, Gutenprint bridge,
// raw stream to the test printer), against the bare Gutenprint loop over the same 20 page
// images kept in memory. BM_FlowOverBareLoop reports the time per page of both and their
// ratio; BM_FlowPeakMemory the peak resident memory of the process while one job runs (it
// runs first, before the bare loop's 20 images exist). Run with --benchmark_filter=Flow: the
// other benchmarks set up globals of their own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "ProcessMemory.h"
#include "TextJob.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Pages = TextJob::Pages;

TextJob& setup() {
    static TextJob s;
    return s;
}

// The peak resident memory while one job runs, from a peak reset just before it.
void BM_FlowPeakMemory(benchmark::State& state) {
    auto& s = setup();
    double before = 0, peak = 0;
    for (auto _ : state) {
        resetPeakMemory();
        before = statusKiB("VmRSS") / 1024;
        if (s.run() == 0) state.SkipWithError("the job did not reach the printer");
        peak = statusKiB("VmHWM") / 1024;
    }

    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = peak;
    state.counters["peak_over_start_MB"] = peak - before;
}
BENCHMARK(BM_FlowPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The manager's part alone: the 20 page images as the sender asks for them.
void BM_FlowPageImages(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) s.pageImages();
    state.counters["ms_per_page"] =
        benchmark::Counter(static_cast<double>(Pages) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FlowPageImages)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both in turn, so that they share the machine's state; the iteration time is the flow's.
void BM_FlowOverBareLoop(benchmark::State& state) {
    auto& s = setup();
    s.images();
    double flow = 0, plain = 0;
    std::size_t bytes = 0, bareBytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bytes = s.run();
        auto t1 = Clock::now();
        bareBytes = s.bareRun();
        auto t2 = Clock::now();
        flow += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (bytes == 0) state.SkipWithError("the job did not reach the printer");
    auto n = static_cast<double>(state.iterations()) * Pages;
    state.counters["flow_ms_per_page"] = 1000 * flow / n;
    state.counters["bare_ms_per_page"] = 1000 * plain / n;
    state.counters["ratio"] = plain > 0 ? flow / plain : 0;
    state.counters["printer_bytes"] = static_cast<double>(bytes);
    state.counters["bare_bytes"] = static_cast<double>(bareBytes);
}
BENCHMARK(BM_FlowOverBareLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
