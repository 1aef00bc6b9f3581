// The wireless-network watcher against the kernel's tables in a network
// namespace that this test owns (see env/netns-env.sh).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "RunLoopUntil.h"
#include "WiFiReachability.h"

using platform::Reachability;

namespace {

// The count runs on through the whole test, so the steps compare differences and the end compares
// the total.
struct Counter : WiFiReachabilityDelegate {
    int changes = 0;
    void wifiReachability_Changed() override { ++changes; }
};

// A non-zero exit status fails the test with the command as its message. The assertion returns
// from this helper alone, so the test itself goes on.
void sh(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::uint32_t linkLocalFlags() {
    sockaddr_in t{};
    t.sin_family = AF_INET;
    t.sin_addr.s_addr = htonl(0xA9FE0000u);
    auto r = Reachability::createWithAddress(reinterpret_cast<sockaddr*>(&t));
    // Starts with all bits set, so a value that was never written cannot pass for 0, which several
    // steps expect.
    std::uint32_t flags = 0xFFFFFFFF;
    EXPECT_TRUE(r->getFlags(flags));
    return flags;
}

TEST(WiFiReachability, FollowsLinksAndRoutesWithOneNotificationPerChange) {
    // Only an unconfigured "lo" here: nothing reachable.
    ASSERT_EQ(std::system("[ \"$(ip -o link show | wc -l)\" -eq 1 ]"), 0) << "not in a namespace of our own";
    wifiReachability = std::make_shared<WiFiReachability>();
    EXPECT_FALSE(wifiReachability->connectedToWiFi());
    auto counter = std::make_shared<Counter>();
    wifiReachability->subscribe(counter);
    wifiReachability->subscribe(counter);  // a second subscription changes nothing

    constexpr auto R = Reachability::Reachable, CR = Reachability::ConnectionRequired,
                   D = Reachability::IsDirect;
    // The steps build on one another and cannot be reordered. A notification is due when
    // "connected" flips, not when flags change: the link without carrier gains flags and is
    // silent. The flips add up to 6.
    struct Step {
        const char* what;
        const char* command;
        std::uint32_t flags;
        bool connected;
        int notifications;
    } steps[] = {
        {"no interfaces", "true", 0, false, 0},
        {"a link without carrier",
         "ip link add kv0 type veth peer name kv1 && ip addr add 169.254.10.1/16 dev kv0 && ip link set kv0 "
         "up",
         R | CR | D, false, 0},
        {"carrier up", "ip link set kv1 up", R | D, true, 1},
        {"an unrelated link change", "ip link set kv1 mtu 1400", R | D, true, 0},
        {"the link down", "ip link set kv0 down", 0, false, 1},
        {"a 169.254/16 route on a running link",
         "ip link add kv2 type veth peer name kv3 && ip link set kv3 up && ip link set kv2 up && "
         "ip route add 169.254.0.0/16 dev kv2",
         R | D, true, 1},
        {"its carrier lost", "ip link set kv3 down", R | CR | D, false, 1},
        {"carrier back", "ip link set kv3 up", R | D, true, 1},
        {"the route gone", "ip route del 169.254.0.0/16 dev kv2", 0, false, 1},
        {"a blackhole route", "ip route add blackhole 169.254.0.0/16", 0, false, 0},
    };
    for (auto& s : steps) {
        SCOPED_TRACE(s.what);
        int before = counter->changes;
        sh(s.command);
        // Steps expecting no notification skip this wait, whose condition would hold at once; the
        // fixed wait after it is their check.
        if (s.notifications > 0)
            runLoopUntil([&] { return counter->changes - before >= s.notifications; }, 3.0);
        // Late or extra notifications would show up here.
        runLoopUntil([] { return false; }, 0.4);
        // Other flags may be set as well, so the comparison is limited to these three.
        EXPECT_EQ(linkLocalFlags() & (R | CR | D), s.flags);
        EXPECT_EQ(wifiReachability->connectedToWiFi(), s.connected);
        EXPECT_EQ(counter->changes - before, s.notifications);
    }
    wifiReachability->unsubscribe(counter.get());
    // The semicolons let the earlier commands fail, and "|| true" does the same for the last.
    sh("ip link set kv3 down; ip route del blackhole 169.254.0.0/16; ip route add 169.254.0.0/16 dev kv0 || "
       "true");
    sh("ip link set kv0 up && ip link set kv1 up");
    // The watcher itself must keep following the links with nobody subscribed.
    runLoopUntil([&] { return wifiReachability->connectedToWiFi(); }, 3.0);
    EXPECT_TRUE(wifiReachability->connectedToWiFi());
    EXPECT_EQ(counter->changes, 6);  // nothing after unsubscribing
    wifiReachability.reset();
}

// The link and its route exist before the watcher does, so the first answer must come from its
// initial read, without the run loop. "replace" works whether or not an earlier test left such a
// route.
TEST(WiFiReachability, ConnectedAtStartWithoutNotification) {
    sh("ip link add kv4 type veth peer name kv5 && ip link set kv5 up && ip link set kv4 up && "
       "ip route replace 169.254.0.0/16 dev kv4");
    wifiReachability = std::make_shared<WiFiReachability>();
    EXPECT_TRUE(wifiReachability->connectedToWiFi());
    // Deleting one end of a veth pair removes the other too.
    sh("ip link del kv4");
    wifiReachability.reset();
}

}  // namespace
