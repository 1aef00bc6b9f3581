#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/net/NetService.h"

struct AvahiServiceBrowser;

namespace platform {

class NetServiceBrowser;

class NetServiceBrowserDelegate {
public:
    virtual ~NetServiceBrowserDelegate() = default;
    virtual void netServiceBrowserWillSearch(NetServiceBrowser&) {}
    virtual void netServiceBrowserDidStopSearch(NetServiceBrowser&) {}
    virtual void didNotSearch(NetServiceBrowser& browser, const NetServiceError& error) = 0;
    // moreComing: further events follow at once; act on the burst when it is false.
    virtual void didFindService(NetServiceBrowser& browser, const std::shared_ptr<NetService>& service,
                                bool moreComing) = 0;
    virtual void didRemoveService(NetServiceBrowser& browser, const std::shared_ptr<NetService>& service,
                                  bool moreComing) = 0;
};

// Browses one service type on the daemon of the calling thread's session.
// Avahi reports a service once per interface and protocol: those reports are
// folded into one service by name, type and domain, found with the first and
// removed with the last. Avahi has no "more coming" flag; events are held
// while the daemon connection still has work due, so that a burst is handed
// on as one batch whose last event says no more are coming. What the daemon
// already knows when a search starts is one burst, ended by its "cache
// exhausted" news: a busy daemon can leave gaps inside it.
class NetServiceBrowser : public Object {
public:
    NetServiceBrowser();
    ~NetServiceBrowser() override;

    void setDelegate(std::weak_ptr<NetServiceBrowserDelegate> delegate) { delegate_ = std::move(delegate); }

    // domain: "" for the default browsing domains.
    void searchForServicesOfType(const std::string& type, const std::string& domain);
    void stop();

private:
    struct Pending {
        bool found;
        std::shared_ptr<NetService> service;
    };
    friend struct NetServiceBrowserAccess;
    void startAvahiBrowser();
    void freeAvahiBrowser();
    void queue(bool found, std::shared_ptr<NetService> service);
    void scheduleFlush();
    void flush();
    void daemonLost();

    std::weak_ptr<NetServiceBrowserDelegate> delegate_;
    std::string type_, domain_;
    bool searching_ = false;
    AvahiServiceBrowser* browser_ = nullptr;
    struct Known {
        std::shared_ptr<NetService> service;
        std::set<std::pair<int, int>> origins;
    };
    std::map<std::tuple<std::string, std::string, std::string>, Known> known_;
    std::vector<Pending> pending_;
    bool flushScheduled_ = false;
    bool cacheExhausted_ = false;  // the daemon has told us all it knew at the start
    std::uint64_t listener_ = 0;
    std::uint64_t generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform
