#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/net/NetService.h"
#include "platform/net/NetServiceBrowser.h"

class NetServices;

class NetServicesDelegate {
public:
    virtual ~NetServicesDelegate() = default;
    // A resolution pass reached the end of the list.
    virtual void netServicesFinished(NetServices& sender) = 0;
    // Browsing did not start.
    virtual void netServices(NetServices& sender, const std::string& error) = 0;
};

// The services of one DNS-SD type on the local network, each resolved in
// turn (one at a time) after every burst of found and removed reports.
class NetServices : public platform::Object,
                    public platform::NetServiceBrowserDelegate,
                    public platform::NetServiceDelegate {
public:
    using Service = std::shared_ptr<platform::NetService>;

    // initWithType:delegate: — does not start browsing.
    NetServices(std::string type, std::weak_ptr<NetServicesDelegate> delegate);
    ~NetServices() override;

    void beginScan();

    const std::vector<Service>& services() const { return services_; }
    void setServices(std::vector<Service> services) { services_ = std::move(services); }
    const std::string& type() const { return type_; }
    void setType(std::string type) { type_ = std::move(type); }
    std::weak_ptr<NetServicesDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<NetServicesDelegate> delegate) { delegate_ = std::move(delegate); }

    static std::map<std::string, std::string> parseTxtRecord(const platform::NetService& service);
    // The walk over raw TXT bytes behind parseTxtRecord.
    static std::map<std::string, std::string> parseTxtRecordData(const std::vector<std::uint8_t>& record);
    static std::optional<std::string> addressOfService(const platform::NetService& service);

    // Browser and service callbacks.
    void netServiceBrowserWillSearch(platform::NetServiceBrowser&) override {}
    void netServiceBrowserDidStopSearch(platform::NetServiceBrowser&) override {}
    void didNotSearch(platform::NetServiceBrowser& browser, const platform::NetServiceError& error) override;
    void didFindService(platform::NetServiceBrowser& browser, const Service& service,
                        bool moreComing) override;
    void didRemoveService(platform::NetServiceBrowser& browser, const Service& service,
                          bool moreComing) override;
    void netServiceDidResolveAddress(platform::NetService& service) override;
    void didNotResolve(platform::NetService& service, const platform::NetServiceError& error) override;

private:
    void resolveIndex(size_t index);
    std::optional<size_t> positionOf(const platform::NetService& service) const;
    void finished();

    std::weak_ptr<NetServicesDelegate> delegate_;
    std::string type_;
    std::vector<Service> services_;
    std::shared_ptr<platform::NetServiceBrowser> browser_;
};
