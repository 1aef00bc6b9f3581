#include "platform/net/UrlConnection.h"

#include <curl/curl.h>
#include <poll.h>
#include <strings.h>

#include <cctype>
#include <map>
#include <mutex>

namespace platform {

namespace {

// What curl reported for a connection, kept in order and handed to the
// delegate only after curl has returned, so that a delegate may cancel or
// start exchanges from its callbacks.
struct Event {
    enum Kind { Response, Data, Finished, Failed } kind;
    UrlResponse response;
    std::vector<std::uint8_t> data;
    std::string error;
};

std::once_flag curlInit;

std::string trim(std::string s) {
    auto b = s.find_first_not_of(" \t\r\n");
    auto e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

struct UrlConnection::Impl {
    std::weak_ptr<UrlConnectionDelegate> delegate;
    // What a redirect may not change, taken from the request as made.
    std::string origin;
    bool secure = false;
    bool hasBody = false;
    // Why a redirect was refused; the failure's text.
    std::string refused;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool running = false;
    bool responseSent = false;
    // The header block being received; a new status line starts a new one.
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headerFields;
    bool headersComplete = false;
    std::vector<Event> events;
};

namespace {

// The head is reported once, before the first body byte or at the end, so
// that redirects and interim answers (100 Continue) are never reported.
void queueResponse(UrlConnection::Impl& impl, const std::string& url) {
    if (impl.responseSent || !impl.headersComplete) return;
    impl.responseSent = true;
    impl.events.push_back({Event::Response, UrlResponse(url, impl.status, impl.headerFields), {}, {}});
}

std::string effectiveUrl(CURL* easy) {
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    return url ? url : "";
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& impl = *static_cast<UrlConnection::Impl*>(user);
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        impl.headerFields.clear();
        impl.headersComplete = false;
        auto sp = line.find(' ');
        impl.status = sp == std::string::npos ? 0 : std::atoi(line.c_str() + sp + 1);
    } else if (line == "\r\n" || line == "\n") {
        impl.headersComplete = true;
    } else {
        auto colon = line.find(':');
        if (colon != std::string::npos)
            impl.headerFields.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return size * count;
}

size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto& impl = *static_cast<UrlConnection::Impl*>(user);
    // curl hands over body bytes only after the final head, even when that
    // head did not end in a bare line end.
    impl.headersComplete = true;
    queueResponse(impl, effectiveUrl(impl.easy));
    size_t n = size * count;
    if (!impl.events.empty() && impl.events.back().kind == Event::Data) {
        impl.events.back().data.insert(impl.events.back().data.end(), data, data + n);
    } else {
        impl.events.push_back({Event::Data, {}, std::vector<std::uint8_t>(data, data + n), {}});
    }
    return n;
}

// scheme://host:port of a URL, lower case, with the scheme's default port
// filled in; empty when curl cannot read it.
std::string originOf(const char* url) {
    CURLU* u = curl_url();
    std::string origin;
    if (curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            origin = std::string(scheme) + "://" + host + ":" + port;
            for (auto& ch : origin) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return origin;
}

// Called before every request curl sends, the first one and each after a
// redirect: here a redirect that would carry the request where it must not go
// is stopped before a byte of it is sent.
int onPrerequest(void* user, char*, char*, int, int) {
    auto& impl = *static_cast<UrlConnection::Impl*>(user);
    std::string origin = originOf(effectiveUrl(impl.easy).c_str());
    if (origin == impl.origin) return CURL_PREREQFUNC_OK;
    if (impl.secure && origin.rfind("https://", 0) != 0) {
        impl.refused =
            "The server redirected the request from https to an insecure address; it was not followed.";
        return CURL_PREREQFUNC_ABORT;
    }
    if (impl.hasBody) {
        impl.refused = "The server redirected the request to another host; it was not followed.";
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

bool hasLineBreak(const std::string& s) {
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

std::mutex trustMutex;
std::string trustFile;

}  // namespace

// One curl multi handle per thread, its sockets and its timer on that
// thread's run loop.
class CurlDriver {
public:
    static CurlDriver& current() {
        // The thread's loop must outlive the driver (thread-locals go in reverse order of making).
        RunLoop::current();
        thread_local std::unique_ptr<CurlDriver> driver;
        if (!driver) driver.reset(new CurlDriver());
        return *driver;
    }

    ~CurlDriver() {
        if (timer_) loop_.cancel(timer_);
        for (auto& [fd, id] : sources_) loop_.removeSource(id);
        curl_multi_cleanup(multi_);
    }

    void add(const std::shared_ptr<UrlConnection>& c) {
        active_[c->impl_->easy] = c;
        curl_multi_add_handle(multi_, c->impl_->easy);
    }

    void remove(UrlConnection& c) {
        auto it = active_.find(c.impl_->easy);
        if (it == active_.end()) return;
        curl_multi_remove_handle(multi_, c.impl_->easy);
        // The caller may be the last owner: keep it alive until we return.
        auto keep = it->second;
        active_.erase(it);
    }

    std::size_t count() const { return active_.size(); }

    // Reports a failure for a connection that never reached curl, on the
    // loop's next pass, as any other failure would come.
    void failSoon(const std::shared_ptr<UrlConnection>& c, const std::string& text) {
        active_[c->impl_->easy] = c;
        c->impl_->events.push_back({Event::Failed, {}, {}, text});
        loop_.perform([this] { dispatch(); });
    }

private:
    CurlDriver() : loop_(RunLoop::current()) {
        std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi_ = curl_multi_init();
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlDriver::onSocket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlDriver::onTimer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    }

    static int onSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
        auto& d = *static_cast<CurlDriver*>(self);
        auto it = d.sources_.find(fd);
        if (what == CURL_POLL_REMOVE) {
            if (it != d.sources_.end()) {
                d.loop_.removeSource(it->second);
                d.sources_.erase(it);
            }
            return 0;
        }
        short events = 0;
        if (what & CURL_POLL_IN) events |= POLLIN;
        if (what & CURL_POLL_OUT) events |= POLLOUT;
        if (it != d.sources_.end()) {
            d.loop_.setSourceEvents(it->second, events);
        } else {
            d.sources_[fd] = d.loop_.addSource(fd, events, [&d, fd](short revents) {
                int flags = 0;
                if (revents & (POLLIN | POLLHUP)) flags |= CURL_CSELECT_IN;
                if (revents & POLLOUT) flags |= CURL_CSELECT_OUT;
                if (revents & (POLLERR | POLLNVAL)) flags |= CURL_CSELECT_ERR;
                d.act(fd, flags);
            });
        }
        return 0;
    }

    static int onTimer(CURLM*, long timeoutMs, void* self) {
        auto& d = *static_cast<CurlDriver*>(self);
        if (d.timer_) {
            d.loop_.cancel(d.timer_);
            d.timer_ = 0;
        }
        if (timeoutMs >= 0) {
            d.timer_ = d.loop_.performAfter(timeoutMs / 1000.0, [&d] {
                d.timer_ = 0;
                d.act(CURL_SOCKET_TIMEOUT, 0);
            });
        }
        return 0;
    }

    void act(curl_socket_t fd, int flags) {
        int running = 0;
        curl_multi_socket_action(multi_, fd, flags, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = active_.find(msg->easy_handle);
            if (it == active_.end()) continue;
            auto& impl = *it->second->impl_;
            CURLcode code = msg->data.result;
            if (code == CURLE_OK) {
                // A finished transfer's last head is the final one.
                impl.headersComplete = true;
                queueResponse(impl, effectiveUrl(impl.easy));
                impl.events.push_back({Event::Finished, {}, {}, {}});
            } else {
                // Both the connect and the inactivity limit end here.
                std::string text = !impl.refused.empty()              ? impl.refused
                                   : code == CURLE_OPERATION_TIMEDOUT ? "The request timed out."
                                   : impl.errorBuffer[0]              ? trim(impl.errorBuffer)
                                                                      : curl_easy_strerror(code);
                impl.events.push_back({Event::Failed, {}, {}, text});
            }
        }
        dispatch();
    }

    void dispatch() {
        std::vector<std::shared_ptr<UrlConnection>> ready;
        for (auto& [easy, c] : active_)
            if (!c->impl_->events.empty()) ready.push_back(c);
        for (auto& c : ready) {
            auto events = std::move(c->impl_->events);
            c->impl_->events.clear();
            for (auto& e : events) {
                if (!c->impl_->running) break;  // cancelled by an earlier callback
                bool last = e.kind == Event::Finished || e.kind == Event::Failed;
                if (last) {
                    c->impl_->running = false;
                    remove(*c);
                }
                auto delegate = c->impl_->delegate.lock();
                if (!delegate) continue;
                switch (e.kind) {
                    case Event::Response:
                        delegate->didReceiveResponse(*c, e.response);
                        break;
                    case Event::Data:
                        delegate->didReceiveData(*c, e.data);
                        break;
                    case Event::Finished:
                        delegate->connectionDidFinishLoading(*c);
                        break;
                    case Event::Failed:
                        delegate->didFailWithError(*c, e.error);
                        break;
                }
            }
        }
    }

    RunLoop& loop_;
    CURLM* multi_ = nullptr;
    RunLoop::Id timer_ = 0;
    std::map<curl_socket_t, RunLoop::Id> sources_;
    std::map<CURL*, std::shared_ptr<UrlConnection>> active_;

    friend class UrlConnection;
};

namespace {

bool hasHeader(const UrlRequest& r, const char* name) {
    return r.valueForHttpHeaderField(name).has_value();
}

}  // namespace

UrlConnection::UrlConnection(const UrlRequest& request)
    : request_(request), impl_(std::make_unique<Impl>()) {}

UrlConnection::~UrlConnection() {
    if (impl_->easy) curl_easy_cleanup(impl_->easy);
    curl_slist_free_all(impl_->headers);
}

std::shared_ptr<UrlConnection> UrlConnection::connectionWithRequest(
    const UrlRequest& original, std::weak_ptr<UrlConnectionDelegate> delegate) {
    auto& driver = CurlDriver::current();
    std::shared_ptr<UrlConnection> c(new UrlConnection(original));
    // curl reads the URL and the body from our own copy, which lives as long as the connection.
    const UrlRequest& request = c->request_;
    auto& impl = *c->impl_;
    impl.delegate = std::move(delegate);
    impl.easy = curl_easy_init();
    CURL* e = impl.easy;
    curl_easy_setopt(e, CURLOPT_URL, request.url().c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        std::lock_guard lock(trustMutex);
        if (!trustFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, trustFile.c_str());
    }
    impl.origin = originOf(request.url().c_str());
    impl.secure = impl.origin.rfind("https://", 0) == 0;
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &onPrerequest);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &impl);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, impl.errorBuffer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &impl);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &impl);
    // The time-out is one of inactivity, as on the platform we stand in for.
    long timeout = request.timeoutInterval() > 0 ? static_cast<long>(request.timeoutInterval() + 0.999) : 60L;
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, timeout);

    const std::string& method = request.httpMethod();
    const auto& body = request.httpBody();
    impl.hasBody = !body.empty() || strcasecmp(method.c_str(), "GET") != 0;
    if (strcasecmp(method.c_str(), "GET") == 0 && body.empty()) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS,
                         body.empty() ? "" : reinterpret_cast<const char*>(body.data()));
        if (strcasecmp(method.c_str(), "POST") != 0)
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // Exactly the caller's fields, in the caller's order; curl's own
    // additions (Accept, a form content type, Expect) are switched off.
    for (auto& [name, value] : request.allHttpHeaderFields())
        impl.headers = curl_slist_append(impl.headers, (name + ": " + value).c_str());
    for (const char* own : {"Accept", "Content-Type", "Expect"})
        if (!hasHeader(request, own))
            impl.headers = curl_slist_append(impl.headers, (std::string(own) + ":").c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, impl.headers);

    impl.running = true;
    // A line break in a field (a job id or token taken from an answer) would
    // let that text add header lines of its own: such a request is not sent.
    for (auto& [name, value] : request.allHttpHeaderFields()) {
        if (hasLineBreak(name) || hasLineBreak(value)) {
            driver.failSoon(c, "The header field \"" + name.substr(0, name.find_first_of("\r\n")) +
                                   "\" holds a line break; the request was not sent.");
            return c;
        }
    }
    driver.add(c);
    return c;
}

void UrlConnection::cancel() {
    if (!impl_->running) return;
    impl_->running = false;
    impl_->events.clear();
    CurlDriver::current().remove(*this);
}

bool UrlConnection::running() const {
    return impl_->running;
}

void UrlConnection::setCertificateAuthorities(const std::string& pemFile) {
    std::lock_guard lock(trustMutex);
    trustFile = pemFile;
}

std::size_t UrlConnection::activeCount() {
    return CurlDriver::current().count();
}

}  // namespace platform
