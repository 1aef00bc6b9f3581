#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// Serves the web pages of a folder (tests/fixtures/web) on 127.0.0.1, plus "/slow": a page
// that sends its first bytes and then holds the rest back until the server stops
// (at most 3 seconds), and "/download": a text sent as an attachment. Counts the requests
// per path.
class WebFixtureServer {
public:
    explicit WebFixtureServer(std::string folder);
    ~WebFixtureServer();
    WebFixtureServer(const WebFixtureServer&) = delete;
    WebFixtureServer& operator=(const WebFixtureServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    int hits(const std::string& path);
    void stop();

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::string folder_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::map<std::string, int> hits_;
};

// Ids of the processes in that process group (the browser and its helpers).
std::vector<int> processGroupMembers(int pgid);
