/*
 * Resolves a named network service to its host name, port, IPv4 address and TXT record through the
 * thread's AvahiSession. resolveWithTimeout starts a timer and, if the client is running, a
 * resolver; otherwise the session listener starts it later. Success, failure, timeout and a lost
 * daemon all end in finish, which stops everything before telling the delegate. Each object must
 * be used and destroyed on the thread that made it, since sessions and loops are per thread.
 */
#include "platform/net/NetService.h"

#include <arpa/inet.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/net/AvahiSession.h"

namespace platform {

namespace {
// Drops one trailing dot, so "local." and "local" compare equal.
std::string withoutDot(const std::string& s) {
    return !s.empty() && s.back() == '.' ? s.substr(0, s.size() - 1) : s;
}
}  // namespace

struct NetServiceAccess {
    // Avahi's answer, with `self` as a raw pointer: stop() and the destructor free the resolver so
    // that it cannot arrive for a dead object.
    static void resolved(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                         const char*, const char*, const char*, const char* host, const AvahiAddress* a,
                         uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* self) {
        auto& s = *static_cast<NetService*>(self);
        if (event != AVAHI_RESOLVER_FOUND) {
            int code = avahi_client_errno(avahi_service_resolver_get_client(r));
            // Keeps a failure from being reported with code 0, which means success.
            if (code == 0) code = AVAHI_ERR_FAILURE;
            s.finish(false, {code, avahi_strerror(code)});
            return;
        }
        s.hostName_ = host ? std::string(host) : std::string();
        s.port_ = port;
        s.addresses_.clear();
        if (a && a->proto == AVAHI_PROTO_INET) {
            sockaddr_in sin{};
            sin.sin_family = AF_INET;
            // Avahi passes the port in host order, unlike the address below.
            sin.sin_port = htons(port);
            sin.sin_addr.s_addr = a->data.ipv4.address;  // already in network order
            auto* p = reinterpret_cast<const std::uint8_t*>(&sin);
            s.addresses_.emplace_back(p, p + sizeof sin);
        }
        // The list is in the publisher's order; avahi_string_list_serialize
        // would reverse it, so the record is laid out here.
        std::vector<std::uint8_t> record;
        for (AvahiStringList* l = txt; l; l = avahi_string_list_get_next(l)) {
            size_t n = avahi_string_list_get_size(l);
            // Each entry is preceded by a single length byte, so 255 is its limit. The entry "a=1"
            // is stored as 3, 'a', '=', '1'.
            if (n > 255) n = 255;
            record.push_back(static_cast<std::uint8_t>(n));
            auto* text = avahi_string_list_get_text(l);
            record.insert(record.end(), text, text + n);
        }
        s.txt_ = std::move(record);
        s.finish(true, {});
    }
};

NetService::NetService(std::string name, std::string type, std::string domain)
    : name_(std::move(name)), type_(std::move(type)), domain_(std::move(domain)) {
    listener_ = AvahiSession::current().addListener({
        [this] {
            // True only for a resolve that was asked for before the client was running.
            if (resolving_ && !resolver_) startResolver();
        },
        [this](int error) {
            if (!resolving_) return;
            // Free it now: the client it belongs to is about to go.
            if (resolver_) {
                avahi_service_resolver_free(resolver_);
                resolver_ = nullptr;
            }
            finish(false, {error, avahi_strerror(error)});
        },
    });
}

NetService::~NetService() {
    AvahiSession::current().removeListener(listener_);
    if (resolver_) avahi_service_resolver_free(resolver_);
    if (timer_) RunLoop::current().cancel(timer_);
}

bool NetService::isEqual(const NetService& o) const {
    return name_ == o.name_ && withoutDot(type_) == withoutDot(o.type_) &&
           withoutDot(domain_) == withoutDot(o.domain_);
}

// Starts afresh: a resolve in progress is dropped without telling the delegate. The object must be
// owned by a shared_ptr, because shared_from_this is used here.
void NetService::resolveWithTimeout(double timeout) {
    stop();
    resolving_ = true;
    std::weak_ptr<NetService> weak = std::static_pointer_cast<NetService>(shared_from_this());
    timer_ = RunLoop::current().performAfter(timeout, [weak] {
        if (auto s = weak.lock()) {
            // This timer has already fired, so its id is cleared before finish reaches stop(),
            // which would cancel it.
            s->timer_ = 0;
            s->finish(false, {AVAHI_ERR_TIMEOUT, avahi_strerror(AVAHI_ERR_TIMEOUT)});
        }
    });
    auto& session = AvahiSession::current();
    // client() may itself make the client and run the listener above, which then starts the
    // resolver; startResolver copes with being called again.
    if (session.client()) {
        startResolver();
    } else if (int code = session.creationError()) {
        // No daemon to ask at all: fail on the next pass, as a daemon would.
        RunLoop::current().perform([weak, code] {
            if (auto s = weak.lock(); s && s->resolving_) s->finish(false, {code, avahi_strerror(code)});
        });
    }
    // Otherwise the daemon is still coming: the session's listener starts us.
}

void NetService::startResolver() {
    if (resolver_) return;  // already started by the session's "running" news
    AvahiClient* c = AvahiSession::current().client();
    if (!c) return;
    std::string domain = withoutDot(domain_);
    // Negative interface_ and protocol_ values mean any, and a null domain means Avahi's default.
    // Only IPv4 addresses are asked for, matching what resolved() stores.
    resolver_ = avahi_service_resolver_new(
        c, interface_ >= 0 ? interface_ : AVAHI_IF_UNSPEC, protocol_ >= 0 ? protocol_ : AVAHI_PROTO_UNSPEC,
        name_.c_str(), withoutDot(type_).c_str(), domain.empty() ? nullptr : domain.c_str(), AVAHI_PROTO_INET,
        static_cast<AvahiLookupFlags>(0), &NetServiceAccess::resolved, this);
    if (!resolver_) {
        int code = avahi_client_errno(c);
        std::weak_ptr<NetService> weak = std::static_pointer_cast<NetService>(shared_from_this());
        // Reported from the loop, so the delegate is not called from inside resolveWithTimeout.
        // The weak pointer lets the object go in the meantime.
        RunLoop::current().perform([weak, code] {
            if (auto s = weak.lock(); s && s->resolving_) s->finish(false, {code, avahi_strerror(code)});
        });
    }
}

// Ends a resolve silently; with resolving_ false, a later finish does nothing.
void NetService::stop() {
    resolving_ = false;
    if (resolver_) {
        avahi_service_resolver_free(resolver_);
        resolver_ = nullptr;
    }
    if (timer_) {
        RunLoop::current().cancel(timer_);
        timer_ = 0;
    }
}

void NetService::finish(bool resolved, const NetServiceError& error) {
    if (!resolving_) return;
    // Stopping first means one resolve reports at most once, and the delegate may start a new one
    // from its callback without having it stopped here.
    stop();
    // The delegate may drop the last outside reference during the call; this one keeps the object
    // alive until it returns.
    auto keep = shared_from_this();
    auto delegate = delegate_.lock();
    if (!delegate) return;
    if (resolved)
        delegate->netServiceDidResolveAddress(*this);
    else
        delegate->didNotResolve(*this, error);
}

}  // namespace platform
