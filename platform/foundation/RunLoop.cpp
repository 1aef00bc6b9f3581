/*
 * Multiplexes posted tasks, timers and file descriptors over one poll() call per pass. Callers
 * change the shared maps under mutex_, and where a sleeping loop must notice the change they then
 * write to the eventfd, which ends the poll. runOnce carries a pass: tasks, due timers, the stop
 * and quit test, then the sleep and the source callbacks. Callbacks sit behind shared pointers, so
 * a pass can copy one out and call it unlocked even if its entry is erased meanwhile.
 */
#include "platform/foundation/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <future>
#include <stdexcept>

namespace platform {

namespace {
// Static initialisation runs on the program's main thread.
const std::thread::id mainThreadId = std::this_thread::get_id();
// Destroyed when its thread ends, so a reference from current() must not outlive the thread.
thread_local std::unique_ptr<RunLoop> threadLoop;
std::mutex mainLoopMutex;
RunLoop* mainLoop = nullptr;  // lives as long as the program
}  // namespace

RunLoop::RunLoop() : thread_(std::this_thread::get_id()) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::runtime_error("eventfd failed");
}

RunLoop::~RunLoop() {
    if (wakeFd_ >= 0) close(wakeFd_);
}

// The main thread is sent to main(), or it would get a second, thread-local loop that other
// threads cannot reach.
RunLoop& RunLoop::current() {
    if (isMainThread()) return main();
    if (!threadLoop) threadLoop.reset(new RunLoop());
    return *threadLoop;
}

RunLoop& RunLoop::main() {
    std::lock_guard lock(mainLoopMutex);
    if (!mainLoop) {
        mainLoop = new RunLoop();
        // The first call may come from another thread, whose id the constructor has just stored;
        // performAndWait compares against this field.
        mainLoop->thread_ = mainThreadId;
    }
    return *mainLoop;
}

bool RunLoop::isMainThread() {
    return std::this_thread::get_id() == mainThreadId;
}

void RunLoop::wake() {
    std::uint64_t one = 1;
    // A full counter already means "awake"; nothing to do on EAGAIN.
    [[maybe_unused]] auto n = write(wakeFd_, &one, sizeof one);
}

// One read resets the counter however many wakes were added. Left unread, it would keep poll()
// returning at once.
void RunLoop::drainWake() {
    std::uint64_t value;
    [[maybe_unused]] auto n = read(wakeFd_, &value, sizeof value);
}

// The task is queued before the wake. The other way round, the loop could wake, find nothing and
// go back to sleep.
void RunLoop::perform(Task task) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
    }
    wake();
}

// Waiting on the loop's own thread would block the very pass that has to run the task, hence the
// direct call. The promise is shared because std::function needs a copyable callable and a promise
// can only be moved.
void RunLoop::performAndWait(Task task) {
    if (std::this_thread::get_id() == thread_) {
        task();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    perform([task = std::move(task), done]() {
        task();
        done->set_value();
    });
    future.wait();
}

// The empty interval marks a one-shot timer. The wake makes a sleeping loop work out its timeout
// again: one asleep for 10 s must notice a new 1 s timer.
RunLoop::Id RunLoop::performAfter(double seconds, Task task) {
    Id id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        timers_[id] = Timer{Clock::now() + toDuration(seconds), {}, std::make_shared<Task>(std::move(task))};
    }
    wake();
    return id;
}

RunLoop::Id RunLoop::addRepeatingTimer(double interval, Task task) {
    Id id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        auto step = toDuration(interval);
        timers_[id] = Timer{Clock::now() + step, step, std::make_shared<Task>(std::move(task))};
    }
    wake();
    return id;
}

// Only the next firing moves; a repeating timer keeps its interval afterwards.
bool RunLoop::rescheduleTimer(Id timer, double seconds) {
    {
        std::lock_guard lock(mutex_);
        auto it = timers_.find(timer);
        if (it == timers_.end()) return false;
        it->second.when = Clock::now() + toDuration(seconds);
        it->second.armed = true;
    }
    wake();
    return true;
}

// No wake is needed: at worst the loop wakes at the old time and finds nothing due.
void RunLoop::cancel(Id timer) {
    std::lock_guard lock(mutex_);
    timers_.erase(timer);
}

RunLoop::Id RunLoop::addSource(int fd, short events, std::function<void(short)> callback) {
    Id id;
    {
        std::lock_guard lock(mutex_);
        // Timers, sources and checks draw on one counter that starts at 1, which leaves 0 free for
        // the wake descriptor in runOnce.
        id = nextId_++;
        sources_[id] = Source{fd, events, std::make_shared<std::function<void(short)>>(std::move(callback))};
    }
    wake();
    return id;
}

// An event mask of 0 pauses the source, since runOnce then leaves its descriptor out of the poll.
void RunLoop::setSourceEvents(Id source, short events) {
    {
        std::lock_guard lock(mutex_);
        auto it = sources_.find(source);
        if (it == sources_.end()) return;
        it->second.events = events;
    }
    wake();
}

void RunLoop::removeSource(Id source) {
    std::lock_guard lock(mutex_);
    sources_.erase(source);
}

RunLoop::Id RunLoop::addPreSleepCheck(std::function<bool()> check) {
    std::lock_guard lock(mutex_);
    Id id = nextId_++;
    checks_[id] = std::make_shared<std::function<bool()>>(std::move(check));
    return id;
}

void RunLoop::removePreSleepCheck(Id check) {
    std::lock_guard lock(mutex_);
    checks_.erase(check);
}

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        // Counted, not flagged: two stops end two nested runs, and a stop made before any run ends
        // the next one.
        ++stopRequests_;
    }
    wake();
}

void RunLoop::quit() {
    quitting_ = true;
    wake();
}

void RunLoop::run() {
    Depth depth(*this);
    bool stopped = false;
    while (!stopped) runOnce(Clock::time_point::max(), stopped);
}

// Makes at least one pass even if the deadline has passed, so work already due still runs. A stop
// outranks a handled source, which outranks the timeout.
RunLoop::Result RunLoop::runUntil(Clock::time_point deadline, bool returnAfterSourceHandled) {
    Depth depth(*this);
    bool stopped = false;
    for (;;) {
        bool handled = runOnce(deadline, stopped);
        if (stopped) return Result::Stopped;
        if (handled && returnAfterSourceHandled) return Result::HandledSource;
        if (Clock::now() >= deadline) return Result::TimedOut;
    }
}

bool RunLoop::hasDueWork() {
    std::vector<pollfd> fds;
    {
        std::lock_guard lock(mutex_);
        if (!posted_.empty() || stopRequests_ > 0) return true;
        auto now = Clock::now();
        for (auto& [id, t] : timers_)
            if (t.armed && t.when <= now) return true;
        for (auto& [id, s] : sources_)
            if (s.events) fds.push_back({s.fd, s.events, 0});
    }
    if (fds.empty()) return false;
    int n = poll(fds.data(), fds.size(), 0);
    return n > 0;
}

bool RunLoop::runOnce(Clock::time_point deadline, bool& stopped) {
    bool handled = false;
    if (quitting_) {
        stopped = true;
        return handled;
    }

    // Posted tasks first: they are what other threads wait on.
    std::vector<Task> tasks;
    {
        std::lock_guard lock(mutex_);
        // Takes the whole batch, so a task that posts itself again waits for the next pass and
        // cannot starve timers and sources.
        tasks.swap(posted_);
    }
    for (auto& task : tasks) {
        task();
        handled = true;
    }

    // Due timers, each once per pass.
    auto now = Clock::now();
    std::vector<std::pair<Id, std::shared_ptr<Task>>> due;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, t] : timers_)
            if (t.armed && t.when <= now) due.emplace_back(id, t.task);
    }
    for (auto& [id, task] : due) {
        {
            std::lock_guard lock(mutex_);
            auto it = timers_.find(id);
            // Cancelled or moved by an earlier callback of this pass.
            if (it == timers_.end() || it->second.task != task || !it->second.armed || it->second.when > now)
                continue;
            // Set before the callback runs, so the callback may cancel or move its own timer.
            // Counting from now drops missed firings: a 1 s timer running 3.5 s late fires once,
            // then again 1 s after this pass.
            if (it->second.interval.count() > 0)
                it->second.when = now + it->second.interval;
            else
                timers_.erase(it);
        }
        (*task)();
    }

    {
        std::lock_guard lock(mutex_);
        if (quitting_) {
            stopped = true;
            return handled;
        }
        if (stopRequests_ > 0) {
            --stopRequests_;
            stopped = true;
            return handled;
        }
    }

    // Sleep until the next timer, the deadline, a source or a wake-up.
    std::vector<std::shared_ptr<std::function<bool()>>> checks;
    std::vector<pollfd> fds;
    std::vector<Id> ids;
    Clock::time_point wakeAt = deadline;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, c] : checks_) checks.push_back(c);
        fds.push_back({wakeFd_, POLLIN, 0});
        // Keeps ids in step with fds, so that ids[i] names the source behind fds[i].
        ids.push_back(0);
        for (auto& [id, s] : sources_) {
            if (!s.events) continue;
            fds.push_back({s.fd, s.events, 0});
            ids.push_back(id);
        }
        for (auto& [id, t] : timers_)
            if (t.armed && t.when < wakeAt) wakeAt = t.when;
        // Tasks may have arrived since the swap above; a wake time of now turns the sleep into a
        // mere look.
        if (!posted_.empty()) wakeAt = Clock::now();
    }
    bool busy = handled;  // tasks may have queued more work: look again at once
    for (auto& c : checks)
        if ((*c)()) busy = true;

    int timeoutMs;
    if (busy) {
        timeoutMs = 0;
    } else if (wakeAt == Clock::time_point::max()) {
        timeoutMs = -1;
    } else {
        // Rounded up, because 0.4 ms cut to 0 would spin until the timer is due. The cap of
        // 86,400,000 ms fits an int; a longer wait just takes another pass.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - Clock::now()).count();
        timeoutMs = left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 24LL * 3600 * 1000));
    }
    int n = poll(fds.data(), fds.size(), timeoutMs);
    // Also covers a poll() interrupted by a signal; the calling loop simply makes another pass.
    if (n <= 0) return handled;

    if (fds[0].revents) drainWake();
    for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        std::shared_ptr<std::function<void(short)>> callback;
        {
            std::lock_guard lock(mutex_);
            auto it = sources_.find(ids[i]);
            if (it == sources_.end()) continue;  // removed by an earlier callback
            callback = it->second.callback;
        }
        (*callback)(fds[i].revents);
        handled = true;
    }
    return handled;
}

}  // namespace platform
