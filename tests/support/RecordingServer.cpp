/*
 * Relays each client connection byte for byte to an httplib server on a second loopback port,
 * recording the requests on the way and answering them from scripts. A relay thread accepts
 * clients and gives each its own thread, where StreamParser cuts a copy of the bytes into
 * requests. A chunk's finished requests are stored before the chunk is forwarded, so a client
 * holding an answer finds its request already recorded. On the httplib side handle() looks the
 * answer up by keyFor(). mutex_ guards the requests and both answer tables, and changed_ signals
 * new requests as well as the stop.
 */
#include "RecordingServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "Loopback.h"

namespace {

// Binding to port 0 lets the kernel pick a free port, which getsockname() reads back into `port`.
// The socket already listens on return, so clients can connect before the relay thread first
// accepts.
int listenLoopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0)
        throw std::runtime_error("listen failed");
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished peer into
// a false return instead of a SIGPIPE that would end the test process.
bool sendAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Splits the client's byte stream into requests (heads and Content-Length bodies).
struct StreamParser {
    std::string buffer;
    // Set from the moment a head is complete until the last body byte has arrived.
    std::optional<RecordedRequest> current;
    size_t bodyLeft = 0;

    // Takes chunks cut at any point and appends whatever requests they complete, be it none or
    // several. With Content-Length 5 and "ab" received so far, bodyLeft stays at 3 and the next
    // call goes on with the body.
    void feed(const char* p, size_t n, std::vector<RecordedRequest>& done) {
        buffer.append(p, n);
        for (;;) {
            if (!current) {
                auto end = buffer.find("\r\n\r\n");
                if (end == std::string::npos) return;
                RecordedRequest r;
                r.rawHead = buffer.substr(0, end + 4);
                buffer.erase(0, end + 4);
                auto lineEnd = r.rawHead.find("\r\n");
                std::string line = r.rawHead.substr(0, lineEnd);
                auto sp1 = line.find(' '), sp2 = line.rfind(' ');
                r.method = line.substr(0, sp1);
                r.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
                size_t pos = lineEnd + 2;
                bodyLeft = 0;
                // The head ends in two CR LF pairs and the last one is the empty line, so parsing
                // stops 2 bytes before the end. For "GET / HTTP/1.1", "A: b" and the empty line,
                // pos goes from 16 to 22, which is the size 24 less 2.
                while (pos < r.rawHead.size() - 2) {
                    auto e = r.rawHead.find("\r\n", pos);
                    std::string h = r.rawHead.substr(pos, e - pos);
                    pos = e + 2;
                    auto colon = h.find(':');
                    std::string name = h.substr(0, colon);
                    std::string value = colon == std::string::npos ? "" : h.substr(colon + 1);
                    // Only one space is dropped, so any unusual spacing a client sends stays
                    // visible in the value.
                    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
                    if (strcasecmp(name.c_str(), "Content-Length") == 0) bodyLeft = std::stoul(value);
                    r.headers.emplace_back(name, value);
                }
                current = std::move(r);
            }
            // Takes no more than this body needs; bytes of a following request stay in the buffer
            // for the next round.
            size_t take = std::min(bodyLeft, buffer.size());
            current->body.append(buffer, 0, take);
            buffer.erase(0, take);
            bodyLeft -= take;
            if (bodyLeft > 0) return;
            done.push_back(std::move(*current));
            current.reset();
        }
    }
};

}  // namespace

// The first field of that name wins, whatever its case.
std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (auto& [n, v] : headers)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::ownHeaderNames() const {
    std::vector<std::string> names;
    for (auto& [n, v] : headers)
        if (strcasecmp(n.c_str(), "Host") != 0 && strcasecmp(n.c_str(), "Content-Length") != 0)
            names.push_back(n);
    return names;
}

RecordingServer::RecordingServer() : server_(std::make_unique<httplib::Server>()) {}

RecordingServer::~RecordingServer() {
    stop();
}

void RecordingServer::start() {
    if (started_) return;
    started_ = true;
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, &res); };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    // Each client connection keeps a single backend connection, so the backend must accept many
    // requests on it.
    server_->set_keep_alive_max_count(1000);
    // The port is known before the server thread starts, and the loop below waits up to 500 x 2 ms
    // for it to run.
    backendPort_ = server_->bind_to_any_port("127.0.0.1");
    serverThread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    listenFd_ = listenLoopback(relayPort_);
    relayThread_ = std::thread([this] { relayLoop(); });
}

// The order matters: the flag is set before waiters are woken, and the relay thread is joined
// before connections_ is walked, because relayLoop() appends to it without a lock. The backend
// stops last, after the relays that use it.
void RecordingServer::stop() {
    if (!started_) return;
    started_ = false;
    stopping_ = true;
    changed_.notify_all();
    shutdown(listenFd_, SHUT_RDWR);
    relayThread_.join();
    close(listenFd_);
    for (auto& t : connections_) t.join();
    connections_.clear();
    server_->stop();
    serverThread_.join();
}

void RecordingServer::relayLoop() {
    for (;;) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 100 ms limit makes the loop look at stopping_ regularly even when no client comes.
        int n = poll(&p, 1, 100);
        if (stopping_) return;
        if (n <= 0) continue;
        int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (stopping_) return;
            continue;
        }
        connections_.emplace_back([this, client] { relayConnection(client); });
    }
}

// One thread serves both directions. Either side closing ends the loop and closes the other, which
// is how a backend that drops its connection mid-body reaches the client as a cut-off answer.
void RecordingServer::relayConnection(int client) {
    int backend = connectLoopback(backendPort_);
    if (backend < 0) {
        close(client);
        return;
    }
    StreamParser parser;
    char buf[65536];
    bool open = true;
    while (open && !stopping_) {
        pollfd p[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
        int n = poll(p, 2, 100);
        if (n <= 0) continue;
        // Any event counts, not just POLLIN, so that a hang-up or error also reaches recv() and
        // ends the loop.
        if (p[0].revents) {
            ssize_t r = recv(client, buf, sizeof buf, 0);
            if (r <= 0) break;
            std::vector<RecordedRequest> done;
            parser.feed(buf, static_cast<size_t>(r), done);
            if (!done.empty()) {
                std::lock_guard lock(mutex_);
                for (auto& d : done) requests_.push_back(std::move(d));
                changed_.notify_all();
            }
            open = sendAll(backend, buf, static_cast<size_t>(r));
        }
        if (open && p[1].revents) {
            ssize_t r = recv(backend, buf, sizeof buf, 0);
            if (r <= 0) break;
            open = sendAll(client, buf, static_cast<size_t>(r));
        }
    }
    close(backend);
    close(client);
}

std::string RecordingServer::keyFor(const std::string& method, const std::string& path,
                                    const std::string&) const {
    return method + " " + path;
}

void RecordingServer::setAnswer(const std::string& key, ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    standing_[key] = std::move(answer);
}

void RecordingServer::queueAnswer(const std::string& key, ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    queued_[key].push_back(std::move(answer));
}

std::vector<RecordedRequest> RecordingServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RecordingServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// Counts what is in the list now, so clearRequests() starts the count afresh.
bool RecordingServer::waitForRequests(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

// The `void*` is the httplib::Response passed by the lambda in start().
void RecordingServer::handle(const httplib::Request& req, void* out) {
    auto& res = *static_cast<httplib::Response*>(out);
    std::string key = keyFor(req.method, req.path, req.body);
    std::optional<ScriptedAnswer> answer;
    {
        std::unique_lock lock(mutex_);
        // A used-up queue stays in the map as an empty deque, so emptiness is tested before
        // falling back to the standing answer.
        if (auto q = queued_.find(key); q != queued_.end() && !q->second.empty()) {
            answer = std::move(q->second.front());
            q->second.pop_front();
        } else if (auto s = standing_.find(key); s != standing_.end()) {
            answer = s->second;
        }
        // The wait releases mutex_, so other requests are recorded and answered during the delay.
        if (answer && answer->delay > 0)
            changed_.wait_for(lock, std::chrono::duration<double>(answer->delay),
                              [this] { return stopping_.load(); });
    }
    ++answered_;
    if (!answer) {
        res.status = 404;
        res.set_content("no answer scripted for " + key, "text/plain");
        return;
    }
    res.status = answer->status;
    for (auto& [name, value] : answer->headers) res.set_header(name, value);
    if (answer->endless || answer->bytesPerSecond > 0) {
        // A host that never finishes, or one that drips: the provider checks
        // for the server's stop between writes, so stop() stays prompt.
        auto body = std::make_shared<std::string>(answer->body.empty() ? std::string(" ") : answer->body);
        bool endless = answer->endless;
        size_t step = answer->bytesPerSecond > 0 ? 2 : body->size();
        // Two bytes per pause: at 10 bytes a second the pause is 0.2 s.
        auto pause = answer->bytesPerSecond > 0 ? std::chrono::duration<double>(2.0 / answer->bytesPerSecond)
                                                : std::chrono::duration<double>(0);
        // httplib calls the provider again for each piece, so the position lives on the heap,
        // outside the call.
        auto sent = std::make_shared<size_t>(0);
        res.set_chunked_content_provider(
            answer->contentType, [this, body, endless, step, pause, sent](size_t, httplib::DataSink& sink) {
                if (stopping_) return false;
                if (pause.count() > 0) {
                    std::unique_lock lock(mutex_);
                    if (changed_.wait_for(lock, pause, [this] { return stopping_.load(); })) return false;
                }
                // The position wraps around for endless bodies. With 5 bytes and step 2, sent = 4
                // gives at = 4 and n = 1, and the next piece starts at 0 again. An empty body was
                // replaced by one space above, so the modulo never divides by zero.
                size_t at = *sent % body->size();
                if (!endless && *sent >= body->size()) {
                    sink.done();
                    return true;
                }
                size_t n = std::min(step, body->size() - at);
                if (!sink.write(body->data() + at, n)) return false;
                *sent += n;
                return true;
            });
        return;
    }
    if (answer->truncateAfter) {
        auto body = std::make_shared<std::string>(answer->body);
        size_t cut = std::min(*answer->truncateAfter, body->size());
        // The full size is declared although only `cut` bytes are written. With a body of 100 and
        // a cut at 30, the first call writes 30 bytes and the next, at offset 30, returns false.
        res.set_content_provider(body->size(), answer->contentType,
                                 [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset < cut) sink.write(body->data() + offset, cut - offset);
                                     return offset < cut;  // false: drop the connection mid-body
                                 });
        return;
    }
    res.set_content(answer->body, answer->contentType);
}
