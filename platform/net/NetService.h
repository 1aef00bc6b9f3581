#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"

struct AvahiServiceResolver;

namespace platform {

class NetService;

// An error report of the discovery layer: `code` is the daemon's error number.
struct NetServiceError {
    int code = 0;
    std::string description;
};

class NetServiceDelegate {
public:
    virtual ~NetServiceDelegate() = default;
    virtual void netServiceDidResolveAddress(NetService& service) = 0;
    virtual void didNotResolve(NetService& service, const NetServiceError& error) = 0;
};

// One advertised DNS-SD service, known by name, type and domain, that resolves
// itself on request to a host name, a port, IPv4 socket addresses and its raw
// TXT record. Type and domain carry their trailing dot ("_printer._tcp.",
// "local."), as the system expects.
class NetService : public Object {
public:
    NetService(std::string name, std::string type, std::string domain);
    ~NetService() override;

    const std::string& name() const { return name_; }
    const std::string& type() const { return type_; }
    const std::string& domain() const { return domain_; }
    // Equal services: the same name, type and domain.
    bool isEqual(const NetService& other) const;

    void setDelegate(std::weak_ptr<NetServiceDelegate> delegate) { delegate_ = std::move(delegate); }

    // Starts a resolution that ends with one delegate call: resolved, or not
    // resolved when the daemon fails or `timeout` seconds pass first. A new
    // call replaces a resolution in progress.
    void resolveWithTimeout(double timeout);
    void stop();

    // Absent until the service has resolved.
    const std::optional<std::string>& hostName() const { return hostName_; }
    int port() const { return port_; }
    // Each entry is one `struct sockaddr_in` as bytes (port and address in
    // network byte order).
    const std::vector<std::vector<std::uint8_t>>& addresses() const { return addresses_; }
    // Length-prefixed entries in the order the publisher gave them.
    const std::optional<std::vector<std::uint8_t>>& txtRecordData() const { return txt_; }

    // Where the browser saw it first; resolution asks there.
    void setOrigin(int interface, int protocol) {
        interface_ = interface;
        protocol_ = protocol;
    }

private:
    friend struct NetServiceAccess;
    void startResolver();
    void finish(bool resolved, const NetServiceError& error);

    std::string name_, type_, domain_;
    std::weak_ptr<NetServiceDelegate> delegate_;
    std::optional<std::string> hostName_;
    int port_ = 0;
    std::vector<std::vector<std::uint8_t>> addresses_;
    std::optional<std::vector<std::uint8_t>> txt_;
    int interface_ = -1, protocol_ = -1;
    AvahiServiceResolver* resolver_ = nullptr;
    RunLoop::Id timer_ = 0;
    std::uint64_t listener_ = 0;
    bool resolving_ = false;
};

}  // namespace platform
