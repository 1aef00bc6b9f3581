/*
 * Runs submitted jobs on a fixed set of threads that share one queue under a mutex. submit()
 * appends at the back and wakes a thread, and work() takes from the back, so the newest job runs
 * first.
 */
#include "platform/photos/PhotoWorkers.h"

#include <algorithm>

namespace platform {

unsigned PhotoWorkers::defaultThreads() {
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency() may answer 0 when the number is unknown.
    return std::clamp(n, 1u, 4u);
}

PhotoWorkers::PhotoWorkers(unsigned threads) {
    for (unsigned i = 0; i < std::max(1u, threads); ++i) threads_.emplace_back([this] { work(); });
}

PhotoWorkers::~PhotoWorkers() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so no worker can miss it between testing its condition and going to
        // sleep.
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

uint64_t PhotoWorkers::submit(Job job) {
    uint64_t id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        jobs_.emplace_back(id, std::move(job));
    }
    wake_.notify_one();
    return id;
}

void PhotoWorkers::cancel(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(jobs_.begin(), jobs_.end(), [id](auto& j) { return j.first == id; });
    if (it != jobs_.end()) jobs_.erase(it);
}

void PhotoWorkers::cancelAll() {
    std::lock_guard lock(mutex_);
    jobs_.clear();
}

size_t PhotoWorkers::pending() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void PhotoWorkers::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.back().second);
            jobs_.pop_back();
        }
        // Run without the lock, so other threads can submit, cancel or take jobs meanwhile.
        job();
    }
}

}  // namespace platform
