// The nearby job sender against the test printer: the LPD exchange, its
// failures, raw streams, stopping, and the rows it hands the bridges.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "Gutenprint.h"
#include "Hplip.h"
#include "Loopback.h"
#include "Printer.h"
#include "Profile.h"
#include "TempHome.h"
#include "TestPages.h"
#include "TestPrinter.h"
#include "WiFiJobSender.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageContext.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Fault = TestPrinter::Fault;

Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

const std::string kControlFile =
    "HANDROID\nPANDROID\nJFROMANDROID\nldfA001ANDROID\nUdfA001ANDROID\nNFROMANDROID\n";

// Stands in for the print manager: hands out page images and records what it was asked and told.
class Recorder : public platform::Object, public JobSenderDelegate {
public:
    std::function<std::shared_ptr<platform::Image>(int)> pages;
    std::function<void(int)> onRequest;
    std::vector<int> requested;
    bool onMainThread = true;
    bool finished = false;
    std::optional<std::string> failure;

    std::shared_ptr<platform::Image> jobSender_ImageForPage(std::int32_t page) override {
        onMainThread = onMainThread && platform::RunLoop::isMainThread();
        requested.push_back(page);
        if (onRequest) onRequest(page);
        return pages ? pages(page) : TestPages::white();
    }
    void jobSender_Finished() override {
        onMainThread = onMainThread && platform::RunLoop::isMainThread();
        finished = true;
    }
    void jobSender_FailedWithError(const std::string& error) override {
        onMainThread = onMainThread && platform::RunLoop::isMainThread();
        failure = error;
    }
    bool reported() const { return finished || failure; }
    void reset() {
        requested.clear();
        finished = false;
        failure.reset();
    }
};

class SenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        SocketConnection::setReadTimeout(0.5);
        profile = std::make_shared<Profile>();
        bridge = std::make_shared<Gutenprint>();
        gutenprint = bridge;
        target = std::make_shared<Printer>();
        target->setType(Printer::WiFi);
        target->setPublicId("nearby-1");
        target->setOnline(true);
        target->setDriver(Printer::composeDriver(0, "pcl-g_5e", "Generic PCL 5e Printer"));
        ASSERT_TRUE(bridge->setDriverDetails(target));
        useLpd("lp1");
        profile->setPrinter(target);
        profile->setQuality("Draft");  // the exchange is under test here, not the dots
        sender = std::make_shared<WiFiJobSender>();
        recorder = std::make_shared<Recorder>();
        sender->setDelegate(recorder);
    }
    void TearDown() override {
        SocketConnection::setReadTimeout(10.0);
        gutenprint.reset();
        profile.reset();
    }

    void useLpd(std::optional<std::string> queue) {
        target->setProtocol("_printer._tcp.");
        target->setQueue(std::move(queue));
        target->setAddress(printer.lpdAddress());
    }
    void useRaw() {
        target->setProtocol("_pdl-datastream._tcp.");
        target->setQueue(std::nullopt);
        target->setAddress(printer.rawAddress());
    }

    // Runs a job of `pages` pages, serving the main run loop until the sender reports.
    void run(int pages) {
        recorder->reset();
        sender->startPages(pages);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!recorder->reported() && std::chrono::steady_clock::now() < deadline)
            platform::RunLoop::main().runFor(0.05, true);
        ASSERT_TRUE(recorder->reported()) << "the job reported within a minute";
        EXPECT_TRUE(recorder->onMainThread);
    }

    TempHome home;
    TestPrinter printer;
    std::shared_ptr<Gutenprint> bridge;
    std::shared_ptr<Printer> target;
    std::shared_ptr<WiFiJobSender> sender;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(SenderTest, OnePageGoesOutAsOneLpdJobAndTheSamePageAsARawStream) {
    auto page = TestPages::text();
    recorder->pages = [&](int) { return page; };
    run(1);
    EXPECT_TRUE(recorder->finished);
    EXPECT_FALSE(sender->error());
    ASSERT_TRUE(printer.waitForEndedJobs(1, 5.0));
    auto lpd = printer.jobs()[0];
    ASSERT_GT(lpd.data.size(), 1000u);

    Bytes expected = bytes(
        "\x02lp1\n\x02"
        "74 cfA001ANDROID\n");
    auto add = [&](const Bytes& b) { expected.insert(expected.end(), b.begin(), b.end()); };
    add(bytes(kControlFile));
    expected.push_back(0x00);
    add(
        bytes("\x03"
              "0 dfA001ANDROID\n"));
    add(lpd.data);
    EXPECT_EQ(lpd.bytes, expected);
    EXPECT_EQ(lpd.controlFile, bytes(kControlFile));
    EXPECT_EQ(lpd.acknowledged, 4) << "nothing is read after the data-file command";

    useRaw();
    run(1);
    EXPECT_TRUE(recorder->finished);
    ASSERT_TRUE(printer.waitForEndedJobs(2, 5.0));
    auto raw = printer.jobs()[1];
    EXPECT_FALSE(raw.lpd);
    EXPECT_EQ(raw.bytes, lpd.data) << "the same printer data, without any LPD command";
    EXPECT_EQ(Bytes(raw.bytes.begin(), raw.bytes.begin() + 2), bytes("\x1b"
                                                                     "E"));
}

TEST_F(SenderTest, EachUnacknowledgedStepEndsThePageWithItsText) {
    struct Case {
        int step;
        Fault fault;
        double stall;
        std::optional<std::string> text;  // absent: the page prints
    };
    const Case cases[] = {
        {1, Fault::NoAck, 0, "Check printer (error LPD 5.2)"},
        {1, Fault::NonZeroAck, 0, "Check printer (error LPD 5.2)"},
        {1, Fault::Stall, 0.2, std::nullopt},
        {2, Fault::TwoBytes, 0, "Check printer (error LPD 6.2)"},
        {2, Fault::Close, 0, "Check printer (error LPD 6.2)"},
        {3, Fault::Close, 0, "Check printer (error LPD 6.2d)"},
        {3, Fault::NonZeroAck, 0, "Check printer (error LPD 6.2d)"},
        {4, Fault::Stall, 1.0, "Check printer (error LPD 6.3)"},
        {4, Fault::TwoBytes, 0, "Check printer (error LPD 6.3)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("step " + std::to_string(k.step) + " fault " + std::to_string(int(k.fault)));
        printer.clearFaults();
        printer.clearJobs();
        printer.addFault({0, k.step, k.fault, k.stall});
        run(1);
        EXPECT_EQ(recorder->failure, k.text);
        EXPECT_EQ(sender->error(), k.text);
        EXPECT_EQ(recorder->finished, !k.text);
        EXPECT_EQ(recorder->requested, std::vector<int>{1});
        ASSERT_TRUE(printer.waitForEndedJobs(1, 5.0));
        auto job = printer.jobs()[0];
        if (k.text) {
            EXPECT_TRUE(job.data.empty()) << "no printer data after a failed step";
            EXPECT_EQ(job.commands.size(), static_cast<size_t>(k.step == 4 ? 3 : (k.step == 3 ? 2 : k.step)));
        } else {
            EXPECT_FALSE(job.data.empty());
        }
    }
}

TEST_F(SenderTest, ThreePageJobFailingOnPageTwoNeverAsksForPageThree) {
    printer.addFault({2, 1, Fault::NonZeroAck, 0});
    run(3);
    EXPECT_EQ(recorder->failure, "Check printer (error LPD 5.2)");
    EXPECT_EQ(recorder->requested, (std::vector<int>{1, 2}));
    ASSERT_TRUE(printer.waitForEndedJobs(2, 5.0));
    auto jobs = printer.jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_FALSE(jobs[0].data.empty()) << "page 1 stays printed";
    EXPECT_TRUE(jobs[1].data.empty());

    // The next job starts clean and succeeds.
    printer.clearFaults();
    run(1);
    EXPECT_TRUE(recorder->finished);
    EXPECT_FALSE(sender->error());
}

TEST_F(SenderTest, StopBeforePageTwoAndStopDuringTheLastPage) {
    recorder->onRequest = [&](int page) {
        if (page == 1) sender->stop();
    };
    run(3);
    EXPECT_EQ(recorder->failure, "Stopped");
    EXPECT_EQ(recorder->requested, std::vector<int>{1});
    ASSERT_TRUE(printer.waitForEndedJobs(1, 5.0));
    EXPECT_FALSE(printer.jobs()[0].data.empty()) << "the page in progress completes";

    printer.clearJobs();
    recorder->onRequest = [&](int page) {
        if (page == 2) sender->stop();
    };
    run(2);
    EXPECT_TRUE(recorder->finished) << "a stop during the last page lets the job succeed";
    EXPECT_EQ(recorder->requested, (std::vector<int>{1, 2}));
    ASSERT_TRUE(printer.waitForEndedJobs(2, 5.0));
    EXPECT_FALSE(printer.jobs()[1].data.empty());
}

TEST_F(SenderTest, MissingImageAndUnknownDriver) {
    recorder->pages = [](int page) { return page == 2 ? nullptr : TestPages::white(); };
    run(3);
    EXPECT_EQ(recorder->failure, "No image");
    EXPECT_EQ(recorder->requested, (std::vector<int>{1, 2}));
    EXPECT_EQ(printer.jobCount(), 1u) << "no connection for a page without an image";

    recorder->pages = nullptr;
    target->setDriver(Printer::composeDriver(0, "no-such-driver", "Nothing"));
    run(1);
    EXPECT_EQ(recorder->failure, "Check printer (error SRD)");
}

TEST_F(SenderTest, QueueNames) {
    struct Case {
        std::optional<std::string> queue;
        std::optional<Bytes> firstCommand;  // absent: refused before anything is sent
        const char* refusal = "Check printer (queue name too long)";
    };
    const std::string longest(61, 'q');
    const Case cases[] = {
        {"ab", Bytes{0x02, 'a', 'b', 0x0a}},
        {std::nullopt, bytes("\x02lp\n")},
        {"", bytes("\x02lp\n")},
        {longest, bytes("\x02" + longest + "\n")},
        {longest + "q", std::nullopt},
        {std::string(60, 'q') + "\xc3\xa9", std::nullopt},  // 62 bytes of UTF-8
        // A name from the network must not smuggle in commands of its own.
        {std::string("lp\n\x02other"), std::nullopt, "Check printer (bad queue name)"},
        {std::string("lp\r"), std::nullopt, "Check printer (bad queue name)"},
        {std::string("f\xc3\xa9"), Bytes{0x02, 'f', 0xc3, 0xa9, 0x0a}},
    };
    // Only the first command matters here: stop every job at its second step.
    printer.addFault({0, 2, Fault::NonZeroAck, 0});
    for (const auto& k : cases) {
        SCOPED_TRACE(k.queue.value_or("(absent)"));
        printer.clearJobs();
        useLpd(k.queue);
        run(1);
        ASSERT_TRUE(printer.waitForEndedJobs(1, 5.0));
        auto job = printer.jobs()[0];
        if (k.firstCommand) {
            EXPECT_EQ(recorder->failure, "Check printer (error LPD 6.2)");
            ASSERT_FALSE(job.commands.empty());
            EXPECT_EQ(job.commands[0], *k.firstCommand);
        } else {
            EXPECT_EQ(recorder->failure, k.refusal);
            EXPECT_TRUE(job.bytes.empty()) << "nothing was sent";
        }
    }
}

TEST_F(SenderTest, UnreachablePrinterFailsOnBothPaths) {
    auto nowhere = unusedLoopbackAddress();

    target->setAddress(nowhere);
    run(1);
    EXPECT_EQ(recorder->failure, "Check printer (error LPD 5.2)");

    useRaw();
    target->setAddress(nowhere);
    run(1);
    EXPECT_EQ(recorder->failure, "Printing error") << "a raw page that went nowhere is not printed";

    target->setAddress(std::nullopt);
    run(1);
    EXPECT_EQ(recorder->failure, "Printing error");
}

TEST_F(SenderTest, RawPrinterThatHangsUpMidPageFailsThePage) {
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(server, 1);
    socklen_t len = sizeof a;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
    // Takes the connection, reads a little, then resets it.
    std::thread hangUp([server] {
        int peer = ::accept(server, nullptr, nullptr);
        if (peer < 0) return;
        char some[512];
        [[maybe_unused]] auto n = ::recv(peer, some, sizeof some, 0);
        linger reset{1, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(peer);
    });
    useRaw();
    target->setAddress(*platform::Socket::addressFromSockaddr(reinterpret_cast<sockaddr*>(&a), len));
    recorder->pages = [](int) { return TestPages::text(); };
    run(1);
    hangUp.join();
    ::close(server);
    EXPECT_EQ(recorder->failure, "Printing error");
}

TEST_F(SenderTest, HpDriverPrintsThroughTheHpBridgeAndReportsItsFailure) {
    auto hp = std::make_shared<Hplip>();
    hplip = hp;
    useRaw();
    target->setDriver(Printer::composeDriver(1, "DJ9xxVIP", "HP DeskJet 9xxVIP"));
    ASSERT_TRUE(hp->setDriverDetails(target));
    run(1);
    EXPECT_TRUE(recorder->finished) << recorder->failure.value_or("");
    ASSERT_TRUE(printer.waitForEndedJobs(1, 5.0));
    EXPECT_GT(printer.jobs()[0].data.size(), 1000u);

    target->setDriver(Printer::composeDriver(1, "NoSuchFamily", "HP Nothing"));
    run(1);
    ASSERT_TRUE(recorder->failure);
    EXPECT_FALSE(recorder->failure->empty());
    EXPECT_EQ(recorder->failure, hp->error()) << "the HP bridge's own text";
    hplip.reset();
}

// Takes the rows the sender hands a bridge instead of printing them.
class RowSpy : public Gutenprint {
public:
    bool print() override {
        auto source = pageSource();
        if (!source) return false;
        source->pageSource_getWidth(width, height);
        for (int row : {0, height / 2, height - 1}) {
            Bytes grey(static_cast<size_t>(width)), rgb(static_cast<size_t>(width) * 3);
            source->pageSource_populateData(grey.data(), row, true);
            source->pageSource_populateData(rgb.data(), row, false);
            mono.push_back(grey);
            colour.push_back(rgb);
        }
        return true;
    }
    std::int32_t width = 0, height = 0;
    std::vector<Bytes> mono, colour;
};

TEST_F(SenderTest, RowsOfWhiteAndBlackPagesInMonoAndRgbForm) {
    auto spy = std::make_shared<RowSpy>();
    gutenprint = spy;
    useRaw();
    auto black = [](int w, int h) {
        platform::ImageContext::begin({float(w), float(h)}, 1);
        auto* c = platform::ImageContext::current();
        c->setFillColor(platform::Color::black());
        c->fillRect({0, 0, float(w), float(h)});
        auto image = platform::ImageContext::image();
        platform::ImageContext::end();
        return image;
    };
    struct Case {
        const char* name;
        bool landscape;
        std::function<std::shared_ptr<platform::Image>()> page;
        std::uint8_t grey, rgb;
    };
    const Case cases[] = {
        {"white portrait", false, [] { return TestPages::white(1020, 1318); }, 0, 255},
        {"black portrait", false, [&] { return black(1020, 1318); }, 255, 0},
        {"white landscape", true, [] { return TestPages::white(1318, 1020); }, 0, 255},
    };
    target->setHasLandscape(true);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        spy->mono.clear();
        spy->colour.clear();
        profile->setLandscape(k.landscape);
        recorder->pages = [&](int) { return k.page(); };
        run(1);
        EXPECT_TRUE(recorder->finished);
        EXPECT_EQ(spy->width, 1020) << "landscape rows are the image's columns";
        EXPECT_EQ(spy->height, 1318);
        ASSERT_EQ(spy->mono.size(), 3u);
        for (const auto& row : spy->mono) EXPECT_EQ(row, Bytes(1020, k.grey));
        for (const auto& row : spy->colour) EXPECT_EQ(row, Bytes(1020 * 3, k.rgb));
    }
}

}  // namespace
