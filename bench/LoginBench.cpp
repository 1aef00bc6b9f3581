// A login whose answer lists many favourite printers, as the person meets it:
// the request to the service double on loopback, the answer read and merged
// into the profile, and the printers list reloaded and laid out. The cost
// should grow linearly with the number of printers.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include "InetRequest.h"
#include "LoginAnswers.h"
#include "LoginList.h"
#include "ProcessMemory.h"
#include "ServiceDouble.h"
#include "platform/foundation/XmlParser.h"

namespace {

void BM_LoginListsPrinters(benchmark::State& state) {
    LoginList screen(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (auto error = screen.loginAndList(); !error.empty()) {
            state.SkipWithError(("login did not finish: " + error).c_str());
            break;
        }
    }
    state.SetLabel(std::to_string(screen.listed()) + " printers listed");
}
BENCHMARK(BM_LoginListsPrinters)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The answers that cost the most memory within the limits, each through the
// whole login path. Kinds: 0 a real answer (20,000 printers, each field once),
// 1 a text as long as the byte limit lets through, 2 empty elements up to the
// parts limit, 3 attributes up to it, 4 both limits at once: empty elements up
// to the parts limit and a text filling the bytes left, 5 elements of as many
// names as the parts limit lets through.
std::string costlyAnswer(int kind) {
    const std::string head = "<response success=\"true\"><token>t</token><user id=\"7\"/><favorites>";
    const std::string tail = "</favorites></response>";
    const size_t room = platform::XmlParser::MaxParts - 16;
    std::string xml = head;
    switch (kind) {
        case 0:
            for (int i = 0; i < 20000; ++i) xml += fullPrinterXml(i, 1);
            break;
        case 1:
            xml += "<message>" + std::string(InetRequest::MaxAnswerBytes - 1024, 'a') + "</message>";
            break;
        case 2:
        case 4:
            for (size_t i = 0; i < room; ++i) xml += "<a/>";
            if (kind == 4)
                xml += "<message>" + std::string(InetRequest::MaxAnswerBytes - xml.size() - 1024, 'a') +
                       "</message>";
            break;
        case 5:
            for (size_t i = 0; i < room; ++i) xml += fmt::format("<a{:x}/>", i);
            break;
        default:
            for (size_t i = 0; i + 9 < room; i += 9)
                xml += "<a b=\"\" c=\"\" d=\"\" e=\"\" f=\"\" g=\"\" h=\"\" i=\"\"/>";
    }
    return xml + tail;
}

// The service double runs in a child process, so that its copies of the
// answer are not counted in this process's peak.
struct ServiceProcess {
    pid_t pid = -1;
    int hold = -1;  // the child serves until this pipe closes
    std::string endpoint;
    explicit ServiceProcess(int kind) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(up[0]);
            close(down[1]);
            ServiceDouble service;
            service.start();
            service.answer("Login", costlyAnswer(kind));
            std::string e = service.endpoint() + "\n";
            if (write(up[1], e.data(), e.size()) < 0) _exit(1);
            char c;
            while (read(down[0], &c, 1) > 0) {
            }
            service.stop();
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        hold = down[1];
        char c;
        while (read(up[0], &c, 1) == 1 && c != '\n') endpoint.push_back(c);
        close(up[0]);
    }
    ~ServiceProcess() {
        if (hold >= 0) close(hold);
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
};

void BM_LoginAnswerPeak(benchmark::State& state) {
    ServiceProcess service(static_cast<int>(state.range(0)));
    if (service.endpoint.empty()) {
        state.SkipWithError("the service double did not start");
        return;
    }
    LoginList screen(service.endpoint);
    for (auto _ : state) {
        // The peak from here on is the answer's.
        resetPeakMemory();
        double before = statusKiB("VmRSS");
        auto error = screen.loginAndList();
        double peak = statusKiB("VmHWM");
        state.counters["peak_MB"] = peak / 1024;
        state.counters["answer_MB"] = (peak - before) / 1024;
        state.SetLabel(error.empty() ? "accepted" : error);
    }
}
BENCHMARK(BM_LoginAnswerPeak)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
