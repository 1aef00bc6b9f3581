/*
 * Turns the platform's reachability flags for the link-local network into one yes/no state and
 * tells subscribers when it flips. The constructor and the platform's callback both lead to
 * reachabilityChanged(), which reads the flags afresh, compares the result with the stored state
 * and notifies only on a difference.
 */
#include "WiFiReachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "platform/foundation/RunLoop.h"

std::shared_ptr<WiFiReachability> wifiReachability;

WiFiReachability::WiFiReachability() {
    // The link-local network, 169.254.0.0.
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = 0;
    target.sin_addr.s_addr = htonl(0xA9FE0000u);
    reachabilityRef_ = platform::Reachability::createWithAddress(reinterpret_cast<const sockaddr*>(&target));
    if (reachabilityRef_) {
        reachabilityRef_->setCallback(&WiFiReachability::ReachabilityCallback, nullptr);
        reachabilityRef_->scheduleWithRunLoop(platform::RunLoop::current());
    }
    // Takes the first reading at once instead of waiting for a callback.
    reachabilityChanged();
}

WiFiReachability::~WiFiReachability() {
    if (reachabilityRef_) reachabilityRef_->unscheduleFromRunLoop(platform::RunLoop::current());
}

void WiFiReachability::subscribe(const std::shared_ptr<WiFiReachabilityDelegate>& delegate) {
    delegates_.add(delegate);
}

void WiFiReachability::unsubscribe(const WiFiReachabilityDelegate* delegate) {
    delegates_.remove(delegate);
}

void WiFiReachability::reachabilityChanged() {
    if (!reachabilityRef_) return;
    std::uint32_t flags = 0;
    bool read = reachabilityRef_->getFlags(flags);
    // Masking both bits and comparing with Reachable alone demands that Reachable is set and
    // ConnectionRequired is clear. A failed read counts as not connected.
    bool connected =
        read && (flags & (platform::Reachability::Reachable | platform::Reachability::ConnectionRequired)) ==
                    platform::Reachability::Reachable;
    if (connected == connectedToWiFi_) return;
    connectedToWiFi_ = connected;
    notifyDelegates();
}

void WiFiReachability::notifyDelegates() {
    delegates_.notify([](WiFiReachabilityDelegate& d) { d.wifiReachability_Changed(); });
}

void WiFiReachability::ReachabilityCallback(platform::Reachability&, std::uint32_t, void*) {
    // The callback was registered with a null context, so the object is found through the global;
    // a call that comes before the global is set does nothing.
    if (wifiReachability) wifiReachability->reachabilityChanged();
}
