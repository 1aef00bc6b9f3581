// One letter page (1020 x 1320 rows at 120 pixels per inch) through the HP
// bridge for a DeskJet family, to the test printer's raw port: hpijs start,
// device and paper selection, every row, and the job's end.
#include <benchmark/benchmark.h>

#include <memory>

#include "Hplip.h"
#include "PageSource.h"
#include "Printer.h"
#include "PrinterData.h"
#include "Profile.h"
#include "SocketConnection.h"
#include "TempHome.h"
#include "TestPrinter.h"

namespace {

class BandedPage : public PageSource {
public:
    void pageSource_getWidth(std::int32_t& width, std::int32_t& height) override {
        width = 1020;
        height = 1320;
    }
    void pageSource_populateData(std::uint8_t* data, std::int32_t row, bool) override {
        for (int x = 0; x < 1020; ++x) {
            std::uint8_t v = (row / 40 + x / 40) % 3 ? 255 : std::uint8_t(x % 256);
            data[3 * x] = v;
            data[3 * x + 1] = std::uint8_t(255 - v);
            data[3 * x + 2] = 128;
        }
    }
};

void HpLetterPageDeskJet(benchmark::State& state) {
    TempHome home;
    TestPrinter printer;
    profile = std::make_shared<Profile>();
    auto bridge = std::make_shared<Hplip>();
    hplip = bridge;
    auto p = std::make_shared<Printer>();
    p->setType(Printer::WiFi);
    p->setPublicId("bench");
    p->setDriver(Printer::composeDriver(1, "DJ9xxVIP", Hplip::driverTitleFromModel("DJ9xxVIP")));
    profile->setPrinter(p);
    bridge->setDriverDetails(p);
    profile->setPaper(p->papers()->front());
    BandedPage page;
    std::size_t bytes = 0;
    for (auto _ : state) {
        PrinterData data;
        if (!bridge->printPage(page, *p, p->driver(), data).printed) state.SkipWithError("printPage failed");
        auto connection = std::make_shared<SocketConnection>();
        connection->connectToAddress(printer.rawAddress());
        data.forEach([&](const std::uint8_t* b, std::size_t n) { return connection->write(b, n); });
        connection->close();
        if (!printer.waitForEndedJobs(1, 10.0)) state.SkipWithError("the page did not reach the printer");
        auto jobs = printer.jobs();
        if (!jobs.empty()) bytes += jobs.back().data.size();
        printer.clearJobs();
    }
    state.counters["bytes_per_page"] = benchmark::Counter(double(bytes) / double(state.iterations()));
    hplip.reset();
    profile.reset();
}
BENCHMARK(HpLetterPageDeskJet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
