/*
 * Starts one headless browser process, exchanges NUL-ended DevTools messages with it over a socket
 * pair, and ends it together with its process group and profile folder. shared() keeps an instance
 * only after start() has prepared the folder, spawned the process and got a first answer. Outgoing
 * messages take an id in send(), and those that want an answer leave an entry in pending_.
 * Incoming bytes pass from onReadable() to dispatch(), which matches replies to those entries and
 * hands events to their session's handler. call() waits by running the main loop, so other
 * callbacks can run before it returns.
 */
#include "platform/web/Browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/foundation/Leftovers.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Wait.h"

extern char** environ;

namespace platform {

namespace {

// The static is constructed on the first call, which comes before shared() registers its exit
// handler. Exit work runs in reverse order, so stop() still finds the pointer intact.
std::unique_ptr<Browser>& instance() {
    static std::unique_ptr<Browser> b;
    return b;
}
unsigned generationCount = 0;
// A count and not a flag, because a callback run by one waiting call may start another.
int waiting = 0;
constexpr const char* FolderPrefix = "kestrova-web-";

std::string browserBinary() {
    if (const char* b = std::getenv("KESTROVA_CHROMIUM"); b && *b) return b;
    // The binary itself: the /usr/bin wrapper adds flags and keys of its own.
    const char* installed = "/usr/lib/chromium/chromium-headless-shell";
    if (access(installed, X_OK) == 0) return installed;
    return "chromium-headless-shell";
}

// A descriptor above the ones the child's table is built from, close-on-exec.
int moveHigh(int fd) {
    // Answers the lowest free number from 10 up. Had the socket been given 0 or 1, the child's
    // opens of /dev/null and the log would replace it before it could be copied to 3 and 4.
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return high;
}

// The socket is non-blocking, so one send may take only part of a message: if 60 of 100 bytes go,
// the next round starts at offset 60. MSG_NOSIGNAL turns a closed peer into an error result where
// SIGPIPE could end the program.
void sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The browser reads its pipe on a thread of its own; a full buffer drains quickly.
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 5000) <= 0) return;
            continue;
        }
        return;
    }
}

}  // namespace

Browser* Browser::shared() {
    auto& b = instance();
    // A dead instance is destroyed before its successor starts, which reaps its process and
    // removes its folder.
    if (b && !b->alive_) b.reset();
    if (!b) {
        // Kept local until start() succeeds: a failed browser is cleaned up by its destructor,
        // running() answers nullptr meanwhile, and the generation counts only browsers that
        // answered.
        std::unique_ptr<Browser> fresh(new Browser());
        if (!fresh->start()) return nullptr;
        b = std::move(fresh);
        ++generationCount;
        static bool registered = false;
        if (!registered) {
            registered = true;
            // No browser outlives the program, however main ends.
            std::atexit([] { Browser::stop(); });
        }
    }
    return b.get();
}

Browser* Browser::running() {
    auto& b = instance();
    return b && b->alive_ ? b.get() : nullptr;
}

// reset() empties the pointer before it deletes the object, so a handler told of the stop already
// gets nullptr from running().
void Browser::stop() {
    instance().reset();
}

unsigned Browser::generation() {
    return generationCount;
}

int Browser::waitingCalls() {
    return waiting;
}

bool Browser::start() {
    // Profile folders (cookies, cache, storage) of runs that were killed; a live run holds its own.
    std::string temporary = Paths::temporaryFolder();
    if (int n = Leftovers::removeUnheld(temporary, FolderPrefix))
        platform::log("Web engine: removed {} profile folders left by runs that ended", n);
    // Until hold() succeeds, the new folder looks like a leftover to another program starting at
    // the same time. Losing it that way costs one of three attempts, each with a fresh name.
    for (int attempt = 0; attempt < 3 && folder_.empty(); ++attempt) {
        std::string tmpl = temporary + "/" + FolderPrefix + "XXXXXX";
        if (!mkdtemp(tmpl.data())) {
            platform::log("Web engine: no folder for its profile: {}", strerror(errno));
            return false;
        }
        int lock = open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock >= 0 && Leftovers::hold(lock, tmpl)) {
            folder_ = tmpl;
            folderLock_ = lock;
        } else if (lock >= 0) {
            // Another start is taking it away as a leftover.
            close(lock);
        } else {
            rmdir(tmpl.c_str());
        }
    }
    if (folder_.empty()) return false;
    std::error_code ec;
    for (const char* sub : {"home", "tmp", "profile", "config", "cache", "data"})
        std::filesystem::create_directory(folder_ + "/" + sub, ec);

    int sv[2];
    // Close-on-exec keeps both originals out of the browser; the copies made on 3 and 4 do not
    // carry the flag. If the browser inherited our end too, closing it here would not give the
    // browser an end of file.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        platform::log("Web engine: no socket pair: {}", strerror(errno));
        return false;
    }
    int mine = moveHigh(sv[0]), theirs = moveHigh(sv[1]);

    std::vector<std::string> args = {
        browserBinary(), "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", "--disable-quic", "--hide-scrollbars", "--mute-audio",
        // Pages draw only when we ask for a frame: a fresh snapshot
        // then costs two frames of our own instead of waiting for
        // the engine's frame clock, and idle pages cost nothing.
        "--enable-begin-frame-control", "--run-all-compositor-stages-before-draw",
        "--user-data-dir=" + folder_ + "/profile", "--remote-debugging-pipe"};
    // The sandbox needs user namespaces that root does not get.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    // Extra flags, one a line (tests map their unknown host names here).
    if (const char* extra = std::getenv("KESTROVA_CHROMIUM_FLAGS")) {
        // Splitting by line lets a flag contain spaces. Blank lines are skipped, so "--a", an
        // empty line and "--b" add two arguments.
        std::istringstream lines(extra);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) args.push_back(line);
    }
    args.push_back("about:blank");
    std::vector<char*> argv;
    // argv points into the strings of args, so args must be complete by now: a later push_back
    // could move them and leave these pointers dangling.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // A private home and temporary folder; no display, so it never shows a window.
    std::vector<std::string> env;
    // Inherited values are dropped before the private ones are added, since with two HOME entries
    // a lookup could find the old one. The XDG_ test is by prefix: "XDG_RUNTIME_DIR=/run/x" goes
    // as well.
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        auto name = v.substr(0, v.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "HOME" || name == "TMPDIR" ||
            name.rfind("XDG_", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("HOME=" + folder_ + "/home");
    env.push_back("TMPDIR=" + folder_ + "/tmp");
    env.push_back("XDG_CONFIG_HOME=" + folder_ + "/config");
    env.push_back("XDG_CACHE_HOME=" + folder_ + "/cache");
    env.push_back("XDG_DATA_HOME=" + folder_ + "/data");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added: stdout must be the log before stderr is copied
    // from it. Descriptors 3 and 4, the engine's reading and writing ends, are the same two-way
    // socket.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string logPath = folder_ + "/browser.log";
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, theirs, 3);
    posix_spawn_file_actions_adddup2(&actions, theirs, 4);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that its helpers can be ended with it; and the signals
    // that the program keeps blocked for its run loop are open again in the browser.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // An empty mask unblocks signals, but one that the program ignores would stay ignored across
    // exec, so these are also set back to their default action.
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    // Each attribute set above takes effect only if its flag is named here. Group 0 means a new
    // group numbered like the child's pid, which the destructor relies on when it signals -pid_.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int rc = posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // Our copy of the browser's end must go: while it stayed open, the death of the browser would
    // never show as end of file in onReadable().
    close(theirs);
    if (rc != 0) {
        platform::log("Web engine {} could not be started: {}", args[0], strerror(rc));
        close(mine);
        // Zero tells the destructor that there is no process to wait for and no group to kill.
        pid_ = 0;
        std::filesystem::remove_all(folder_, ec);
        return false;
    }
    fd_ = mine;
    // onReadable() reads until nothing is left, which on a blocking socket would hang the main
    // thread. The flag affects our end only; the browser's end is a separate open socket.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // Both this flag and the source must be in place before the first call: send() refuses while
    // alive_ is false, and the reply arrives through the source.
    alive_ = true;
    source_ = RunLoop::main().addSource(fd_, POLLIN, [this](short) { onReadable(); });

    std::string error;
    // A successful spawn does not show that the engine works, so its first answer decides, within
    // 20 seconds. If the process exits earlier, end of file fails this call without using up the
    // time.
    if (!call("Browser.getVersion", Json::object(), "", 20, &error)) {
        platform::log("Web engine did not answer: {}", error);
        ended(false);
        return false;
    }
    // New windows that pages open are announced, so that they can be closed again.
    send("Target.setDiscoverTargets", {{"discover", true}});
    return true;
}

// The order matters: the socket closes first so the browser can quit, the folder goes once the
// processes that write to it have been dealt with, and the lock is released last so that no other
// start treats the folder as a leftover during removal.
Browser::~Browser() {
    ended(true);
    if (pid_ > 0) {
        // Closing our end makes the browser quit by itself; whatever is left of its
        // group after a short wait is killed.
        int status = 0;
        bool reaped = false;
        // Up to 100 checks 10 ms apart, so the main thread is held for about a second at most
        // before the kill.
        for (int i = 0; i < 100 && !reaped; ++i) {
            reaped = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Sent even if the browser itself was reaped, since helpers in its group may remain. The
        // blocking waitpid after it keeps a killed browser from staying a zombie.
        kill(-pid_, SIGKILL);
        if (!reaped) waitpid(pid_, &status, 0);
        pid_ = 0;
    }
    std::error_code ec;
    if (!folder_.empty() && !std::getenv("KESTROVA_KEEP_WEB")) std::filesystem::remove_all(folder_, ec);
    if (folderLock_ >= 0) close(folderLock_);
}

void Browser::ended(bool deliberately) {
    // Pages hear of the end once: a browser that died and is then stopped ended when it died.
    bool tell = alive_;
    // Resetting each field makes a second call harmless, as when the destructor follows a crash.
    // The source leaves the run loop before its descriptor is closed, because the number may be
    // reused.
    if (source_) RunLoop::main().removeSource(source_);
    source_ = 0;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    alive_ = false;
    // Entries with a callback are dropped without running it. Entries of waiting calls must stay,
    // because call() looks its own up by id and erases it; a reply that has already arrived is
    // kept.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.onReply) {
            it = pending_.erase(it);
            continue;
        }
        if (!it->second.reply && !it->second.failure) it->second.failure = "the web engine has ended";
        ++it;
    }
    // Pages hear an end they did not ask for as a crash of their own.
    auto handlers = tell ? handlers_ : decltype(handlers_){};
    // This walks a copy, so a handler may add or remove handlers. By now alive_ is false, and
    // anything a handler sends answers 0.
    for (auto& [session, handler] : handlers)
        if (!session.empty() && handler)
            handler(deliberately ? StoppedEvent : "Inspector.targetCrashed", Json::object());
}

// Ids start at 1, which leaves 0 to mean that nothing was sent. dump() escapes control characters,
// so the NUL added at the end cannot also occur inside a message; it throws on text that is not
// valid UTF-8.
long Browser::send(const std::string& method, const Json& params, const std::string& sessionId) {
    if (!alive_) return 0;
    long id = nextId_++;
    Json message = {{"id", id}, {"method", method}, {"params", params}};
    if (!sessionId.empty()) message["sessionId"] = sessionId;
    std::string bytes = message.dump();
    bytes.push_back('\0');
    sendAll(fd_, bytes);
    return id;
}

void Browser::send(const std::string& method, const Json& params, const std::string& sessionId,
                   std::function<void(const Json& reply)> onReply) {
    // Registering after sending loses no reply, because replies are read only when the run loop
    // calls onReadable(). With the browser gone, onReply is never called, so callers must not
    // depend on it for cleanup.
    long id = send(method, params, sessionId);
    if (!id) return;
    pending_[id].sessionId = sessionId;
    pending_[id].onReply = std::move(onReply);
}

std::optional<Json> Browser::call(const std::string& method, const Json& params, const std::string& sessionId,
                                  double timeout, std::string* error) {
    long id = send(method, params, sessionId);
    if (!id) {
        if (error) *error = "the web engine is not running";
        return std::nullopt;
    }
    pending_[id].sessionId = sessionId;
    auto deadline = RunLoop::Clock::now() + RunLoop::toDuration(timeout);
    ++waiting;
    std::optional<Json> result;
    std::string why;
    auto waited = Wait::until(
        [&] {
            // Looked up afresh on every check, as the map may change while the loop runs.
            auto it = pending_.find(id);
            if (it == pending_.end()) {
                why = "the web engine has ended";
                return true;
            }
            // A reply {"id":7,"result":{"a":1}} yields {"a":1}, and one with neither result nor
            // error yields an empty object. An error reply yields nothing and passes on its
            // message text.
            if (it->second.reply) {
                Json& reply = *it->second.reply;
                if (reply.contains("error")) {
                    why = reply["error"].value("message", std::string("error"));
                } else {
                    result = reply.contains("result") ? reply["result"] : Json::object();
                }
                return true;
            }
            if (it->second.failure) {
                why = *it->second.failure;
                return true;
            }
            return false;
        },
        deadline);
    if (waited == Wait::Result::TimedOut)
        why = NoAnswerInTime;
    else if (waited == Wait::Result::GivenUp)
        why = GivenUp;
    else if (waited == Wait::Result::ProgramEnding)
        why = "the program is ending";
    --waiting;
    // A reply that comes after the deadline finds no entry and is dropped by dispatch().
    pending_.erase(id);
    if (!result && error) *error = why;
    return result;
}

// Only marks the entries; each waiting call returns when its condition is next checked. Calls
// already answered keep their reply, and sends with a callback are left pending.
void Browser::failCalls(const std::string& sessionId, const std::string& reason) {
    for (auto& [id, p] : pending_)
        if (p.sessionId == sessionId && !p.reply && !p.onReply) p.failure = reason;
}

void Browser::setHandler(const std::string& sessionId, EventHandler handler) {
    handlers_[sessionId] = std::move(handler);
}

void Browser::removeHandler(const std::string& sessionId) {
    handlers_.erase(sessionId);
}

void Browser::onReadable() {
    char buffer[65536];
    bool eof = false;
    while (fd_ >= 0) {
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            inbox_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes means the browser closed its end. Any error other than an empty socket is
        // treated as the end too.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) eof = true;
        break;
    }
    size_t start = 0;
    // Handles the complete messages and keeps an unfinished tail: with two ended messages and half
    // of a third in the inbox, two are dispatched and the half waits for more bytes.
    for (size_t end; (end = inbox_.find('\0', start)) != std::string::npos; start = end + 1) {
        std::string message = inbox_.substr(start, end - start);
        dispatch(message);
    }
    inbox_.erase(0, start);
    // Checked after dispatching, so a reply sent just before the browser exited still reaches its
    // caller.
    if (eof && alive_) {
        platform::log("The web engine has ended");
        ended(false);
    }
}

void Browser::dispatch(const std::string& text) {
    Json message = Json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return;
    if (message.contains("id")) {
        // An id that is not an integer becomes 0, which no entry uses, so the message is ignored.
        long id = message["id"].is_number_integer() ? message["id"].get<long>() : 0;
        auto it = pending_.find(id);
        if (it == pending_.end()) return;
        if (it->second.onReply) {
            // Moved out and erased before it runs, because the callback may send again and change
            // pending_.
            auto onReply = std::move(it->second.onReply);
            pending_.erase(it);
            onReply(message);
            return;
        }
        it->second.reply = std::move(message);
        return;
    }
    if (!message.contains("method") || !message["method"].is_string()) return;
    // Events without a session id belong to the browser itself and go to the handler registered
    // under the empty name.
    std::string session = message.value("sessionId", std::string());
    auto it = handlers_.find(session);
    if (it == handlers_.end() || !it->second) return;
    // A copy: the handler may remove itself.
    auto handler = it->second;
    static const Json empty = Json::object();
    handler(message["method"].get<std::string>(), message.contains("params") ? message["params"] : empty);
}

}  // namespace platform
