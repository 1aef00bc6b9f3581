#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/RunLoop.h"

namespace platform {

using Json = nlohmann::json;

// The one headless browser process behind every web view, spoken to over the
// DevTools protocol on a socket pair handed to it as fds 3 and 4 (NUL-ended JSON
// messages). Its socket is a source of the main run loop: events go to the
// handler of their session as they arrive; a call waits for its own reply by
// running the main run loop (a Wait: input is held meanwhile) until the reply, its
// deadline, or the wait is given up. Main thread only.
class Browser {
public:
    using EventHandler = std::function<void(const std::string& method, const Json& params)>;
    // What every page's handler hears when the browser is stopped on purpose (a browser that
    // ends by itself is heard as "Inspector.targetCrashed").
    static constexpr const char* StoppedEvent = "Browser.stopped";
    // Why a call answered nothing: its deadline passed, or the wait was given up (Wait).
    static constexpr const char* NoAnswerInTime = "no answer in time";
    static constexpr const char* GivenUp = "given up";

    // The running browser, started when there is none (or it has died); nullptr
    // when it cannot be started.
    static Browser* shared();
    // The running browser or nullptr, without starting one.
    static Browser* running();
    // Ends the browser process and everything it started.
    static void stop();
    // Bumped each time a browser starts: pages made on an older one are gone.
    static unsigned generation();
    // Non-zero while some call waits for its reply.
    static int waitingCalls();

    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    pid_t pid() const { return pid_; }
    bool alive() const { return alive_; }

    // Sends without waiting; answers the message id (0 when the browser is gone).
    long send(const std::string& method, const Json& params, const std::string& sessionId = "");
    // Sends and waits; answers the reply's result, or nothing (with the reason in
    // *error) on an error reply, a dead browser or the deadline.
    std::optional<Json> call(const std::string& method, const Json& params, const std::string& sessionId,
                             double timeout, std::string* error = nullptr);
    // Sends without waiting; onReply gets the whole reply message when it comes.
    void send(const std::string& method, const Json& params, const std::string& sessionId,
              std::function<void(const Json& reply)> onReply);
    // Makes every call waiting on that session answer nothing at once.
    void failCalls(const std::string& sessionId, const std::string& reason);

    // Events of one page session ("" for the browser's own events).
    void setHandler(const std::string& sessionId, EventHandler handler);
    void removeHandler(const std::string& sessionId);

private:
    Browser() = default;
    bool start();
    void onReadable();
    void dispatch(const std::string& message);
    void ended(bool deliberately);

    pid_t pid_ = 0;
    int fd_ = -1;
    bool alive_ = false;
    RunLoop::Id source_ = 0;
    std::string folder_;
    // Held open, locked, for the browser's life: it tells later starts the folder is in use.
    int folderLock_ = -1;
    std::string inbox_;
    long nextId_ = 1;
    struct Pending {
        std::string sessionId;
        std::optional<Json> reply;
        std::optional<std::string> failure;
        std::function<void(const Json&)> onReply;
    };
    std::map<long, Pending> pending_;
    std::map<std::string, EventHandler> handlers_;
};

}  // namespace platform
