#pragma once

#include <cstddef>
#include <functional>

#include "platform/foundation/RunLoop.h"

namespace platform {

// How the main thread waits for an answer (a web engine call): the main run loop goes on
// inside the handler that asked, so timers, answers and the window's drawing go on too. Input
// does not: a handler that waits is still running, and an input handed to handlers then would
// enter it (or another one) again half way. So while a wait is under way every input is held,
// in order, and handed on once the handler that waited has returned to the outermost run.
//
// An input meant to leave (Cancel, Back, Stop, Escape) must not sit behind a wait that may
// last seconds: it gives up every wait under way, whose callers then answer as failed, and
// is handed on as soon as they have returned. While such an input is handled, a wait it
// starts itself lasts at most a short grace: the way out never waits on a page that may
// never answer. Main thread only.
class Wait {
public:
    enum class Result { Answered, TimedOut, GivenUp, ProgramEnding };

    // Serves the main run loop until `answered` holds, the deadline passes, the wait is given
    // up or the program is asked to end. `answered` is looked at again after each posted task
    // or source the loop handles (not after timers: an answer comes as one of those).
    static Result until(const std::function<bool()>& answered, RunLoop::Clock::time_point deadline);

    // An input for the handlers: handled now, or held while a wait is under way (or inputs
    // held earlier are still to be handed on). `endsWaits`: an input meant to leave.
    static void input(std::function<void()> handle, bool endsWaits = false);

    static bool underWay();
    static size_t heldInputs();
    // Every wait under way answers GivenUp.
    static void giveUp();
    // Bumped by each giveUp: a caller that sees it change knows its work was given up.
    static unsigned giveUps();

    // How long a wait started by an input meant to leave may last, in seconds.
    static constexpr double LeavingGrace = 0.1;
};

}  // namespace platform
