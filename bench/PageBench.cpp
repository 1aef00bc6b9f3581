// Page images as a job composes them: a letter-sized text page at 120 pixels per inch
// (1020 x 1318), and every printer row of it captured for a driver.
#include <benchmark/benchmark.h>

#include <memory>

#include "ImagePixels.h"
#include "TextPage.h"
#include "platform/graphics/Jpeg.h"

namespace {

void BM_TextPageImage(benchmark::State& state) {
    TextPage page;
    for (auto _ : state) {
        auto image = page.manager.jobSender_ImageForPage(1);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_TextPageImage)->Unit(benchmark::kMillisecond);

// One page of a 20-page contacts job, as the sender asks for it: the first
// page, and the last, which must cost no more.
void BM_TextJobPage(benchmark::State& state) {
    TextPage page(240);
    int32_t pages = page.provider->pageCountInRect(page.manager.printRect());
    if (pages < 20) state.SkipWithError("the job is shorter than 20 pages");
    int32_t n = state.range(0) == 0 ? 1 : 20;
    for (auto _ : state) {
        auto image = page.manager.jobSender_ImageForPage(n);
        benchmark::DoNotOptimize(image);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_TextJobPage)->Arg(0)->Arg(1)->ArgNames({"last"})->Unit(benchmark::kMillisecond);

void BM_CaptureAllRows(benchmark::State& state) {
    TextPage page;
    auto image = page.manager.jobSender_ImageForPage(1);
    bool landscape = state.range(0) != 0;
    for (auto _ : state) {
        ImagePixels pixels(image, landscape);
        int32_t rows = static_cast<int32_t>(pixels.size().height);
        int32_t width = static_cast<int32_t>(pixels.size().width);
        uint32_t sum = 0;
        for (int32_t r = 0; r < rows; ++r) {
            pixels.captureRow(r);
            sum += pixels.argb(r % width);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CaptureAllRows)->Arg(0)->Arg(1)->ArgNames({"landscape"})->Unit(benchmark::kMillisecond);

void BM_PageJpeg(benchmark::State& state) {
    TextPage page;
    auto image = page.manager.jobSender_ImageForPage(1);
    for (auto _ : state) {
        auto jpeg = platform::Jpeg::encode(*image, 0.9f);
        benchmark::DoNotOptimize(jpeg);
    }
}
BENCHMARK(BM_PageJpeg)->Unit(benchmark::kMillisecond);

}  // namespace
