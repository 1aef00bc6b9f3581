// The nearby job sender against the test printer: the LPD exchange, its
// failures, raw streams, stopping, and the rows it hands the bridges.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

#include "CupsScheduler.h"
#include "DriverBridge.h"
#include "Gutenprint.h"
#include "Hplip.h"
#include "Loopback.h"
#include "Printer.h"
#include "Profile.h"
#include "TempHome.h"
#include "TestPages.h"
#include "TestPrinter.h"
#include "Utils.h"
#include "WiFiJobSender.h"
#include "XvfbDisplay.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageContext.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Fault = TestPrinter::Fault;

// A literal turned into a string_view ends at its first zero byte, so tests that need LPD's 0x00
// terminators append them separately.
Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The control file of LPD job number `job`.
std::string controlFile(int job) {
    // Room for three digits and the terminator: job 7 becomes "007", and 999 is the highest number
    // that fits.
    char number[4];
    std::snprintf(number, sizeof number, "%03d", job);
    // The length is the same for every job: lines of 9, 9, 13, 15, 15 and 13 bytes, 74 in all. The
    // tests rely on that number in the control file command.
    return std::string("HANDROID\nPANDROID\nJFROMANDROID\nldfA") + number + "ANDROID\nUdfA" + number +
           "ANDROID\nNFROMANDROID\n";
}

// The job number in an LPD file name ("cfA007ANDROID" gives 7).
int jobNumber(const std::string& name) {
    // The digits sit at positions 3 to 5 and a host name must follow them, so a name of six
    // characters or fewer gives -1.
    return name.size() > 6 ? std::atoi(name.substr(3, 3).c_str()) : -1;
}

// Stands in for the print manager: hands out page images and records what it was asked and told.
class Recorder : public platform::Object, public JobSenderDelegate {
public:
    std::function<std::shared_ptr<platform::Image>(int)> pages;
    std::function<void(int)> onRequest;
    std::vector<int> requested;
    bool onMainThread = true;
    bool finished = false;
    std::optional<std::string> failure;
    platform::Rect printRect;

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
    platform::Rect jobSender_PrintRect() override { return printRect; }
    bool reported() const { return finished || failure; }
    void reset() {
        requested.clear();
        finished = false;
        failure.reset();
    }
};

// Connects a real sender to a test printer on the loopback, with the recorder as its delegate.
// Tests choose the path with useLpd() or useRaw(), arrange faults and pages, and call run(), then
// compare what the recorder was told with what the printer received.
class SenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Short, so that a missing acknowledgement fails within half a second. The setting is
        // static and outlives the fixture, which is why TearDown sets the timeouts again.
        SocketConnection::setReadTimeout(0.5);
        printer.setStrict(true);
        profile = std::make_shared<Profile>();
        bridge = std::make_shared<Gutenprint>();
        gutenprint = bridge;
        target = std::make_shared<Printer>();
        target->setType(Printer::WiFi);
        target->setPublicId("nearby-1");
        target->setOnline(true);
        target->setDriver(Printer::composeDriver(0, "pcl-g_5e", "Generic PCL 5e Printer"));
        ASSERT_TRUE(bridge->setDriverDetails(target));
        // Fills in protocol, queue and address, so it needs the target created above; LPD is the
        // default path for every test.
        useLpd("lp1");
        profile->setPrinter(target);
        profile->setQuality("Draft");  // the exchange is under test here, not the dots
        sender = std::make_shared<WiFiJobSender>();
        recorder = std::make_shared<Recorder>();
        sender->setDelegate(recorder);
    }
    void TearDown() override {
        SocketConnection::setReadTimeout(10.0);
        SocketConnection::setStallTimeout(60.0);
        gutenprint.reset();
        profile.reset();
    }

    void useLpd(std::optional<std::string> queue) {
        target->setProtocol("_printer._tcp.");
        target->setQueue(std::move(queue));
        // Overwrites the address each time, so a test that wants another server has to set its
        // address after this call.
        target->setAddress(printer.lpdAddress());
    }
    void useRaw() {
        target->setProtocol("_pdl-datastream._tcp.");
        // The raw path has no queue, and one left over from useLpd() is cleared.
        target->setQueue(std::nullopt);
        target->setAddress(printer.rawAddress());
    }

    // Runs a job of `pages` pages, serving the main run loop until the sender reports.
    void run(int pages) {
        recorder->reset();
        // The work goes on after this returns, and the reports arrive through the main run loop.
        // The test has to keep serving that loop, since a plain blocking wait would never see
        // them.
        sender->startPages(pages);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!recorder->reported() && std::chrono::steady_clock::now() < deadline)
            platform::RunLoop::main().runFor(0.05, true);
        // A failure here returns from run() only; the calling test continues with its own checks.
        ASSERT_TRUE(recorder->reported()) << "the job reported within a minute";
        EXPECT_TRUE(recorder->onMainThread);
    }

    TempHome home;
    // Declared before the sender, so the sender is destroyed first and the printer is still there
    // while it goes.
    TestPrinter printer;
    std::shared_ptr<Gutenprint> bridge;
    std::shared_ptr<Printer> target;
    std::shared_ptr<WiFiJobSender> sender;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(SenderTest, OnePageGoesOutAsOneCountedLpdJobAndTheSamePageAsARawStream) {
    auto page = TestPages::text();
    // One image serves both runs, so that the LPD data and the raw bytes can be compared exactly.
    recorder->pages = [&](int) { return page; };
    run(1);
    EXPECT_TRUE(recorder->finished) << recorder->failure.value_or("");
    EXPECT_FALSE(sender->error());
    ASSERT_TRUE(printer.waitForEndedJobs(1, 5.0));
    auto lpd = printer.jobs()[0];
    EXPECT_FALSE(lpd.refused) << "a count-honouring printer takes the job";
    EXPECT_TRUE(lpd.dataComplete);
    ASSERT_GT(lpd.data.size(), 1000u);
    // The control file is named first and the data file second, as the sender sends them.
    ASSERT_EQ(lpd.fileNames.size(), 2u);
    int job = jobNumber(lpd.fileNames[0]);
    ASSERT_GE(job, 1);
    ASSERT_LE(job, 999);

    auto control = controlFile(job);
    // Confirms the length that is written as a literal 74 into the expected command below.
    ASSERT_EQ(control.size(), 74u);
    char number[4];
    std::snprintf(number, sizeof number, "%03d", job);
    // The literal is split after \x02 because a hex escape takes in every hex digit that follows,
    // and "74" would become part of it. The first 0x02 opens a job for the queue; the second
    // announces the control file.
    Bytes expected = bytes(std::string("\x02lp1\n\x02") + "74 cfA" + number + "ANDROID\n");
    auto add = [&](const Bytes& b) { expected.insert(expected.end(), b.begin(), b.end()); };
    add(bytes(control));
    // A zero byte closes each file after its announced number of bytes; it isn't counted in the
    // 74.
    expected.push_back(0x00);
    // The data file command carries the exact size of the printer data, which a count-honouring
    // printer depends on.
    add(bytes("\x03" + std::to_string(lpd.data.size()) + " dfA" + number + "ANDROID\n"));
    add(lpd.data);
    expected.push_back(0x00);
    EXPECT_EQ(lpd.bytes, expected);
    EXPECT_EQ(lpd.controlFile, bytes(control));
    // One each for the queue command, the control file command, the control file, the data file
    // command and the data file.
    EXPECT_EQ(lpd.acknowledged, 5) << "the data file is acknowledged too";

    useRaw();
    run(1);
    EXPECT_TRUE(recorder->finished);
    ASSERT_TRUE(printer.waitForEndedJobs(2, 5.0));
    // The printer's list was not cleared, so the raw job comes second.
    auto raw = printer.jobs()[1];
    EXPECT_FALSE(raw.lpd);
    EXPECT_EQ(raw.bytes, lpd.data) << "the same printer data, without any LPD command";
    EXPECT_EQ(Bytes(raw.bytes.begin(), raw.bytes.begin() + 2), bytes("\x1b"
                                                                     "E"));
}

// Each page is a job of its own number, so that a printer still holding page 1
// takes page 2; the numbers run 1 to 999 and start again.
TEST_F(SenderTest, EveryPageHasItsOwnJobNumber) {
    run(3);
    EXPECT_TRUE(recorder->finished) << recorder->failure.value_or("");
    ASSERT_TRUE(printer.waitForEndedJobs(3, 5.0));
    auto jobs = printer.jobs();
    ASSERT_EQ(jobs.size(), 3u);
    std::vector<int> numbers;
    for (const auto& job : jobs) {
        ASSERT_EQ(job.fileNames.size(), 2u);
        EXPECT_EQ(jobNumber(job.fileNames[0]), jobNumber(job.fileNames[1]));
        EXPECT_EQ(job.controlFile.size(), 74u);
        numbers.push_back(jobNumber(job.fileNames[0]));
    }
    for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] % 999 + 1);

    EXPECT_EQ(profile->jobNumber(), numbers.back()) << "the last number is kept for the next run";

    // Counted on from the stored number, within three digits; a stored value
    // that is no job number starts again at 1.
    struct Case {
        std::optional<platform::PlistValue> stored;
        int next;
    } cases[] = {
        {std::nullopt, 1},
        {platform::PlistValue(41), 42},
        {platform::PlistValue(998), 999},
        {platform::PlistValue(999), 1},
        {platform::PlistValue(0), 1},
        {platform::PlistValue(-7), 1},
        {platform::PlistValue(5000), 1},
        {platform::PlistValue(std::string("x")), 1},
    };
    for (const auto& c : cases) {
        Utils::writeSettingForKey("lpd-job-number", c.stored);
        EXPECT_EQ(WiFiJobSender::nextJobNumber(), c.next);
        EXPECT_EQ(profile->jobNumber(), c.next);
    }
}

TEST_F(SenderTest, EachUnacknowledgedStepEndsThePageWithItsText) {
    struct Case {
        // Counts the acknowledgements from 1: queue command, control file command, control file,
        // data file command, data file.
        int step;
        Fault fault;
        // The delay of a Stall fault, to be read against the fixture's read timeout of 0.5: 0.2 is
        // merely slow and the page prints, 1.0 is too late and fails.
        double stall;
        std::optional<std::string> text;  // absent: the page prints
    };
    // The text depends on the step and not on the kind of fault: a missing, wrong, doubled or
    // cut-off answer at one step gives the same message. A trailing d marks the file itself rather
    // than its command.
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
        // The data file's own acknowledgement: without it the page is not printed.
        {5, Fault::NoAck, 0, "Check printer (error LPD 6.3d)"},
        {5, Fault::NonZeroAck, 0, "Check printer (error LPD 6.3d)"},
        {5, Fault::Close, 0, "Check printer (error LPD 6.3d)"},
        {5, Fault::Stall, 0.2, std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("step " + std::to_string(k.step) + " fault " + std::to_string(int(k.fault)));
        // Faults and jobs add up in the printer, so both are cleared to let each case see its own
        // fault and find its job at index 0.
        printer.clearFaults();
        printer.clearJobs();
        printer.addFault({0, k.step, k.fault, k.stall});
        run(1);
        EXPECT_EQ(recorder->failure, k.text);
        EXPECT_EQ(sender->error(), k.text);
        // Exactly one of the two reports is expected: finished when the case has no text, failure
        // when it has.
        EXPECT_EQ(recorder->finished, !k.text);
        EXPECT_EQ(recorder->requested, std::vector<int>{1});
        ASSERT_TRUE(printer.waitForEndedJobs(1, 5.0));
        auto job = printer.jobs()[0];
        // Up to step 4 no printer data has gone out yet. At step 5 it has, although the page still
        // counts as failed.
        if (k.text && k.step < 5) {
            EXPECT_TRUE(job.data.empty()) << "no printer data after a failed step";
            // The control file is content and not a command, so failing at step 3 leaves two
            // commands, the same as at step 2; step 4 has seen three and step 1 only one.
            EXPECT_EQ(job.commands.size(), static_cast<size_t>(k.step == 4 ? 3 : (k.step == 3 ? 2 : k.step)));
        } else {
            EXPECT_FALSE(job.data.empty());
        }
    }
}

TEST_F(SenderTest, ThreePageJobFailingOnPageTwoNeverAsksForPageThree) {
    // The first field picks the job, here the second, so page 1 goes through untouched.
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
    // Shows that neither the error nor the failed state is carried into the next job.
    run(1);
    EXPECT_TRUE(recorder->finished);
    EXPECT_FALSE(sender->error());
}

TEST_F(SenderTest, StopGivesUpThePageInProgress) {
    for (int stopAt : {1, 2}) {
        SCOPED_TRACE("stop while page " + std::to_string(stopAt) + " of 2 is asked for");
        printer.clearJobs();
        recorder->onRequest = [&](int page) {
            // Stops the sender from within its own request for a page, before the image is handed
            // back.
            if (page == stopAt) sender->stop();
        };
        run(2);
        EXPECT_EQ(recorder->failure, "Stopped");
        EXPECT_EQ(recorder->requested.size(), static_cast<size_t>(stopAt)) << "no page after the stop";
        // With a stop at page 1 no job is expected at all; with a stop at page 2 the first page
        // has gone out whole.
        ASSERT_TRUE(printer.waitForEndedJobs(static_cast<size_t>(stopAt - 1), 5.0));
        auto jobs = printer.jobs();
        ASSERT_EQ(jobs.size(), static_cast<size_t>(stopAt - 1)) << "the stopped page never connects";
        for (const auto& job : jobs) EXPECT_TRUE(job.dataComplete);
    }
    // The next job starts clean.
    recorder->onRequest = nullptr;
    // The hook had to be removed before this run: it refers to the loop's stopAt, which no longer
    // exists.
    run(1);
    EXPECT_TRUE(recorder->finished);
}

// A printer that stops reading keeps its job waiting on the network as long as it likes. The
// library's lock is free by then: another job renders and prints meanwhile.
TEST_F(SenderTest, AStalledPrinterDoesNotHoldUpAnotherJobsRendering) {
    SocketConnection::setReadTimeout(60.0);  // only the stop below ends the stalled job
    // The first job's data file command is acknowledged and then nothing more is read, so its data
    // stays on the way.
    printer.addFault({1, 4, Fault::StopReading, 0});
    // Started directly and not with run(), which would wait for a report that must not come yet.
    sender->startPages(1);
    auto onTheNetwork = [&] {
        auto jobs = printer.jobs();
        return !jobs.empty() && jobs[0].acknowledged >= 4;  // rendered, its data going out
    };
    // At most 1200 turns of 0.05 seconds, a minute; an early report ends the wait too, and the
    // assertions below tell the two apart.
    for (int i = 0; i < 1200 && !onTheNetwork() && !recorder->reported(); ++i)
        platform::RunLoop::main().runFor(0.05, true);
    ASSERT_TRUE(onTheNetwork());
    ASSERT_FALSE(recorder->reported());
    {
        // Only tries the lock, since a blocking attempt would hang the test in the very case it
        // looks for. The scope gives it back before the second job needs it.
        std::unique_lock lock(Gutenprint::libraryLock(), std::try_to_lock);
        EXPECT_TRUE(lock.owns_lock()) << "the stalled job holds the library's lock";
    }

    // A second sender with a recorder of its own, so the reports of the two jobs can't be mixed
    // up.
    auto second = std::make_shared<WiFiJobSender>();
    auto secondRecorder = std::make_shared<Recorder>();
    auto page = TestPages::text();
    secondRecorder->pages = [&](int) { return page; };
    second->setDelegate(secondRecorder);
    second->startPages(1);
    // A report from the first job ends the wait as well, since the second would then no longer be
    // running beside a stalled one.
    for (int i = 0; i < 1200 && !secondRecorder->reported() && !recorder->reported(); ++i)
        platform::RunLoop::main().runFor(0.05, true);
    EXPECT_TRUE(secondRecorder->finished) << secondRecorder->failure.value_or("no report");
    EXPECT_FALSE(recorder->reported()) << "the first job was still waiting on its printer";
    // The one ended job is the second; the first connection is still open.
    ASSERT_TRUE(printer.waitForEndedJobs(1, 10.0));
    auto jobs = printer.jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[1].dataComplete);
    EXPECT_FALSE(jobs[0].dataComplete);

    // Ends the waiting job before the fixture goes, as the read timeout set above would leave it
    // waiting for up to a minute.
    sender->stop();
    for (int i = 0; i < 200 && !recorder->reported(); ++i) platform::RunLoop::main().runFor(0.05, true);
    EXPECT_EQ(recorder->failure, "Stopped");
}

TEST_F(SenderTest, MissingImageAndUnknownDriver) {
    recorder->pages = [](int page) { return page == 2 ? nullptr : TestPages::white(); };
    run(3);
    EXPECT_EQ(recorder->failure, "No image");
    EXPECT_EQ(recorder->requested, (std::vector<int>{1, 2}));
    // The one job is page 1; page 2 fails before the sender connects.
    EXPECT_EQ(printer.jobCount(), 1u) << "no connection for a page without an image";

    recorder->pages = nullptr;
    // The driver code is changed without calling setDriverDetails() again, so the unknown code is
    // first met while the page is being printed.
    target->setDriver(Printer::composeDriver(0, "no-such-driver", "Nothing"));
    run(1);
    EXPECT_EQ(recorder->failure, "Check printer (error SRD)");
}

TEST_F(SenderTest, QueueNames) {
    struct Case {
        std::optional<std::string> queue;
        std::optional<Bytes> firstCommand;  // absent: refused before anything is sent
        // Used only where firstCommand is absent. Most refusals are for length, and the bad-name
        // cases give their own text.
        const char* refusal = "Check printer (queue name too long)";
    };
    // The longest accepted name: with the leading 0x02 and the closing newline the command is 63
    // bytes.
    const std::string longest(61, 'q');
    // An absent and an empty queue both fall back to "lp". The limit counts bytes and not
    // characters: 60 letters and one two-byte letter are 61 characters but 62 bytes, and are
    // refused.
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
        if (k.firstCommand) {
            ASSERT_TRUE(printer.waitForEndedJobs(1, 5.0));
            auto job = printer.jobs()[0];
            // Accepted names fail too, through the fault at step 2; this text shows that the queue
            // command itself was taken.
            EXPECT_EQ(recorder->failure, "Check printer (error LPD 6.2)");
            ASSERT_FALSE(job.commands.empty());
            EXPECT_EQ(job.commands[0], *k.firstCommand);
        } else {
            EXPECT_EQ(recorder->failure, k.refusal);
            EXPECT_EQ(printer.jobCount(), 0u) << "refused before anything was sent";
        }
    }
}

TEST_F(SenderTest, UnreachablePrinterFailsOnBothPaths) {
    auto nowhere = unusedLoopbackAddress();

    target->setAddress(nowhere);
    run(1);
    // A connection that can't be made gives the same text as an unacknowledged queue command.
    EXPECT_EQ(recorder->failure, "Check printer (error LPD 5.2)");

    useRaw();
    // Has to follow useRaw(), which has just pointed the target back at the test printer.
    target->setAddress(nowhere);
    run(1);
    EXPECT_EQ(recorder->failure, "Printing error") << "a raw page that went nowhere is not printed";

    // No address at all is reported like an unreachable one on the raw path.
    target->setAddress(std::nullopt);
    run(1);
    EXPECT_EQ(recorder->failure, "Printing error");
}

TEST_F(SenderTest, RawPrinterThatHangsUpMidPageFailsThePage) {
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one, and getsockname() reads it back below.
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
        // Lingering for zero seconds makes close() reset the connection instead of ending it in
        // order, so the sender sees an error and not a normal close.
        linger reset{1, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(peer);
    });
    useRaw();
    target->setAddress(*platform::Socket::addressFromSockaddr(reinterpret_cast<sockaddr*>(&a), len));
    recorder->pages = [](int) { return TestPages::text(); };
    run(1);
    // The thread still uses the listening socket in accept(), so it is joined before that socket
    // is closed.
    hangUp.join();
    ::close(server);
    EXPECT_EQ(recorder->failure, "Printing error");
}

TEST_F(SenderTest, HpDriverPrintsThroughTheHpBridgeAndReportsItsFailure) {
    auto hp = std::make_shared<Hplip>();
    // The sender finds this bridge through the global, which the fixture's TearDown does not
    // clear; the last line of the test does.
    hplip = hp;
    useRaw();
    // The leading 1 marks an HP driver, where the fixture's 0 stands for Gutenprint.
    target->setDriver(Printer::composeDriver(1, "DJ9xxVIP", "HP DeskJet 9xxVIP"));
    ASSERT_TRUE(hp->setDriverDetails(target));
    run(1);
    EXPECT_TRUE(recorder->finished) << recorder->failure.value_or("");
    ASSERT_TRUE(printer.waitForEndedJobs(1, 5.0));
    EXPECT_GT(printer.jobs()[0].data.size(), 1000u);

    // The page's own failure text comes back with it; the bridge's shared
    // text belongs to the main thread's driver lookups and stays theirs.
    hp->setError("a lookup's text");
    target->setDriver(Printer::composeDriver(1, "NoSuchFamily", "HP Nothing"));
    run(1);
    EXPECT_EQ(recorder->failure, "SelectDevice failed");
    EXPECT_EQ(hp->error(), "a lookup's text");
    hplip.reset();
}

// Takes the rows the sender hands a bridge instead of printing them.
class RowSpy : public Gutenprint {
public:
    PageResult printPage(PageSource& source, const Printer&, const std::optional<std::string>&,
                         PrinterData& out) override {
        source.pageSource_getWidth(width, height);
        content = source.pageSource_contentRect();
        for (int row : {0, height / 2, height - 1}) {
            Bytes grey(static_cast<size_t>(width)), rgb(static_cast<size_t>(width) * 3);
            source.pageSource_populateData(grey.data(), row, true);
            source.pageSource_populateData(rgb.data(), row, false);
            mono.push_back(grey);
            colour.push_back(rgb);
        }
        out.append(Bytes{0x1b, 'E'});
        return {true, {}};
    }
    std::int32_t width = 0, height = 0;
    PageRect content;
    std::vector<Bytes> mono, colour;
};

// The bridge hears where the page keeps its content: the print manager's
// rectangle, turned with the page in landscape; all of the page without one.
TEST_F(SenderTest, TheContentBoxTurnsWithThePage) {
    auto spy = std::make_shared<RowSpy>();
    gutenprint = spy;
    useRaw();
    target->setHasLandscape(true);
    struct Case {
        bool landscape;
        platform::Rect printRect;
        PageRect content;
    } cases[] = {
        {false, {10, 20, 300, 100}, {10, 20, 300, 100}},
        // The image's bottom edge along the paper's left side.
        {true, {10, 20, 300, 100}, {1020 - 120, 10, 100, 300}},
        {false, {}, {0, 0, 1020, 1318}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.landscape ? "landscape" : "portrait");
        profile->setLandscape(k.landscape);
        recorder->printRect = k.printRect;
        recorder->pages = [&](int) {
            return k.landscape ? TestPages::white(1318, 1020) : TestPages::white(1020, 1318);
        };
        run(1);
        EXPECT_TRUE(recorder->finished);
        EXPECT_EQ(spy->content, k.content);
    }
}

TEST_F(SenderTest, RowsOfWhiteAndBlackPagesInMonoAndRgbForm) {
    auto spy = std::make_shared<RowSpy>();
    // Takes the place of the fixture's bridge for the sender; the target keeps the driver details
    // set before.
    gutenprint = spy;
    useRaw();
    // A page, white with a black rectangle at its top-left corner (w x h of it).
    auto marked = [](int width, int height, int w, int h) {
        platform::ImageContext::begin({float(width), float(height)}, 1);
        auto* c = platform::ImageContext::current();
        c->setFillColor(platform::Color::white());
        c->fillRect({0, 0, float(width), float(height)});
        c->setFillColor(platform::Color::black());
        // Drawn over the white ground, so the order of the two fills matters. A w and h equal to
        // the page's size give an all-black page.
        c->fillRect({0, 0, float(w), float(h)});
        auto image = platform::ImageContext::image();
        platform::ImageContext::end();
        return image;
    };
    // A row of 1020 dots, black from `from` to `to` (excluded), white elsewhere.
    auto row = [](int from, int to) {
        // Darkness, not brightness: 0 is white and 255 is black.
        Bytes r(1020, 0);
        for (int k = from; k < to; ++k) r[size_t(k)] = 255;
        return r;
    };
    struct Case {
        const char* name;
        bool landscape;
        std::function<std::shared_ptr<platform::Image>()> page;
        std::vector<Bytes> mono;  // the first, the middle and the last row, as darkness
    };
    // In the landscape case the mark is 100 wide and 50 high. Its height ends up along the printed
    // row, covering dots 970 to 1019, and its width runs down the rows, so row 0 is marked while
    // rows 659 and 1317 are white.
    const Case cases[] = {
        {"white portrait",
         false,
         [] { return TestPages::white(1020, 1318); },
         {row(0, 0), row(0, 0), row(0, 0)}},
        {"black portrait",
         false,
         [&] { return marked(1020, 1318, 1020, 1318); },
         {row(0, 1020), row(0, 1020), row(0, 1020)}},
        {"corner-marked portrait",
         false,
         [&] { return marked(1020, 1318, 100, 50); },
         {row(0, 100), row(0, 0), row(0, 0)}},
        // Turned: each printed row is a column of the page read upwards, so the
        // page's top-left corner ends the first printed row.
        {"corner-marked landscape",
         true,
         [&] { return marked(1318, 1020, 100, 50); },
         {row(1020 - 50, 1020), row(0, 0), row(0, 0)}},
    };
    target->setHasLandscape(true);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The spy serves all cases and only adds to its lists, so the rows of the last case have
        // to go.
        spy->mono.clear();
        spy->colour.clear();
        profile->setLandscape(k.landscape);
        recorder->pages = [&](int) { return k.page(); };
        run(1);
        EXPECT_TRUE(recorder->finished);
        EXPECT_EQ(spy->width, 1020) << "landscape rows are the image's columns";
        EXPECT_EQ(spy->height, 1318);
        EXPECT_EQ(spy->mono, k.mono);
        ASSERT_EQ(spy->colour.size(), 3u);
        for (size_t r = 0; r < 3; ++r)
            for (size_t x = 0; x < 1020; ++x) {
                // Colour is the reverse of darkness, the same in all three bytes: darkness 255
                // must give 0, 0, 0 and darkness 0 must give 255, 255, 255.
                Bytes rgb(3, static_cast<std::uint8_t>(255 - k.mono[r][x]));
                if (!std::equal(rgb.begin(), rgb.end(), spy->colour[r].begin() + long(x) * 3))
                    FAIL() << "colour row " << r << " dot " << x;
            }
    }
}

// A driver whose pages are large and quick to make: 24 MB of printer data,
// more than the loopback connection holds, so that a printer that stops
// reading really stops the sender's writes.
class BigPages : public DriverBridge {
public:
    static constexpr std::size_t kSize = 24u << 20;
    void populateDrivers(std::vector<std::string>&) override {}
    std::optional<std::string> findDriver(const std::string&) override { return std::nullopt; }
    bool setDriverDetails(const std::shared_ptr<Printer>&) override { return true; }
    PageResult printPage(PageSource&, const Printer&, const std::optional<std::string>&,
                         PrinterData& out) override {
        // 64 KB goes into 24 MB exactly 384 times, so the loop ends on kSize without a shorter
        // last piece.
        Bytes piece(64 * 1024);
        for (std::size_t done = 0; done < kSize; done += piece.size()) {
            // The value depends on the position in the whole page and not in the piece, so the
            // receiving test can work out any byte from its index and notice a shift.
            for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = std::uint8_t((done + i) * 7 / 3);
            out.append(piece);
        }
        // Kept for the test, which has no access to the printer data itself.
        spilled = out.spilled();
        return {true, {}};
    }
    bool spilled = false;
};

class BigPageTest : public SenderTest {
protected:
    void SetUp() override {
        // Must come first: it installs the real bridge, which is then replaced. The inherited
        // TearDown clears the global whichever bridge it holds.
        SenderTest::SetUp();
        big = std::make_shared<BigPages>();
        gutenprint = big;
    }
    std::shared_ptr<BigPages> big;
};

TEST_F(BigPageTest, ALargePageArrivesWholeFromItsSpillFile) {
    run(1);
    EXPECT_TRUE(recorder->finished) << recorder->failure.value_or("");
    EXPECT_TRUE(big->spilled) << "beyond the memory limit the data went to a file";
    ASSERT_TRUE(printer.waitForEndedJobs(1, 10.0));
    auto job = printer.jobs()[0];
    EXPECT_TRUE(job.dataComplete);
    ASSERT_EQ(job.data.size(), BigPages::kSize);
    // An odd step against pieces of 64 KB makes the samples fall at different places in each
    // piece.
    for (std::size_t i = 0; i < job.data.size(); i += 4093)
        ASSERT_EQ(job.data[i], std::uint8_t(i * 7 / 3)) << "byte " << i;
}

// A printer that takes the connection and then stops reading: the send that
// makes no progress for the stall time fails the page, and the job reports.
TEST_F(BigPageTest, APrinterThatStopsReadingFailsThePageAfterTheStallTime) {
    // Half a second instead of a minute; the inherited TearDown sets the long time again.
    SocketConnection::setStallTimeout(0.5);
    for (bool lpd : {true, false}) {
        SCOPED_TRACE(lpd ? "LPD" : "raw");
        printer.clearJobs();
        if (lpd) {
            useLpd("lp1");
            // Job 0 stands for any job. On the LPD path the reading stops after the data file
            // command, on the raw path at step 0, since no acknowledgements are exchanged there.
            printer.addFault({0, 4, Fault::StopReading, 0});
        } else {
            useRaw();
            printer.addFault({0, 0, Fault::StopReading, 0});
        }
        run(2);
        // LPD reports the step that was under way, the data file, while the raw path has one text
        // for every failure.
        EXPECT_EQ(recorder->failure, lpd ? "Check printer (error LPD 6.3d)" : "Printing error");
        EXPECT_EQ(recorder->requested, std::vector<int>{1});
        printer.clearFaults();
    }
}

// Stop while the printer has stopped reading (and no stall time would end the
// wait for a minute): the main thread shuts the connection down and the job
// reports "Stopped" at once.
TEST_F(BigPageTest, StopEndsASendThatCannotProgress) {
    printer.addFault({0, 4, Fault::StopReading, 0});
    std::atomic<bool> stopSent{false};
    // A second thread is needed because run() keeps the main thread busy in its loop until the job
    // reports.
    std::thread watcher([&] {
        // The data-file command was answered: the sender is inside its data write.
        for (int i = 0; i < 400; ++i) {
            auto jobs = printer.jobs();
            if (!jobs.empty() && jobs[0].acknowledged >= 4) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Gives the connection's buffers time to fill, so that the write is really blocked when
        // the stop comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The stop is handed to the main run loop, which run() is serving, and so is made on the
        // main thread like every other use of the sender.
        platform::RunLoop::main().perform([&] {
            sender->stop();
            stopSent = true;
        });
    });
    run(1);
    // Joined before the locals that the thread refers to go out of scope.
    watcher.join();
    EXPECT_TRUE(stopSent);
    EXPECT_EQ(recorder->failure, "Stopped") << "the stop ended the wait, not the stall time";
    ASSERT_EQ(printer.jobCount(), 1u);
    EXPECT_FALSE(printer.jobs()[0].dataComplete);
}

// A program of the test's own, started with its output to a log and stopped
// by its PID.
class Child {
public:
    // The first argument has to be a full path, as execve() doesn't search PATH, and env is the
    // program's whole environment: nothing is inherited from the test.
    Child(std::vector<std::string> argv, std::vector<std::string> env, const std::string& log) {
        pid_ = fork();
        if (pid_ == 0) {
            // Set here and again in the parent, so that the group exists whichever of the two
            // processes runs first.
            setpgid(0, 0);
            int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            // _exit() leaves without running the test's own exit handlers or flushing its buffers
            // a second time from the copy.
            if (out < 0 || in < 0) _exit(127);
            // The copies made by dup2() stay open across execve(), while the close-on-exec
            // originals disappear.
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            std::vector<char*> args, envp;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        if (pid_ > 0) setpgid(pid_, pid_);
    }
    ~Child() {
        if (pid_ <= 0) return;
        // The program and what it started for connections (its own process group).
        ::kill(-pid_, SIGTERM);
        int status;
        // Waits up to two seconds for an orderly end; the call that finds the program ended also
        // collects its exit status.
        for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Zero means it is still running. If it was collected above, waitpid() fails with -1 and
        // nothing is killed.
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(-pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    bool running() {
        int status;
        return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
    }

private:
    pid_t pid_ = -1;
};

// A folder of the test's own under /tmp, that the test's programs can reach,
// removed with everything in it.
struct TempFolder {
    std::string path;
    explicit TempFolder(const char* prefix) {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        // mkdtemp() writes the final name into the pattern itself. On failure the path stays
        // empty, which the tests check before using it.
        if (mkdtemp(pattern.data())) path = pattern;
        // mkdtemp() creates the folder for its owner alone, and servers running as another user
        // have to get through it.
        if (!path.empty()) ::chmod(path.c_str(), 0755);
    }
    ~TempFolder() {
        // Taking an error code keeps the removal from throwing inside a destructor.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// Whether a server the test started answers on the loopback port within about five seconds.
bool listeningSoon(int port) {
    for (int i = 0; i < 100; ++i) {
        int fd = connectLoopback(port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string writeFile(const std::string& path, const std::string& text) {
    // The stream is a temporary, so the file is written and closed before the path is returned to
    // a caller that may start a program on it.
    std::ofstream(path) << text;
    return path;
}

Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Writes run.sh in `dir` for an lpd in a mount namespace of its own: /etc
// laid over (through dir's "up" and "work") with the printcap given, a
// private /run, then the lines of `then`.
void writeLpdScript(const std::string& dir, const std::string& printcap, const std::string& then) {
    for (const char* sub : {"up", "work"}) ::mkdir((dir + "/" + sub).c_str(), 0755);
    writeFile(dir + "/printcap", printcap);
    writeFile(dir + "/run.sh", "set -e\nmount -t overlay overlay -o lowerdir=/etc,upperdir=" + dir +
                                   "/up,workdir=" + dir + "/work /etc\ncp " + dir +
                                   "/printcap /etc/printcap\nmount -t tmpfs tmpfs /run\n" + then);
}

// The same two-page job to the test printer and to CUPS's own LPD server (a
// private scheduler with a stopped queue, so that the jobs stay spooled, and
// cups-lpd started per connection): both jobs arrive whole, byte for byte.
TEST_F(SenderTest, ATwoPageJobReachesCupsLpdWhole) {
    const char* cupsLpd = "/usr/lib/cups/daemon/cups-lpd";
    const char* socat = "/usr/bin/socat";
    if (auto why = CupsScheduler::unavailable(); !why.empty()) GTEST_SKIP() << why;
    for (const char* program : {cupsLpd, socat})
        if (access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed";

    // The pages as the strict test printer takes them.
    auto text = TestPages::text();
    auto white = TestPages::white();
    recorder->pages = [&](int page) { return page == 1 ? text : white; };
    run(2);
    ASSERT_TRUE(recorder->finished) << recorder->failure.value_or("");
    ASSERT_TRUE(printer.waitForEndedJobs(2, 5.0));
    auto sent = printer.jobs();
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_NE(sent[0].data, sent[1].data);

    {
        CupsScheduler scheduler(
            "<Printer kq>\nState Stopped\nAccepting Yes\nDeviceURI file:///dev/null\n</Printer>\n");
        ASSERT_TRUE(scheduler.running()) << "the scheduler is listening";
        const std::string dir = scheduler.folder();
        const std::string socket = scheduler.socket();

        auto port = unusedLoopbackPort();
        Child server({socat, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                      std::string("EXEC:") + cupsLpd},
                     {"CUPS_SERVER=" + socket}, dir + "/socat.out");
        auto address = *platform::Socket::makeAddress("127.0.0.1", port);
        ASSERT_TRUE(listeningSoon(port));

        useLpd("kq");
        target->setAddress(address);
        SocketConnection::setReadTimeout(10.0);
        run(2);
        EXPECT_TRUE(recorder->finished) << recorder->failure.value_or("");

        // Both jobs spooled, each file the page's bytes exactly.
        std::vector<Bytes> spooled;
        for (int i = 0; i < 100 && spooled.size() < 2; ++i) {
            spooled.clear();
            for (const char* name : {"/spool/d00001-001", "/spool/d00002-001"})
                if (access((dir + name).c_str(), R_OK) == 0) spooled.push_back(readFile(dir + name));
            if (spooled.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(spooled.size(), 2u) << "two jobs in the queue";
        EXPECT_EQ(spooled[0], sent[0].data);
        EXPECT_EQ(spooled[1], sent[1].data);
        EXPECT_FALSE(std::ifstream(dir + "/spool/d00003-001").good()) << "no third job";
    }
}

// The same against LPRng's lpd, unpacked from its package (it conflicts with
// CUPS's client) and run in a mount namespace of its own, where its
// configuration, printcap and lock folder are laid over the system's.
TEST_F(SenderTest, ATwoPageJobReachesLprngWhole) {
    const std::string root = "/opt/kestrova/lprng";
    const std::string lpd = root + "/usr/sbin/lpd";
    if (access(lpd.c_str(), X_OK) != 0) GTEST_SKIP() << "LPRng is not unpacked in " << root;
    if (access("/usr/bin/unshare", X_OK) != 0 || geteuid() != 0) GTEST_SKIP() << "needs root and unshare";
    struct passwd* daemon = getpwnam("daemon");
    if (!daemon) GTEST_SKIP() << "no daemon user for lpd";

    auto text = TestPages::text();
    auto white = TestPages::white();
    recorder->pages = [&](int page) { return page == 1 ? text : white; };
    run(2);
    ASSERT_TRUE(recorder->finished) << recorder->failure.value_or("");
    ASSERT_TRUE(printer.waitForEndedJobs(2, 5.0));
    auto sent = printer.jobs();
    ASSERT_EQ(sent.size(), 2u);

    TempFolder folder("kestrova-lprng");
    ASSERT_FALSE(folder.path.empty());
    const std::string& dir = folder.path;
    ::mkdir((dir + "/spool").c_str(), 0755);
    std::string spool = dir + "/spool";
    [[maybe_unused]] auto owned = ::chown(spool.c_str(), daemon->pw_uid, daemon->pw_gid);
    // Printing stays off, so that both jobs stay in the spool folder.
    writeFile(spool + "/control.pr", "printing_disabled=1\n");
    [[maybe_unused]] auto ownedControl =
        ::chown((spool + "/control.pr").c_str(), daemon->pw_uid, daemon->pw_gid);
    auto port = unusedLoopbackPort();
    writeLpdScript(dir, "kq:sd=" + spool + ":lp=/dev/null:sh:mx=0\n",
                   "mkdir -p /etc/lprng\n"
                   "cp " +
                       root + "/etc/lprng/lpd.conf " + root +
                       "/etc/lprng/lpd.perms /etc/lprng/\n"
                       "mkdir -p /run/lprng\n"
                       "chown daemon /run/lprng\n"
                       "exec " +
                       lpd + " -F -p " + std::to_string(port) + " -P off\n");
    {
        Child server({"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", dir + "/run.sh"},
                     {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}, dir + "/lpd.out");
        auto address = *platform::Socket::makeAddress("127.0.0.1", port);
        ASSERT_TRUE(listeningSoon(port)) << "lpd is listening";

        useLpd("kq");
        target->setAddress(address);
        SocketConnection::setReadTimeout(10.0);
        run(2);
        EXPECT_TRUE(recorder->finished) << recorder->failure.value_or("");

        // Both data files spooled under their own job numbers, each the page's bytes exactly.
        std::map<std::string, Bytes> spooled;
        for (int i = 0; i < 100 && spooled.size() < 2; ++i) {
            spooled.clear();
            for (const auto& entry : std::filesystem::directory_iterator(spool))
                if (entry.path().filename().string().starts_with("dfA"))
                    spooled[entry.path().filename().string()] = readFile(entry.path().string());
            if (spooled.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::string listing;
        for (const auto& entry : std::filesystem::directory_iterator(spool))
            listing += entry.path().filename().string() + " ";
        ASSERT_EQ(spooled.size(), 2u) << "two jobs in the queue: " << listing;
        std::vector<Bytes> files;
        for (const auto& [name, bytes] : spooled) files.push_back(bytes);
        // The job numbers follow each other (a wrap from 999 to 1 turns the order round).
        if (spooled.begin()->first.substr(3, 3) == "001" &&
            std::next(spooled.begin())->first.substr(3, 3) == "999")
            std::swap(files[0], files[1]);
        EXPECT_EQ(files[0], sent[0].data);
        EXPECT_EQ(files[1], sent[1].data);
    }
}

// One run of the program, as the test below starts it: a process of its own
// that prints two pages to the LPD queue "kq" on the port it is given, with
// the settings folder it is given, which is all that one run of the program
// leaves to the next.
TEST_F(SenderTest, OneRunOfTwoPages) {
    const char* port = std::getenv("KESTROVA_LPD_RUN_PORT");
    const char* settings = std::getenv("KESTROVA_LPD_RUN_HOME");
    if (!port || !settings) GTEST_SKIP() << "run by TwoRunsIntoOneHeldBsdLpdQueueAreAllQueued";
    setenv("KESTROVA_HOME", settings, 1);
    useLpd("kq");
    target->setAddress(*platform::Socket::makeAddress("127.0.0.1", std::atoi(port)));
    SocketConnection::setReadTimeout(10.0);
    run(2);
    EXPECT_TRUE(recorder->finished) << recorder->failure.value_or("");
}

// BSD's lpd (Debian's lpr), unpacked from its package and run in mount and
// PID namespaces of its own, refuses a job numbered like one it still holds.
// Two runs of the program (two processes, sharing only the settings folder)
// print two pages each to one queue that holds its jobs: all four are queued.
TEST_F(SenderTest, TwoRunsIntoOneHeldBsdLpdQueueAreAllQueued) {
    const std::string root = "/opt/kestrova/lpr";
    const std::string lpd = root + "/usr/sbin/lpd";
    if (access(lpd.c_str(), X_OK) != 0) GTEST_SKIP() << "BSD lpd is not unpacked in " << root;
    if (access("/usr/bin/unshare", X_OK) != 0 || geteuid() != 0) GTEST_SKIP() << "needs root and unshare";
    struct passwd* lp = getpwnam("lp");
    if (!lp) GTEST_SKIP() << "no lp user for lpd";

    TempFolder folder("kestrova-bsd-lpd");
    ASSERT_FALSE(folder.path.empty());
    const std::string& dir = folder.path;
    for (const char* sub : {"spool", "dev"}) ::mkdir((dir + "/" + sub).c_str(), 0755);
    std::string spool = dir + "/spool";
    [[maybe_unused]] auto owned = ::chown(spool.c_str(), 0, lp->pw_gid);
    ::chmod(spool.c_str(), 02775);
    // It makes its own socket in /dev and opens the console there: the /dev
    // it sees is a folder of the test's own, with /dev/null and a file for a console.
    std::string console = writeFile(dir + "/console.log", "");
    auto port = unusedLoopbackPort();
    // The queue's printer is a device that is not there: each job waits in
    // the spool folder.
    writeLpdScript(dir, "kq:sd=" + spool + ":lp=" + dir + "/absent:sh:mx#0:\n",
                   "echo localhost >/etc/hosts.lpd\n"
                   "mount -t tmpfs tmpfs /var/spool\n"
                   "mkdir /var/spool/lpd\n"
                   "touch " +
                       dir + "/dev/null " + dir + "/dev/console\n" + "mount --bind /dev/null " + dir +
                       "/dev/null\n" + "mount --bind " + console + " " + dir + "/dev/console\n" +
                       "mount --rbind " + dir + "/dev /dev\n" + lpd + " -b 127.0.0.1 " +
                       std::to_string(port) +
                       "\n"
                       // lpd leaves for the background; this shell holds the namespaces until told.
                       "trap 'exit 0' TERM\n"
                       "sleep 120 &\n"
                       "wait\n");
    auto log = [&] {
        std::string text;
        for (auto name : {"/lpd.out", "/console.log", "/run1.out", "/run2.out"}) {
            auto bytes = readFile(dir + name);
            text += std::string("\n--- ") + name + "\n" + std::string(bytes.begin(), bytes.end());
        }
        return text;
    };
    {
        Child server({"/usr/bin/unshare", "-m", "-p", "--fork", "--kill-child", "--propagation", "private",
                      "/bin/sh", dir + "/run.sh"},
                     {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}, dir + "/lpd.out");
        ASSERT_TRUE(listeningSoon(port)) << "lpd is listening" << log();

        for (int n = 1; n <= 2; ++n) {
            pid_t pid = spawnProgram(
                {"/proc/self/exe", "--gtest_filter=SenderTest.OneRunOfTwoPages"},
                {"KESTROVA_LPD_RUN_PORT=" + std::to_string(port), "KESTROVA_LPD_RUN_HOME=" + home.path()},
                dir + "/run" + std::to_string(n) + ".out");
            ASSERT_GT(pid, 0);
            int status = waitProgram(pid, 120);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << n << log();
        }

        std::vector<std::string> control, data;
        for (const auto& entry : std::filesystem::directory_iterator(spool)) {
            auto name = entry.path().filename().string();
            if (name.starts_with("cfA")) control.push_back(name);
            if (name.starts_with("dfA")) data.push_back(name);
        }
        EXPECT_EQ(control.size(), 4u) << "4 of 4 pages queued" << log();
        EXPECT_EQ(data.size(), 4u);
    }
}

}  // namespace
