// testprinter: a printer on 127.0.0.1 for trying the application by hand.
//
//   testprinter [--lpd-port N] [--raw-port N] [--out DIR] [--fault JOB:STEP:KIND[:SECONDS]]...
//
// KIND is none, noack, nonzero, twobytes, close or stall; JOB 0 means every
// job. Each ended job's data file (or raw stream) is written to DIR as
// job-<n>.prn when --out is given. Runs until interrupted (SIGINT or SIGTERM).
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include <fmt/format.h>

#include "TestPrinter.h"

namespace {

// Reads one JOB:STEP:KIND[:SECONDS] value into the rule. "0:3:stall:2.5" fills four fields;
// "1:2:close" fills three and leaves the seconds at 0. Fewer than three fields or an unknown kind
// gives false, and the rule may then be partly filled, so the caller must drop it.
bool parseFault(const std::string& text, TestPrinter::FaultRule& rule) {
    static const std::map<std::string, TestPrinter::Fault> kinds = {
        {"none", TestPrinter::Fault::None},          {"noack", TestPrinter::Fault::NoAck},
        {"nonzero", TestPrinter::Fault::NonZeroAck}, {"twobytes", TestPrinter::Fault::TwoBytes},
        {"close", TestPrinter::Fault::Close},        {"stall", TestPrinter::Fault::Stall},
    };
    char kind[16] = {};
    double seconds = 0;
    // The limit of 15 letters leaves room for the closing null in kind; raise both together if a
    // longer kind is added.
    int fields = std::sscanf(text.c_str(), "%d:%d:%15[a-z]:%lf", &rule.job, &rule.step, kind, &seconds);
    auto it = kinds.find(kind);
    if (fields < 3 || it == kinds.end()) return false;
    rule.fault = it->second;
    rule.stallSeconds = seconds;
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: testprinter [--lpd-port N] [--raw-port N] [--out DIR] "
                 "[--fault JOB:STEP:KIND[:SECONDS]]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int lpdPort = 0, rawPort = 0;
    std::string out;
    std::vector<TestPrinter::FaultRule> faults;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Every option takes a value, so an argument with nothing after it is a usage error,
        // whatever it is.
        if (i + 1 >= argc) return usage();
        std::string value = argv[++i];
        if (arg == "--lpd-port") {
            lpdPort = std::atoi(value.c_str());
        } else if (arg == "--raw-port") {
            rawPort = std::atoi(value.c_str());
        } else if (arg == "--out") {
            out = value;
        } else if (arg == "--fault") {
            TestPrinter::FaultRule rule;
            if (!parseFault(value, rule)) return usage();
            faults.push_back(rule);
        } else {
            return usage();
        }
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // A signalfd only receives signals that are blocked; otherwise their default action would end
    // the process first. Blocking before the printer is made also matters because threads inherit
    // the mask of the thread that starts them.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

    TestPrinter printer(static_cast<std::uint16_t>(lpdPort), static_cast<std::uint16_t>(rawPort));
    for (auto& f : faults) printer.addFault(f);
    int ended = 0;
    printer.setJobEndedHandler([&](const TestPrinter::Job& job) {
        // Jobs are numbered from 1 in the order they end, and the same number names the output
        // file.
        ++ended;
        std::string line =
            fmt::format("job {}: {} {} bytes of data", ended, job.lpd ? "LPD" : "raw", job.data.size());
        if (job.lpd) line += fmt::format(", queue \"{}\", {} acknowledgements", job.queue, job.acknowledged);
        if (!out.empty()) {
            std::string path = fmt::format("{}/job-{}.prn", out, ended);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(job.data.data()),
                       static_cast<std::streamsize>(job.data.size()));
            line += ", written to " + path;
        }
        std::puts(line.c_str());
        // Output to a pipe or file is buffered in blocks, so without this a line could appear long
        // after its job.
        std::fflush(stdout);
    });
    // The ports are read back from the printer, not taken from the options, which stay 0 when not
    // given.
    std::printf("testprinter: LPD on 127.0.0.1:%u, raw on 127.0.0.1:%u\n", printer.lpdPort(),
                printer.rawPort());
    std::fflush(stdout);

    pollfd p{signalFd, POLLIN, 0};
    // Waits without a time limit and tries again if poll is interrupted. The signal itself need
    // not be read, since the program ends next.
    while (::poll(&p, 1, -1) <= 0) {
    }
    return 0;
}
