// The URL connection against a real HTTP server on loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "RecordingServer.h"
#include "RunLoopUntil.h"
#include "TlsFront.h"
#include "platform/net/UrlConnection.h"

using platform::UrlConnection;
using platform::UrlRequest;

namespace {

// Drives UrlConnection against servers on loopback and checks what its delegate hears: the order
// of events, the status, the body and the text of a failure. The recorder turns callbacks into a
// list of event names and raises a flag at the end. The tests start a connection, serve the run
// loop until that flag or some other condition holds, then compare the list with the requests the
// server logged. Scripted answers cover ordinary HTTP, a raw socket sends malformed heads, and a
// TLS front and an openssl child process cover https.
struct Recorder : platform::UrlConnectionDelegate {
    std::vector<std::string> events;
    int status = 0;
    std::string body;
    std::string error;
    // Set by both closing callbacks, success and failure, so a wait on it ends either way. A
    // cancelled connection leaves it false.
    bool ended = false;
    void didReceiveResponse(UrlConnection&, const platform::UrlResponse& r) override {
        events.push_back("response");
        status = r.statusCode();
    }
    void didReceiveData(UrlConnection&, const std::vector<std::uint8_t>& d) override {
        // Successive chunks fold into one "data" entry, so the expected lists don't depend on how
        // the body was split: three chunks give one "data" and the joined body.
        if (events.empty() || events.back() != "data") events.push_back("data");
        body.append(d.begin(), d.end());
    }
    void connectionDidFinishLoading(UrlConnection&) override {
        events.push_back("finished");
        ended = true;
    }
    void didFailWithError(UrlConnection&, const std::string& e) override {
        events.push_back("failed");
        error = e;
        ended = true;
    }
};

// Names no Content-Type, so a header the transport adds for a body by itself shows up in the
// header checks.
UrlRequest post(const std::string& url, const std::string& body) {
    UrlRequest r(url);
    r.setHttpMethod("POST");
    r.setHttpBody(std::vector<std::uint8_t>(body.begin(), body.end()));
    return r;
}

class UrlConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }
    // Holds the connection in a local while the run loop is served. Running out of time is a
    // nonfatal failure: the recorder is still returned, with whatever it heard so far.
    std::shared_ptr<Recorder> run(const UrlRequest& r, double seconds = 10) {
        auto rec = std::make_shared<Recorder>();
        auto c = UrlConnection::connectionWithRequest(r, rec);
        EXPECT_TRUE(runLoopUntil([&] { return rec->ended; }, seconds));
        return rec;
    }
    RecordingServer server;
};

TEST_F(UrlConnectionTest, SendsExactlyTheCallersHeadersInOrder) {
    server.setAnswer("POST /a", {200, "ok"});
    server.setAnswer("GET /b", {200, "ok"});
    // Each request is built by a lambda called on the spot, since its headers need setters. The
    // header list is compared whole, so an extra, missing or reordered name fails.
    struct Case {
        UrlRequest request;
        std::vector<std::string> headers;
        std::string body;
    } cases[] = {
        {[&] {
             auto r = post(server.base() + "/a", "<x/>");
             r.setValue("text/xml", "Content-Type");
             r.setValue("UA 1", "User-Agent");
             return r;
         }(),
         {"Content-Type", "User-Agent"},
         "<x/>"},
        {[&] {
             auto r = post(server.base() + "/a", "bare");  // no content type named
             r.setValue("UA 1", "User-Agent");
             return r;
         }(),
         {"User-Agent"},
         "bare"},
        {[&] {
             UrlRequest r(server.base() + "/b");
             r.setValue("UA 2", "User-Agent");
             return r;
         }(),
         {"User-Agent"},
         ""},
    };
    for (auto& c : cases) {
        // Forgets the previous case's request, so that the count of one below speaks for this case
        // alone.
        server.clearRequests();
        auto rec = run(c.request);
        EXPECT_EQ(rec->events, (std::vector<std::string>{"response", "data", "finished"}));
        auto reqs = server.requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].ownHeaderNames(), c.headers) << reqs[0].rawHead;
        EXPECT_EQ(reqs[0].body, c.body);
        EXPECT_EQ(reqs[0].method, c.request.httpMethod());
        // The names were compared above; this checks that each value the caller set arrived under
        // its name.
        for (auto& [n, v] : c.request.allHttpHeaderFields()) EXPECT_EQ(reqs[0].header(n), v);
    }
    // A body over a megabyte does not make the transport add "Expect".
    server.clearRequests();
    // 3 << 20 is 3,145,728 bytes. The size check at the end shows that the whole body arrived, not
    // just its head.
    auto big = post(server.base() + "/a", std::string(3 << 20, 'x'));
    big.setValue("image/jpeg", "Content-Type");
    auto rec = run(big);
    EXPECT_EQ(rec->status, 200);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].ownHeaderNames(), std::vector<std::string>{"Content-Type"});
    EXPECT_EQ(server.requests()[0].body.size(), size_t(3 << 20));
}

TEST_F(UrlConnectionTest, DeliversStatusAndBodyOfEveryAnswer) {
    server.setAnswer("GET /500", {500, "<response success=\"true\"/>"});
    server.setAnswer("GET /empty", {200, ""});
    server.setAnswer("GET /slow", {200, "late", "text/plain", 1.5});
    auto r500 = run(UrlRequest(server.base() + "/500"));
    // An HTTP error status is not a failure of the connection: the body is delivered and the last
    // event is "finished".
    EXPECT_EQ(r500->status, 500);
    EXPECT_EQ(r500->body, "<response success=\"true\"/>");
    EXPECT_EQ(r500->events.back(), "finished");

    auto empty = run(UrlRequest(server.base() + "/empty"));
    // An empty body brings no data callback at all, not one with zero bytes.
    EXPECT_EQ(empty->events, (std::vector<std::string>{"response", "finished"}));

    auto slow = run(UrlRequest(server.base() + "/slow"));
    EXPECT_EQ(slow->body, "late");
    EXPECT_EQ(slow->events.back(), "finished");
}

TEST_F(UrlConnectionTest, FailuresCarryAReadableDescription) {
    server.setAnswer("GET /cut", {200, std::string(1000, 'a'), "text/plain", 0, 100});
    server.setAnswer("GET /hang", {200, "never", "text/plain", 5});

    auto cut = run(UrlRequest(server.base() + "/cut"));
    // Only the last event is checked, because the response and part of the body may be delivered
    // before the transfer breaks off.
    EXPECT_EQ(cut->events.back(), "failed");
    EXPECT_NE(cut->error.find("transfer closed"), std::string::npos) << cut->error;

    // A port nobody listens on: the relay's port once the relay is gone.
    RecordingServer gone;
    gone.start();
    std::string url = gone.base() + "/x";
    gone.stop();
    auto refused = run(UrlRequest(url));
    EXPECT_EQ(refused->events, std::vector<std::string>{"failed"});
    EXPECT_NE(refused->error.find("127.0.0.1"), std::string::npos) << refused->error;

    UrlRequest hang(server.base() + "/hang");
    // The answer is held for 5 s and run() waits 10 s, so with a limit of 1 s the failure must
    // come from the connection's own timeout.
    hang.setTimeoutInterval(1);
    auto timedOut = run(hang);
    EXPECT_EQ(timedOut->events, std::vector<std::string>{"failed"});
    EXPECT_NE(timedOut->error.find("timed out"), std::string::npos) << timedOut->error;
}

namespace {
// Answers one connection on loopback with fixed bytes, then closes it.
class RawAnswer {
public:
    // The socket is already listening when the constructor returns, so a client may connect at
    // once, even before the thread reaches accept. The thread uses this object's members, so the
    // object has to stay in place until the destructor has joined it.
    explicit RawAnswer(std::string answer) : answer_(std::move(answer)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroing leaves the port at 0, which makes bind pick a free one; getsockname then reads
        // back the port chosen.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 1) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            ADD_FAILURE() << "no loopback listener";
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            int c = accept(fd_, nullptr, nullptr);
            // Reached when the destructor shuts the listener down before any client has come.
            if (c < 0) return;
            std::string request;
            char buf[4096];
            // Searches all bytes so far, as the blank line may be split over two reads. The head
            // is read before answering because closing a socket with unread input can reset the
            // connection and lose the answer.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            (void)!write(c, answer_.data(), answer_.size());
            // For an answer without Content-Length, this close is what marks the end of the body.
            close(c);
        });
    }
    ~RawAnswer() {
        // The order matters: shutdown wakes a thread still blocked in accept, join waits for it,
        // and only then is the descriptor closed, so its number can't be reused while the thread
        // still holds it.
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    std::string answer_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};
}  // namespace

// Whatever shape the head has, a delegate hears of the response before any
// data and before the end.
TEST(UrlConnectionHead, ResponseComesFirstEvenWithoutABareLineEnd) {
    const struct {
        const char* name;
        std::string answer;
    } cases[] = {
        {"a stray CR ends the head", "HTTP/1.1 200 OK\r\n\rA:\r\n\r\nbody"},
        {"a plain head", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawAnswer server(c.answer);
        auto rec = std::make_shared<Recorder>();
        auto conn = UrlConnection::connectionWithRequest(UrlRequest(server.url()), rec);
        ASSERT_TRUE(runLoopUntil([&] { return rec->ended; }, 10));
        ASSERT_FALSE(rec->events.empty());
        EXPECT_EQ(rec->events.front(), "response");
        EXPECT_EQ(rec->status, 200);
        EXPECT_EQ(rec->events.back(), "finished");
        // A search and not an equality, since with the stray CR the rest of the head may be
        // delivered as part of the body.
        EXPECT_NE(rec->body.find("body"), std::string::npos) << rec->body;
    }
}

TEST_F(UrlConnectionTest, CancelledConnectionsAreSilentAndGone) {
    server.setAnswer("GET /slow", {200, "late", "text/plain", 1.0});
    // One recorder serves all three connections, so an event from any of them would show.
    auto rec = std::make_shared<Recorder>();
    std::vector<std::shared_ptr<UrlConnection>> cs;
    for (int i = 0; i < 3; ++i)
        cs.push_back(UrlConnection::connectionWithRequest(UrlRequest(server.base() + "/slow"), rec));
    // Waits until the server has all three requests, so the cancels hit connections that are
    // waiting for their answers and not ones yet to be sent.
    ASSERT_TRUE(runLoopUntil([&] { return server.requests().size() == 3; }, 5));
    EXPECT_EQ(UrlConnection::activeCount(), 3u);
    for (auto& c : cs) c->cancel();
    // Checked without serving the run loop in between: cancel() must take the connection off the
    // count at once.
    EXPECT_EQ(UrlConnection::activeCount(), 0u);
    // The condition never holds, so the loop is served for the full 2 s, while the answers fall
    // due after 1 s.
    runLoopUntil([] { return false; }, 2.0);  // past the answers' time
    EXPECT_TRUE(rec->events.empty());
    EXPECT_FALSE(cs[0]->running());
}

TEST_F(UrlConnectionTest, CancelFromInsideACallbackStopsFurtherEvents) {
    server.setAnswer("GET /big", {200, std::string(1 << 20, 'b'), "text/plain"});
    // Records the response before cancelling, so the list shows exactly one event if the cancel
    // works. The body of 1 << 20 bytes leaves plenty that could still be delivered.
    struct Canceller : Recorder {
        void didReceiveResponse(UrlConnection& c, const platform::UrlResponse& r) override {
            Recorder::didReceiveResponse(c, r);
            c.cancel();
        }
    };
    auto rec = std::make_shared<Canceller>();
    auto c = UrlConnection::connectionWithRequest(UrlRequest(server.base() + "/big"), rec);
    // Waits on running() because a cancelled connection reports no end. The further 0.3 s gives a
    // late event time to appear.
    runLoopUntil([&] { return !c->running(); }, 5);
    runLoopUntil([] { return false; }, 0.3);
    EXPECT_EQ(rec->events, std::vector<std::string>{"response"});
    EXPECT_EQ(UrlConnection::activeCount(), 0u);
}

// What a request carries (a password in its body, a token in its headers)
// never follows a redirect to another origin, nor from https to http; other
// redirects are followed. Each refused one ends with a clear failure and the
// other host hears nothing.
TEST_F(UrlConnectionTest, RedirectsNeverCarryARequestWhereItMustNotGo) {
    RecordingServer other;
    other.start();
    // Takes https connections and passes them to `server`, so the same scripted answers serve both
    // schemes.
    TlsFront https(server.port());
    // The setting is static and applies to the class, not to one connection, which is why the test
    // sets it again before it ends.
    UrlConnection::setCertificateAuthorities(https.certificateFile());
    // The default 307 obliges a client to repeat the method and body, so a POST stays a POST,
    // while after a 302 clients commonly turn a POST into a GET.
    auto to = [](const std::string& url, int status = 307) {
        return ScriptedAnswer{status, "moved", "text/plain", 0, std::nullopt, {{"Location", url}}};
    };
    server.setAnswer("POST /b", {200, "same host"});
    // The other server would answer both methods with 200, so a redirect followed by mistake ends
    // in "other host" and not in some unrelated failure.
    other.setAnswer("POST /x", {200, "other host"});
    other.setAnswer("GET /x", {200, "other host"});
    const std::string toOtherHost = "The server redirected the request to another host; it was not followed.";
    const std::string toHttp =
        "The server redirected the request from https to an insecure address; it was not followed.";
    struct Case {
        const char* what;
        std::string key;  // the answer of `server` that redirects
        ScriptedAnswer answer;
        UrlRequest request;
        std::string outcome;  // the body received, or the failure
        size_t otherRequests;
    } cases[] = {
        {"a POST with a password, 307 to another host", "POST /a", to(other.base() + "/x"),
         post(server.base() + "/a", "<password>pw</password>"), "failed: " + toOtherHost, 0},
        {"a page with its token, 302 to another host", "POST /a", to(other.base() + "/x", 302),
         [&] {
             auto r = post(server.base() + "/a", "jpeg");
             r.setValue("TK", "QZ-Token");
             return r;
         }(),
         "failed: " + toOtherHost, 0},
        {"a POST, 307 on the same host", "POST /a", to(server.base() + "/b"),
         post(server.base() + "/a", "<password>pw</password>"), "same host", 0},
        {"a GET, 302 to another host", "GET /a", to(other.base() + "/x", 302),
         UrlRequest(server.base() + "/a"), "other host", 1},
        {"an https POST, 307 to http", "POST /a", to(other.base() + "/x"),
         post(https.base() + "/a", "<password>pw</password>"), "failed: " + toHttp, 0},
        {"an https GET, 302 to http", "GET /a", to(other.base() + "/x", 302), UrlRequest(https.base() + "/a"),
         "failed: " + toHttp, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.clearRequests();
        other.clearRequests();
        // Several cases share a key such as "POST /a", so each sets its answer just before its own
        // run.
        server.setAnswer(c.key, c.answer);
        auto rec = run(c.request);
        // Folds both endings into one string: a failure becomes "failed: " and its message, a
        // success is the body received.
        EXPECT_EQ(rec->events.back() == "failed" ? "failed: " + rec->error : rec->body, c.outcome);
        // Gives a request that did go out time to reach the other server's log before it is
        // counted.
        runLoopUntil([] { return false; }, 0.1);
        EXPECT_EQ(other.requests().size(), c.otherRequests);
    }
    UrlConnection::setCertificateAuthorities("");
}

// A header value taken from an answer (a job id, a token) may hold CR or LF:
// such a request is never sent.
TEST_F(UrlConnectionTest, HeaderFieldsWithLineBreaksAreRefused) {
    server.setAnswer("POST /a", {200, "ok"});
    // Covers CR LF, a lone LF, a trailing CR and a NUL byte. The last one needs its length of 4
    // given, or the string would stop at the NUL and be the harmless "J1".
    for (const std::string& value : std::vector<std::string>{"J1\r\nX-Injected: yes", "J1\nX-Injected: yes",
                                                             "J1\r", std::string("J1\0x", 4)}) {
        server.clearRequests();
        auto r = post(server.base() + "/a", "jpeg");
        r.setValue(value, "QZ-Job");
        auto rec = run(r);
        EXPECT_EQ(rec->events, std::vector<std::string>{"failed"});
        EXPECT_EQ(rec->error, "The header field \"QZ-Job\" holds a line break; the request was not sent.");
        runLoopUntil([] { return false; }, 0.1);
        EXPECT_TRUE(server.requests().empty());
        // A refused request must not stay counted as an active connection either.
        EXPECT_EQ(UrlConnection::activeCount(), 0u);
    }
}

// TLS peers are verified: a self-signed server is refused.
TEST(UrlConnectionTls, RefusesAnUnverifiedCertificate) {
    // The process id in the name keeps the files of test runs going on at the same time apart.
    auto dir = std::filesystem::temp_directory_path() / ("kestrova-tls-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
    // The certificate is signed with its own key, so no authority vouches for it. -nodes leaves
    // the key without a passphrase, so the server starts without asking for one.
    std::string gen = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + key +
                      " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(gen.c_str()), 0);
    // Gives a port from 20000 to 39999 that differs between most processes: process 45123 gets
    // 20000 + 5123 = 25123.
    int port = 20000 + getpid() % 20000;
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("openssl", "openssl", "s_server", "-quiet", "-www", "-accept", std::to_string(port).c_str(),
               "-cert", cert.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
        // Reached only if execlp fails. _exit ends the child without running the exit handlers and
        // buffer flushes it inherited from the test process.
        _exit(127);
    }
    // Wait (bounded) until it listens.
    auto rec = std::make_shared<Recorder>();
    // At most 50 tries with 0.1 s between them. If the server never comes up, the last failure
    // goes on to the checks below and fails the one on "certificate".
    for (int i = 0; i < 50; ++i) {
        // A fresh recorder for each try, so the final check sees the events of the last attempt
        // alone.
        rec = std::make_shared<Recorder>();
        auto c = UrlConnection::connectionWithRequest(
            UrlRequest("https://127.0.0.1:" + std::to_string(port) + "/"), rec);
        runLoopUntil([&] { return rec->ended; }, 5);
        // The missing first letter lets the search match both "Connect" and "connect". An error
        // without it means that the attempt got past connecting.
        if (rec->error.find("onnect") == std::string::npos) break;  // listening now
        usleep(100000);
    }
    // The child is stopped and reaped before its key and certificate are deleted, and before the
    // checks, so it is gone whatever they find.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(rec->events, std::vector<std::string>{"failed"});
    EXPECT_NE(rec->error.find("certificate"), std::string::npos) << rec->error;
}

}  // namespace
