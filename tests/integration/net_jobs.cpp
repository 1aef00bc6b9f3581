// The service and peer job senders against the doubles over real HTTP on
// loopback: request order, the outcome reported, and stops at every stage.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "InetProvider.h"
#include "JobSender.h"
#include "PeerDouble.h"
#include "Profile.h"
#include "PtpJobSender.h"
#include "RunLoopUntil.h"
#include "ServiceDouble.h"
#include "TempHome.h"
#include "Utils.h"
#include "platform/foundation/Log.h"

namespace {

// The print manager as far as the senders see it.
struct Manager : platform::Object, JobSenderDelegate {
    int images = 0;  // pages it has images for
    // Every page asked for, including those answered with no image.
    std::vector<int> asked;
    std::vector<std::string> outcome;
    // Pages count from 1. With images at 1, a three-page job gets an image for page 1 and null for
    // page 2, which is how the "No image" cases are made.
    std::shared_ptr<platform::Image> jobSender_ImageForPage(std::int32_t page) override {
        asked.push_back(page);
        if (page > images) return nullptr;
        return std::make_shared<platform::Image>(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 30, 40));
    }
    void jobSender_Finished() override { outcome.push_back("finished"); }
    // Failures go into the same list as successes, so a job that reports twice shows up as a
    // second element whichever way it ended.
    void jobSender_FailedWithError(const std::string& error) override {
        outcome.push_back("failed: " + error);
    }
};

// A header that was not sent reads as "-", so an expected label can also state that a header is
// absent.
std::string header(const RecordedRequest& r, const char* name) {
    return r.header(name).value_or("-");
}

// One line per request: the action or path, and what tells the pages and the
// job apart.
std::string label(const RecordedRequest& r) {
    // An empty action means the request is no service action; it is then told apart by method and
    // path.
    auto action = ServiceDouble::actionOf(r);
    if (action == "UpdateJob") {
        // Cuts out the job element from "<job " up to and including "/>", the 2 being the length
        // of that ending. Its attributes tell a closing request from a cancelling one, as in
        // UpdateJob <job id="J1" new-status="-1"/>.
        auto at = r.body.find("<job ");
        return "UpdateJob " + r.body.substr(at, r.body.find("/>", at) + 2 - at);
    }
    if (!action.empty()) return action;
    // Pages read like "/upload 2/3 job J1 token TK", so one comparison checks page order, job id
    // and token together.
    if (r.method == "POST" && (r.path == "/upload" || r.path == "/post"))
        return r.path + " " + header(r, "QZ-Page") + " job " + header(r, "QZ-Job") + " token " +
               header(r, "QZ-Token");
    return r.method + " " + r.path;
}

// Keeps the order in which the server recorded the requests, so comparing two lists also checks
// their sequence.
std::vector<std::string> labels(const RecordingServer& server) {
    std::vector<std::string> out;
    for (auto& r : server.requests()) out.push_back(label(r));
    return out;
}

struct Case {
    const char* what;
    // Sets up the answers of the double. It must run after the case's own double exists, because
    // the scripts reach it through a pointer that is changed for each case.
    std::function<void()> script;
    // The number of pages the sender is told to send; a smaller images makes the job run out of
    // images on the way.
    int pages;
    int images;
    size_t stopAfter;  // press stop once this many requests have arrived (0: never)
    // Stops are pressed one after another without running the loop in between. The number has an
    // effect only when stopAfter is not 0, and it also decides whether the sender should report
    // itself stopped.
    int presses;
    std::vector<std::string> requests;
    std::string outcome;
};

class JobsTest : public ::testing::Test {
protected:
    // The profile and the provider are not members of the fixture, so each test puts new ones in
    // place here and TearDown drops them again.
    void SetUp() override {
        profile = std::make_shared<Profile>();
        inetProvider = std::make_shared<InetProvider>();
        profile->setToken(std::string("TK"));
        manager = std::make_shared<Manager>();
    }
    void TearDown() override {
        // The deadline is static and the peer test lowers it; without this the short value would
        // carry over to later tests.
        InetProvider::peerRequestDeadline = 20.0;
        inetProvider->stop();
        inetProvider.reset();
        profile->setToken(std::nullopt);
        profile.reset();
    }
    // An empty address leaves the printer without one. Each call adds a further printer to the
    // profile, and the newest becomes the current one that the next job uses.
    void useCurrentPrinter(int kind, const std::string& ptpAddress) {
        auto printer = std::make_shared<Printer>();
        printer->setType(kind);
        printer->setPublicId(std::string("P1"));
        if (!ptpAddress.empty()) printer->setPtpAddress(ptpAddress);
        profile->addPrinter(printer);
        profile->setPrinter(printer);
    }
    // Runs one job on `start`, pressing `stop` as the case says, until the
    // outcome is in and the doubles have had time for anything further.
    template <class Sender>
    void run(const Case& c, Sender& sender, RecordingServer& server) {
        // The manager outlives the case, so what the last job left must go first; an old outcome
        // would end the wait below at once.
        manager->outcome.clear();
        manager->asked.clear();
        manager->images = c.images;
        sender.startPages(c.pages);
        if (c.stopAfter) {
            // The stop is pressed when the double has recorded the request, while the script still
            // holds back its answer. With stopAfter at 3 and three pages, that is the moment page
            // 2 has arrived.
            ASSERT_TRUE(runLoopUntil([&] { return server.requests().size() >= c.stopAfter; }, 10));
            for (int i = 0; i < c.presses; ++i) sender.stop();
        }
        ASSERT_TRUE(runLoopUntil([&] { return !manager->outcome.empty(); }, 10));
        // Longer than the 0.6 s for which scripts hold back an answer, so a late answer that set
        // off another request or a second outcome would be seen by the checks below.
        runLoopUntil([] { return false; }, 1.0);
        EXPECT_EQ(labels(server), c.requests);
        EXPECT_EQ(manager->outcome, std::vector<std::string>{c.outcome});
        // A request left in the pool would mean that the job ended without finishing or cancelling
        // it.
        EXPECT_TRUE(InetRequest::requestPool().empty());
    }
    TempHome home;
    std::shared_ptr<Manager> manager;
};

// The braces stand for the upload address, which is known only once the double has started; each
// user replaces them by hand.
const std::string okJob =
    "<response success=\"true\"><job id=\"J1\"/><post-address>{}</post-address></response>";

TEST_F(JobsTest, ServiceJobs) {
    useCurrentPrinter(Printer::Inet, "");
    // The lambdas capture this pointer by reference, so they always talk to the double of the case
    // being run. It is null until the loop sets it, so no script may be called earlier.
    ServiceDouble* service = nullptr;
    auto opens = [&](const std::string& postAddress = "") {
        std::string answer = okJob;
        answer.replace(answer.find("{}"), 2, postAddress.empty() ? service->uploadUrl() : postAddress);
        service->answer("PrePostJob2", answer);
    };
    auto closes = [&] { service->answer("UpdateJob", "<response success=\"true\"/>"); };
    const std::string pre = "PrePostJob2";
    // A job that is closed gets status 1 and its page count; a cancelled one gets -1 and no count.
    const std::string finish1 = "UpdateJob <job id=\"J1\" new-status=\"1\" pages=\"1\"/>";
    const std::string finish3 = "UpdateJob <job id=\"J1\" new-status=\"1\" pages=\"3\"/>";
    const std::string cancel = "UpdateJob <job id=\"J1\" new-status=\"-1\"/>";
    auto page = [](const char* p) { return std::string("/upload ") + p + " job J1 token TK"; };
    Case cases[] = {
        {"one page", [&] { opens(), closes(); }, 1, 1, 0, 0, {pre, page("1/1"), finish1}, "finished"},
        {"three pages",
         [&] { opens(), closes(); },
         3,
         3,
         0,
         0,
         {pre, page("1/3"), page("2/3"), page("3/3"), finish3},
         "finished"},
        {"stop while opening",
         [&] {
             // The answer is still held back when the stop comes, so the sender knows no job id
             // yet. That is why no cancelling request is expected.
             service->queue("PrePostJob2", "<response success=\"true\"><job id=\"J9\"/></response>", 0.6);
         },
         3,
         3,
         1,
         1,
         {pre},
         "failed: Stopped"},
        {"stop while page 2 of 3 goes up",
         [&] {
             opens(), closes();
             // Queued answers are used in order: page 1 is answered at once and page 2 after 0.6
             // s. The third request is therefore page 2, page 3 is never sent, and the job is
             // cancelled with the service.
             service->queueAnswer("upload", {200, ""});
             service->queueAnswer("upload", {200, "", "text/plain", 0.6});
         },
         3,
         3,
         3,
         1,
         {pre, page("1/3"), page("2/3"), cancel},
         "failed: Stopped"},
        {"stop while closing",
         [&] {
             opens();
             // The queued answer holds back the closing request; the standing one set by closes()
             // then serves the cancelling request that follows it.
             service->queue("UpdateJob", "<response success=\"true\"/>", 0.6);
             closes();
         },
         1,
         1,
         3,
         1,
         {pre, page("1/1"), finish1, cancel},
         "failed: Stopped"},
        {"stop pressed twice while cancelling",
         [&] {
             opens();
             service->queueAnswer("upload", {200, "", "text/plain", 0.6});
             // The second press comes when cancelling has already begun. It must neither send
             // another cancelling request nor add a second outcome.
             service->queue("UpdateJob", "<response success=\"true\"/>", 0.3);
         },
         2,
         2,
         2,
         2,
         {pre, page("1/2"), cancel},
         "failed: Stopped"},
        {"cancelling fails",
         [&] {
             opens();
             service->queueAnswer("upload", {200, "", "text/plain", 0.6});
             // When the service refuses to cancel, its own message is reported in place of
             // "Stopped".
             service->queue("UpdateJob", "<response success=\"false\"><message>Gone</message></response>");
         },
         2,
         2,
         2,
         1,
         {pre, page("1/2"), cancel},
         "failed: Gone"},
        {"opening refused",
         [&] { service->answer("PrePostJob2", "<response><message>No credit</message></response>"); },
         1,
         1,
         0,
         0,
         {pre},
         "failed: No credit"},
        {"opened without a job",
         [&] { service->answer("PrePostJob2", "<response success=\"true\"/>"); },
         1,
         1,
         0,
         0,
         {pre},
         "failed: No job info in response"},
        {"opened without a post address",
         [&] { service->answer("PrePostJob2", "<response success=\"true\"><job id=\"J1\"/></response>"); },
         1,
         1,
         0,
         0,
         {pre},
         "failed: No job info in response"},
        {"no image for page 2",
         [&] { opens(), closes(); },
         3,
         1,
         0,
         0,
         {pre, page("1/3")},
         "failed: No image"},
        {"upload cut off",
         [&] {
             opens(), closes();
             // The answer announces 50 bytes but breaks off after 10, which gives the 40 in
             // libcurl's message. Page 2 is not tried and the service is sent no cancelling
             // request.
             service->queueAnswer("upload", {200, std::string(50, ' '), "text/plain", 0, 10});
         },
         2,
         2,
         0,
         0,
         {pre, page("1/2")},
         "failed: transfer closed with 40 bytes remaining to read"},
        {"closing refused",
         [&] {
             opens();
             // Here success is "0" where another case uses "false"; both have to count as a
             // refusal.
             service->answer("UpdateJob", "<response success=\"0\"><message>Closed</message></response>");
         },
         1,
         1,
         0,
         0,
         {pre, page("1/1"), finish1},
         "failed: Closed"},
    };
    // One sender serves every job of the run.
    auto sender = std::make_shared<JobSender>();
    sender->setDelegate(manager);
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new double for each case starts with an empty request list, so the labels belong to
        // this job alone.
        ServiceDouble double_;
        double_.start();
        service = &double_;
        // Has to be written again for each case, since the setting would otherwise still name the
        // double of the case before.
        Utils::writeSettingForKey("service-url", platform::PlistValue(double_.endpoint()));
        c.script();
        run(c, *sender, double_);
        // The sender is reused, so this also checks that a new job clears the flag: "opening
        // refused" follows stopped jobs and expects false.
        EXPECT_EQ(sender->stopped(), c.presses > 0);
    }
}

TEST_F(JobsTest, ServiceJobLogLines) {
    ServiceDouble service;
    service.start();
    Utils::writeSettingForKey("service-url", platform::PlistValue(service.endpoint()));
    std::string answer = okJob;
    answer.replace(answer.find("{}"), 2, service.uploadUrl());
    service.answer("PrePostJob2", answer);
    service.answer("UpdateJob", "<response success=\"true\"/>");
    useCurrentPrinter(Printer::Inet, "");
    auto sender = std::make_shared<JobSender>();
    sender->setDelegate(manager);
    manager->images = 2;
    // Has to exist before the job starts, or the first lines would be missed.
    platform::LogCapture log;
    sender->startPages(2);
    ASSERT_TRUE(runLoopUntil([&] { return !manager->outcome.empty(); }, 10));
    std::vector<std::string> lines;
    // rfind with position 0 matches only at the start of the line, so just the lines beginning
    // with "PostImage" are left out of the comparison.
    for (auto& l : log.lines())
        if (l.rfind("PostImage", 0) != 0) lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"job id: J1 post-address: " + service.uploadUrl(), "page: 1/2",
                                               "page: 2/2", "finalize"}));
    // Each page's image is asked for once and in order.
    EXPECT_EQ(manager->asked, (std::vector<int>{1, 2}));
}

TEST_F(JobsTest, PeerJobs) {
    PeerDouble* peer = nullptr;
    const std::string newjob = "POST /newjob";
    // The profile does have a token, but the label expects "-": a page sent to a peer must not
    // carry it.
    auto page = [](const char* p) { return std::string("/post ") + p + " job 77 token -"; };
    auto opens = [&] { peer->setAnswer("newjob", {200, PeerDouble::newJobAnswer("77")}); };
    Case cases[] = {
        {"two pages", opens, 2, 2, 0, 0, {newjob, page("1/2"), page("2/2")}, "finished"},
        {"stop while opening",
         [&] {
             peer->queueAnswer("newjob", {200, PeerDouble::newJobAnswer("77"), "text/xml", 0.6});
         },
         2,
         2,
         1,
         1,
         {newjob},
         "failed: Stopped"},
        {"stop while page 1 goes up",
         [&] {
             // Unlike a service job, a stopped peer job sends nothing more. The list ends with
             // page 1 even though the job id was known and stop was pressed twice.
             opens();
             peer->queueAnswer("post", {200, "", "text/plain", 0.6});
         },
         2,
         2,
         2,
         2,
         {newjob, page("1/2")},
         "failed: Stopped"},
        {"opened without id",
         [&] {
             // The job element is there but has a name in place of an id, so finding the element
             // is not enough to open the job.
             peer->setAnswer("newjob", {200, "<response><job name=\"77\"/></response>"});
         },
         1,
         1,
         0,
         0,
         {newjob},
         "failed: No job info in response"},
        {"no image for page 2", opens, 2, 1, 0, 0, {newjob, page("1/2")}, "failed: No image"},
        {"the job's answer dripped two bytes a second",
         [&] {
             // At two bytes a second only about 4 bytes arrive within the 2 s deadline set below.
             // Data keeps coming all the while, so the deadline has to cover the whole request and
             // not just silence on the line.
             peer->setAnswer("newjob",
                             {200, PeerDouble::newJobAnswer("77"), "text/xml", 0, {}, {}, false, 2});
         },
         2,
         2,
         0,
         0,
         {newjob},
         "failed: The request timed out."},
        {"upload cut off",
         [&] {
             opens();
             peer->queueAnswer("post", {200, std::string(50, ' '), "text/plain", 0, 10});
         },
         2,
         2,
         0,
         0,
         {newjob, page("1/2")},
         "failed: transfer closed with 40 bytes remaining to read"},
    };
    // Above the 0.6 s of the delayed answers, so those cases do not time out, and well below the
    // 10 s that run() waits for an outcome.
    InetProvider::peerRequestDeadline = 2.0;
    auto sender = std::make_shared<PtpJobSender>();
    sender->setDelegate(manager);
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        PeerDouble double_;
        double_.start();
        peer = &double_;
        // Each double has its own address, so every case needs a new current printer that points
        // at it.
        useCurrentPrinter(Printer::Ptp, double_.address());
        c.script();
        run(c, *sender, double_);
        EXPECT_EQ(sender->stopped(), c.presses > 0);
    }
}

}  // namespace

namespace {

// A job id the service sends back with a line break would add header lines
// of its own to every page: the page is never sent and the job fails.
TEST_F(JobsTest, AJobIdWithALineBreakSendsNoPage) {
    ServiceDouble service;
    service.start();
    Utils::writeSettingForKey("service-url", platform::PlistValue(service.endpoint()));
    // The break is written as character references. The answer itself stays on one line, and the
    // CR and LF appear in the id only after the XML has been parsed.
    service.answer("PrePostJob2",
                   "<response success=\"true\"><job id=\"J1&#13;&#10;X-Injected: yes\"/>"
                   "<post-address>" +
                       service.uploadUrl() + "</post-address></response>");
    useCurrentPrinter(Printer::Inet, "");
    auto sender = std::make_shared<JobSender>();
    sender->setDelegate(manager);
    manager->images = 1;
    sender->startPages(1);
    ASSERT_TRUE(runLoopUntil([&] { return !manager->outcome.empty(); }, 10));
    // Leaves time for a page or a cancelling request that should not be sent; the labels below
    // would show either.
    runLoopUntil([] { return false; }, 0.3);
    EXPECT_EQ(manager->outcome,
              std::vector<std::string>{
                  "failed: The header field \"QZ-Job\" holds a line break; the request was not sent."});
    EXPECT_EQ(labels(service), std::vector<std::string>{"PrePostJob2"});
}

// Stopping a job cancels that job's requests only: the scanner's request to a
// peer and another screen's login carry on and are answered.
TEST_F(JobsTest, StopCancelsOnlyTheJobsOwnRequests) {
    // Plays both other users of the provider and notes how each of their requests ended. A request
    // cancelled along with the job would leave a failure here or no event at all.
    struct Bystander : platform::Object, RequestFailedClient, LoginRequestClient, PtpPrintersClient {
        std::vector<std::string> events;
        void requestFailedWithError(const std::string& e) override { events.push_back("failed: " + e); }
        void loginOrRegisterRequestFinished() override { events.push_back("login"); }
        void inetProvider_initPtpPrinter(const std::shared_ptr<Printer>&, const std::string&) override {}
        void inetProvider_endPtpPrinters() override { events.push_back("ptp end"); }
    };
    ServiceDouble service;
    service.start();
    PeerDouble peer;
    peer.start();
    Utils::writeSettingForKey("service-url", platform::PlistValue(service.endpoint()));
    // Login and the printer list are both held back for 0.6 s, so they are still open when the job
    // is stopped.
    service.queue("Login", "<response success=\"true\"><token>TK</token><user/></response>", 0.6);
    peer.setAnswer("printers", {200, PeerDouble::printersAnswer(""), "text/xml", 0.6});
    peer.queueAnswer("newjob", {200, PeerDouble::newJobAnswer("77"), "text/xml", 0.6});
    service.queue("PrePostJob2", "<response success=\"true\"><job id=\"J9\"/></response>", 0.6);
    auto bystander = std::make_shared<Bystander>();
    for (bool peerJob : {true, false}) {
        SCOPED_TRACE(peerJob ? "peer job" : "service job");
        bystander->events.clear();
        manager->outcome.clear();
        useCurrentPrinter(peerJob ? Printer::Ptp : Printer::Inet, peer.address());
        inetProvider->startLogin("ann", "pw", bystander);
        inetProvider->startPtpPrinters(peer.address(), bystander);
        // Keeps the sender alive after its branch ends, so the checks below do not depend on what
        // its destruction would do.
        std::shared_ptr<platform::Object> keep;
        if (peerJob) {
            auto sender = std::make_shared<PtpJobSender>();
            sender->setDelegate(manager);
            sender->startPages(1);
            // Called straight after the start, before the loop runs again. The outcome is checked
            // without waiting too, so the stop has to report from within this call.
            sender->stop();
            keep = sender;
        } else {
            auto sender = std::make_shared<JobSender>();
            sender->setDelegate(manager);
            sender->startPages(1);
            sender->stop();
            keep = sender;
        }
        EXPECT_EQ(manager->outcome, std::vector<std::string>{"failed: Stopped"});
        // Exactly the login and the printer list remain; the job's own request must already have
        // left the pool.
        EXPECT_EQ(InetRequest::requestPool().size(), 2u);
        ASSERT_TRUE(runLoopUntil([&] { return bystander->events.size() >= 2; }, 10));
        // Both answers are due after the same delay, so either may come first; sorting makes the
        // comparison independent of that.
        std::sort(bystander->events.begin(), bystander->events.end());
        EXPECT_EQ(bystander->events, (std::vector<std::string>{"login", "ptp end"}));
        // A queued answer serves one request, so the next round needs another; the printer list
        // has a standing answer and needs none.
        service.queue("Login", "<response success=\"true\"><token>TK</token><user/></response>", 0.6);
    }
}

// Without a current printer nothing can be sent: the job fails instead of
// waiting for ever. After a job has reported, a stop does nothing: no second
// outcome, no cancel sent for a job already closed.
TEST_F(JobsTest, NoPrinterFailsAndAStopAfterTheEndDoesNothing) {
    ServiceDouble service;
    service.start();
    PeerDouble peer;
    peer.start();
    Utils::writeSettingForKey("service-url", platform::PlistValue(service.endpoint()));
    std::string answer = okJob;
    answer.replace(answer.find("{}"), 2, service.uploadUrl());
    service.answer("PrePostJob2", answer);
    service.answer("UpdateJob", "<response success=\"true\"/>");
    peer.setAnswer("newjob", {200, PeerDouble::newJobAnswer("77")});
    auto service_ = std::make_shared<JobSender>();
    auto peer_ = std::make_shared<PtpJobSender>();
    service_->setDelegate(manager);
    peer_->setDelegate(manager);
    manager->images = 1;
    // The two senders have different types; wrapping their calls in functions lets one loop drive
    // both.
    struct Case {
        const char* what;
        std::function<void()> start, stop;
    } cases[] = {
        {"service", [&] { service_->startPages(1); }, [&] { service_->stop(); }},
        {"peer", [&] { peer_->startPages(1); }, [&] { peer_->stop(); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case is about this null printer: startPages must still lead to an outcome through
        // the run loop.
        profile->setPrinter(nullptr);
        manager->outcome.clear();
        c.start();
        ASSERT_TRUE(runLoopUntil([&] { return !manager->outcome.empty(); }, 5));
        // The job has already failed here, so this stop must not add "Stopped" to the one outcome
        // expected below.
        c.stop();
        runLoopUntil([] { return false; }, 0.2);
        EXPECT_EQ(manager->outcome, std::vector<std::string>{"failed: No printer selected"});
    }
    // Neither sender may contact anyone before it has found out that there is no printer.
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(peer.requests().empty());

    useCurrentPrinter(Printer::Inet, "");
    manager->outcome.clear();
    service_->startPages(1);
    ASSERT_TRUE(runLoopUntil([&] { return !manager->outcome.empty(); }, 10));
    // The job is closed by now. Acting on this stop would put a cancelling request with status -1
    // last in the list, so the final label has to remain the closing one.
    service_->stop();
    runLoopUntil([] { return false; }, 0.5);
    EXPECT_EQ(manager->outcome, std::vector<std::string>{"finished"});
    EXPECT_EQ(labels(service).back(), "UpdateJob <job id=\"J1\" new-status=\"1\" pages=\"1\"/>");

    useCurrentPrinter(Printer::Ptp, peer.address());
    manager->outcome.clear();
    peer_->startPages(1);
    ASSERT_TRUE(runLoopUntil([&] { return !manager->outcome.empty(); }, 10));
    // The same check for the peer sender, where only the outcome can show a stop that had an
    // effect.
    peer_->stop();
    runLoopUntil([] { return false; }, 0.2);
    EXPECT_EQ(manager->outcome, std::vector<std::string>{"finished"});
}

}  // namespace
