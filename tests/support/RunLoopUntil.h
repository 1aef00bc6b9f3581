#pragma once

#include <functional>

#include "platform/foundation/RunLoop.h"

// Runs the calling thread's loop until `done` holds or `seconds` pass;
// answers whether it holds.
inline bool runLoopUntil(const std::function<bool()>& done, double seconds) {
    auto& loop = platform::RunLoop::current();
    auto deadline = platform::RunLoop::Clock::now() + platform::RunLoop::toDuration(seconds);
    while (!done()) {
        if (platform::RunLoop::Clock::now() >= deadline) return false;
        loop.runUntil(std::min(deadline, platform::RunLoop::Clock::now() + std::chrono::milliseconds(20)),
                      true);
    }
    return true;
}
