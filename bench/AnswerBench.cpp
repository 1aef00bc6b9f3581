// Reading hostile-sized answers: one peer answer with many printers, parsed and
// merged into the profile (one pass, and one merge at a time for comparison),
// and one long text node.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "InetProvider.h"
#include "Profile.h"
#include "TempHome.h"
#include "XmlParserDelegate.h"
#include "platform/foundation/Keychain.h"

namespace {

// Each printer gets its own public-id, p0 to p(n-1), so no two records in one answer share an id.
std::vector<std::uint8_t> printersAnswer(int n) {
    std::string xml = "<response><printers>";
    for (int i = 0; i < n; ++i) xml += fmt::format("<printer><public-id>p{}</public-id></printer>", i);
    xml += "</printers></response>";
    return {xml.begin(), xml.end()};
}

void mergePeerAnswer(benchmark::State& state, bool onePass) {
    TempHome home;
    // Keeps keychain data in memory for the run; it is put in place before the first Profile is
    // created.
    platform::Keychain::setShared(
        std::make_shared<platform::Keychain>(platform::Keychain::Backend::MemoryOnly));
    auto bytes = printersAnswer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Each pass starts with a new profile; otherwise later passes would merge into a list that
        // already holds the same ids.
        profile = std::make_shared<Profile>();
        auto answer = InetProvider::getResponseRoot(bytes);
        Profile::PrinterList records;
        for (auto& child : answer->getChild("printers")->children()) {
            // Reads from a raw pointer into the answer's tree, so answer has to stay alive through
            // this loop. Parsing is timed in both variants; only the merge below differs.
            auto p = Printer::initWithXml(child.get());
            p->setType(Printer::Ptp);
            records.push_back(p);
        }
        if (onePass) {
            profile->addPrinters(records);
        } else {
            for (auto& p : records) profile->addPrinter(p);
        }
        benchmark::DoNotOptimize(profile->printers().size());
    }
    // Both the profile and the shared keychain outlive this function, so they are cleared here for
    // the next benchmark, the profile first.
    profile.reset();
    platform::Keychain::setShared(nullptr);
}

void BM_PeerPrintersOnePass(benchmark::State& state) {
    mergePeerAnswer(state, true);
}
void BM_PeerPrintersOneAtATime(benchmark::State& state) {
    mergePeerAnswer(state, false);
}
// Two sizes show how the cost grows: if it is linear, 40000 printers take about twice as long as
// 20000.
BENCHMARK(BM_PeerPrintersOnePass)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPrintersOneAtATime)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LongTextNode(benchmark::State& state) {
    // The argument counts mebibytes: 60 << 20 is 62,914,560 characters in a single text node. The
    // document is built before the loop, so only parsing is timed.
    std::string doc =
        "<response><message>" + std::string(size_t(state.range(0)) << 20, 'a') + "</message></response>";
    for (auto _ : state) benchmark::DoNotOptimize(XmlParserDelegate::parseDocument(doc));
}
BENCHMARK(BM_LongTextNode)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
