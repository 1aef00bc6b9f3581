#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>

#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

// Whether an IPv4 target address can be reached from this host, read from the
// kernel's routing tables over rtnetlink, with a callback on the run loop when
// the answer changes.
//
// The flags, as this layer defines them on Linux:
// - Reachable: the kernel has a route to the target (a unicast or local
//   route; a default route counts). Blackhole, unreachable and prohibit
//   routes, and no route at all, leave it clear.
// - ConnectionRequired: there is such a route but its outgoing interface has
//   no carrier (not IFF_RUNNING), or the route is marked link-down.
// - IsLocalAddress: the target is one of this host's own addresses.
// - IsDirect: the route has no gateway (the target is on a directly attached link).
// - TransientConnection and the on-demand flags never occur here.
// The kernel does not announce carrier changes as route changes, so the
// answer is read again after every link, address and route message.
class Reachability : public Object {
public:
    enum Flag : std::uint32_t {
        TransientConnection = 1u << 0,
        Reachable = 1u << 1,
        ConnectionRequired = 1u << 2,
        IsLocalAddress = 1u << 16,
        IsDirect = 1u << 17,
    };
    // A plain function, as the system hands it over; info is passed back as given.
    using Callback = void (*)(Reachability& target, std::uint32_t flags, void* info);

    // Null unless address is an IPv4 socket address.
    static std::shared_ptr<Reachability> createWithAddress(const struct sockaddr* address);
    ~Reachability() override;

    void setCallback(Callback callback, void* info);
    // Starts watching the kernel's messages on `loop`; the callback runs there
    // whenever the flags differ from the last reading. Answers success.
    bool scheduleWithRunLoop(RunLoop& loop);
    bool unscheduleFromRunLoop(RunLoop& loop);
    // Reads the flags now; answers false when the kernel could not be asked.
    bool getFlags(std::uint32_t& flags) const;

    explicit Reachability(const sockaddr_in& target);

private:
    void onMessages();
    void settle();

    sockaddr_in target_{};
    Callback callback_ = nullptr;
    void* info_ = nullptr;
    int socket_ = -1;
    RunLoop* loop_ = nullptr;
    RunLoop::Id source_ = 0;
    RunLoop::Id settleTimer_ = 0;
    std::uint32_t last_ = 0;
    bool lastValid_ = false;
};

}  // namespace platform
