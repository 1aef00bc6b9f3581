#include "platform/apdk/IjsServer.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <ijs/ijs.h>
#include <ijs/ijs_client.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <utility>

namespace apdk {

namespace {

constexpr const char* kServer = "/usr/bin/hpijs";
constexpr std::size_t kMaxStderrLines = 200;

// libijs makes its pipes without close-on-exec, and the write ends we hand to
// hpijs must be inheritable while it starts: one start at a time, so that no
// other hpijs inherits them and keeps a pipe open past its owner's end.
std::mutex& spawnMutex() {
    static std::mutex m;
    return m;
}

// Inode of the pipe behind /proc/<pid>/fd/<fd>, or 0.
ino_t pipeInode(const std::string& link) {
    struct stat st {};
    if (stat(link.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return 0;
    return st.st_ino;
}

// Our own descriptors that are ends of the pipes with these inodes.
std::vector<int> descriptorsOf(ino_t a, ino_t b, int skip1, int skip2) {
    std::vector<int> found;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return found;
    int dirFd = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || fd == dirFd || fd == skip1 || fd == skip2) continue;
        struct stat st {};
        if (fstat(int(fd), &st) != 0 || !S_ISFIFO(st.st_mode)) continue;
        if (st.st_ino == a || st.st_ino == b) found.push_back(int(fd));
    }
    closedir(dir);
    return found;
}

// Reads the line "pid\n" that the start command writes first on stderr;
// whatever follows it is handed back in rest.
pid_t readPid(int fd, std::string& rest) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (text.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return -1;
        pollfd p{fd, POLLIN, 0};
        int n = poll(&p, 1, int(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        char buffer[256];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return -1;
        text.append(buffer, std::size_t(got));
    }
    auto newline = text.find('\n');
    rest = text.substr(newline + 1);
    char* end = nullptr;
    long pid = std::strtol(text.c_str(), &end, 10);
    return (end && *end == '\n' && pid > 0) ? pid_t(pid) : -1;
}

// Waits for the child to exit, at most `limit`: its pid when it has (status
// filled), 0 when it is still running. Wakes the moment it exits (a pidfd),
// not on the next tick of a polling loop.
pid_t waitForExit(pid_t pid, int& status, std::chrono::milliseconds limit) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done != 0) return done;
    int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{pidfd, POLLIN, 0};
            int n = poll(&p, 1, int(std::max<long long>(left.count(), 0)));
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        close(pidfd);
        return waitpid(pid, &status, WNOHANG);
    }
    // No pidfd (an old kernel): look again every few milliseconds.
    for (auto waited = std::chrono::milliseconds(0); waited < limit; waited += std::chrono::milliseconds(2)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        done = waitpid(pid, &status, WNOHANG);
        if (done != 0) return done;
    }
    return 0;
}

}  // namespace

std::unique_ptr<IjsServer> IjsServer::start() {
    std::unique_ptr<IjsServer> server(new IjsServer());
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return nullptr;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return nullptr;
    }
    server->outFd_ = out[0];
    server->errFd_ = err[0];
    server->wakeFd_ = eventfd(0, EFD_CLOEXEC);
    fcntl(err[0], F_SETFL, fcntl(err[0], F_GETFL) | O_NONBLOCK);

    std::string rest;
    {
        std::lock_guard lock(spawnMutex());
        fcntl(out[1], F_SETFD, 0);
        fcntl(err[1], F_SETFD, 0);
        // The shell reports its pid (hpijs keeps it through exec), and hpijs
        // gets an empty environment: a DEVICE_URI or the like would switch it
        // to talking to a real device. libijs runs this through /bin/sh, whose
        // redirections take single-digit descriptors only, hence /dev/fd.
        std::string command =
            fmt::format("echo $$ >/dev/fd/{0}; exec /usr/bin/env -i {1} 2>/dev/fd/{0}", err[1], kServer);
        server->ctx_ = ijs_invoke_server(command.c_str());
        close(err[1]);
        fcntl(out[1], F_SETFD, FD_CLOEXEC);
        server->pid_ = readPid(err[0], rest);
        if (server->pid_ > 0) {
            ino_t in = pipeInode(fmt::format("/proc/{}/fd/0", server->pid_));
            ino_t outIno = pipeInode(fmt::format("/proc/{}/fd/1", server->pid_));
            if (in && outIno) server->ijsFds_ = descriptorsOf(in, outIno, out[0], err[0]);
            for (int fd : server->ijsFds_) fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    server->stderrPartial_ = rest;
    server->drain_ = std::thread([s = server.get()] { s->drain(); });

    bool ok = server->ctx_ && server->pid_ > 0;
    if (ok)
        ok = server->check(ijs_client_open(server->ctx_)) &&
             server->check(ijs_client_begin_job(server->ctx_, 0));
    if (ok) ok = server->setParam("OutputFD", std::to_string(out[1]));
    close(out[1]);
    if (!ok) return nullptr;  // the destructor finishes what did start
    return server;
}

IjsServer::~IjsServer() {
    finish();
    for (int fd : {outFd_, errFd_, wakeFd_})
        if (fd >= 0) close(fd);
}

bool IjsServer::check(int result) {
    // A refused value is only an answer; a broken exchange ends the server.
    if (result == IJS_EIO || result == IJS_EPROTO) broken_ = true;
    return result >= 0;
}

bool IjsServer::setParam(const std::string& key, const std::string& value) {
    if (!ctx_ || finished_) return false;
    return check(ijs_client_set_param(ctx_, 0, key.c_str(), value.data(), int(value.size()))) && !broken_;
}

std::optional<std::string> IjsServer::getParam(const std::string& key) {
    if (!ctx_ || finished_ || broken_) return std::nullopt;
    char buffer[4096];
    int n = ijs_client_get_param(ctx_, 0, key.c_str(), buffer, int(sizeof buffer));
    if (!check(n)) return std::nullopt;
    return std::string(buffer, std::size_t(n));
}

bool IjsServer::beginPage() {
    if (!ctx_ || finished_ || broken_) return false;
    return check(ijs_client_begin_page(ctx_, 0));
}

bool IjsServer::sendData(const std::uint8_t* data, std::size_t length) {
    if (!ctx_ || finished_ || broken_) return false;
    while (length > 0) {
        int piece = int(std::min<std::size_t>(length, INT_MAX / 2));
        if (!check(ijs_client_send_data_wait(ctx_, 0, reinterpret_cast<const char*>(data), piece)))
            return false;
        data += piece;
        length -= std::size_t(piece);
    }
    return true;
}

bool IjsServer::endPage() {
    if (!ctx_ || finished_ || broken_) return false;
    return check(ijs_client_end_page(ctx_, 0));
}

void IjsServer::readStderrLocked() {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(errFd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) stderrEof_ = true;
        if (n <= 0) break;
        stderrPartial_.append(buffer, std::size_t(n));
    }
    std::size_t newline;
    while ((newline = stderrPartial_.find('\n')) != std::string::npos) {
        stderrLines_.push_back(stderrPartial_.substr(0, newline));
        stderrPartial_.erase(0, newline + 1);
        if (stderrLines_.size() > kMaxStderrLines) stderrLines_.erase(stderrLines_.begin());
    }
}

std::vector<std::string> IjsServer::takeStderrLines() {
    std::lock_guard lock(mutex_);
    if (!stderrEof_) readStderrLocked();
    return std::exchange(stderrLines_, {});
}

std::vector<std::uint8_t> IjsServer::takeOutput() {
    std::lock_guard lock(mutex_);
    return std::exchange(output_, {});
}

void IjsServer::drain() {
    drainLoop();
    std::lock_guard lock(mutex_);
    drainExited_ = true;
    drainDone_.notify_all();
}

void IjsServer::drainLoop() {
    bool outOpen = true;
    for (;;) {
        bool errOpen;
        {
            std::lock_guard lock(mutex_);
            errOpen = !stderrEof_;
        }
        if (!outOpen && !errOpen) return;
        pollfd fds[3] = {
            {outOpen ? outFd_ : -1, POLLIN, 0}, {errOpen ? errFd_ : -1, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        int n = poll(fds, 3, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || fds[2].revents) return;
        if (fds[0].revents) {
            std::uint8_t buffer[65536];
            ssize_t got = read(outFd_, buffer, sizeof buffer);
            if (got > 0) {
                std::lock_guard lock(mutex_);
                output_.insert(output_.end(), buffer, buffer + got);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                outOpen = false;
            }
        }
        if (fds[1].revents) {
            std::lock_guard lock(mutex_);
            readStderrLocked();
            if (fds[1].revents & (POLLHUP | POLLERR)) {
                readStderrLocked();
                stderrEof_ = true;
            }
        }
    }
}

bool IjsServer::finish() {
    if (finished_) return !broken_;
    if (ctx_) {
        if (!broken_) check(ijs_client_end_job(ctx_, 0));
        ijs_client_close(ctx_);
        // close only sends the command: the context (one malloc'd block) and
        // its pipes are left to the caller.
        std::free(ctx_);
        ctx_ = nullptr;
    }
    finished_ = true;
    // libijs leaves its pipe ends open; hpijs exits once its input ends.
    for (int fd : ijsFds_) close(fd);
    ijsFds_.clear();

    bool clean = false;
    if (pid_ > 0) {
        int status = 0;
        pid_t done = waitForExit(pid_, status, std::chrono::seconds(5));
        if (done == 0) {
            kill(pid_, SIGKILL);
            done = waitpid(pid_, &status, 0);
        }
        clean = done == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        pid_ = -1;
    }
    if (drain_.joinable()) {
        // hpijs has gone, so both pipes end and the drain stops by itself; the
        // wake-up only guards against a process that inherited a write end
        // while hpijs was being started.
        std::unique_lock lock(mutex_);
        if (!drainDone_.wait_for(lock, std::chrono::seconds(3), [this] { return drainExited_; })) {
            std::uint64_t one = 1;
            [[maybe_unused]] auto w = write(wakeFd_, &one, sizeof one);
        }
        lock.unlock();
        drain_.join();
    }
    return clean && !broken_;
}

}  // namespace apdk
