/*
 * Runs a small HTTP server on a thread of its own, with fixed routes and a request count per path,
 * and lists the live processes of a process group from /proc. The constructor sets up the routes,
 * binds a port and then starts the thread. One mutex guards the counts and the stop flag, which
 * the handlers share with the caller's thread.
 */
#include "WebFixtureServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

WebFixtureServer::WebFixtureServer(std::string folder)
    : server_(std::make_unique<httplib::Server>()), folder_(std::move(folder)) {
    server_->Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++hits_["/slow"];
        }
        res.set_chunked_content_provider("text/html", [this](size_t offset, httplib::DataSink& sink) {
            // The provider is called again until the sink is done; offset is the number of body
            // bytes sent so far, so 0 marks the first call.
            if (offset == 0) {
                std::string head =
                    "<!DOCTYPE html><html><head><title>Slow</title></head><body><p>Slow start</p>";
                sink.write(head.data(), head.size());
                return true;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            // The wait releases the mutex, so counting goes on meanwhile. The flag is tested
            // first, so a stop that came earlier ends the wait at once.
            stopped_.wait_for(lock, std::chrono::seconds(3), [this] { return stopping_; });
            std::string tail = "<p>Slow end</p></body></html>";
            sink.write(tail.data(), tail.size());
            sink.done();
            return true;
        });
    });
    // A file the browser takes as a download, not as a page to show.
    server_->Get("/download", [this](const httplib::Request&, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++hits_["/download"];
        }
        res.set_header("Content-Disposition", "attachment; filename=\"report.txt\"");
        res.set_content("one line of a report\n", "text/plain");
    });
    // Matches lower-case letters and ".html" only, so a path cannot name a subfolder or "..".
    server_->Get(R"(/([a-z]+\.html))", [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted before the file is opened, so a path answered with 404 counts too.
            ++hits_[req.path];
        }
        std::ifstream in(folder_ + "/" + req.matches[1].str(), std::ios::binary);
        if (!in) {
            res.status = 404;
            return;
        }
        std::stringstream body;
        body << in.rdbuf();
        res.set_content(body.str(), "text/html; charset=utf-8");
    });
    // One request a connection: the browser keeps idle connections open, which would hold
    // the server's stop for its keep-alive time.
    server_->set_keep_alive_max_count(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits about a second at most (500 times 2 ms) for the server to run.
    for (int i = 0; i < 500 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

WebFixtureServer::~WebFixtureServer() {
    stop();
}

void WebFixtureServer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    // Wakes a held "/slow" answer before the join, which would otherwise wait for it. A second
    // stop() finds no joinable thread and skips the rest.
    stopped_.notify_all();
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string WebFixtureServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int WebFixtureServer::hits(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A path not requested yet is entered with 0.
    return hits_[path];
}

std::vector<int> processGroupMembers(int pgid) {
    std::vector<int> members;
    if (pgid <= 0) return members;
    DIR* d = opendir("/proc");
    if (!d) return members;
    while (dirent* e = readdir(d)) {
        // Names that do not start with a number, such as "self", give 0 and are skipped.
        int pid = atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid pgrp ...: the name may hold spaces, so read after its ')'.
        auto close = line.rfind(')');
        // A process that ended since the folder was read leaves the line empty, and is skipped
        // here.
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        int ppid = 0, group = 0;
        rest >> state >> ppid >> group;
        // A zombie has ended and only waits for its parent to collect it, so it does not count.
        if (group == pgid && state != "Z") members.push_back(pid);
    }
    closedir(d);
    return members;
}
