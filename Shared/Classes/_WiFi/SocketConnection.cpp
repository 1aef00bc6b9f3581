/*
 * Carries a page's bytes over TCP with every wait bounded. connectToAddress makes the socket,
 * write sends directly, and writeBuffered gathers bytes that flush hands to write. Answers take
 * another path: read runs the thread's run loop, SocketCallBack finds the connection through
 * instance and stores the chunk in receivedData_, and read returns it. abort() sets aborted_,
 * which the worker's steps check, and shuts the socket down to wake a wait already in progress.
 */
#include "SocketConnection.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>

#include "platform/foundation/RunLoop.h"

std::atomic<SocketConnection*> SocketConnection::instance{nullptr};

namespace {
std::atomic<double> readTimeoutSeconds{10.0};
std::atomic<double> stallTimeoutSeconds{60.0};

// Rounds up, so a remainder of 0.0004 s waits 1 ms instead of polling in a busy loop. The result
// is never negative, which poll would take as waiting without limit.
int pollMilliseconds(double seconds) {
    double ms = std::ceil(seconds * 1000);
    return ms <= 0 ? 0 : ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}
}  // namespace

double SocketConnection::stallTimeout() {
    return stallTimeoutSeconds.load();
}
void SocketConnection::setStallTimeout(double seconds) {
    stallTimeoutSeconds.store(seconds);
}

double SocketConnection::readTimeout() {
    return readTimeoutSeconds.load();
}
void SocketConnection::setReadTimeout(double seconds) {
    readTimeoutSeconds.store(seconds);
}

SocketConnection::SocketConnection() {
    buffer.reserve(kBufferCapacity);
    instance.store(this);
}

SocketConnection::~SocketConnection() {
    close();
    SocketConnection* self = this;
    instance.compare_exchange_strong(self, nullptr);
}

void SocketConnection::SocketCallBack(platform::Socket&, const std::vector<std::uint8_t>& data) {
    if (auto* connection = instance.load()) connection->setReceivedData(data);
}

void SocketConnection::connectToAddress(const std::vector<std::uint8_t>& address) {
    close();
    sendFailed_ = false;
    stalled_ = false;
    auto made = platform::Socket::create(PF_INET, IPPROTO_TCP, &SocketConnection::SocketCallBack);
    {
        // The socket is published before aborted_ is tested, while abort() sets the flag before
        // taking this lock. Whichever comes first, the abort either finds the socket or is noticed
        // below.
        std::lock_guard lock(socketMutex_);
        socket = made;
    }
    // An abort that came before the socket existed finds nothing to shut down.
    if (!made || aborted_) return;
    // Bounded, and an abort meanwhile shuts the half-open socket down, which
    // ends the connect at once.
    connected_ = made->connectToAddress(address, stallTimeout()) == platform::Socket::Error::Success;
    if (aborted_) connected_ = false;
}

bool SocketConnection::write(const std::uint8_t* bytes, std::size_t length) {
    bool sent = send(bytes, length);
    // Stays set until the next connectToAddress; a later send that succeeds does not clear it.
    if (!sent) sendFailed_ = true;
    return sent;
}

bool SocketConnection::send(const std::uint8_t* bytes, std::size_t length) {
    int fd = socket ? socket->nativeHandle() : -1;
    if (fd < 0 || aborted_) return false;
    while (length > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that could end the
        // process; MSG_DONTWAIT makes a full send buffer return at once, so that the poll below
        // bounds the wait.
        ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Each wait is a fresh window: a slow printer that takes bytes
            // keeps going, one that takes none for the whole window fails.
            pollfd p{fd, POLLOUT, 0};
            int ready = ::poll(&p, 1, pollMilliseconds(stallTimeout()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                stalled_ = true;
                return false;
            }
            if (ready < 0 || aborted_) return false;
            // Also reached when poll reports an error or hang-up: the next send then returns the
            // actual failure.
            continue;
        }
        return false;
    }
    return true;
}

void SocketConnection::writeBuffered(const std::uint8_t* bytes, std::size_t length) {
    // With 1000 bytes buffered, 24 more fit exactly and 25 flush first. A single piece above the
    // capacity is not split; it stays whole in the buffer until the next flush. A failed flush
    // shows only in sendFailed().
    if (buffer.size() + length > kBufferCapacity) flush();
    buffer.insert(buffer.end(), bytes, bytes + length);
}

bool SocketConnection::flush() {
    if (buffer.empty()) return false;
    bool sent = write(buffer.data(), buffer.size());
    buffer.clear();
    return sent;
}

std::optional<std::vector<std::uint8_t>> SocketConnection::read() {
    // Drops the previous chunk, so that an old answer cannot pass for the reply to the latest
    // command.
    setReceivedData(std::nullopt);
    if (!socket || aborted_) return std::nullopt;
    auto source = socket->createRunLoopSource();
    auto& loop = platform::RunLoop::current();
    source->addToRunLoop(loop);
    auto result = loop.runFor(readTimeout(), true);
    source->removeFromRunLoop();
    source.reset();
    if (result != platform::RunLoop::Result::HandledSource) return std::nullopt;
    return receivedData();
}

bool SocketConnection::finishSending() {
    int fd = socket ? socket->nativeHandle() : -1;
    if (fd < 0 || aborted_ || ::shutdown(fd, SHUT_WR) != 0) return false;
    // One deadline covers the whole loop, unlike the fresh windows in send: a peer that keeps
    // talking cannot prolong the wait.
    auto deadline = platform::RunLoop::Clock::now() + platform::RunLoop::toDuration(readTimeout());
    for (;;) {
        auto left = std::chrono::duration<double>(deadline - platform::RunLoop::Clock::now()).count();
        if (left <= 0) return true;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, pollMilliseconds(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return true;
        if (ready < 0 || aborted_) return false;
        std::uint8_t chatter[4096];
        // What the peer still says is read and thrown away, because its close or reset only shows
        // once the bytes before it are consumed.
        ssize_t n = ::recv(fd, chatter, sizeof chatter, MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) return false;
    }
}

void SocketConnection::close() {
    connected_ = false;
    std::lock_guard lock(socketMutex_);
    if (!socket) return;
    socket->invalidate();
    socket.reset();
}

void SocketConnection::abort() {
    aborted_ = true;
    std::lock_guard lock(socketMutex_);
    // Shuts down without closing: the descriptor stays the worker's to close, so its number cannot
    // be reused while the worker is still polling it.
    if (socket && socket->valid()) ::shutdown(socket->nativeHandle(), SHUT_RDWR);
}

std::optional<std::vector<std::uint8_t>> SocketConnection::receivedData() const {
    std::lock_guard lock(receivedMutex_);
    return receivedData_;
}

void SocketConnection::setReceivedData(std::optional<std::vector<std::uint8_t>> data) {
    std::lock_guard lock(receivedMutex_);
    receivedData_ = std::move(data);
}
