// The socket connection against the test printer on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Loopback.h"
#include "SocketConnection.h"
#include "TestPrinter.h"
#include "platform/net/Socket.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes filled(std::size_t n, std::uint8_t value) {
    return Bytes(n, value);
}

// Whether the peer's byte count is `expected` and stays there for a short
// while. The peer first has to have taken the connection and the bytes so
// far, which on a loaded machine may take longer than that while.
bool staysAt(const TestPrinter& printer, std::size_t expected) {
    if (!printer.waitForData(0, expected, 10.0)) return false;
    // The pause gives surplus bytes time to arrive. Without it the count would be read the moment
    // `expected` was reached, and a send that went too far could pass unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    auto jobs = printer.jobs();
    // Index 0 is the first connection the printer took, and it exists because the wait above
    // succeeded. The test is for equality, so one extra byte fails it.
    return jobs[0].data.size() == expected;
}

// The read time-out is a static setting shared by all connections, so TearDown puts 10.0 back even
// after a test has set its own value. The printer is new for each test, which is why job numbers
// start at 0 every time.
class SocketConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { SocketConnection::setReadTimeout(0.4); }
    void TearDown() override { SocketConnection::setReadTimeout(10.0); }
    TestPrinter printer;
};

TEST_F(SocketConnectionTest, BufferedWritesGoOutInSendsOfAtMost1024Bytes) {
    auto c = std::make_shared<SocketConnection>();
    c->connectToAddress(printer.rawAddress());

    // Exactly 1024 bytes stay in the buffer.
    c->writeBuffered(filled(1000, 'a'));
    // 1000 + 24 fills the buffer to exactly 1024. Reaching the limit sends nothing; only going
    // past it does.
    c->writeBuffered(filled(24, 'b'));
    EXPECT_EQ(c->bufferedLength(), 1024u);
    EXPECT_TRUE(staysAt(printer, 0));

    // One more byte sends the 1024 first and keeps the new one.
    c->writeBuffered(filled(1, 'c'));
    ASSERT_TRUE(printer.waitForData(0, 1024, 2.0));
    EXPECT_TRUE(staysAt(printer, 1024));
    EXPECT_EQ(c->bufferedLength(), 1u);

    // A single piece larger than the buffer goes out whole before the next piece.
    c->writeBuffered(filled(3000, 'd'));
    // 1 + 3000 would pass the limit, so the waiting 'c' is sent first, and the large piece is then
    // held as it is, although it is longer than 1024. The peer therefore stands at 1025 bytes.
    EXPECT_EQ(c->bufferedLength(), 3000u);
    EXPECT_TRUE(staysAt(printer, 1024 + 1));
    c->writeBuffered(filled(2, 'e'));
    ASSERT_TRUE(printer.waitForData(0, 1024 + 1 + 3000, 2.0));
    // The two 'e' bytes are still buffered here and bring the total from 4025 to 4027. The flush
    // has to come before the close, which would drop them.
    EXPECT_TRUE(c->flush());
    EXPECT_FALSE(c->flush()) << "an empty buffer sends nothing";
    c->close();
    ASSERT_TRUE(printer.waitForEndedJobs(1, 2.0));

    Bytes expected = filled(1000, 'a');
    for (auto piece : {filled(24, 'b'), filled(1, 'c'), filled(3000, 'd'), filled(2, 'e')})
        expected.insert(expected.end(), piece.begin(), piece.end());
    EXPECT_EQ(printer.jobs()[0].data, expected);
}

TEST_F(SocketConnectionTest, CloseDropsBufferedBytes) {
    auto c = std::make_shared<SocketConnection>();
    c->connectToAddress(printer.rawAddress());
    EXPECT_TRUE(c->write({'x'}));
    // Unlike the 'x' above, which `write` sends at once, these 100 bytes wait for a flush that
    // never comes.
    c->writeBuffered(filled(100, 'y'));
    c->close();
    ASSERT_TRUE(printer.waitForEndedJobs(1, 2.0));
    EXPECT_EQ(printer.jobs()[0].data, Bytes{'x'});
    EXPECT_FALSE(c->write({'z'})) << "a closed connection sends nothing";
}

TEST_F(SocketConnectionTest, ReadAnswersTheChunkEmptyOnCloseAbsentOnSilence) {
    struct Case {
        TestPrinter::Fault fault;
        // An empty vector means the peer closed the connection, while an absent value means
        // nothing came in time. The two compare as unequal, so a close cannot pass for silence.
        std::optional<Bytes> answer;
    };
    const Case cases[] = {
        {TestPrinter::Fault::None, Bytes{0}},        {TestPrinter::Fault::NonZeroAck, Bytes{1}},
        {TestPrinter::Fault::TwoBytes, Bytes{0, 0}}, {TestPrinter::Fault::Close, Bytes{}},
        {TestPrinter::Fault::NoAck, std::nullopt},
    };
    for (const auto& k : cases) {
        // One printer serves all the cases, so the previous case's fault must go before the next
        // is added.
        printer.clearFaults();
        printer.addFault({0, 1, k.fault, 0});
        // An answer must not turn into silence because a loaded machine was
        // slow to send it: only the silent case waits for the short time-out.
        SocketConnection::setReadTimeout(k.answer ? 30.0 : 0.4);
        auto c = std::make_shared<SocketConnection>();
        c->connectToAddress(printer.lpdAddress());
        c->write({0x02, 'l', 'p', '\n'});
        // The clock starts after connecting and sending, so only the read is measured.
        auto start = std::chrono::steady_clock::now();
        auto answer = c->read();
        double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // An answer that came was not waited out (that would read as silence).
        EXPECT_EQ(answer, k.answer) << "fault " << int(k.fault);
        if (!k.answer) {
            // The bound lies 10 ms under the 0.4 time-out, so a wait that ends a touch early still
            // passes. There is no upper bound, since a loaded machine may take longer.
            EXPECT_GE(waited, 0.39) << "silence waits out the read time-out";
        }
    }
}

TEST_F(SocketConnectionTest, StalledAnswerWithinTheWaitArrives) {
    printer.addFault({0, 1, TestPrinter::Fault::Stall, 0.15});
    SocketConnection::setReadTimeout(30.0);  // a loaded machine may stall it longer than the stall
    auto c = std::make_shared<SocketConnection>();
    c->connectToAddress(printer.lpdAddress());
    c->write({0x02, 'l', 'p', '\n'});
    EXPECT_EQ(c->read(), Bytes{0});
}

TEST_F(SocketConnectionTest, ConnectingAgainClosesTheFirstSocket) {
    auto c = std::make_shared<SocketConnection>();
    c->connectToAddress(printer.rawAddress());
    c->write({'1'});
    // No close comes between the two connects, so the ended job awaited next can only come from
    // this call dropping the first socket.
    c->connectToAddress(printer.rawAddress());
    ASSERT_TRUE(printer.waitForEndedJobs(1, 2.0)) << "the first connection ended";
    c->write({'2'});
    c->close();
    ASSERT_TRUE(printer.waitForEndedJobs(2, 2.0));
    auto jobs = printer.jobs();
    EXPECT_EQ(jobs[0].data, Bytes{'1'});
    EXPECT_EQ(jobs[1].data, Bytes{'2'});
}

TEST_F(SocketConnectionTest, FailedConnectShowsAsNoAnswerAndFailingSends) {
    auto c = std::make_shared<SocketConnection>();
    c->connectToAddress(unusedLoopbackAddress());
    // The failed connect is not reported by the connect call in this test; it first shows in the
    // result of this send.
    EXPECT_FALSE(c->write({0x02, 'l', 'p', '\n'}));
    auto answer = c->read();
    EXPECT_TRUE(!answer || answer->empty()) << "no acknowledgement can come";
}

TEST_F(SocketConnectionTest, NewestConnectionReceivesEvenAfterAnOlderOneIsDestroyed) {
    auto older = std::make_shared<SocketConnection>();
    auto c = std::make_shared<SocketConnection>();
    // The older object goes away after the newer one is created but before that one connects. The
    // reply read below shows that this destruction does not cut off the newer one's receiving.
    older.reset();
    c->connectToAddress(printer.lpdAddress());
    c->write({0x02, 'l', 'p', '\n'});
    EXPECT_EQ(c->read(), Bytes{0});
}

TEST(SocketAddressTest, AddressIsASockaddrStorageCopy) {
    auto v4 = platform::Socket::makeAddress("127.0.0.1", 515);
    ASSERT_TRUE(v4);
    ASSERT_EQ(v4->size(), sizeof(sockaddr_storage));
    sockaddr_in in;
    // Copying the bytes into a real sockaddr_in avoids the alignment and aliasing trouble of
    // casting the byte pointer.
    std::memcpy(&in, v4->data(), sizeof in);
    EXPECT_EQ(in.sin_family, AF_INET);
    EXPECT_EQ(ntohs(in.sin_port), 515);
    EXPECT_EQ(ntohl(in.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(platform::Socket::describeAddress(*v4), "127.0.0.1:515");

    auto v6 = platform::Socket::makeAddress("::1", 9100);
    ASSERT_TRUE(v6);
    // The brackets keep the colons of the IPv6 address apart from the one before the port.
    EXPECT_EQ(platform::Socket::describeAddress(*v6), "[::1]:9100");

    EXPECT_FALSE(platform::Socket::makeAddress("printer.local", 515)) << "only numeric hosts";
    EXPECT_FALSE(platform::Socket::describeAddress(Bytes{2, 0, 1})) << "too short for its family";
}

TEST(SocketAddressTest, ConnectionReachesAnIpv6Peer) {
    int server = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroing leaves the port at 0, so bind picks a free one. getsockname then writes the chosen
    // port back into `a`, which the connection uses below.
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (server >= 0) ::close(server);
        GTEST_SKIP() << "this host has no IPv6 loopback";
    }
    ::listen(server, 1);
    socklen_t len = sizeof a;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);

    auto c = std::make_shared<SocketConnection>();
    c->connectToAddress(*platform::Socket::addressFromSockaddr(reinterpret_cast<sockaddr*>(&a), len));
    // Connecting and sending work before accept is called, because the kernel completes the
    // connection in the listen queue. That lets one thread play both sides.
    EXPECT_TRUE(c->write({'v', '6'}));
    int peer = ::accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    char got[2] = {};
    // TCP may deliver the two bytes separately, so MSG_WAITALL holds the call until both are
    // there.
    EXPECT_EQ(::recv(peer, got, 2, MSG_WAITALL), 2);
    EXPECT_EQ(std::string(got, 2), "v6");
    ::close(peer);
    ::close(server);
}

}  // namespace
