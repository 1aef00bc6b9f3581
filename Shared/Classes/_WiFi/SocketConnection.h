#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/net/Socket.h"

// The TCP connection to a nearby printer for one page: unbuffered command
// writes with one-answer reads for the LPD exchange, and a buffered write that
// gathers small pieces into larger sends. Used by the worker of the job that
// made it; only abort() may come from another thread.
//
// No wait lasts for ever: a connect or a send that makes no progress for
// stallTimeout() seconds fails, and abort() ends whatever is in progress.
class SocketConnection : public platform::Object {
public:
    static constexpr std::size_t kBufferCapacity = 1024;

    SocketConnection();
    ~SocketConnection() override;

    // Closes an existing socket first, then makes an IPv4 TCP socket and
    // connects it to the address (the bytes form of platform::Socket). The
    // outcome is not reported: a failed connect shows up as a missing answer
    // or failing sends.
    void connectToAddress(const std::vector<std::uint8_t>& address);
    // Sends all bytes, bypassing the buffer; true when every byte went out.
    // False when the peer went away, the connection was aborted, or the peer
    // took nothing for stallTimeout() seconds (stalled() then tells).
    bool write(const std::uint8_t* bytes, std::size_t length);
    bool write(const std::vector<std::uint8_t>& bytes) { return write(bytes.data(), bytes.size()); }
    // Flushes first when the buffered bytes plus these would exceed 1024,
    // then keeps these bytes in the buffer.
    void writeBuffered(const std::uint8_t* bytes, std::size_t length);
    void writeBuffered(const std::vector<std::uint8_t>& bytes) { writeBuffered(bytes.data(), bytes.size()); }
    // Sends the whole buffer and empties it whatever the send reported; false
    // when the buffer was empty or the send failed.
    bool flush();
    // Waits on the calling thread's run loop for one delivery of received
    // bytes, at most readTimeout() seconds: the chunk (empty when the peer
    // closed), or absent when nothing came.
    std::optional<std::vector<std::uint8_t>> read();
    // After the last byte of a stream that has no acknowledgement: tells
    // the peer that nothing more comes and waits, at most readTimeout()
    // seconds, for it to close its side. False when the peer reset the
    // connection (it dropped what it got) or it was aborted; a peer that
    // keeps its side open past the wait has taken every byte.
    bool finishSending();
    // Ends the socket; buffered bytes are never sent.
    void close();
    // Any thread: shuts the connection down at once, so that a send or a
    // read in progress on the worker returns and later ones fail. Sticks
    // for the life of this connection.
    void abort();
    bool aborted() const { return aborted_; }
    // The last failed send failed because the peer took nothing for too long.
    bool stalled() const { return stalled_; }

    std::optional<std::vector<std::uint8_t>> receivedData() const;
    void setReceivedData(std::optional<std::vector<std::uint8_t>> data);

    std::size_t bufferedLength() const { return buffer.size(); }
    // Whether the last connectToAddress reached the peer, and whether any
    // send on this socket failed since: what the sender checks after a
    // bridge, which does not look at sends.
    bool connected() const { return connected_; }
    bool sendFailed() const { return sendFailed_; }

    // How long read() waits: 10 seconds, process-wide. Tests shorten it.
    static double readTimeout();
    static void setReadTimeout(double seconds);
    // How long a connect or a send may go without progress: 60 seconds,
    // process-wide. Tests shorten it.
    static double stallTimeout();
    static void setStallTimeout(double seconds);

private:
    static void SocketCallBack(platform::Socket& socket, const std::vector<std::uint8_t>& data);

    bool send(const std::uint8_t* bytes, std::size_t length);

    // Guards socket's descriptor against abort() from another thread while
    // the worker closes it.
    std::mutex socketMutex_;
    std::shared_ptr<platform::Socket> socket;
    std::atomic<bool> aborted_{false};
    bool stalled_ = false;
    mutable std::mutex receivedMutex_;
    std::optional<std::vector<std::uint8_t>> receivedData_;
    std::vector<std::uint8_t> buffer;
    bool connected_ = false;
    bool sendFailed_ = false;

    // The connection that receives every data callback: the newest one. Not
    // owned: each connection clears it when it is destroyed while it is the
    // instance, so it never points at a connection that has gone.
    static std::atomic<SocketConnection*> instance;
};
