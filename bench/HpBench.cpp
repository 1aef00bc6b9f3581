// One letter page (1020 x 1320 rows at 120 pixels per inch) through the HP
// bridge for a DeskJet family, to the test printer's raw port: hpijs start,
// device and paper selection, every row, and the job's end.
#include <benchmark/benchmark.h>

#include <memory>

#include "HpPage.h"
#include "SocketConnection.h"
#include "TestPrinter.h"

namespace {

void HpLetterPageDeskJet(benchmark::State& state) {
    TestPrinter printer;
    HpLetterPage page;
    std::size_t bytes = 0;
    for (auto _ : state) {
        PrinterData data;
        if (!page.print(data)) state.SkipWithError("printPage failed");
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
}
BENCHMARK(HpLetterPageDeskJet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
