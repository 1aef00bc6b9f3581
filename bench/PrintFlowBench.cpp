// A 20-page text job through the whole print flow, from the last check passed to the end of
// the job (overlay, page images drawn by the manager, nearby sender, Gutenprint bridge,
// raw stream to the test printer), against the bare Gutenprint loop over the same 20 page
// images kept in memory. BM_FlowOverBareLoop reports the time per page of both and their
// ratio; BM_FlowPeakMemory the peak resident memory of the process while one job runs (it
// runs first, before the bare loop's 20 images exist). Run with --benchmark_filter=Flow: the
// other benchmarks set up globals of their own.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <string>

#include "Gutenprint.h"
#include "KestrovaAppDelegate.h"
#include "PrintManager.h"
#include "Printer.h"
#include "PrintingController.h"
#include "Profile.h"
#include "TempHome.h"
#include "TestPrinter.h"
#include "TextPageProvider.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageContext.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Pages = 20;

// The manager as the application runs it, except that the end of a job follows its outcome
// at once instead of 5 s later, and is counted.
class BenchManager : public PrintManager {
public:
    int ends = 0;
    bool failed = false;
    void jobSender_FailedWithError(const std::string& error) override {
        failed = true;
        PrintManager::jobSender_FailedWithError(error);
    }
    void countEnd() {
        ++ends;
        print_Finished();
    }

protected:
    void performAfter(double, platform::Action) override {
        PrintManager::performAfter(
            0, platform::Action(std::static_pointer_cast<BenchManager>(shared_from_this()),
                                &BenchManager::countEnd));
    }
};

// Bare libgutenprint, fed from an image's memory, output kept in memory.
struct Bare {
    const platform::Image* image;
    std::size_t out = 0;
};
Bare* bare = nullptr;

void bareNothing(stp_image_t*) {}
int bareWidth(stp_image_t*) {
    return bare->image->pixelWidth();
}
int bareHeight(stp_image_t*) {
    return bare->image->pixelHeight();
}
const char* bareName(stp_image_t*) {
    return "bench";
}
stp_image_status_t bareRow(stp_image_t*, unsigned char* data, size_t limit, int row) {
    const auto* image = bare->image;
    int width = image->pixelWidth();
    const auto* line =
        reinterpret_cast<const std::uint32_t*>(image->data() + static_cast<size_t>(row) * image->stride());
    bool mono = limit == static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
        std::uint32_t p = line[x];
        unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        if (mono) {
            data[x] = static_cast<unsigned char>(255 - (r + g + b) / 3);
        } else {
            data[3 * x] = static_cast<unsigned char>(r);
            data[3 * x + 1] = static_cast<unsigned char>(g);
            data[3 * x + 2] = static_cast<unsigned char>(b);
        }
    }
    return STP_IMAGE_STATUS_OK;
}
void bareOut(void*, const char*, size_t bytes) {
    bare->out += bytes;
}
void bareErr(void*, const char*, size_t) {}

std::size_t barePage(const platform::Image& image) {
    Bare state{&image, 0};
    bare = &state;
    std::lock_guard lock(Gutenprint::libraryLock());
    const stp_printer_t* printer = stp_get_printer_by_driver("pcl-g_5e");
    stp_vars_t* v = stp_vars_create();
    stp_set_outfunc(v, bareOut);
    stp_set_errfunc(v, bareErr);
    stp_set_printer_defaults(v, printer);
    stp_merge_printvars(v, stp_printer_get_defaults(printer));
    stp_set_string_parameter(v, "PageSize", "Letter");
    stp_set_string_parameter(v, "Quality", "Standard");
    stp_dimension_t left, right, bottom, top;
    stp_get_imageable_area(v, &left, &right, &bottom, &top);
    stp_set_left(v, left);
    stp_set_top(v, top);
    stp_set_width(v, right - left);
    stp_set_height(v, bottom - top);
    stp_image_t im = {bareNothing, bareNothing, bareWidth,   bareHeight,
                      bareRow,     bareName,    bareNothing, nullptr};
    stp_verify(v);
    stp_start_job(v, &im);
    stp_print(v, &im);
    stp_end_job(v, &im);
    stp_vars_destroy(v);
    bare = nullptr;
    return state.out;
}

struct Setup {
    TempHome home;
    TestPrinter printer;
    std::shared_ptr<KestrovaAppDelegate> app = KestrovaAppDelegate::startHeadless();
    std::shared_ptr<BenchManager> manager = PrintManager::create<BenchManager>();
    std::shared_ptr<TextPageProvider> document = std::make_shared<TextPageProvider>();
    std::vector<std::shared_ptr<platform::Image>> images;

    Setup() {
        printManager = manager;
        auto p = std::make_shared<Printer>();
        p->setType(Printer::WiFi);
        p->setPublicId("bench");
        p->setOnline(true);
        p->setDriver(Printer::composeDriver(0, "pcl-g_5e", "Generic PCL 5e Printer"));
        p->setProtocol("_pdl-datastream._tcp.");
        p->setAddress(printer.rawAddress());
        gutenprint->setDriverDetails(p);
        profile->setPrinter(p);
        for (const auto& paper : *p->papers())
            if (paper->serverId() == "Letter") profile->setPaper(paper);
        profile->setQuality("Standard");
        // One block of running text per page.
        for (int page = 1; page <= Pages; ++page) {
            std::string block;
            for (int line = 1; line <= 34; ++line)
                block += fmt::format("{}Page {} line {}: the quick brown fox jumps over the lazy dog {}",
                                     line > 1 ? "\n" : "", page, line, (page * 31 + line * 7) % 1000);
            document->strings()->push_back(block);
        }
        manager->setPageProvider(document);
        manager->recalcPage();
        document->start();
        if (document->pageCountInRect(manager->printRect()) != Pages) std::abort();
        document->finish();
    }
    // The page images for the bare loop, drawn once, outside any measured time.
    void drawImages() {
        if (!images.empty()) return;
        document->start();
        for (int page = 1; page <= Pages; ++page) {
            platform::ImageContext::begin(manager->pageSize(), 1);
            manager->drawPage(page);
            images.push_back(platform::ImageContext::image());
            platform::ImageContext::end();
        }
        document->finish();
    }
    ~Setup() { KestrovaAppDelegate::stopHeadless(); }

    // One job of the 20 pages through the flow; answers the bytes the printer received.
    std::size_t job() {
        printer.clearJobs();
        int ends = manager->ends;
        manager->failed = false;
        manager->print_PassedFinalVerification();
        auto deadline = Clock::now() + std::chrono::seconds(300);
        while (manager->ends == ends && Clock::now() < deadline) platform::RunLoop::main().runFor(0.5, true);
        if (manager->failed || !printer.waitForEndedJobs(Pages, 5.0)) return 0;
        std::size_t bytes = 0;
        for (const auto& j : printer.jobs()) bytes += j.data.size();
        return bytes;
    }
    std::size_t bareJob() {
        std::size_t bytes = 0;
        for (const auto& image : images) bytes += barePage(*image);
        return bytes;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// Resident memory from /proc/self/status, in MB: "VmHWM" (the peak) or "VmRSS".
double statusMB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
    return 0;
}

// The peak resident memory while one job runs, from a peak reset just before it (Linux:
// writing 5 to clear_refs resets VmHWM to the current resident size).
void BM_FlowPeakMemory(benchmark::State& state) {
    auto& s = setup();
    double before = 0, peak = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        before = statusMB("VmRSS");
        if (s.job() == 0) state.SkipWithError("the job did not reach the printer");
        peak = statusMB("VmHWM");
    }

    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = peak;
    state.counters["peak_over_start_MB"] = peak - before;
}
BENCHMARK(BM_FlowPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The manager's part alone: the 20 page images as the sender asks for them.
void BM_FlowPageImages(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        s.document->start();
        for (int n = 1; n <= Pages; ++n) benchmark::DoNotOptimize(s.manager->jobSender_ImageForPage(n));
        s.document->finish();
    }
    state.counters["ms_per_page"] =
        benchmark::Counter(static_cast<double>(Pages) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FlowPageImages)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both in turn, so that they share the machine's state; the iteration time is the flow's.
void BM_FlowOverBareLoop(benchmark::State& state) {
    auto& s = setup();
    s.drawImages();
    double flow = 0, plain = 0;
    std::size_t bytes = 0, bareBytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bytes = s.job();
        auto t1 = Clock::now();
        bareBytes = s.bareJob();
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
