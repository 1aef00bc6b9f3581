#include "platform/foundation/Wait.h"

#include <deque>

namespace platform {

namespace {

struct Held {
    std::function<void()> handle;
    bool endsWaits = false;
};

struct State {
    int depth = 0;     // waits under way
    int handling = 0;  // inputs being handled
    int leaving = 0;   // of those, inputs meant to leave
    unsigned giveUps = 0;
    bool deliveryPosted = false;
    std::deque<Held> held;
};

State& state() {
    static State s;
    return s;
}

void deliverHeld();

// From the outermost run: a posted task runs only in a pass of the loop, and deliverHeld
// itself checks that no wait and no handler is under way.
void postDelivery() {
    auto& s = state();
    if (s.deliveryPosted) return;
    s.deliveryPosted = true;
    RunLoop::main().perform([] {
        state().deliveryPosted = false;
        deliverHeld();
    });
}

void handleInput(Held& input) {
    auto& s = state();
    ++s.handling;
    if (input.endsWaits) ++s.leaving;
    input.handle();
    if (input.endsWaits) --s.leaving;
    --s.handling;
    if (s.handling == 0 && s.depth == 0 && !s.held.empty()) postDelivery();
}

void deliverHeld() {
    auto& s = state();
    while (!s.held.empty() && s.depth == 0 && s.handling == 0) {
        Held next = std::move(s.held.front());
        s.held.pop_front();
        handleInput(next);
    }
}

}  // namespace

Wait::Result Wait::until(const std::function<bool()>& answered, RunLoop::Clock::time_point deadline) {
    auto& s = state();
    bool graced = false;
    if (s.leaving > 0) {
        auto grace = RunLoop::Clock::now() + RunLoop::toDuration(LeavingGrace);
        if (grace < deadline) {
            deadline = grace;
            graced = true;
        }
    }
    unsigned giveUpsBefore = s.giveUps;
    ++s.depth;
    Result result;
    for (;;) {
        if (answered()) {
            result = Result::Answered;
            break;
        }
        if (s.giveUps != giveUpsBefore) {
            result = Result::GivenUp;
            break;
        }
        if (RunLoop::Clock::now() >= deadline) {
            result = graced ? Result::GivenUp : Result::TimedOut;
            break;
        }
        if (RunLoop::main().runUntil(deadline, true) == RunLoop::Result::Stopped) {
            result = Result::ProgramEnding;
            break;
        }
    }
    if (--s.depth == 0 && s.handling == 0 && !s.held.empty()) postDelivery();
    return result;
}

void Wait::input(std::function<void()> handle, bool endsWaits) {
    auto& s = state();
    if (endsWaits && s.depth > 0) giveUp();
    Held input{std::move(handle), endsWaits};
    if (s.depth > 0 || s.handling > 0 || !s.held.empty()) {
        s.held.push_back(std::move(input));
        if (s.depth == 0 && s.handling == 0) postDelivery();
        return;
    }
    handleInput(input);
}

bool Wait::underWay() {
    return state().depth > 0;
}

size_t Wait::heldInputs() {
    return state().held.size();
}

void Wait::giveUp() {
    ++state().giveUps;
    // The waits look again at once, also when this came from inside a pass about to sleep.
    RunLoop::main().perform([] {});
}

unsigned Wait::giveUps() {
    return state().giveUps;
}

}  // namespace platform
