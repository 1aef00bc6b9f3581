#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"

using platform::RunLoop;
using namespace std::chrono_literals;

TEST(RunLoop, TimersFireInOrderAndCancelledOnesDoNot) {
    auto& loop = RunLoop::main();
    std::vector<int> order;
    loop.performAfter(0.03, [&] { order.push_back(3); });
    loop.performAfter(0.01, [&] { order.push_back(1); });
    auto cancelled = loop.performAfter(0.02, [&] { order.push_back(2); });
    loop.cancel(cancelled);
    loop.performAfter(0.05, [&] { loop.stop(); });
    auto start = RunLoop::Clock::now();
    loop.run();
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    EXPECT_GE(RunLoop::Clock::now() - start, 45ms);
}

// The program asked to end (SIGTERM, the window closed) while a nested run waits for an answer
// (a web engine call): that run returns, and so does the outermost one, so the program ends.
// Afterwards the loop runs again.
TEST(RunLoop, TerminateInsideANestedRunEndsTheOutermostRunToo) {
    auto& loop = RunLoop::main();
    RunLoop::Result nested = RunLoop::Result::TimedOut;
    loop.perform([&] {
        loop.performAfter(0.01, [] { platform::Application::shared()->terminate(); });
        auto until = RunLoop::Clock::now() + 2s;
        // A call waiting for its answer, which never comes, gives up only when its run is stopped.
        while (RunLoop::Clock::now() < until) {
            nested = loop.runUntil(until, true);
            if (nested == RunLoop::Result::Stopped) break;
        }
    });
    // Should the end be lost, this ends the outermost run.
    auto fallback = loop.performAfter(5, [&] { loop.stop(); });
    auto start = RunLoop::Clock::now();
    loop.run();
    loop.cancel(fallback);
    EXPECT_EQ(nested, RunLoop::Result::Stopped);
    EXPECT_LT(RunLoop::Clock::now() - start, 1s) << "the outermost run went on after the end was asked for";

    bool ran = false;
    loop.performAfter(0.01, [&] {
        ran = true;
        loop.stop();
    });
    loop.run();
    EXPECT_TRUE(ran);
}

TEST(RunLoop, RepeatingTimerAndReschedule) {
    auto& loop = RunLoop::main();
    int ticks = 0;
    RunLoop::Id repeating = 0;
    repeating = loop.addRepeatingTimer(0.005, [&] {
        if (++ticks == 3) loop.cancel(repeating);
    });
    int oneShot = 0;
    auto id = loop.performAfter(0.001, [&] { ++oneShot; });
    // Bounded waits for the timers to fire, however busy the machine is.
    for (int i = 0; i < 2000 && oneShot == 0; ++i) loop.runFor(0.005, false);
    EXPECT_EQ(oneShot, 1);
    // A fired one-shot timer is gone; rescheduling it is refused.
    EXPECT_FALSE(loop.rescheduleTimer(id, 0.001));
    for (int i = 0; i < 2000 && ticks < 3; ++i) loop.runFor(0.005, false);
    // Cancelled from its own callback, the repeating timer fires no more.
    loop.runFor(0.03, false);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(oneShot, 1);
}

TEST(RunLoop, TasksPostedFromAnotherThreadWakeTheLoop) {
    auto& loop = RunLoop::main();
    std::atomic<int> ran{0};
    std::thread worker([&] {
        std::this_thread::sleep_for(20ms);
        loop.perform([&] { ++ran; });
    });
    auto result = loop.runFor(5.0, true);
    worker.join();
    EXPECT_EQ(result, RunLoop::Result::HandledSource);
    EXPECT_EQ(ran, 1);
}

TEST(RunLoop, PerformAndWaitRunsOnTheLoopThreadAndBlocksTheCaller) {
    auto& main = RunLoop::main();
    std::atomic<bool> workerDone{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        main.performAndWait([&] { ranOn = std::this_thread::get_id(); });
        workerDone = true;
        main.perform([&] { main.stop(); });
    });
    main.run();
    worker.join();
    EXPECT_TRUE(workerDone);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // On its own thread it runs at once.
    bool inline_ = false;
    main.performAndWait([&] { inline_ = true; });
    EXPECT_TRUE(inline_);
}

TEST(RunLoop, WorkerLoopWaitsForAByteWithADeadline) {
    // The shape of a nearby job's acknowledgement wait: a worker thread runs
    // its own loop until a source delivers or ten seconds (here 0.2 s) pass.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    RunLoop::Result first{}, second{};
    char got = 0;
    std::thread worker([&] {
        auto& loop = RunLoop::current();
        EXPECT_NE(&loop, &RunLoop::main());
        auto src = loop.addSource(fds[0], POLLIN, [&](short) { ASSERT_EQ(read(fds[0], &got, 1), 1); });
        first = loop.runFor(5.0, true);
        second = loop.runFor(0.2, true);
        loop.removeSource(src);
    });
    std::this_thread::sleep_for(10ms);
    ASSERT_EQ(write(fds[1], "\0", 1), 1);
    worker.join();
    EXPECT_EQ(first, RunLoop::Result::HandledSource);
    EXPECT_EQ(got, '\0');
    EXPECT_EQ(second, RunLoop::Result::TimedOut);
    close(fds[0]);
    close(fds[1]);
}

TEST(RunLoop, PreSleepCheckKeepsTheLoopFromSleepingAndDueWorkIsSeen) {
    auto& loop = RunLoop::main();
    int pending = 3;  // stands for events a library holds in user space
    auto check = loop.addPreSleepCheck([&] {
        if (pending == 0) return false;
        if (--pending == 0) loop.stop();
        return true;
    });
    auto timer = loop.addRepeatingTimer(10.0, [] {});
    // With work held back the loop polls without sleeping, so the held
    // events are drained at once, not after the 10 s timer or the deadline.
    auto start = RunLoop::Clock::now();
    EXPECT_EQ(loop.runFor(5.0, false), RunLoop::Result::Stopped);
    EXPECT_LT(RunLoop::Clock::now() - start, 1s);
    loop.removePreSleepCheck(check);
    loop.cancel(timer);
    EXPECT_FALSE(loop.hasDueWork());
    loop.perform([] {});
    EXPECT_TRUE(loop.hasDueWork());
    loop.runFor(0.0, false);
    EXPECT_FALSE(loop.hasDueWork());
}

TEST(RunLoop, SourceRemovedByAnEarlierCallbackIsNotCalled) {
    auto& loop = RunLoop::main();
    int a[2], b[2];
    ASSERT_EQ(pipe(a), 0);
    ASSERT_EQ(pipe(b), 0);
    ASSERT_EQ(write(a[1], "x", 1), 1);
    ASSERT_EQ(write(b[1], "x", 1), 1);
    int calls = 0;
    RunLoop::Id sa = 0, sb = 0;
    sa = loop.addSource(a[0], POLLIN, [&](short) {
        ++calls;
        loop.removeSource(sb);
        loop.removeSource(sa);
    });
    sb = loop.addSource(b[0], POLLIN, [&](short) {
        ++calls;
        loop.removeSource(sa);
        loop.removeSource(sb);
    });
    loop.runFor(0.05, true);
    EXPECT_EQ(calls, 1);
    for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}
