#include "SocketConnection.h"

#include <netinet/in.h>

#include "platform/foundation/RunLoop.h"

std::atomic<SocketConnection*> SocketConnection::instance{nullptr};

namespace {
std::atomic<double> readTimeoutSeconds{10.0};
}  // namespace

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
    socket = platform::Socket::create(PF_INET, IPPROTO_TCP, &SocketConnection::SocketCallBack);
    connected_ = socket && socket->connectToAddress(address, 0) == platform::Socket::Error::Success;
}

bool SocketConnection::write(const std::vector<std::uint8_t>& bytes) {
    bool sent = socket && socket->sendData(bytes, 0) == platform::Socket::Error::Success;
    if (!sent) sendFailed_ = true;
    return sent;
}

void SocketConnection::writeBuffered(const std::uint8_t* bytes, std::size_t length) {
    if (buffer.size() + length > kBufferCapacity) flush();
    buffer.insert(buffer.end(), bytes, bytes + length);
}

bool SocketConnection::flush() {
    if (buffer.empty()) return false;
    bool sent = socket && socket->sendData(buffer, 0) == platform::Socket::Error::Success;
    if (!sent) sendFailed_ = true;
    buffer.clear();
    return sent;
}

std::optional<std::vector<std::uint8_t>> SocketConnection::read() {
    setReceivedData(std::nullopt);
    if (!socket) return std::nullopt;
    auto source = socket->createRunLoopSource();
    auto& loop = platform::RunLoop::current();
    source->addToRunLoop(loop);
    auto result = loop.runFor(readTimeout(), true);
    source->removeFromRunLoop();
    source.reset();
    if (result != platform::RunLoop::Result::HandledSource) return std::nullopt;
    return receivedData();
}

void SocketConnection::close() {
    connected_ = false;
    if (!socket) return;
    socket->invalidate();
    socket.reset();
}

std::optional<std::vector<std::uint8_t>> SocketConnection::receivedData() const {
    std::lock_guard lock(receivedMutex_);
    return receivedData_;
}

void SocketConnection::setReceivedData(std::optional<std::vector<std::uint8_t>> data) {
    std::lock_guard lock(receivedMutex_);
    receivedData_ = std::move(data);
}
