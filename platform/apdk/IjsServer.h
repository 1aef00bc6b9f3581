#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct _IjsClientCtx;

namespace apdk {

// One run of Debian's hpijs (the kit inside an IJS server), driven through
// libijs. hpijs writes its printer data to a pipe passed as "OutputFD", which
// a thread of ours drains at all times; the data is complete only when hpijs
// exits, so a server prints at most one job and is then finished. hpijs's
// stderr comes to us too: the lines with the kit's answers are kept for the
// caller, the rest is dropped.
class IjsServer {
public:
    // Starts hpijs; absent when it cannot be started.
    static std::unique_ptr<IjsServer> start();
    // Finishes the server if that has not happened yet (its output is dropped).
    ~IjsServer();
    IjsServer(const IjsServer&) = delete;
    IjsServer& operator=(const IjsServer&) = delete;

    bool setParam(const std::string& key, const std::string& value);
    std::optional<std::string> getParam(const std::string& key);
    // stderr lines that arrived since the last call (whole lines, without the
    // line end). What hpijs wrote before its last answer is always included.
    std::vector<std::string> takeStderrLines();

    bool beginPage();
    bool sendData(const std::uint8_t* data, std::size_t length);
    bool endPage();
    // Ends the job, closes the connection and waits for hpijs to exit (at
    // most a few seconds, then it is killed); after it every byte of output is
    // queued. False when the IJS exchange failed or hpijs did not exit cleanly.
    bool finish();
    bool finished() const { return finished_; }
    // True once an IJS command failed (hpijs then has usually exited).
    bool broken() const { return broken_; }

    // The printer data drained so far and not yet taken.
    std::vector<std::uint8_t> takeOutput();

private:
    IjsServer() = default;
    void drain();
    void drainLoop();
    void readStderrLocked();
    bool check(int result);

    _IjsClientCtx* ctx_ = nullptr;
    pid_t pid_ = -1;
    int outFd_ = -1;           // read end of OutputFD
    int errFd_ = -1;           // read end of stderr (non-blocking)
    int wakeFd_ = -1;          // eventfd that stops the drain
    std::vector<int> ijsFds_;  // libijs's two pipe ends, which it never closes
    bool finished_ = false;
    bool broken_ = false;

    std::mutex mutex_;
    std::vector<std::uint8_t> output_;
    std::string stderrPartial_;
    std::vector<std::string> stderrLines_;
    bool stderrEof_ = false;
    bool drainExited_ = false;
    std::condition_variable drainDone_;
    std::thread drain_;
};

}  // namespace apdk
