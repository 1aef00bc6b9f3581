/*
 * Plays a network printer on two loopback ports, one speaking LPD and one taking raw bytes, and
 * keeps what each connection sent as a Job. A single thread in serve() polls all sockets and is
 * alone in using connections_ until the destructor has joined it, so that list needs no lock.
 * Jobs, faults, the strict flag and the handler are shared with the test under mutex_, and
 * changed_ wakes the waiting calls. Input goes through handleInput() to the job, for LPD by way of
 * parseLpd(), whose replies pass through acknowledge(), where scripted faults take effect.
 */
#include "TestPrinter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "platform/net/Socket.h"

namespace {

using Clock = std::chrono::steady_clock;

// Port 0 asks the kernel for a free one; `bound` receives the port really in use.
int listenOn(std::uint16_t port, std::uint16_t& bound) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("test printer: socket failed");
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("test printer: cannot listen on 127.0.0.1");
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    bound = ntohs(a.sin_port);
    return fd;
}

// Gives up silently when the peer is gone, since the next recv() on the socket reports that.
void sendAll(int fd, const std::uint8_t* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

}  // namespace

// An LPD connection goes from Command to Subcommand, then to ControlFile or DataFile and back to
// Subcommand for each file. DataToEnd and Raw are never left: all further bytes are job data.
struct TestPrinter::Connection {
    enum class State { Command, Subcommand, ControlFile, DataFile, DataToEnd, Raw, Ignore };
    int fd = -1;
    bool lpd = false;
    int jobNumber = 0;  // 1-based among LPD jobs
    // Shared with jobs_, so clearJobs() cannot pull the job away from a connection still
    // receiving.
    std::shared_ptr<Job> job;
    State state = State::Command;
    std::size_t expected = 0;  // bytes of the file being received (with its 0x00)
    // LPD bytes received but not yet parsed, such as half a command line.
    std::vector<std::uint8_t> pending;
    // Acknowledgements held back by a Stall fault, each with its time.
    std::vector<std::pair<Clock::time_point, std::vector<std::uint8_t>>> delayed;
    // Only a mark: serve() closes the socket and frees the object at the end of its pass, so
    // references held further up the call chain stay valid.
    bool closed = false;
    bool deaf = false;  // a StopReading fault: never read again
};

// Both sockets listen before the thread starts, so the ports are known and connectable as soon as
// the constructor returns.
TestPrinter::TestPrinter(std::uint16_t lpdPort, std::uint16_t rawPort) {
    lpdFd_ = listenOn(lpdPort, lpdPort_);
    rawFd_ = listenOn(rawPort, rawPort_);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { serve(); });
}

// The eventfd wakes poll() at once. Connections still open are freed without marking their jobs
// ended or calling the handler.
TestPrinter::~TestPrinter() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    for (auto* c : connections_) {
        ::close(c->fd);
        delete c;
    }
    ::close(lpdFd_);
    ::close(rawFd_);
    ::close(stopFd_);
}

std::vector<std::uint8_t> TestPrinter::lpdAddress() const {
    return *platform::Socket::makeAddress("127.0.0.1", lpdPort_);
}

std::vector<std::uint8_t> TestPrinter::rawAddress() const {
    return *platform::Socket::makeAddress("127.0.0.1", rawPort_);
}

void TestPrinter::addFault(const FaultRule& rule) {
    std::lock_guard lock(mutex_);
    faults_.push_back(rule);
}

void TestPrinter::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

void TestPrinter::setStrict(bool strict) {
    std::lock_guard lock(mutex_);
    strict_ = strict;
}

std::vector<TestPrinter::Job> TestPrinter::jobs() const {
    std::lock_guard lock(mutex_);
    std::vector<Job> copy;
    for (auto& j : jobs_) copy.push_back(*j);
    return copy;
}

std::size_t TestPrinter::jobCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

bool TestPrinter::waitForEndedJobs(std::size_t count, double seconds) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
        return std::count_if(jobs_.begin(), jobs_.end(), [](auto& j) { return j->ended; }) >=
               static_cast<std::ptrdiff_t>(count);
    });
}

// `job` is the 0-based index among all connections since the last clearJobs(). Raw data grows as
// it arrives, but an LPD file with a stated length appears only once it is complete.
bool TestPrinter::waitForData(std::size_t job, std::size_t length, double seconds) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [&] { return job < jobs_.size() && jobs_[job]->data.size() >= length; });
}

// The LPD job counter is not reset, so job numbers in fault rules go on from the earlier jobs.
void TestPrinter::clearJobs() {
    std::lock_guard lock(mutex_);
    jobs_.clear();
}

// The handler runs on the printer's own thread, which serves nothing else until it returns.
void TestPrinter::setJobEndedHandler(std::function<void(const Job&)> handler) {
    std::lock_guard lock(mutex_);
    jobEnded_ = std::move(handler);
}

void TestPrinter::serve() {
    for (;;) {
        // The three fixed entries come first, so connection i sits at index i + 3.
        std::vector<pollfd> fds{{stopFd_, POLLIN, 0}, {lpdFd_, POLLIN, 0}, {rawFd_, POLLIN, 0}};
        auto now = Clock::now();
        int timeout = -1;
        for (auto* c : connections_) {
            // poll() skips negative descriptors. The entry itself must stay, or the later indexes
            // would no longer match connections_.
            fds.push_back({c->deaf ? -1 : c->fd, POLLIN, 0});
            for (auto& [when, bytes] : c->delayed) {
                // Rounded up, because with 0.4 ms left a timeout of 0 would make the loop spin
                // until the answer is due. Waits over 60 s are cut and simply computed again.
                auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
                int t = ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 60000));
                if (timeout < 0 || t < timeout) timeout = t;
            }
        }
        int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR) return;
        if (fds[0].revents) return;
        // New connections go to the end of connections_, so the indexes of those polled in this
        // pass still hold.
        if (n > 0 && fds[1].revents) accept(lpdFd_, true);
        if (n > 0 && fds[2].revents) accept(rawFd_, false);

        // Stalled answers that are due.
        now = Clock::now();
        for (auto* c : connections_) {
            // Answers not yet due move to the front and due ones behind them, each group in its
            // old order, so stalled bytes leave in the order they were queued.
            auto due = std::stable_partition(c->delayed.begin(), c->delayed.end(),
                                             [&](auto& d) { return d.first > now; });
            for (auto it = due; it != c->delayed.end(); ++it)
                sendAll(c->fd, it->second.data(), it->second.size());
            c->delayed.erase(due, c->delayed.end());
        }

        for (std::size_t i = 3; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            Connection* c = connections_[i - 3];
            std::uint8_t chunk[65536];
            ssize_t got = ::recv(c->fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // 0 means the client closed its side; other errors are treated as the same end.
            if (got <= 0) {
                endConnection(*c, false);
                continue;
            }
            handleInput(*c, chunk, static_cast<std::size_t>(got));
        }
        // Runs after the loop over fds, which relies on unchanged positions. remove_if() asks once
        // per element, so each connection is freed once.
        auto gone = std::remove_if(connections_.begin(), connections_.end(), [](Connection* c) {
            if (!c->closed) return false;
            ::close(c->fd);
            delete c;
            return true;
        });
        connections_.erase(gone, connections_.end());
    }
}

// The job is listed as soon as the client connects, even if it never sends a byte.
void TestPrinter::accept(int listenFd, bool lpd) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    auto* c = new Connection;
    c->fd = fd;
    c->lpd = lpd;
    c->state = lpd ? Connection::State::Command : Connection::State::Raw;
    c->job = std::make_shared<Job>();
    c->job->lpd = lpd;
    {
        std::lock_guard lock(mutex_);
        if (lpd) c->jobNumber = ++lpdJobsSeen_;
        jobs_.push_back(c->job);
    }
    changed_.notify_all();
    connections_.push_back(c);
    if (lpd) return;
    // Raw connections have no acknowledgements, so their faults are rules with step 0, applied on
    // connecting. The last such rule wins, its job number is not looked at, and only StopReading
    // and Close have an effect here.
    Fault fault = Fault::None;
    {
        std::lock_guard lock(mutex_);
        for (auto& f : faults_)
            if (f.step == 0) fault = f.fault;
    }
    if (fault == Fault::StopReading) c->deaf = true;
    if (fault == Fault::Close) endConnection(*c, true);
}

// `bytes` keeps the whole stream as received, while `data` gets only the document.
void TestPrinter::handleInput(Connection& c, const std::uint8_t* bytes, std::size_t length) {
    {
        std::lock_guard lock(mutex_);
        c.job->bytes.insert(c.job->bytes.end(), bytes, bytes + length);
        if (c.state == Connection::State::Raw || c.state == Connection::State::DataToEnd) {
            c.job->data.insert(c.job->data.end(), bytes, bytes + length);
        }
    }
    if (c.state == Connection::State::Raw || c.state == Connection::State::DataToEnd) {
        changed_.notify_all();
        return;
    }
    c.pending.insert(c.pending.end(), bytes, bytes + length);
    parseLpd(c);
    changed_.notify_all();
}

// Works through pending until a line or file is incomplete, then returns with the rest kept for
// the next chunk. One chunk may hold several commands.
void TestPrinter::parseLpd(Connection& c) {
    using State = Connection::State;
    while (!c.closed && !c.pending.empty()) {
        if (c.state == State::Command || c.state == State::Subcommand) {
            auto lf = std::find(c.pending.begin(), c.pending.end(), std::uint8_t('\n'));
            if (lf == c.pending.end()) return;
            std::vector<std::uint8_t> line(c.pending.begin(), lf + 1);
            c.pending.erase(c.pending.begin(), lf + 1);
            // Drops the leading command byte and the line feed, which leaves "lp" of 0x02 "lp" LF.
            std::string text(line.begin() + 1, line.end() - 1);
            {
                std::lock_guard lock(mutex_);
                c.job->commands.push_back(line);
                if (c.state == State::Command && line[0] == 0x02) c.job->queue = text;
            }
            if (c.state == State::Command) {
                // Only "receive a printer job" is served; anything else ends the talk.
                if (line[0] != 0x02) {
                    endConnection(c, true);
                    return;
                }
                c.state = State::Subcommand;
                acknowledge(c);
                continue;
            }
            if (line[0] == 0x02 || line[0] == 0x03) {
                // "count name": the file's length; a data file of length 0 runs to the end.
                std::size_t count = std::strtoul(text.c_str(), nullptr, 10);
                bool strict;
                {
                    std::lock_guard lock(mutex_);
                    auto space = text.find(' ');
                    c.job->fileNames.push_back(space == std::string::npos ? "" : text.substr(space + 1));
                    strict = strict_;
                }
                // The strict printer insists on a stated length for data files.
                if (strict && line[0] == 0x03 && count == 0) {
                    refuse(c, 0x02);
                    return;
                }
                if (line[0] == 0x03 && count == 0) {
                    c.state = State::DataToEnd;
                } else {
                    c.state = line[0] == 0x02 ? State::ControlFile : State::DataFile;
                    // One more for the zero byte that follows the file: "52 cfA001host" waits for
                    // 53 bytes.
                    c.expected = count + 1;
                }
                acknowledge(c);
                // Document bytes that came in the same chunk as the command line are still in
                // pending. Later chunks go straight to `data`, so these must be moved first.
                if (c.state == State::DataToEnd && !c.pending.empty()) {
                    std::lock_guard lock(mutex_);
                    c.job->data.insert(c.job->data.end(), c.pending.begin(), c.pending.end());
                    c.pending.clear();
                }
                continue;
            }
            // Abort job and anything unknown: acknowledge and go on listening.
            acknowledge(c);
            continue;
        }
        if (c.state == State::ControlFile || c.state == State::DataFile) {
            if (c.pending.size() < c.expected) return;
            bool strict;
            {
                std::lock_guard lock(mutex_);
                auto& target = c.state == State::ControlFile ? c.job->controlFile : c.job->data;
                target.assign(c.pending.begin(), c.pending.begin() + (c.expected - 1));
                strict = strict_;
            }
            // A lenient printer takes the file even with another closing byte, but dataComplete
            // then stays false.
            if (c.pending[c.expected - 1] != 0x00) {
                if (strict) {
                    refuse(c, 0x01);
                    return;
                }
            } else if (c.state == State::DataFile) {
                std::lock_guard lock(mutex_);
                c.job->dataComplete = true;
            }
            c.pending.erase(c.pending.begin(), c.pending.begin() + c.expected);
            c.state = State::Subcommand;
            acknowledge(c);
            continue;
        }
        return;
    }
}

// The flag is set before endConnection() so that the handler's copy shows it, and the answer byte
// is sent before the shutdown so that the client can read it.
void TestPrinter::refuse(Connection& c, std::uint8_t answer) {
    {
        std::lock_guard lock(mutex_);
        c.job->refused = true;
    }
    sendAll(c.fd, &answer, 1);
    endConnection(c, true);
}

// Steps count from 1 within a job, even when a fault withholds the byte. With the control file
// sent first, the job command is step 1, the control file's command 2 and its contents 3, the data
// file's command 4 and its contents 5. Job 0 in a rule matches any job, and the last matching rule
// wins.
void TestPrinter::acknowledge(Connection& c) {
    FaultRule rule;
    int step;
    {
        std::lock_guard lock(mutex_);
        step = ++c.job->acknowledged;
        for (auto& f : faults_)
            if ((f.job == 0 || f.job == c.jobNumber) && f.step == step) rule = f;
    }
    static const std::uint8_t zero[2] = {0, 0};
    static const std::uint8_t one = 1;
    switch (rule.fault) {
        case Fault::None:
            sendAll(c.fd, zero, 1);
            break;
        case Fault::NoAck:
            // The connection stays open and goes on being read.
            break;
        case Fault::NonZeroAck:
            sendAll(c.fd, &one, 1);
            break;
        case Fault::TwoBytes:
            sendAll(c.fd, zero, 2);
            break;
        case Fault::Close:
            endConnection(c, true);
            break;
        case Fault::StopReading:
            sendAll(c.fd, zero, 1);
            // Bytes already in pending are still parsed; only further reads stop.
            c.deaf = true;
            break;
        case Fault::Stall:
            // Queued for serve() instead of sleeping here, so other connections are served
            // meanwhile.
            c.delayed.emplace_back(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(rule.stallSeconds)),
                                   std::vector<std::uint8_t>{0});
            break;
    }
}

// The first call decides who closed; later ones do nothing.
void TestPrinter::endConnection(Connection& c, bool byPrinter) {
    if (c.closed) return;
    c.closed = true;
    // Shutting down tells the client at once, while the descriptor stays reserved until serve()
    // closes it.
    if (byPrinter) ::shutdown(c.fd, SHUT_RDWR);
    std::function<void(const Job&)> handler;
    Job copy;
    {
        std::lock_guard lock(mutex_);
        c.job->ended = true;
        c.job->closedByPrinter = byPrinter;
        handler = jobEnded_;
        // Copied under the lock but called after it, so the handler may itself call jobs() or
        // addFault().
        if (handler) copy = *c.job;
    }
    changed_.notify_all();
    if (handler) handler(copy);
}
