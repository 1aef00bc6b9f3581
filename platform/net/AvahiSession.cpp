/*
 * Connects Avahi's client library to the calling thread's run loop and keeps one client per
 * thread. Avahi calls the AvahiPoll functions to make watches and timeouts, which become loop
 * sources and timers and are also recorded in the session's sets for hasDueWork. Client state
 * changes arrive in onClientState, which updates running_ and tells the listeners. A failed client
 * is replaced from a later loop task, because it cannot be freed inside its own callback.
 */
#include "platform/net/AvahiSession.h"

#include <avahi-client/client.h>
#include <avahi-common/error.h>
#include <avahi-common/watch.h>
#include <poll.h>
#include <sys/time.h>

#include <vector>

#include "platform/foundation/Log.h"

struct AvahiWatch {
    platform::AvahiSession* session;
    int fd;
    AvahiWatchEvent events;
    AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
    AvahiWatchCallback callback;
    void* userdata;
    // 0 while no loop source is registered.
    platform::RunLoop::Id source = 0;
};

struct AvahiTimeout {
    platform::AvahiSession* session;
    AvahiTimeoutCallback callback;
    void* userdata;
    platform::RunLoop::Id timer = 0;
    // `armed` and `when` repeat what the timer knows, so that hasDueWork can tell whether the
    // timeout has expired without asking the loop.
    bool armed = false;
    struct timeval when {};
};

namespace platform {

namespace {

AvahiSession* sessionOf(const AvahiPoll* api) {
    return static_cast<AvahiSession*>(api->userdata);
}

// Avahi's event bits are poll()'s.
short toPoll(AvahiWatchEvent e) {
    return static_cast<short>(e);
}

// Registers the descriptor on first use; after that it only changes the event mask, so a watch has
// one source for its whole life.
void armWatch(AvahiWatch* w) {
    auto& loop = w->session->loop();
    if (w->source) {
        loop.setSourceEvents(w->source, toPoll(w->events));
        return;
    }
    w->source = loop.addSource(w->fd, toPoll(w->events), [w](short revents) {
        w->happened = static_cast<AvahiWatchEvent>(revents);
        // The callback may free the watch: touch nothing after it.
        w->callback(w, w->fd, static_cast<AvahiWatchEvent>(revents), w->userdata);
    });
}

AvahiWatch* watchNew(const AvahiPoll* api, int fd, AvahiWatchEvent event, AvahiWatchCallback cb,
                     void* userdata) {
    auto* w = new AvahiWatch{sessionOf(api), fd, event, static_cast<AvahiWatchEvent>(0), cb, userdata};
    w->session->watches.insert(w);
    armWatch(w);
    return w;
}

void watchUpdate(AvahiWatch* w, AvahiWatchEvent event) {
    w->events = event;
    armWatch(w);
}

// Answers the events last delivered, not the ones being waited for.
AvahiWatchEvent watchGetEvents(AvahiWatch* w) {
    return w->happened;
}

// The source's lambda holds the raw pointer `w`, so the source must go before the watch is
// deleted.
void watchFree(AvahiWatch* w) {
    if (w->source) w->session->loop().removeSource(w->source);
    w->session->watches.erase(w);
    delete w;
}

// Negative once `tv` has passed. With now at 9.9 s and tv at 10.2 s, this is 1 + (200000 - 900000)
// / 1e6 = 0.3.
double secondsUntil(const struct timeval& tv) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<double>(tv.tv_sec - now.tv_sec) + static_cast<double>(tv.tv_usec - now.tv_usec) / 1e6;
}

// Replaces any pending timer; a null `tv` leaves the timeout disarmed but alive. A time already
// past gets a delay of 0, so the callback still comes from the loop and not from inside this call.
void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv) {
    auto& loop = t->session->loop();
    if (t->timer) {
        loop.cancel(t->timer);
        t->timer = 0;
    }
    t->armed = tv != nullptr;
    if (!tv) return;
    t->when = *tv;
    double delay = secondsUntil(*tv);
    t->timer = loop.performAfter(delay < 0 ? 0 : delay, [t] {
        // Cleared before the callback: if it re-arms t, clearing afterwards would wipe out the new
        // timer's id.
        t->timer = 0;
        t->armed = false;
        t->callback(t, t->userdata);  // may free or re-arm t
    });
}

AvahiTimeout* timeoutNew(const AvahiPoll* api, const struct timeval* tv, AvahiTimeoutCallback cb,
                         void* userdata) {
    auto* t = new AvahiTimeout{sessionOf(api), cb, userdata};
    t->session->timeouts.insert(t);
    timeoutUpdate(t, tv);
    return t;
}

void timeoutFree(AvahiTimeout* t) {
    if (t->timer) t->session->loop().cancel(t->timer);
    t->session->timeouts.erase(t);
    delete t;
}

}  // namespace

AvahiSession& AvahiSession::current() {
    // The main thread's session lives as long as the program, like its loop:
    // browsers and services held by globals go only after thread-locals have.
    if (RunLoop::isMainThread()) {
        static AvahiSession* mainSession = new AvahiSession();
        return *mainSession;
    }
    // The thread's loop must outlive the session (thread-locals go in reverse order of making).
    RunLoop::current();
    thread_local std::unique_ptr<AvahiSession> session;
    if (!session) session.reset(new AvahiSession());
    return *session;
}

AvahiSession::AvahiSession() : loop_(RunLoop::current()) {
    poll_ = new AvahiPoll{this,      watchNew,   watchUpdate,   watchGetEvents,
                          watchFree, timeoutNew, timeoutUpdate, timeoutFree};
}

AvahiSession::~AvahiSession() {
    // Freeing the client calls watchFree and timeoutFree through poll_, so poll_ must still exist
    // here.
    if (client_) avahi_client_free(client_);
    delete poll_;
}

void AvahiSession::connect() {
    int error = 0;
    // NO_FAIL: with the bus there but no daemon yet, the client waits for it.
    AvahiClient* c =
        avahi_client_new(poll_, AVAHI_CLIENT_NO_FAIL,
                         reinterpret_cast<AvahiClientCallback>(&AvahiSession::onClientState), this, &error);
    if (!c) {
        creationError_ = error;
        platform::log("avahi: no client: {}", avahi_strerror(error));
        return;
    }
    creationError_ = 0;
    client_ = c;
}

// avahi_client_new may report the running state before it returns, so even the call that makes the
// client can answer it. A client that exists but is not running yet gives null.
AvahiClient* AvahiSession::client() {
    if (!client_) connect();
    return running_ ? client_ : nullptr;
}

void AvahiSession::onClientState(AvahiClient* c, int state, void* self) {
    auto& s = *static_cast<AvahiSession*>(self);
    // The first call comes from inside avahi_client_new, before it returns.
    s.client_ = c;
    switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            if (s.running_) return;
            s.running_ = true;
            {
                // Calls go through a copy of the list, so a callback may add or remove listeners
                // without upsetting the iteration. The shared pointers keep each Listener alive
                // during its own call.
                std::vector<std::shared_ptr<Listener>> ls;
                for (auto& [id, l] : s.listeners_) ls.push_back(l);
                for (auto& l : ls)
                    if (l->running) l->running();
            }
            break;
        case AVAHI_CLIENT_FAILURE:
            s.clientLost(avahi_client_errno(c));
            break;
        case AVAHI_CLIENT_CONNECTING:
            // The daemon went away while we had no failure from it (bus restart).
            if (s.running_) {
                // Cleared before the listeners are told, so that client() already answers null if
                // they ask. The client itself is kept and may report running again.
                s.running_ = false;
                std::vector<std::shared_ptr<Listener>> ls;
                for (auto& [id, l] : s.listeners_) ls.push_back(l);
                for (auto& l : ls)
                    if (l->lost) l->lost(AVAHI_ERR_DISCONNECTED);
            }
            break;
        default:
            break;
    }
}

void AvahiSession::clientLost(int error) {
    bool wasRunning = running_;
    running_ = false;
    if (wasRunning) {
        std::vector<std::shared_ptr<Listener>> ls;
        for (auto& [id, l] : listeners_) ls.push_back(l);
        for (auto& l : ls)
            if (l->lost) l->lost(error);
    }
    // A client that failed is of no further use: replace it once Avahi has
    // returned from the callback that told us.
    AvahiClient* dead = client_;
    // Two failures of one client can queue two tasks; the comparison lets the second do nothing
    // once the first has replaced it. If connect fails, client_ stays null and the next client()
    // call tries again.
    loop_.perform([this, dead] {
        if (client_ != dead) return;
        avahi_client_free(dead);
        client_ = nullptr;
        connect();
    });
}

// A listener added while the client is already running is not told so; its owner has to ask
// client() itself. Ids count up and are not reused.
AvahiSession::ListenerId AvahiSession::addListener(Listener listener) {
    auto id = nextListener_++;
    listeners_[id] = std::make_shared<Listener>(std::move(listener));
    return id;
}

void AvahiSession::removeListener(ListenerId id) {
    listeners_.erase(id);
}

// Looks without waiting or dispatching anything: expired timeouts first, then a poll with a
// timeout of 0. Watches with an empty event mask are left out, and a failing poll counts as no
// work.
bool AvahiSession::hasDueWork() const {
    std::vector<pollfd> fds;
    for (auto* w : watches)
        if (w->events) fds.push_back({w->fd, toPoll(w->events), 0});
    for (auto* t : timeouts)
        if (t->armed && secondsUntil(t->when) <= 0) return true;
    if (fds.empty()) return false;
    return ::poll(fds.data(), fds.size(), 0) > 0;
}

}  // namespace platform
