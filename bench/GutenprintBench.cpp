// One letter page through the generic PCL driver (Standard quality): from the
// page image to printer bytes by the application's own path (sender worker,
// row capture, bridge, socket to the test printer), and the same page by a
// bare libgutenprint loop that reads the image's memory and keeps the output
// in memory. BM_AppPathOverBareLoop runs the two in turn and reports their
// ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <clocale>
#include <thread>

#include "Gutenprint.h"
#include "Printer.h"
#include "Profile.h"
#include "TempHome.h"
#include "TestPages.h"
#include "TestPrinter.h"
#include "WiFiJobSender.h"
#include "platform/foundation/RunLoop.h"

namespace {

using Clock = std::chrono::steady_clock;

class PageServer : public platform::Object, public JobSenderDelegate {
public:
    std::shared_ptr<platform::Image> page;
    bool reported = false, ok = false;
    std::shared_ptr<platform::Image> jobSender_ImageForPage(std::int32_t) override { return page; }
    void jobSender_Finished() override { reported = ok = true; }
    void jobSender_FailedWithError(const std::string&) override { reported = true; }
};

struct Setup {
    TempHome home;
    TestPrinter printer;
    std::shared_ptr<Gutenprint> bridge;
    std::shared_ptr<WiFiJobSender> sender = std::make_shared<WiFiJobSender>();
    std::shared_ptr<PageServer> server = std::make_shared<PageServer>();
    std::shared_ptr<platform::Image> page = TestPages::text();

    Setup() {
        profile = std::make_shared<Profile>();
        bridge = std::make_shared<Gutenprint>();
        gutenprint = bridge;
        auto p = std::make_shared<Printer>();
        p->setType(Printer::WiFi);
        p->setPublicId("bench");
        p->setDriver(Printer::composeDriver(0, "pcl-g_5e", "Generic PCL 5e Printer"));
        p->setProtocol("_pdl-datastream._tcp.");
        p->setAddress(printer.rawAddress());
        bridge->setDriverDetails(p);
        profile->setPrinter(p);
        auto papers = p->papers();
        for (const auto& paper : *papers)
            if (paper->serverId() == "Letter") profile->setPaper(paper);
        profile->setQuality("Standard");
        server->page = page;
        sender->setDelegate(server);
    }
    ~Setup() {
        gutenprint.reset();
        profile.reset();
    }

    // The application's path; answers the bytes the printer received.
    std::size_t appPage() {
        printer.clearJobs();
        server->reported = server->ok = false;
        sender->startPages(1);
        auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!server->reported && Clock::now() < deadline) platform::RunLoop::main().runFor(0.5, true);
        printer.waitForEndedJobs(1, 5.0);
        auto jobs = printer.jobs();
        return server->ok && !jobs.empty() ? jobs.back().data.size() : 0;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// The bare loop: the library fed straight from the image's memory.
struct Bare {
    const platform::Image* image;
    std::vector<std::uint8_t> out;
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
void bareOut(void*, const char* buffer, size_t bytes) {
    bare->out.insert(bare->out.end(), buffer, buffer + bytes);
}
void bareErr(void*, const char*, size_t) {}

std::size_t barePage(const platform::Image& image) {
    Bare state{&image, {}};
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
    return state.out.size();
}

void BM_AppPath(benchmark::State& state) {
    auto& s = setup();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = s.appPage();
    state.counters["bytes"] = static_cast<double>(bytes);
    if (bytes == 0) state.SkipWithError("the page did not reach the printer");
}
BENCHMARK(BM_AppPath)->Unit(benchmark::kMillisecond);

void BM_BareLoop(benchmark::State& state) {
    auto& s = setup();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = barePage(*s.page);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);

// The bare loop on a new thread each time, as the sender's worker is: most of
// what the application's path costs beyond the bare loop is this start-up.
void BM_BareLoopOnFreshThread(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        std::thread t([&] { barePage(*s.page); });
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
        s.appPage();
        auto t1 = Clock::now();
        barePage(*s.page);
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
