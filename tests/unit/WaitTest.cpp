#include "platform/foundation/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using platform::RunLoop;
using platform::Wait;
using namespace std::chrono_literals;

namespace {

// Serves the main run loop until `done` holds (at most `seconds`).
bool serveUntil(const std::function<bool()>& done, double seconds) {
    auto until = RunLoop::Clock::now() + RunLoop::toDuration(seconds);
    while (!done() && RunLoop::Clock::now() < until) RunLoop::main().runUntil(until, true);
    return done();
}

double secondsSince(RunLoop::Clock::time_point start) {
    return std::chrono::duration<double>(RunLoop::Clock::now() - start).count();
}

}  // namespace

// Taps that come while a handler waits for an answer are held, in order, and handed on once
// that handler has returned: no handler is entered again half way.
TEST(Wait, InputDuringAWaitIsHandedOnInOrderOnceTheHandlerHasReturned) {
    auto& loop = RunLoop::main();
    std::vector<std::string> seen;
    size_t heldDuringTheWait = 0;
    bool answered = false;
    std::function<void(const std::string&)> tap = [&](const std::string& name) {
        Wait::input([&, name] {
            seen.push_back(name + " begins");
            if (name == "first") {
                loop.performAfter(0.02, [&] { tap("second"); });
                loop.performAfter(0.04, [&] { tap("third"); });
                // The answer comes as answers do: as a task (or a source) of the loop.
                loop.performAfter(0.08, [&] {
                    loop.perform([&] {
                        heldDuringTheWait = Wait::heldInputs();
                        answered = true;
                    });
                });
                EXPECT_EQ(Wait::until([&] { return answered; }, RunLoop::Clock::now() + 5s),
                          Wait::Result::Answered);
                EXPECT_FALSE(Wait::underWay());
            }
            seen.push_back(name + " ends");
        });
    };
    loop.perform([&] { tap("first"); });
    ASSERT_TRUE(serveUntil([&] { return seen.size() == 6; }, 5)) << testing::PrintToString(seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"first begins", "first ends", "second begins", "second ends",
                                              "third begins", "third ends"}));
    EXPECT_EQ(heldDuringTheWait, 2u);
    EXPECT_EQ(Wait::heldInputs(), 0u);
}

// An input meant to leave (a Cancel) gives up the wait under way at once, is handed on as
// soon as the handler that waited has returned, and a wait of its own lasts only the grace.
// Waits begun later wait as before.
TEST(Wait, AnInputMeantToLeaveGivesUpTheWaitAndItsOwnWaitsAreShort) {
    auto& loop = RunLoop::main();
    std::optional<Wait::Result> waited, leavingWaited;
    double waitedFor = 0, leavingWaitedFor = 0;
    bool left = false;
    loop.perform([&] {
        Wait::input([&] {
            loop.performAfter(0.05, [&] {
                Wait::input(
                    [&] {
                        EXPECT_TRUE(waited) << "the waiting handler has returned first";
                        auto start = RunLoop::Clock::now();
                        leavingWaited = Wait::until([] { return false; }, start + 5s);
                        leavingWaitedFor = secondsSince(start);
                        left = true;
                    },
                    true);
            });
            auto start = RunLoop::Clock::now();
            waited = Wait::until([] { return false; }, start + 5s);
            waitedFor = secondsSince(start);
        });
    });
    ASSERT_TRUE(serveUntil([&] { return left; }, 8));
    EXPECT_EQ(waited, Wait::Result::GivenUp);
    EXPECT_LT(waitedFor, 2.0) << "far below its 5 s deadline";
    EXPECT_EQ(leavingWaited, Wait::Result::GivenUp);
    EXPECT_LT(leavingWaitedFor, 2.0);

    bool answered = false;
    loop.performAfter(0.3, [&] { loop.perform([&] { answered = true; }); });
    EXPECT_EQ(Wait::until([&] { return answered; }, RunLoop::Clock::now() + 5s), Wait::Result::Answered);
    auto start = RunLoop::Clock::now();
    EXPECT_EQ(Wait::until([] { return false; }, start + 200ms), Wait::Result::TimedOut);
}
