/*
 * Wraps a stream socket with connects and sends that can be bounded in time, and delivers received
 * data through a run loop source. Socket owns the descriptor until invalidate() sets it to -1, the
 * value the other methods test for. A Source holds its Socket weakly and calls readable() when the
 * loop sees input; that method passes each chunk to the data callback and tells the source when to
 * stop watching. Addresses travel as raw sockaddr bytes, converted and checked by the helpers
 * here.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fmt/format.h>

namespace platform {

namespace {

// One delivery reads at most this much: whatever the peer has sent so far, up
// to this size, is one chunk for the data callback.
constexpr std::size_t kChunkSize = 64 * 1024;

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline for poll(); 0 once it has passed.
int millisecondsLeft(Clock::time_point deadline) {
    // Rounded up so that 0.4 ms left becomes a wait of 1 ms; rounding down would give 0 and end
    // the wait early. The cap of 86,400,000 ms keeps the value within int.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 24LL * 3600 * 1000 ? 24 * 3600 * 1000 : static_cast<int>(left);
}

// The sockaddr inside the address bytes, with its length; false when the
// bytes are too short for their family or the family is neither IPv4 nor IPv6.
bool decodeAddress(const std::vector<std::uint8_t>& bytes, sockaddr_storage& out, socklen_t& length) {
    // The family field has to be complete before it can be read. Longer input is fine: a 128-byte
    // buffer holding an IPv4 address gives a length of 16, as connect() expects.
    if (bytes.size() < sizeof(sa_family_t)) return false;
    std::memset(&out, 0, sizeof out);
    std::memcpy(&out, bytes.data(), bytes.size() < sizeof out ? bytes.size() : sizeof out);
    if (out.ss_family == AF_INET && bytes.size() >= sizeof(sockaddr_in)) {
        length = sizeof(sockaddr_in);
        return true;
    }
    if (out.ss_family == AF_INET6 && bytes.size() >= sizeof(sockaddr_in6)) {
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<Socket> Socket::create(int family, int protocol, DataCallback callback) {
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, protocol);
    if (fd < 0) return nullptr;
    // From here the Socket owns the descriptor and closes it.
    return std::make_shared<Socket>(fd, family, protocol, callback);
}

Socket::Socket(int fd, int family, int protocol, DataCallback callback)
    : fd_(fd), family_(family), protocol_(protocol), callback_(callback) {}

Socket::~Socket() {
    invalidate();
}

void Socket::invalidate() {
    // Makes repeated calls harmless; the destructor relies on this after an explicit invalidate().
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

Socket::Error Socket::connectToAddress(const std::vector<std::uint8_t>& address, double timeout) {
    sockaddr_storage target;
    socklen_t length = 0;
    if (fd_ < 0 || !decodeAddress(address, target, length)) return Error::Error;

    // The family is switched only before the first connect attempt, and a failed attempt counts as
    // one.
    if (target.ss_family != family_ && !connectAttempted_) {
        // Same descriptor number, other family: a source made earlier stays valid.
        int other = ::socket(target.ss_family, SOCK_STREAM | SOCK_CLOEXEC, protocol_);
        if (other < 0) return Error::Error;
        // dup3 puts the new socket in place of the old one under the number fd_. The temporary
        // descriptor is then surplus and is closed on both paths.
        if (::dup3(other, fd_, O_CLOEXEC) < 0) {
            ::close(other);
            return Error::Error;
        }
        ::close(other);
        family_ = target.ss_family;
    }
    connectAttempted_ = true;

    // A timeout of zero or less means waiting without limit.
    bool bounded = timeout > 0;
    auto deadline = bounded ? Clock::now() + RunLoop::toDuration(timeout) : Clock::time_point::max();
    // The original flags are put back at the end whatever the result, so the non-blocking mode
    // lasts only for this connect.
    int flags = ::fcntl(fd_, F_GETFL);
    if (bounded) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);

    Error result = Error::Success;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&target), length) != 0) {
        // Interrupted or non-blocking: the connect goes on; wait for its outcome.
        if (errno == EINTR || errno == EINPROGRESS) {
            // Timeout is the assumed outcome until poll() reports the socket ready.
            result = Error::Timeout;
            for (;;) {
                // A socket becomes writable when its connect ends, in success or in failure;
                // SO_ERROR then tells which.
                pollfd p{fd_, POLLOUT, 0};
                int n = ::poll(&p, 1, bounded ? millisecondsLeft(deadline) : -1);
                // A signal does not restart the clock, since the next wait is computed from the
                // same deadline.
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                int err = 0;
                socklen_t errLength = sizeof err;
                ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &errLength);
                result = err == 0 ? Error::Success : Error::Error;
                break;
            }
        } else {
            result = Error::Error;
        }
    }
    if (bounded) ::fcntl(fd_, F_SETFL, flags);
    return result;
}

Socket::Error Socket::sendData(const std::uint8_t* data, std::size_t length, double timeout) {
    if (fd_ < 0) return Error::Error;
    bool bounded = timeout > 0;
    // Set once for the whole transfer: the waits between partial sends draw on one budget.
    auto deadline = bounded ? Clock::now() + RunLoop::toDuration(timeout) : Clock::time_point::max();
    std::size_t sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error result where SIGPIPE would
        // otherwise end the process. A bounded send must not block inside send(), so it waits in
        // poll() below.
        ssize_t n = ::send(fd_, data + sent, length - sent, MSG_NOSIGNAL | (bounded ? MSG_DONTWAIT : 0));
        if (n > 0) {
            // send() may take only part: if 60 of 100 bytes go out, the next round offers the
            // remaining 40 from data + 60.
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && bounded && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};
            int ready = ::poll(&p, 1, millisecondsLeft(deadline));
            // Part of the data may already have been sent, and the caller is not told how much.
            if (ready == 0) return Error::Timeout;
            continue;
        }
        return Error::Error;
    }
    return Error::Success;
}

// Does one read and answers whether watching should stop: true at the end of the stream or for an
// invalidated socket, false while more may come. With more than 65,536 bytes waiting, the rest is
// left for the next call.
bool Socket::readable() {
    if (fd_ < 0) return true;
    std::vector<std::uint8_t> chunk(kChunkSize);
    ssize_t n;
    do {
        n = ::recv(fd_, chunk.data(), chunk.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // Nothing to read after all: no callback, because an empty chunk would mean the end.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    // End of stream and a broken connection both read as "the peer closed".
    bool ended = n <= 0;
    chunk.resize(ended ? 0 : static_cast<std::size_t>(n));
    // An empty chunk tells the callback that the peer has closed.
    if (callback_) callback_(*this, chunk);
    return ended;
}

std::unique_ptr<Socket::Source> Socket::createRunLoopSource() {
    // The source does not keep the socket alive; someone else has to hold it.
    return std::unique_ptr<Source>(new Source(std::static_pointer_cast<Socket>(shared_from_this())));
}

Socket::Source::~Source() {
    removeFromRunLoop();
}

void Socket::Source::addToRunLoop(RunLoop& loop) {
    auto socket = socket_.lock();
    // Does nothing when the socket is gone or invalidated, or when this source is already on a
    // loop.
    if (!socket || !socket->valid() || loop_) return;
    loop_ = &loop;
    // The callback captures the weak socket, the loop and the id but not the Source itself, so it
    // does not depend on the Source's lifetime.
    std::weak_ptr<Socket> weak = socket_;
    RunLoop* owner = loop_;
    // `id` is filled in below, before the loop can run the callback on this thread.
    auto id = std::make_shared<RunLoop::Id>(0);
    *id = loop.addSource(socket->nativeHandle(), POLLIN, [weak, owner, id](short) {
        auto s = weak.lock();
        if (!s) return;
        // After the peer closed, the descriptor stays readable for ever: stop
        // watching it so that the loop does not spin on it.
        if (s->readable()) owner->setSourceEvents(*id, 0);
    });
    id_ = *id;
}

void Socket::Source::removeFromRunLoop() {
    // Allows a call on a source that was never added or is already removed, as the destructor may
    // make.
    if (!loop_) return;
    loop_->removeSource(id_);
    loop_ = nullptr;
    id_ = 0;
}

std::optional<std::vector<std::uint8_t>> Socket::makeAddress(const std::string& numericHost,
                                                             std::uint16_t port) {
    // The numeric flags rule out name lookups, so the call does not wait on DNS and a host name
    // such as "localhost" gives no address. SOCK_STREAM avoids one result per socket type.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (::getaddrinfo(numericHost.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        return std::nullopt;
    // Copied out before the result list is freed.
    auto bytes = addressFromSockaddr(found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    return bytes;
}

std::optional<std::vector<std::uint8_t>> Socket::addressFromSockaddr(const sockaddr* address,
                                                                     socklen_t length) {
    if (!address) return std::nullopt;
    socklen_t needed;
    if (address->sa_family == AF_INET)
        needed = sizeof(sockaddr_in);
    else if (address->sa_family == AF_INET6)
        needed = sizeof(sockaddr_in6);
    else
        return std::nullopt;
    if (length < needed) return std::nullopt;
    // The result has the size of sockaddr_storage for both families, with zeros after the address;
    // only the family's own length is read from the source.
    std::vector<std::uint8_t> bytes(sizeof(sockaddr_storage), 0);
    std::memcpy(bytes.data(), address, needed);
    return bytes;
}

std::optional<std::string> Socket::describeAddress(const std::vector<std::uint8_t>& address) {
    sockaddr_storage storage;
    socklen_t length;
    if (!decodeAddress(address, storage, length)) return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        // The port is stored in network byte order: port 80 lies in memory as 0x00 0x50, and ntohs
        // turns it back into 80.
        return fmt::format("{}:{}", text, ntohs(in->sin_port));
    }
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    // The brackets separate the colons of the IPv6 address from the one before the port.
    return fmt::format("[{}]:{}", text, ntohs(in6->sin6_port));
}

}  // namespace platform
