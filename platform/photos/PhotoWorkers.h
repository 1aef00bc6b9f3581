#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// A few worker threads that decode photos for the picker, newest request first: the cells
// on screen asked last, and a row scrolled past waits behind them. A job posts its result
// to the main run loop itself. Destroying the workers drops the jobs not yet started and
// waits for those running.
class PhotoWorkers {
public:
    using Job = std::function<void()>;

    explicit PhotoWorkers(unsigned threads = defaultThreads());
    ~PhotoWorkers();
    PhotoWorkers(const PhotoWorkers&) = delete;
    PhotoWorkers& operator=(const PhotoWorkers&) = delete;

    // Answers an id for cancel().
    uint64_t submit(Job job);
    // Drops a job that has not started (a started one runs to its end).
    void cancel(uint64_t id);
    void cancelAll();
    size_t pending() const;

    static unsigned defaultThreads();

private:
    void work();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<uint64_t, Job>> jobs_;
    std::vector<std::thread> threads_;
    uint64_t nextId_ = 1;
    bool stopping_ = false;
};

}  // namespace platform
