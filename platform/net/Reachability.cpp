/*
 * Answers whether an IPv4 target is reachable by asking the kernel over rtnetlink, and reports
 * changes through a callback. getFlags() combines a route lookup with the state of the outgoing
 * link, each asked on a short-lived socket. Once scheduled, a second, long-lived socket receives
 * change messages; these only start a settle timer, after which the flags are read again and
 * compared with the last reading. The messages therefore serve as a trigger and never as the
 * source of the answer.
 */
#include "platform/net/Reachability.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Messages of one change come in a burst of a few milliseconds; reading the
// tables once the burst is over keeps half-done states from being reported.
constexpr double settleDelay = 0.05;

// One request to the kernel and the first answer to it, on a socket of its own.
bool ask(const void* request, size_t length, std::vector<char>& answer) {
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    // The zeroed nl_pid addresses the message to the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool ok = sendto(fd, request, length, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
              static_cast<ssize_t>(length);
    if (ok) {
        pollfd p{fd, POLLIN, 0};
        // The kernel answers at once; the bound only guards against a hang.
        ok = poll(&p, 1, 1000) == 1;
    }
    if (ok) {
        answer.assign(32768, 0);
        ssize_t n = recv(fd, answer.data(), answer.size(), 0);
        ok = n > 0;
        // Cut to the bytes received, so that the callers' NLMSG_OK checks measure against real
        // data and not the whole buffer.
        if (ok) answer.resize(static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}

struct RouteAnswer {
    bool found = false;
    unsigned char type = 0;
    unsigned flags = 0;
    bool gateway = false;
    int oif = 0;
};

// false: the kernel could not be asked. A lookup the kernel refuses (no route)
// is a successful reading with found == false.
bool lookupRoute(const in_addr& target, RouteAnswer& out) {
    // Header, route message and attribute space lie in one block, since the kernel expects them
    // back to back. With the 4-byte target the sizes are 16 + 12 = 28 for header and message, then
    // 8 for the attribute: 36 bytes sent.
    struct {
        nlmsghdr h;
        rtmsg r;
        char attrs[64];
    } req{};
    req.h.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    req.h.nlmsg_type = RTM_GETROUTE;
    req.h.nlmsg_flags = NLM_F_REQUEST;
    req.h.nlmsg_seq = 1;
    req.r.rtm_family = AF_INET;
    // A 32-bit prefix asks for the route to this one address.
    req.r.rtm_dst_len = 32;
    auto* rta = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&req) + NLMSG_ALIGN(req.h.nlmsg_len));
    rta->rta_type = RTA_DST;
    rta->rta_len = RTA_LENGTH(sizeof target);
    std::memcpy(RTA_DATA(rta), &target, sizeof target);
    // The attribute is placed at the old length, so the length may grow only after it has been
    // written.
    req.h.nlmsg_len = NLMSG_ALIGN(req.h.nlmsg_len) + RTA_ALIGN(rta->rta_len);

    std::vector<char> answer;
    if (!ask(&req, req.h.nlmsg_len, answer)) return false;
    auto* h = reinterpret_cast<nlmsghdr*>(answer.data());
    if (!NLMSG_OK(h, answer.size())) return false;
    if (h->nlmsg_type == NLMSG_ERROR) return true;  // no usable route
    if (h->nlmsg_type != RTM_NEWROUTE) return false;
    auto* r = static_cast<rtmsg*>(NLMSG_DATA(h));
    out.found = true;
    out.type = r->rtm_type;
    out.flags = r->rtm_flags;
    int len = static_cast<int>(RTM_PAYLOAD(h));
    // RTA_NEXT reduces len as it advances, and RTA_OK stops the walk when the remainder cannot
    // hold another attribute.
    for (auto* a = RTM_RTA(r); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
        if (a->rta_type == RTA_OIF) out.oif = *static_cast<int*>(RTA_DATA(a));
        if (a->rta_type == RTA_GATEWAY) out.gateway = true;
    }
    return true;
}

// The interface's flags (IFF_*), or -1 when it could not be read.
long linkFlags(int index) {
    struct {
        nlmsghdr h;
        ifinfomsg i;
    } req{};
    req.h.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    req.h.nlmsg_type = RTM_GETLINK;
    req.h.nlmsg_flags = NLM_F_REQUEST;
    req.h.nlmsg_seq = 2;
    req.i.ifi_family = AF_UNSPEC;
    req.i.ifi_index = index;
    std::vector<char> answer;
    if (!ask(&req, req.h.nlmsg_len, answer)) return -1;
    auto* h = reinterpret_cast<nlmsghdr*>(answer.data());
    // An error reply, for instance for an index that no longer exists, also ends as -1, which
    // getFlags() treats as a link without carrier.
    if (!NLMSG_OK(h, answer.size()) || h->nlmsg_type != RTM_NEWLINK) return -1;
    return static_cast<long>(static_cast<ifinfomsg*>(NLMSG_DATA(h))->ifi_flags);
}

}  // namespace

Reachability::Reachability(const sockaddr_in& target) : target_(target) {}

std::shared_ptr<Reachability> Reachability::createWithAddress(const struct sockaddr* address) {
    // The caller must supply a full sockaddr_in behind an AF_INET address, because that many bytes
    // are copied.
    if (!address || address->sa_family != AF_INET) return nullptr;
    sockaddr_in sin;
    std::memcpy(&sin, address, sizeof sin);
    return std::make_shared<Reachability>(sin);
}

Reachability::~Reachability() {
    // The loop's source captures a raw `this` and must not outlive the object; loop_ is not owned
    // and has to live as long as the schedule.
    if (loop_) unscheduleFromRunLoop(*loop_);
}

void Reachability::setCallback(Callback callback, void* info) {
    callback_ = callback;
    info_ = info;
}

// A failed lookup leaves flags at 0 and answers false; a missing or blackhole route gives 0 and
// true. A local address on a running interface yields Reachable, IsLocalAddress and IsDirect,
// 0x30002 in all.
bool Reachability::getFlags(std::uint32_t& flags) const {
    flags = 0;
    RouteAnswer route;
    if (!lookupRoute(target_.sin_addr, route)) return false;
    if (!route.found || (route.type != RTN_UNICAST && route.type != RTN_LOCAL)) return true;
    flags |= Reachable;
    if (route.type == RTN_LOCAL) flags |= IsLocalAddress;
    if (!route.gateway) flags |= IsDirect;
    if (route.flags & RTNH_F_LINKDOWN) flags |= ConnectionRequired;
    // Without an outgoing interface in the answer, oif is 0 and the link check is skipped.
    if (route.oif > 0) {
        long lf = linkFlags(route.oif);
        if (lf < 0 || !(lf & IFF_RUNNING)) flags |= ConnectionRequired;
    }
    return true;
}

bool Reachability::scheduleWithRunLoop(RunLoop& loop) {
    if (loop_) return false;
    socket_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (socket_ < 0) return false;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(socket_);
        socket_ = -1;
        return false;
    }
    loop_ = &loop;
    // The first reading comes after the bind, so a change in between is already queued on the
    // socket and leads to a new comparison. It also sets the baseline, and no callback runs for
    // it.
    lastValid_ = getFlags(last_);
    source_ = loop.addSource(socket_, POLLIN, [this](short) { onMessages(); });
    return true;
}

bool Reachability::unscheduleFromRunLoop(RunLoop& loop) {
    if (loop_ != &loop) return false;
    // The source goes before the descriptor is closed, so the loop never watches a closed or
    // reused number. Cancelling the timer drops a change that was still settling.
    loop.removeSource(source_);
    if (settleTimer_) loop.cancel(settleTimer_);
    settleTimer_ = 0;
    source_ = 0;
    close(socket_);
    socket_ = -1;
    loop_ = nullptr;
    return true;
}

void Reachability::onMessages() {
    char buffer[16384];
    // Drain the burst; what the messages say does not matter, only that the
    // tables changed. ENOBUFS (messages lost) means the same.
    for (int i = 0; i < 1000; ++i) {
        ssize_t n = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno != ENOBUFS) break;
        if (n == 0) break;
    }
    // The delay counts from the first message and is not extended: messages at 0 and 30 ms give
    // one reading at about 50 ms, and one at 60 ms starts a new timer.
    if (!settleTimer_) {
        std::weak_ptr<Reachability> weak = std::static_pointer_cast<Reachability>(shared_from_this());
        settleTimer_ = loop_->performAfter(settleDelay, [weak] {
            if (auto self = weak.lock()) {
                self->settleTimer_ = 0;
                self->settle();
            }
        });
    }
}

void Reachability::settle() {
    std::uint32_t flags = 0;
    bool valid = getFlags(flags);
    // Validity is compared too, so going from "no route" to "could not ask" calls back even though
    // flags is 0 both times.
    if (valid == lastValid_ && flags == last_) return;
    // Stored before the callback, which may itself reschedule this object and so replace the
    // baseline.
    last_ = flags;
    lastValid_ = valid;
    if (callback_) callback_(*this, flags, info_);
}

}  // namespace platform
