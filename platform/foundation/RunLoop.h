#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// One event loop per thread: timers, file-descriptor sources, tasks posted
// from other threads (woken through an eventfd), and checks run before each
// sleep. Libraries that bring their own sockets and timers (curl, Avahi,
// netlink, the display connection, the browser pipe) plug in as fd sources and
// timers; a library that keeps events queued in user space (Xlib) adds a
// pre-sleep check so that the loop does not sleep over them.
//
// Every operation may be called from any thread; callbacks run on the loop's
// own thread, outside the loop's lock.
class RunLoop {
public:
    using Clock = std::chrono::steady_clock;
    using Task = std::function<void()>;
    using Id = std::uint64_t;

    // The loop of the calling thread, made on first use.
    static RunLoop& current();
    // The loop of the program's main thread (the thread that ran static
    // initialisation), reachable from every thread.
    static RunLoop& main();
    static bool isMainThread();

    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Runs the task on this loop's next pass, without waiting.
    void perform(Task task);
    // Runs the task on this loop's thread and returns once it has run; runs it
    // at once when called on that thread.
    void performAndWait(Task task);
    // A one-shot timer; answers its id for cancel().
    Id performAfter(double seconds, Task task);
    // A timer that fires every interval seconds until cancelled.
    Id addRepeatingTimer(double interval, Task task);
    // Moves a timer to fire `seconds` from now. A one-shot timer is dropped
    // when it fires, so its id is unknown afterwards: answers false for an
    // unknown id.
    bool rescheduleTimer(Id timer, double seconds);
    void cancel(Id timer);

    // Calls `callback(revents)` whenever poll() reports one of `events` on fd.
    Id addSource(int fd, short events, std::function<void(short revents)> callback);
    void setSourceEvents(Id source, short events);
    void removeSource(Id source);

    // A check run before each sleep; answering true means "work is already
    // waiting", so the loop polls without sleeping.
    Id addPreSleepCheck(std::function<bool()> check);
    void removePreSleepCheck(Id check);

    enum class Result { Stopped, TimedOut, HandledSource };

    // Runs until stop() is called.
    void run();
    // Makes the innermost run()/runUntil() return.
    void stop();
    // Makes every run()/runUntil() under way return, the outermost too: the end of the
    // program, which a nested run (one waiting for an answer) must not swallow. Runs begun
    // before the outermost has returned return at once; so does the next run when none is
    // under way.
    void quit();
    // Runs until the deadline or stop(); with returnAfterSourceHandled it
    // returns after the first pass that handled a posted task or an fd source
    // (timers do not count as sources).
    Result runUntil(Clock::time_point deadline, bool returnAfterSourceHandled);
    Result runFor(double seconds, bool returnAfterSourceHandled) {
        return runUntil(Clock::now() + toDuration(seconds), returnAfterSourceHandled);
    }

    // True when a posted task or a timer is due, or a source is ready now.
    bool hasDueWork();

    std::thread::id thread() const { return thread_; }

    static Clock::duration toDuration(double seconds) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

private:
    RunLoop();
    struct Timer {
        Clock::time_point when;
        Clock::duration interval{};  // zero: one-shot
        std::shared_ptr<Task> task;
        bool armed = true;
    };
    struct Source {
        int fd;
        short events;
        std::shared_ptr<std::function<void(short)>> callback;
    };

    void wake();
    void drainWake();
    // One pass; answers whether a source (task or fd) was handled.
    bool runOnce(Clock::time_point deadline, bool& stopped);
    // Counts the runs under way on the loop's thread; the outermost one's return ends a quit.
    struct Depth {
        RunLoop& loop;
        explicit Depth(RunLoop& l) : loop(l) { ++loop.depth_; }
        ~Depth() {
            if (--loop.depth_ == 0) loop.quitting_ = false;
        }
    };

    std::thread::id thread_;
    int wakeFd_ = -1;
    std::mutex mutex_;
    std::vector<Task> posted_;
    std::map<Id, Timer> timers_;
    std::map<Id, Source> sources_;
    std::map<Id, std::shared_ptr<std::function<bool()>>> checks_;
    Id nextId_ = 1;
    int stopRequests_ = 0;
    std::atomic<bool> quitting_{false};
    int depth_ = 0;
};

}  // namespace platform
