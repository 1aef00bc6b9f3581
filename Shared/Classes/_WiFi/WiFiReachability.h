#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ObserverList.h"
#include "platform/foundation/Object.h"
#include "platform/net/Reachability.h"

class WiFiReachabilityDelegate {
public:
    virtual ~WiFiReachabilityDelegate() = default;
    virtual void wifiReachability_Changed() = 0;
};

// Whether link-local addresses are reachable without first bringing up a
// connection, which the application takes as being on the wireless network.
class WiFiReachability : public platform::Object {
public:
    WiFiReachability();
    ~WiFiReachability() override;

    bool connectedToWiFi() const { return connectedToWiFi_; }

    // The list does not keep its subscribers alive; each leaves it before it goes.
    void subscribe(const std::shared_ptr<WiFiReachabilityDelegate>& delegate);
    void unsubscribe(const WiFiReachabilityDelegate* delegate);

    void reachabilityChanged();
    void notifyDelegates();
    const ObserverList<WiFiReachabilityDelegate>& delegates() const { return delegates_; }

    // Handed to the platform; ignores its arguments.
    static void ReachabilityCallback(platform::Reachability& target, std::uint32_t flags, void* info);

private:
    ObserverList<WiFiReachabilityDelegate> delegates_;
    std::shared_ptr<platform::Reachability> reachabilityRef_;
    bool connectedToWiFi_ = false;
};

extern std::shared_ptr<WiFiReachability> wifiReachability;
