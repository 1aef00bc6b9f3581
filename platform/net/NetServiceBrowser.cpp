/*
 * Turns Avahi's browser callbacks into found and removed events for a delegate. A search opens an
 * Avahi browser on the session's client; its events update known_, and the net changes pass
 * through queue() and scheduleFlush() to flush(), which delivers them in batches on a later run
 * loop pass. The session listener starts a waiting search once the daemon runs, and reports the
 * known services as removed when the daemon is lost. stop() raises generation_, which lets a
 * delivery in progress notice that its search has ended.
 */
#include "platform/net/NetServiceBrowser.h"

#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

#include "platform/net/AvahiSession.h"

namespace platform {

namespace {
std::string withoutDot(const std::string& s) {
    return !s.empty() && s.back() == '.' ? s.substr(0, s.size() - 1) : s;
}
std::string withDot(const std::string& s) {
    return s.empty() || s.back() == '.' ? s : s + ".";
}
}  // namespace

struct NetServiceBrowserAccess {
    static void event(AvahiServiceBrowser* b, AvahiIfIndex interface, AvahiProtocol protocol,
                      AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                      AvahiLookupResultFlags, void* self) {
        // `self` is the `this` handed to avahi_service_browser_new. The destructor frees the
        // browser, so no event reaches a destroyed object.
        auto& br = *static_cast<NetServiceBrowser*>(self);
        switch (event) {
            case AVAHI_BROWSER_NEW: {
                auto key = std::make_tuple(std::string(name), std::string(type), std::string(domain));
                auto it = br.known_.find(key);
                if (it != br.known_.end()) {
                    // A further sighting of a known service only adds an origin. Seen on interface
                    // 2 over IPv4 and then over IPv6, a service holds two origins but is reported
                    // found once.
                    it->second.origins.insert({interface, protocol});
                    return;
                }
                // The service carries the dotted type and domain, while the key keeps Avahi's own
                // spelling so that a later REMOVE finds the same entry.
                auto service = std::make_shared<NetService>(name, withDot(type), withDot(domain));
                service->setOrigin(interface, protocol);
                br.known_[key] = {service, {{interface, protocol}}};
                br.queue(true, service);
                break;
            }
            case AVAHI_BROWSER_REMOVE: {
                auto key = std::make_tuple(std::string(name), std::string(type), std::string(domain));
                auto it = br.known_.find(key);
                if (it == br.known_.end()) return;
                // Removal is reported with the last origin: of two origins, the first REMOVE
                // leaves one and returns below, the second empties the set and goes on.
                it->second.origins.erase({interface, protocol});
                if (!it->second.origins.empty()) return;
                auto service = it->second.service;
                br.known_.erase(it);
                br.queue(false, service);
                break;
            }
            case AVAHI_BROWSER_FAILURE: {
                // The error is read through the browser's client, so this has to come before the
                // browser is freed.
                int code = avahi_client_errno(avahi_service_browser_get_client(b));
                br.freeAvahiBrowser();
                // With searching_ cleared, the session's running callback does not start this
                // search again.
                br.searching_ = false;
                std::weak_ptr<NetServiceBrowser> weak =
                    std::static_pointer_cast<NetServiceBrowser>(br.shared_from_this());
                RunLoop::current().perform([weak, code] {
                    if (auto s = weak.lock())
                        if (auto d = s->delegate_.lock()) d->didNotSearch(*s, {code, avahi_strerror(code)});
                });
                break;
            }
            case AVAHI_BROWSER_CACHE_EXHAUSTED:
            case AVAHI_BROWSER_ALL_FOR_NOW:
                // Either event ends the first burst, whichever comes first. A flush that ran
                // before this returned without rescheduling itself, so events held back need a new
                // one.
                if (!br.cacheExhausted_) {
                    br.cacheExhausted_ = true;
                    if (!br.pending_.empty()) br.scheduleFlush();
                }
                break;
            default:
                break;
        }
    }
};

NetServiceBrowser::NetServiceBrowser() {
    listener_ = AvahiSession::current().addListener({
        [this] {
            if (searching_ && !browser_) startAvahiBrowser();
        },
        [this](int) { daemonLost(); },
    });
}

NetServiceBrowser::~NetServiceBrowser() {
    // The listener's callbacks capture a raw `this`, so they must be gone before the object is.
    AvahiSession::current().removeListener(listener_);
    freeAvahiBrowser();
}

void NetServiceBrowser::searchForServicesOfType(const std::string& type, const std::string& domain) {
    // Ends a running search first, including its stop notice to the delegate, and drops its
    // undelivered events.
    stop();
    type_ = type;
    domain_ = domain;
    searching_ = true;
    auto self = std::static_pointer_cast<NetServiceBrowser>(shared_from_this());
    if (auto d = delegate_.lock()) d->netServiceBrowserWillSearch(*this);
    auto& session = AvahiSession::current();
    if (session.client()) {
        startAvahiBrowser();
    } else if (int code = session.creationError()) {
        searching_ = false;
        std::weak_ptr<NetServiceBrowser> weak = self;
        auto generation = generation_;
        RunLoop::current().perform([weak, code, generation] {
            auto s = weak.lock();
            // A stop() or a new search before this runs has changed generation_, and the old
            // failure is then not reported.
            if (!s || s->generation_ != generation) return;
            if (auto d = s->delegate_.lock()) d->didNotSearch(*s, {code, avahi_strerror(code)});
        });
    }
    // Otherwise the daemon is not there yet; the search starts when it is.
}

void NetServiceBrowser::startAvahiBrowser() {
    // The session's "running" news may already have started it (the first
    // client reports running from inside its own creation).
    if (browser_) return;
    AvahiClient* c = AvahiSession::current().client();
    if (!c) return;
    // A new browser reports the daemon's known services afresh, so its first burst is held back
    // again until the cache news arrives.
    cacheExhausted_ = false;
    std::string domain = withoutDot(domain_);
    browser_ =
        avahi_service_browser_new(c, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, withoutDot(type_).c_str(),
                                  domain.empty() ? nullptr : domain.c_str(), static_cast<AvahiLookupFlags>(0),
                                  &NetServiceBrowserAccess::event, this);
    if (!browser_) {
        int code = avahi_client_errno(c);
        searching_ = false;
        std::weak_ptr<NetServiceBrowser> weak =
            std::static_pointer_cast<NetServiceBrowser>(shared_from_this());
        auto generation = generation_;
        RunLoop::current().perform([weak, code, generation] {
            auto s = weak.lock();
            if (!s || s->generation_ != generation) return;
            if (auto d = s->delegate_.lock()) d->didNotSearch(*s, {code, avahi_strerror(code)});
        });
    }
}

void NetServiceBrowser::freeAvahiBrowser() {
    if (browser_) avahi_service_browser_free(browser_);
    browser_ = nullptr;
}

void NetServiceBrowser::stop() {
    // Taken before the fields are cleared, so that a stop() without a search in progress stays
    // silent.
    bool was = searching_ || browser_;
    ++generation_;
    searching_ = false;
    freeAvahiBrowser();
    // Forgotten services are not reported as removed; the stop notice stands for all of them.
    known_.clear();
    pending_.clear();
    if (was)
        if (auto d = delegate_.lock()) d->netServiceBrowserDidStopSearch(*this);
}

// searching_ stays set, which is what makes the running callback resume the search with a new
// browser.
void NetServiceBrowser::daemonLost() {
    // The browser belongs to the client that is going: free it first. Every
    // service we knew is gone with the daemon; the ones still there come
    // back as found once a new daemon answers.
    freeAvahiBrowser();
    for (auto& [key, k] : known_) queue(false, k.service);
    known_.clear();
}

void NetServiceBrowser::queue(bool found, std::shared_ptr<NetService> service) {
    pending_.push_back({found, std::move(service)});
    scheduleFlush();
}

void NetServiceBrowser::scheduleFlush() {
    if (flushScheduled_) return;
    flushScheduled_ = true;
    // The closure uses a raw `this`; alive_ is owned by the object alone, so the weak pointer
    // expires with it and the closure then touches nothing.
    std::weak_ptr<bool> alive = alive_;
    RunLoop::current().perform([this, alive] {
        if (alive.expired()) return;
        flushScheduled_ = false;
        flush();
    });
}

void NetServiceBrowser::flush() {
    if (pending_.empty()) return;
    // The first burst is handed on whole; the daemon's news ends it.
    if (!cacheExhausted_ && browser_) return;
    // While the daemon connection still has something for us, the burst is
    // not over: look again on the next pass.
    if (AvahiSession::current().hasDueWork()) {
        scheduleFlush();
        return;
    }
    // The batch is moved out because a delegate call can reach stop(), which clears pending_, or
    // cause new events to be queued while the loop runs.
    auto batch = std::move(pending_);
    pending_.clear();
    // Keeps this object alive should the delegate drop its last reference during a call.
    auto self = shared_from_this();
    auto generation = generation_;
    for (size_t i = 0; i < batch.size(); ++i) {
        if (generation_ != generation) return;  // stopped or restarted by the delegate
        auto d = delegate_.lock();
        if (!d) return;
        // A batch of three is delivered with moreComing true, true and false.
        bool moreComing = i + 1 < batch.size();
        if (batch[i].found)
            d->didFindService(*this, batch[i].service, moreComing);
        else
            d->didRemoveService(*this, batch[i].service, moreComing);
    }
}

}  // namespace platform
