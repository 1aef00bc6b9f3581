#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

// One request exactly as it came over the wire.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::string rawHead;  // request line and header lines, CR LF included, up to the empty line
    std::vector<std::pair<std::string, std::string>> headers;  // in wire order
    std::string body;
    std::optional<std::string> header(const std::string& name) const;
    // Header names in wire order, without the ones HTTP itself needs (Host, Content-Length).
    std::vector<std::string> ownHeaderNames() const;
};

// How the server answers one request.
struct ScriptedAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "text/xml; charset=utf-8";
    double delay = 0;  // seconds before the answer is sent (cut short when the server stops)
    // Declare the whole body's length but close the connection after this many bytes.
    std::optional<size_t> truncateAfter;
    // Further header fields, as a hostile host sets them (Location, ...), sent as given.
    std::vector<std::pair<std::string, std::string>> headers = {};
    // The body, repeated without end (chunked), until the client goes or the server stops.
    bool endless = false;
    // Send the body (or, when endless, its repetitions) this many bytes a
    // second, two at a time; 0: at once.
    double bytesPerSecond = 0;
};

// An HTTP server on 127.0.0.1 (cpp-httplib) behind a relay that records every
// request byte for byte, so that header order and spelling can be checked.
// Answers are scripted per key (by default "METHOD path"): queued one-shot
// answers first, then a standing answer, else 404.
class RecordingServer {
public:
    RecordingServer();
    virtual ~RecordingServer();
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    void start();
    void stop();
    int port() const { return relayPort_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(relayPort_); }

    void setAnswer(const std::string& key, ScriptedAnswer answer);
    void queueAnswer(const std::string& key, ScriptedAnswer answer);

    std::vector<RecordedRequest> requests() const;
    void clearRequests();
    // Waits (up to `timeout`) until at least n requests were recorded; answers whether they were.
    bool waitForRequests(size_t n, std::chrono::milliseconds timeout) const;
    // Requests whose answer has been started (so the client may already have it).
    size_t answered() const { return answered_; }

protected:
    virtual std::string keyFor(const std::string& method, const std::string& path,
                               const std::string& body) const;

private:
    void relayLoop();
    void relayConnection(int client);
    void handle(const httplib::Request& req, void* res);

    std::unique_ptr<httplib::Server> server_;
    std::thread serverThread_, relayThread_;
    std::vector<std::thread> connections_;
    int backendPort_ = 0, relayPort_ = 0, listenFd_ = -1;
    std::atomic<bool> stopping_{false};
    bool started_ = false;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, std::deque<ScriptedAnswer>> queued_;
    std::map<std::string, ScriptedAnswer> standing_;
    std::atomic<size_t> answered_{0};
};
