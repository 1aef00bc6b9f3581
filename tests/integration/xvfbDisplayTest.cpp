// The tests' private X servers: several started at the same moment (ctest runs
// tests side by side) each get a display of their own.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "XvfbDisplay.h"

TEST(XvfbDisplay, ServersStartedAtOnceEachOwnTheirDisplay) {
    constexpr int kServers = 6;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<XvfbDisplay>> displays(kServers);
        std::vector<std::thread> starters;
        for (int i = 0; i < kServers; ++i)
            starters.emplace_back([&, i] { displays[i] = std::make_unique<XvfbDisplay>(64, 64, 24); });
        for (auto& t : starters) t.join();
        std::set<std::string> names;
        for (auto& d : displays) {
            ASSERT_FALSE(d->name().empty()) << "round " << round;
            names.insert(d->name());
            // The server that answers on the display is the one this object stops.
            std::ifstream lock("/tmp/.X" + d->name().substr(1) + "-lock");
            long holder = -1;
            lock >> holder;
            EXPECT_EQ(holder, d->pid()) << d->name() << " round " << round;
        }
        EXPECT_EQ(names.size(), size_t(kServers)) << "round " << round;
    }
}
