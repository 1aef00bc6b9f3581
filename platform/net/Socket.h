#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

// A TCP client socket whose received bytes reach a plain-function callback on
// the run loop it is attached to.
//
// Socket addresses travel through the system as bytes: a copy of a
// `sockaddr_storage` (sizeof(sockaddr_storage) bytes, unused tail zeroed)
// holding a `sockaddr_in` (IPv4, required) or a `sockaddr_in6` (IPv6, allowed),
// port and address in network byte order. This is the form of a printer
// record's `address`: discovery fills it with `makeAddress` (from the resolved
// numeric host and port) or `addressFromSockaddr`, and `connectToAddress`
// reads it back. Shorter copies are accepted as long as they hold the whole
// sockaddr of their family.
class Socket : public Object {
public:
    // Called with each chunk of bytes read from the socket; an empty chunk
    // means the peer closed the connection (or the connection failed). It
    // carries no context of its own: the receiver finds its state itself.
    using DataCallback = void (*)(Socket& socket, const std::vector<std::uint8_t>& data);

    enum class Error { Success, Error, Timeout };

    // A stream socket of the given family (PF_INET, PF_INET6) and protocol
    // (IPPROTO_TCP). Answers null when no socket could be made.
    static std::shared_ptr<Socket> create(int family, int protocol, DataCallback callback);

    ~Socket() override;

    // Connects to a socket address in the form above. With timeout <= 0 it
    // blocks until the connection is established or has failed; with a
    // positive timeout it gives up after that many seconds. An address of the
    // other family than the socket's own is reached through a fresh
    // descriptor of that family (before anything was connected).
    Error connectToAddress(const std::vector<std::uint8_t>& address, double timeout);

    // Sends every byte of data, however many writes that takes. timeout <= 0
    // sets no time limit; a positive one bounds the whole send.
    Error sendData(const std::uint8_t* data, std::size_t length, double timeout);
    Error sendData(const std::vector<std::uint8_t>& data, double timeout) {
        return sendData(data.data(), data.size(), timeout);
    }

    // The socket's event source: while it is added to a run loop, each
    // readable event reads one chunk and delivers it to the data callback on
    // that loop's thread. Removing it (or destroying it) detaches it.
    class Source {
    public:
        ~Source();
        Source(const Source&) = delete;
        Source& operator=(const Source&) = delete;
        void addToRunLoop(RunLoop& loop);
        void removeFromRunLoop();

    private:
        friend class Socket;
        explicit Source(std::weak_ptr<Socket> socket) : socket_(std::move(socket)) {}
        std::weak_ptr<Socket> socket_;
        RunLoop* loop_ = nullptr;
        RunLoop::Id id_ = 0;
    };
    std::unique_ptr<Source> createRunLoopSource();

    // Closes the descriptor; later sends fail and nothing more is delivered.
    void invalidate();
    bool valid() const { return fd_ >= 0; }
    int nativeHandle() const { return fd_; }

    // The address bytes (form above) of a numeric IPv4 or IPv6 host and a
    // port in host byte order; absent when host is not a numeric address.
    static std::optional<std::vector<std::uint8_t>> makeAddress(const std::string& numericHost,
                                                                std::uint16_t port);
    // The address bytes (form above) of a sockaddr the system handed out.
    static std::optional<std::vector<std::uint8_t>> addressFromSockaddr(const sockaddr* address,
                                                                        socklen_t length);
    // "host:port" ("[host]:port" for IPv6) of an address in the form above,
    // for log lines; absent when the bytes are not such an address.
    static std::optional<std::string> describeAddress(const std::vector<std::uint8_t>& address);

    Socket(int fd, int family, int protocol, DataCallback callback);

private:
    // Reads and delivers one chunk; answers true once the stream has ended.
    bool readable();

    int fd_;
    int family_;
    int protocol_;
    bool connectAttempted_ = false;
    DataCallback callback_;
};

}  // namespace platform
