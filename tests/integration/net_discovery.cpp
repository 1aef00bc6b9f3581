// Service discovery against a real avahi-daemon inside namespaces of the
// test's own (see env/avahi-env.sh), with services published by avahi-publish.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "AvahiPublisher.h"
#include "NetServices.h"
#include "RunLoopUntil.h"
#include "platform/foundation/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

// A pass copies the names at the moment it ends, so lists keeps what each pass saw even after the
// live service list has changed; lists.size() stays equal to finished.
struct Passes : NetServicesDelegate {
    int finished = 0;
    std::vector<std::vector<std::string>> lists;  // the names at the end of each pass
    std::vector<std::string> errors;
    // Holds the clock's epoch until the first pass ends, so compare it only once finished is above
    // 0.
    Clock::time_point lastFinished;
    void netServicesFinished(NetServices& s) override {
        ++finished;
        lastFinished = Clock::now();
        std::vector<std::string> names;
        for (auto& x : s.services()) names.push_back(x->name());
        lists.push_back(names);
    }
    void netServices(NetServices&, const std::string& error) override { errors.push_back(error); }
};

// Notes which services resolved or failed, in order, and when.
class Watched : public NetServices {
public:
    using NetServices::NetServices;
    // Both lists use the same steady clock as Passes::lastFinished, so a failure can be placed
    // before or after the end of a pass.
    std::vector<std::pair<std::string, Clock::time_point>> resolved, failed;
    // The time is noted before the base class acts. If the base ends the pass from inside this
    // call, lastFinished is then no earlier than the entry made here.
    void netServiceDidResolveAddress(platform::NetService& s) override {
        resolved.emplace_back(s.name(), Clock::now());
        NetServices::netServiceDidResolveAddress(s);
    }
    void didNotResolve(platform::NetService& s, const platform::NetServiceError& e) override {
        failed.emplace_back(s.name(), Clock::now());
        NetServices::didNotResolve(s, e);
    }
};

// Splits a TXT record into its strings, each stored as one length byte and then that many bytes:
// "rp=auto" has the length 7, so the next entry begins 8 bytes on. An empty record gives an empty
// list.
std::vector<std::string> entries(const std::vector<std::uint8_t>& record) {
    std::vector<std::string> out;
    // The sum is done in unsigned int, so a length of 255 steps by 256 instead of wrapping to 0,
    // and a zero-length entry still moves on by one.
    for (size_t i = 0; i < record.size(); i += record[i] + 1u)
        out.emplace_back(reinterpret_cast<const char*>(&record[i + 1]), record[i]);
    return out;
}

// The condition is never true, so the run loop keeps delivering callbacks for the whole time. A
// plain sleep would hide late events instead of letting them show.
void settle(double seconds) {
    runLoopUntil([] { return false; }, seconds);
}

TEST(Discovery, FindsResolvesParsesAndRemoves) {
    // The entries cover a plain value, an empty one, one with spaces and brackets, one with two
    // equals signs and one with none.
    std::vector<std::string> txt = {"ty=Office Laser", "rp=auto", "note=", "product=(HP LaserJet 4000)",
                                    "a=b=c",           "flag"};
    AvahiPublisher office("Office Laser", "_printer._tcp", 515, txt);
    ASSERT_TRUE(office.waitEstablished());

    auto passes = std::make_shared<Passes>();
    auto ns = std::make_shared<Watched>("_printer._tcp.", passes);
    auto t0 = Clock::now();
    ns->beginScan();
    ASSERT_TRUE(runLoopUntil([&] { return passes->finished >= 1; }, 10));
    platform::log("discovery: found and resolved one service in {} ms",
                  std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
    // A fatal check, because the next line takes element 0.
    ASSERT_EQ(ns->services().size(), 1u);
    auto& s = *ns->services()[0];
    EXPECT_EQ(s.name(), "Office Laser");
    EXPECT_EQ(s.type(), "_printer._tcp.");
    EXPECT_EQ(s.domain(), "local.");
    EXPECT_EQ(s.hostName(), "kestrova-test.local");
    EXPECT_EQ(s.port(), 515);
    EXPECT_EQ(NetServices::addressOfService(s), "127.0.0.1:515");
    ASSERT_TRUE(s.txtRecordData());
    EXPECT_EQ(entries(*s.txtRecordData()), txt);  // the publisher's order, not reversed
    // Four of the six entries are expected: "note=" gives an empty value, while "a=b=c" and "flag"
    // are in the raw record but not in the table.
    auto table = NetServices::parseTxtRecord(s);
    EXPECT_EQ(table,
              (std::map<std::string, std::string>{
                  {"ty", "Office Laser"}, {"rp", "auto"}, {"note", ""}, {"product", "(HP LaserJet 4000)"}}));

    office.stop();
    // A removal ends a pass of its own, so the count goes from one to two and that pass lists
    // nothing.
    ASSERT_TRUE(runLoopUntil([&] { return passes->finished >= 2; }, 10));
    EXPECT_TRUE(passes->lists.back().empty());
    EXPECT_TRUE(ns->services().empty());
}

TEST(Discovery, ABurstOfThreeGivesOnePassResolvedInOrder) {
    AvahiPublisher a("Burst A", "_pdl-datastream._tcp", 9100, {"ty=A"});
    AvahiPublisher b("Burst B", "_pdl-datastream._tcp", 9101, {"ty=B"});
    AvahiPublisher c("Burst C", "_pdl-datastream._tcp", 9102, {"ty=C"});
    // All three are on the network before the scan begins, so the browser meets them together.
    ASSERT_TRUE(a.waitEstablished() && b.waitEstablished() && c.waitEstablished());

    auto passes = std::make_shared<Passes>();
    auto ns = std::make_shared<Watched>("_pdl-datastream._tcp.", passes);
    auto t0 = Clock::now();
    ns->beginScan();
    ASSERT_TRUE(runLoopUntil([&] { return passes->finished >= 1; }, 10));
    // Taken before settling, so the logged time leaves out the two idle seconds.
    auto t1 = Clock::now();
    settle(2.0);  // past the daemon's "all for now"
    EXPECT_EQ(passes->finished, 1);
    ASSERT_EQ(ns->services().size(), 3u);
    // The pass must list the services in the order in which they resolved, whatever order the
    // daemon gave them in.
    std::vector<std::string> order;
    for (auto& r : ns->resolved) order.push_back(r.first);
    EXPECT_EQ(order, passes->lists[0]);
    platform::log("discovery: burst of three found and resolved in {} ms",
                  std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count());
}

TEST(Discovery, AServiceThatNeverResolvesIsDroppedAfterFiveSeconds) {
    AvahiPublisher x("Peer X", "_kestrova._tcp", 8080, {"client=lin01234"});
    // Peer Y points at a host name that no publisher here gives an address, so it can be found but
    // not resolved.
    AvahiPublisher y("Peer Y", "_kestrova._tcp", 8081, {}, "nowhere-host.local");
    AvahiPublisher z("Peer Z", "_kestrova._tcp", 8082, {});
    ASSERT_TRUE(x.waitEstablished() && y.waitEstablished() && z.waitEstablished());

    auto passes = std::make_shared<Passes>();
    auto ns = std::make_shared<Watched>("_kestrova._tcp.", passes);
    auto t0 = Clock::now();
    ns->beginScan();
    // The three may come in more than one burst; the pass that meets Y ends after Y's time-out.
    ASSERT_TRUE(runLoopUntil(
        [&] {
            // The first two tests guard failed[0] and lastFinished. The third rejects an earlier
            // pass: if X alone ended a pass at 0.1 s and Y failed at 5.0 s, the wait goes on until
            // a pass ends at 5.0 s or later.
            return !ns->failed.empty() && passes->finished > 0 &&
                   passes->lastFinished >= ns->failed[0].second;
        },
        15));
    settle(0.5);
    ASSERT_EQ(ns->failed.size(), 1u);
    EXPECT_EQ(ns->failed[0].first, "Peer Y");
    // Counted from the start of the scan, not from the start of Y's own resolve, so the upper
    // bound leaves room for finding Y and for services resolved before it.
    auto failedAfter = std::chrono::duration<double>(ns->failed[0].second - t0).count();
    EXPECT_GE(failedAfter, 4.9);
    EXPECT_LT(failedAfter, 7.0);
    platform::log("discovery: unresolvable service dropped after {:.2f} s", failedAfter);
    ASSERT_EQ(ns->services().size(), 2u);
    EXPECT_EQ(passes->lists.back(),
              (std::vector<std::string>{ns->services()[0]->name(), ns->services()[1]->name()}));
    for (auto& n : passes->lists.back()) EXPECT_NE(n, "Peer Y");
    // Whatever followed the failed one was resolved right after the failure.
    for (auto& [name, when] : ns->resolved) {
        // Services resolved before the failure are skipped; if Y came last, there is nothing to
        // check.
        if (when > ns->failed[0].second) {
            EXPECT_LT(std::chrono::duration<double>(when - ns->failed[0].second).count(), 1.0);
        }
    }
}

// Returns the child's PID, or -1 if the fork fails. The daemon is not told to go into the
// background, so this PID is the daemon's own and the caller must stop and reap it.
pid_t startDaemon() {
    pid_t pid = fork();
    if (pid == 0) {
        const char* conf = std::getenv("KESTROVA_AVAHI_CONF");
        execlp("avahi-daemon", "avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits",
               "--no-proc-title", "-f", conf, static_cast<char*>(nullptr));
        // Reached only if exec fails. _exit skips the exit handlers and the buffered output that
        // the child copied from the test process.
        _exit(127);
    }
    return pid;
}

// Late: it replaces the wrapper's daemon with one of its own and stops that by PID.
TEST(Discovery, ADaemonThatGoesAndComesBackIsFollowed) {
    auto passes = std::make_shared<Passes>();
    auto ns = std::make_shared<NetServices>("_ipp._tcp.", passes);
    auto first = std::make_unique<AvahiPublisher>("Again", "_ipp._tcp", 631, std::vector<std::string>{});
    ASSERT_TRUE(first->waitEstablished());
    ns->beginScan();
    ASSERT_TRUE(runLoopUntil([&] { return passes->finished >= 1 && ns->services().size() == 1; }, 10));

    ASSERT_EQ(std::system("avahi-daemon -k"), 0);  // the running daemon, by its pid file
    ASSERT_TRUE(runLoopUntil([&] { return ns->services().empty() && passes->finished >= 2; }, 10));
    // The old publisher goes while no daemon runs; the same name is published afresh further down.
    first.reset();

    pid_t daemon = startDaemon();
    ASSERT_GT(daemon, 0);
    bool up = false;
    // Up to 200 tries with 50 ms between them, about 10 s of sleeping, until avahi-browse can list
    // services through the new daemon.
    for (int i = 0; i < 200 && !up; ++i) {
        up = std::system("avahi-browse -at -p >/dev/null 2>&1") == 0;
        if (!up) usleep(50000);
    }
    ASSERT_TRUE(up);
    AvahiPublisher again("Again", "_ipp._tcp", 631, {});
    ASSERT_TRUE(again.waitEstablished());
    // beginScan is not called again: the browser from before the restart has to find the service
    // by itself, and resolve it too, hence the test for a host name.
    EXPECT_TRUE(
        runLoopUntil([&] { return ns->services().size() == 1 && ns->services()[0]->hostName(); }, 15));
    again.stop();
    kill(daemon, SIGTERM);
    // Reaps the child, so the test returns only when its daemon has ended.
    waitpid(daemon, nullptr, 0);
}

// libdbus reads the bus address once per process: this runs in a fresh one.
TEST(Discovery, BrowsingWithoutABusReportsTheDaemonsCode) {
    // This style runs the test binary again for the child; the default one only forks, and the
    // child would inherit whatever libdbus had already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only after exactly one error, no finished pass and no services; the
    // extra 0.3 s gives a second error time to appear. The text it prints must match the pattern
    // as well.
    EXPECT_EXIT(
        {
            setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/run/kestrova/no-such-bus", 1);
            auto passes = std::make_shared<Passes>();
            auto ns = std::make_shared<NetServices>("_printer._tcp.", passes);
            ns->beginScan();
            runLoopUntil([&] { return !passes->errors.empty(); }, 5);
            settle(0.3);
            for (auto& e : passes->errors) fprintf(stderr, "[%s]\n", e.c_str());
            bool ok = passes->errors.size() == 1 && passes->finished == 0 && ns->services().empty();
            ns.reset();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "\\[Error searching for net services: -26\\]");  // AVAHI_ERR_NO_DAEMON
}

}  // namespace
