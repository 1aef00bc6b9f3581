#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "platform/foundation/RunLoop.h"

struct AvahiClient;
struct AvahiWatch;
struct AvahiTimeout;
struct AvahiPoll;

namespace platform {

// The calling thread's connection to the Avahi daemon: an AvahiPoll whose
// watches and timeouts are sources and timers of that thread's run loop, and
// one client shared by every browser and service of the thread. A daemon that
// goes away and comes back gets a new client; listeners hear of both.
class AvahiSession {
public:
    static AvahiSession& current();
    ~AvahiSession();
    AvahiSession(const AvahiSession&) = delete;
    AvahiSession& operator=(const AvahiSession&) = delete;

    // The running client, or null while there is none (daemon absent or
    // still starting). Makes a client when there is none yet.
    AvahiClient* client();
    // Why the last attempt to make a client failed (an Avahi error code), 0 when it did not.
    int creationError() const { return creationError_; }

    struct Listener {
        std::function<void()> running;  // the client is (again) running
        std::function<void(int)> lost;  // the client went away: free every object made on it now
    };
    using ListenerId = std::uint64_t;
    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);

    // True while the daemon connection has work due right now: a watched
    // descriptor is readable or a timeout has expired. Events that arrive
    // while this holds belong to the same burst.
    bool hasDueWork() const;

    RunLoop& loop() { return loop_; }

private:
    AvahiSession();
    void connect();
    static void onClientState(AvahiClient* c, int state, void* self);
    void clientLost(int error);

    RunLoop& loop_;
    AvahiPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    bool running_ = false;
    int creationError_ = 0;
    std::map<ListenerId, std::shared_ptr<Listener>> listeners_;
    ListenerId nextListener_ = 1;

public:
    // The poll adapter's bookkeeping; kept here so hasDueWork can see it.
    std::set<AvahiWatch*> watches;
    std::set<AvahiTimeout*> timeouts;
};

}  // namespace platform
