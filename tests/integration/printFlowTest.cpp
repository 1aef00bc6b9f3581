// The print flow end to end: a text document through the preview stage and the last checks
// to the real senders and their counterparts (the test printer over LPD and raw, the print
// service double, the peer double), what the overlay shows at each moment, stopping, and
// what happens to the overlay and the preview after the outcome.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <utility>

#include "../unit/UiTestSupport.h"
#include "Gutenprint.h"
#include "InetProvider.h"
#include "JobSender.h"
#include "LoginController.h"
#include "PclRaster.h"
#include "PeerDouble.h"
#include "Person.h"
#include "PrintManager.h"
#include "PrintPreviewController.h"
#include "PrintRangeController.h"
#include "Printer.h"
#include "PrintingController.h"
#include "Profile.h"
#include "PtpJobSender.h"
#include "RunLoopUntil.h"
#include "ServiceDouble.h"
#include "SocketConnection.h"
#include "TestPages.h"
#include "TestPrinter.h"
#include "TextPageProvider.h"
#include "Utils.h"
#include "WiFiJobSender.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBarController.h"

using platform::Image;
using platform::NavigationController;
using platform::ViewController;

namespace {

// What the overlay shows.
struct Overlay {
    std::string text;
    std::shared_ptr<Image> image;
    bool stopHidden = false, spinnerHidden = false;
    float progress = 0;
};

std::optional<Overlay> overlay() {
    auto c = PrintingController::shared();
    if (!c || !c->isViewLoaded() || !c->view()->superview()) return std::nullopt;
    return Overlay{c->label()->textOrEmpty(), c->imageView()->image(), c->stopButton()->hidden(),
                   c->activityIndicator()->hidden(), c->progressView()->progress()};
}

// The print manager with its seams open: the login is recorded instead of shown, every
// preview it makes is kept for the test, and the delay before the end of a job is recorded and then run short
// on the real main run loop.
class FlowManager : public PrintManager {
public:
    int logins = 0;
    platform::Action loginSuccess;
    bool realLogin = false;  // the shared login screen itself
    std::vector<std::shared_ptr<PrintPreviewController>> previews;
    std::vector<double> delays;
    std::vector<std::string> outcomes;
    // What the overlay showed just before the last outcome (a sender may report within stop()).
    std::optional<Overlay> beforeOutcome;
    int finishedRuns = 0;

    void jobSender_Finished() override {
        outcomes.push_back("finished");
        beforeOutcome = overlay();
        PrintManager::jobSender_Finished();
    }
    void jobSender_FailedWithError(const std::string& error) override {
        outcomes.push_back(error);
        beforeOutcome = overlay();
        PrintManager::jobSender_FailedWithError(error);
    }
    void runFinished() {
        ++finishedRuns;
        print_Finished();
    }

protected:
    void startLogin(platform::Action success) override {
        ++logins;
        loginSuccess = success;
        if (realLogin) PrintManager::startLogin(success);
    }
    std::shared_ptr<ViewController> makePreview() override {
        auto preview = std::dynamic_pointer_cast<PrintPreviewController>(PrintManager::makePreview());
        EXPECT_TRUE(preview);
        if (preview) previews.push_back(preview);
        return preview;
    }
    void performAfter(double seconds, platform::Action) override {
        delays.push_back(seconds);
        PrintManager::performAfter(0.05,
                                   platform::Action(std::static_pointer_cast<FlowManager>(shared_from_this()),
                                                    &FlowManager::runFinished));
    }
};

// A text document of `pages` pages: each page one block of lines that name the page, so
// that no two pages look alike. Counts its uses.
class CountingText : public TextPageProvider {
public:
    explicit CountingText(int pages) {
        for (int p = 1; p <= pages; ++p) {
            std::string block;
            for (int line = 1; line <= 34; ++line)
                block += fmt::format("{}Page {} line {}: {}", line > 1 ? "\n" : "", p, line,
                                     std::string(static_cast<size_t>((p * 7 + line * 3) % 40), 'W'));
            strings()->push_back(block);
        }
    }
    void start() override {
        ++starts;
        TextPageProvider::start();
    }
    void finish() override {
        ++finishes;
        TextPageProvider::finish();
    }
    int starts = 0, finishes = 0;
};

// A document without any page.
class EmptyDocument : public PageProvider {
public:
    void start() override { ++starts; }
    void finish() override { ++finishes; }
    int32_t marginForPageSize(platform::Size) override { return 200; }
    int32_t pageCountInRect(platform::Rect) override { return 0; }
    void drawPage(int32_t, platform::Rect) override {}
    int starts = 0, finishes = 0;
};

// The overlay shows (or showed) exactly this text and picture; stopped hides the stop button
// and the spinner.
void expectOverlay(const std::string& text, const std::string& image, bool stopped, const std::string& when,
                   std::optional<Overlay> o = overlay()) {
    ASSERT_TRUE(o) << when << ": the overlay is shown";
    EXPECT_EQ(o->text, text) << when;
    EXPECT_EQ(o->image, Image::named(image)) << when << ": " << image;
    EXPECT_TRUE(o->image) << when << ": " << image << " is in the resources";
    EXPECT_EQ(o->stopHidden, stopped) << when;
    EXPECT_EQ(o->spinnerHidden, stopped) << when;
}

const std::string okJob =
    "<response success=\"true\"><job id=\"J1\"/><post-address>{}</post-address></response>";

class PrintFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.delegate);
        // The home screen's first scan and login check run 0.1 s after it loads: let them pass
        // before a test picks its printer, so that the test's own login is the only one.
        runLoopUntil([] { return false; }, 0.3);
        SocketConnection::setReadTimeout(2.0);
        manager = PrintManager::create<FlowManager>();
        printManager = manager;
        Utils::setAlertPresenter([this](const std::string& message, const std::string& title) {
            alerts.push_back(title + ": " + message);
        });
        nav = std::dynamic_pointer_cast<NavigationController>(
            app.delegate->tabBarController()->viewControllers()[0]);
        ASSERT_TRUE(nav);
        content = std::make_shared<ViewController>();
        nav->pushViewController(content, false);
        profile->setToken(std::string("TK"));
    }
    void TearDown() override {
        // The previews go while the scanner and the watcher they left are still there.
        manager->previews.clear();
        manager->setNavCtrForPreview(nullptr);
        printManager.reset();
        if (inetProvider) inetProvider->stop();
        PrintingController::hide();
        profile->setToken(std::nullopt);
        SocketConnection::setReadTimeout(10.0);
    }

    std::shared_ptr<Printer> usePrinter(int kind, bool online) {
        auto p = std::make_shared<Printer>();
        p->setType(kind);
        p->setPublicId(fmt::format("printer-{}", kind));
        p->setOnline(online);
        if (kind == Printer::WiFi) {
            p->setDriver(Printer::composeDriver(0, "pcl-g_5e", "Generic PCL 5e Printer"));
            EXPECT_TRUE(gutenprint->setDriverDetails(p));
            p->setProtocol("_printer._tcp.");
            p->setQueue(std::string("lp1"));
            p->setAddress(printer.lpdAddress());
        }
        profile->addPrinter(p);
        profile->setPrinter(p);
        return p;
    }
    void useRaw(const std::shared_ptr<Printer>& p) {
        p->setProtocol("_pdl-datastream._tcp.");
        p->setQueue(std::nullopt);
        p->setAddress(printer.rawAddress());
    }
    // Hands the document over and reaches the preview, pushed onto the content screen's stack.
    void openPreview(const std::shared_ptr<PageProvider>& provider, bool pushed = true) {
        manager->setPageProvider(provider);
        manager->setNavCtrForPreview(pushed ? nav : nullptr);
        manager->print();
        ASSERT_FALSE(manager->previews.empty());
        // Uses of the document from here on: the preview's own drawing does not count.
        if (auto text = std::dynamic_pointer_cast<CountingText>(provider)) text->starts = text->finishes = 0;
        if (auto empty = std::dynamic_pointer_cast<EmptyDocument>(provider))
            empty->starts = empty->finishes = 0;
    }
    // Serves the main run loop until the job has reported.
    void waitForOutcome(size_t count = 1) {
        ASSERT_TRUE(runLoopUntil([&] { return manager->outcomes.size() >= count; }, 90))
            << "the job reported within 90 s";
    }
    // Serves the main run loop until the end of the job has run.
    void waitForEnd(int runs = 1) {
        ASSERT_TRUE(runLoopUntil([&] { return manager->finishedRuns >= runs; }, 10));
    }
    // The page image the senders were given for page p of the document.
    std::shared_ptr<Image> pageImage(PageProvider& provider, int page) {
        provider.start();
        EXPECT_TRUE(platform::ImageContext::begin(manager->pageSize(), 1));
        manager->drawPage(page);
        auto image = platform::ImageContext::image();
        platform::ImageContext::end();
        provider.finish();
        return image;
    }
    // Decodes a job's printer data and compares it with a page image.
    PclRaster::Comparison compare(const std::vector<std::uint8_t>& data, const Image& image) {
        std::string error;
        auto pages = PclRaster::decode(data, &error);
        EXPECT_TRUE(pages) << error;
        if (!pages || pages->size() != 1) {
            ADD_FAILURE() << "one raster page per job";
            return {1, 1, 0};
        }
        // The printer got the page's printable area at 300 dpi; compared in cells of 2 x 2 pixels.
        auto current = profile->printer();
        auto area = std::static_pointer_cast<Gutenprint>(gutenprint)
                        ->printableArea(*current, profile->driverForPrinter(current));
        return PclRaster::compare(pages->front(), area.width / 2, area.height / 2,
                                  TestPages::darknessFrom(image, area.x, area.y, 2));
    }
    void render(const std::string& name) {
        ASSERT_TRUE(platform::Renderer::renderToPNG(*app.delegate->window(), testOutputFile(name)));
    }

    HeadlessApp app;
    TestPrinter printer;
    std::shared_ptr<FlowManager> manager;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<ViewController> content;
    std::vector<std::string> alerts;
};

// A nearby printer, over LPD and then as a raw stream: every page of the document reaches
// the printer in order and decodes back to its page image; the overlay shows the job and
// its end, and 5 s later hides, the provider is finished and the pushed preview popped.
TEST_F(PrintFlowTest, TextDocumentToTheNearbyPrinter) {
    auto target = usePrinter(Printer::WiFi, true);
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "LPD");
        if (raw) useRaw(target);
        printer.clearJobs();
        manager->outcomes.clear();
        manager->delays.clear();
        manager->finishedRuns = 0;
        auto doc = std::make_shared<CountingText>(2);
        openPreview(doc);
        EXPECT_EQ(nav->topViewController(), manager->previews.back()) << "pushed onto the content screen";
        EXPECT_EQ(manager->logins, 0) << "a nearby printer needs no login";
        EXPECT_TRUE(manager->closePreviewAfterPrint());

        manager->print_PassedPreview();
        expectOverlay("Printing...", "splash-wifi-send.png", false, "started");
        if (!raw) render("flow-nearby-sending.png");
        waitForOutcome();
        EXPECT_EQ(manager->outcomes, std::vector<std::string>{"finished"});
        expectOverlay("Printing complete", "splash-wifi-done.png", true, "finished");
        EXPECT_EQ(overlay()->progress, 1.0f);
        if (!raw) render("flow-nearby-done.png");
        EXPECT_EQ(manager->delays, std::vector<double>{5.0});
        EXPECT_EQ(doc->finishes, 0) << "the provider is finished only at the end";
        EXPECT_EQ(nav->topViewController(), manager->previews.back()) << "the preview stays for the 5 s";

        waitForEnd();
        EXPECT_FALSE(PrintingController::shared()) << "the overlay is hidden";
        EXPECT_EQ(doc->finishes, 1);
        EXPECT_EQ(nav->topViewController(), content) << "the pushed preview is popped";
        EXPECT_EQ(manager->navCtrForPreview(), nav) << "kept after the job";

        ASSERT_TRUE(printer.waitForEndedJobs(2, 5.0));
        auto jobs = printer.jobs();
        ASSERT_EQ(jobs.size(), 2u) << "one printer job per page";
        std::shared_ptr<Image> images[2] = {pageImage(*doc, 1), pageImage(*doc, 2)};
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(jobs[i].lpd, !raw);
            if (!raw) {
                EXPECT_EQ(jobs[i].queue, "lp1");
            }
            auto same = compare(jobs[i].data, *images[i]);
            auto other = compare(jobs[i].data, *images[1 - i]);
            std::printf("%s job %zu: mean error %.4f against its page, %.4f against the other\n",
                        raw ? "raw" : "LPD", i + 1, same.meanError, other.meanError);
            EXPECT_GT(same.darkness, 0.02) << "the page carries text";
            EXPECT_LT(same.meanError, 0.02) << "job " << i + 1 << " is its page";
            EXPECT_GT(other.meanError, 1.5 * same.meanError) << "job " << i + 1 << " is not the other page";
        }
    }
}

// A service printer with a person logged in, and a peer printer: the pages go up in order,
// and the overlay tells of the job sent.
TEST_F(PrintFlowTest, TextDocumentToTheServiceAndToThePeer) {
    profile->setPerson(std::make_shared<Person>());
    {
        ServiceDouble service;
        service.start();
        Utils::writeSettingForKey("service-url", platform::PlistValue(service.endpoint()));
        std::string answer = okJob;
        answer.replace(answer.find("{}"), 2, service.uploadUrl());
        service.answer("PrePostJob2", answer);
        service.answer("UpdateJob", "<response success=\"true\"/>");
        usePrinter(Printer::Inet, false);  // a service printer prints even while it says it is offline
        auto doc = std::make_shared<CountingText>(3);
        openPreview(doc);
        EXPECT_EQ(manager->logins, 0) << "a person is logged in already";
        manager->print_PassedPreview();
        EXPECT_TRUE(alerts.empty());
        expectOverlay("Sending print job...", "splash-inet-send.png", false, "service, started");
        render("flow-inet-sending.png");
        waitForOutcome();
        EXPECT_EQ(manager->outcomes, std::vector<std::string>{"finished"});
        expectOverlay("Job sent to print service", "splash-inet-done.png", true, "service, finished");
        render("flow-inet-done.png");
        std::vector<std::string> paths;
        for (auto& r : service.requests()) {
            auto action = ServiceDouble::actionOf(r);
            paths.push_back(action.empty() ? r.path + " " + r.header("QZ-Page").value_or("-") : action);
        }
        EXPECT_EQ(paths, (std::vector<std::string>{"PrePostJob2", "/upload 1/3", "/upload 2/3", "/upload 3/3",
                                                   "UpdateJob"}));
        waitForEnd();
        EXPECT_FALSE(PrintingController::shared());
        EXPECT_EQ(nav->topViewController(), content);
    }
    {
        PeerDouble peer;
        peer.start();
        peer.setAnswer("newjob", {200, PeerDouble::newJobAnswer("77")});
        auto p = usePrinter(Printer::Ptp, true);
        p->setPtpAddress(peer.address());
        manager->outcomes.clear();
        auto doc = std::make_shared<CountingText>(2);
        openPreview(doc);
        manager->print_PassedPreview();
        expectOverlay("Sending print job...", "splash-inet-send.png", false, "peer, started");
        waitForOutcome();
        EXPECT_EQ(manager->outcomes, std::vector<std::string>{"finished"});
        expectOverlay("Job sent to print service", "splash-inet-done.png", true, "peer, finished");
        std::vector<std::string> paths;
        for (auto& r : peer.requests()) paths.push_back(r.path + " " + r.header("QZ-Page").value_or("-"));
        EXPECT_EQ(paths, (std::vector<std::string>{"/newjob -", "/post 1/2", "/post 2/2"}));
        waitForEnd(2);
        EXPECT_FALSE(PrintingController::shared());
    }
}

// Which requests need the login first, and that the preview follows only its success.
TEST_F(PrintFlowTest, LoginOnlyForAServicePrinterWithoutAPerson) {
    struct Case {
        const char* what;
        int kind;  // -1: no current printer
        bool person;
        bool login;
    } cases[] = {
        {"service printer, nobody logged in", Printer::Inet, false, true},
        {"service printer, a person logged in", Printer::Inet, true, false},
        {"nearby printer, nobody logged in", Printer::WiFi, false, false},
        {"peer printer, nobody logged in", Printer::Ptp, false, false},
        {"no printer", -1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manager->logins = 0;
        manager->previews.clear();
        if (c.kind >= 0)
            usePrinter(c.kind, true);
        else
            profile->setPrinter(nullptr);
        profile->setPerson(c.person ? std::make_shared<Person>() : nullptr);
        manager->enabledPages()[1] = false;  // left from an earlier preview
        auto doc = std::make_shared<CountingText>(1);
        manager->setPageProvider(doc);
        manager->setNavCtrForPreview(nav);
        manager->print();
        EXPECT_EQ(manager->logins, c.login ? 1 : 0);
        EXPECT_EQ(manager->previews.size(), c.login ? 0u : 1u);
        if (c.login) {
            manager->loginSuccess();  // the login succeeded
            EXPECT_EQ(manager->previews.size(), 1u) << "the preview follows the login";
        }
        EXPECT_TRUE(manager->enabledPages().empty()) << "a new preview starts with every page";
        EXPECT_EQ(manager->pageSize(), (platform::Size{1020, 1318}));
        nav->popToViewController(content, false);
    }
}

// The shared login for real: a silent login with the stored token against the service
// double, then the preview, whose Print sends the job; without a token the login dialog
// comes up, and abandoning it ends the request.
TEST_F(PrintFlowTest, ServicePrinterThroughTheSharedLogin) {
    ServiceDouble service;
    service.start();
    Utils::writeSettingForKey("service-url", platform::PlistValue(service.endpoint()));
    service.answer("Login",
                   "<response success=\"true\"><token>T2</token><user id=\"7\"><login>ann</login></user>"
                   "</response>");
    std::string answer = okJob;
    answer.replace(answer.find("{}"), 2, service.uploadUrl());
    service.answer("PrePostJob2", answer);
    service.answer("UpdateJob", "<response success=\"true\"/>");
    usePrinter(Printer::Inet, true);
    profile->setPerson(nullptr);
    manager->realLogin = true;

    auto doc = std::make_shared<CountingText>(1);
    manager->setPageProvider(doc);
    manager->setNavCtrForPreview(nav);
    manager->print();
    EXPECT_TRUE(manager->previews.empty()) << "no preview before the login";
    ASSERT_TRUE(runLoopUntil([&] { return !manager->previews.empty(); }, 10))
        << "the preview after the login";
    EXPECT_TRUE(profile->person());
    EXPECT_EQ(ServiceDouble::actionOf(service.requests().at(0)), "Login");
    EXPECT_EQ(nav->topViewController(), manager->previews.back());
    // The preview's own Print button hands over to the flow.
    manager->previews.back()->btnPrint_Touched();
    expectOverlay("Sending print job...", "splash-inet-send.png", false, "started");
    waitForOutcome();
    EXPECT_EQ(manager->outcomes, std::vector<std::string>{"finished"});
    waitForEnd();
    EXPECT_EQ(nav->topViewController(), content);

    // Nobody logged in and no token: the dialog; abandoned, nothing follows.
    profile->logout();
    ASSERT_FALSE(profile->hasToken());
    size_t previews = manager->previews.size();
    manager->print();
    auto login = LoginController::sharedInstance();
    ASSERT_TRUE(login) << "the login dialog is up";
    auto modal = std::dynamic_pointer_cast<NavigationController>(
        app.delegate->tabBarController()->modalViewController());
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->topViewController(), login);
    login->dismiss();
    runLoopUntil([] { return false; }, 0.3);
    EXPECT_EQ(manager->previews.size(), previews) << "no preview after an abandoned login";
}

// The last checks at Print, and a document with no page to print: nothing is sent.
TEST_F(PrintFlowTest, ChecksAtPrint) {
    ServiceDouble service;
    service.start();
    Utils::writeSettingForKey("service-url", platform::PlistValue(service.endpoint()));
    // Opening the job takes a while, so that stop catches it.
    service.queue("PrePostJob2", "<response success=\"true\"><job id=\"J9\"/></response>", 0.6);
    PeerDouble peer;
    peer.start();
    struct Case {
        const char* what;
        int kind;  // -1: no current printer
        bool online;
        bool allPagesOff;
        std::vector<std::string> alerts;
        bool sends;
    } cases[] = {
        {"no printer", -1, false, false, {"Error: No printer"}, false},
        {"nearby printer offline", Printer::WiFi, false, false, {"Error: Printer is offline"}, false},
        {"peer printer offline", Printer::Ptp, false, false, {"Error: Printer is offline"}, false},
        {"service printer offline", Printer::Inet, false, false, {}, true},
        {"no page enabled", Printer::WiFi, true, true, {}, false},
    };
    profile->setPerson(std::make_shared<Person>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        service.clearRequests();
        printer.clearJobs();
        if (c.kind >= 0) {
            auto p = usePrinter(c.kind, c.online);
            p->setPtpAddress(peer.address());
        } else {
            profile->setPrinter(nullptr);
        }
        auto doc = std::make_shared<CountingText>(2);
        openPreview(doc);
        auto preview = manager->previews.back();
        if (c.allPagesOff) manager->enabledPages() = {{1, false}, {2, false}};
        platform::LogCapture log;
        manager->print_PassedPreview();
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(log.contains("No pages enabled"), c.allPagesOff);
        if (c.sends) {
            expectOverlay("Sending print job...", "splash-inet-send.png", false, c.what);
            ASSERT_TRUE(runLoopUntil([&] { return !service.requests().empty(); }, 10));
            manager->stopButton_Touched();
            waitForOutcome();
            EXPECT_EQ(manager->outcomes, std::vector<std::string>{"Stopped"});
            manager->outcomes.clear();
            waitForEnd(manager->finishedRuns + 1);
        } else {
            EXPECT_FALSE(overlay()) << "nothing shown";
            runLoopUntil([] { return false; }, 0.3);
            EXPECT_TRUE(manager->outcomes.empty());
            EXPECT_EQ(printer.jobCount(), 0u);
            EXPECT_EQ(nav->topViewController(), preview) << "the preview stays open";
            EXPECT_EQ(doc->starts, c.allPagesOff ? 1 : 0);
            EXPECT_EQ(doc->finishes, doc->starts) << "whatever is started is finished";
        }
        nav->popToViewController(content, false);
    }
    EXPECT_TRUE(peer.requests().empty());
}

// Stop pressed on each kind of printer: the intermediate text, then "Stopped" with the
// error picture, and the end 5 s later.
TEST_F(PrintFlowTest, StopOnEachKind) {
    profile->setPerson(std::make_shared<Person>());
    ServiceDouble service;
    service.start();
    Utils::writeSettingForKey("service-url", platform::PlistValue(service.endpoint()));
    std::string answer = okJob;
    answer.replace(answer.find("{}"), 2, service.uploadUrl());
    service.answer("PrePostJob2", answer);
    service.answer("UpdateJob", "<response success=\"true\"/>");
    service.queueAnswer("upload", {200, "", "text/plain", 0.6});
    PeerDouble peer;
    peer.start();
    peer.setAnswer("newjob", {200, PeerDouble::newJobAnswer("77")});
    peer.queueAnswer("post", {200, "", "text/plain", 0.6});
    struct Case {
        const char* what;
        int kind;
        std::string stopping, sendImage, errorImage;
        std::function<bool()> underWay;
    } cases[] = {
        {"nearby", Printer::WiFi, "Stopping...", "splash-wifi-send.png", "splash-wifi-error.png",
         [&] { return printer.jobCount() >= 1; }},
        {"service", Printer::Inet, "Cancelling print job...", "splash-inet-send.png", "splash-inet-error.png",
         [&] { return service.requests().size() >= 2; }},
        {"peer", Printer::Ptp, "Cancelling print job...", "splash-inet-send.png", "splash-inet-error.png",
         [&] { return peer.requests().size() >= 2; }},
    };
    int runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = usePrinter(c.kind, true);
        p->setPtpAddress(peer.address());
        manager->outcomes.clear();
        auto doc = std::make_shared<CountingText>(4);
        openPreview(doc);
        manager->print_PassedPreview();
        ASSERT_TRUE(runLoopUntil(c.underWay, 60));
        // The overlay's own stop button reaches the manager.
        PrintingController::shared()->btnStop_Touched();
        if (c.kind == Printer::WiFi) render("flow-nearby-stopping.png");
        waitForOutcome();
        expectOverlay(c.stopping, c.sendImage, false, "stop pressed", manager->beforeOutcome);
        EXPECT_EQ(manager->outcomes, std::vector<std::string>{"Stopped"});
        expectOverlay("Stopped", c.errorImage, true, "stopped");
        render(fmt::format("flow-{}-stopped.png", c.what));
        EXPECT_LT(overlay()->progress, 1.0f) << "the bar keeps its last value";
        waitForEnd(++runs);
        EXPECT_FALSE(PrintingController::shared());
        EXPECT_EQ(doc->finishes, 1);
        EXPECT_EQ(nav->topViewController(), content);
    }
    EXPECT_LT(printer.jobCount(), 4u) << "the nearby job stopped before its last page";
}

// A failing job shows the sender's own message with the error picture of its kind, and ends
// 5 s later like any other.
TEST_F(PrintFlowTest, SenderFailuresShowTheirMessage) {
    profile->setPerson(std::make_shared<Person>());
    ServiceDouble service;
    service.start();
    Utils::writeSettingForKey("service-url", platform::PlistValue(service.endpoint()));
    service.answer("PrePostJob2", "<response><message>No credit</message></response>");
    struct Case {
        const char* what;
        int kind;
        std::string message, image;
    } cases[] = {
        {"nearby printer refuses the job", Printer::WiFi, "Check printer (error LPD 5.2)",
         "splash-wifi-error.png"},
        {"service refuses the job", Printer::Inet, "No credit", "splash-inet-error.png"},
    };
    printer.addFault({0, 1, TestPrinter::Fault::NonZeroAck});
    int runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        usePrinter(c.kind, true);
        manager->outcomes.clear();
        auto doc = std::make_shared<CountingText>(2);
        openPreview(doc);
        manager->print_PassedPreview();
        waitForOutcome();
        EXPECT_EQ(manager->outcomes, std::vector<std::string>{c.message});
        expectOverlay(c.message, c.image, true, "failed");
        render(fmt::format("flow-{}-failed.png", c.kind == Printer::WiFi ? "nearby" : "inet"));
        EXPECT_TRUE(alerts.empty()) << "the overlay tells, no alert";
        waitForEnd(++runs);
        EXPECT_FALSE(PrintingController::shared());
        EXPECT_EQ(doc->finishes, 1);
        EXPECT_EQ(nav->topViewController(), content);
    }
}

// A preview presented on its own stays open after the job; printing again from it sends the
// same pages, with the page range it had. A preview covered by another screen is not popped.
TEST_F(PrintFlowTest, ModalPreviewStaysAndPrintsTheSamePagesAgain) {
    usePrinter(Printer::WiFi, true);
    auto doc = std::make_shared<CountingText>(4);
    openPreview(doc, false);
    auto modal = manager->navCtrForPreview();
    ASSERT_TRUE(modal);
    EXPECT_NE(modal, nav);
    EXPECT_EQ(modal->topViewController(), manager->previews.back());
    EXPECT_EQ(app.delegate->tabBarController()->modalViewController(), modal) << "presented modally";

    // The range typed in the preview, over the page count of its drawing.
    manager->previews.back()->setRange("1,3-4");
    std::vector<std::vector<std::uint8_t>> sent[2];
    for (int round = 0; round < 2; ++round) {
        printer.clearJobs();
        manager->previews.back()->btnPrint_Touched();  // Print in the preview that stayed open
        waitForOutcome(round + 1);
        waitForEnd(round + 1);
        EXPECT_FALSE(PrintingController::shared());
        EXPECT_EQ(modal->topViewController(), manager->previews.back()) << "the modal preview stays open";
        EXPECT_EQ(app.delegate->tabBarController()->modalViewController(), modal);
        EXPECT_EQ(manager->navCtrForPreview(), modal);
        ASSERT_TRUE(printer.waitForEndedJobs(3, 5.0));
        for (auto& job : printer.jobs()) sent[round].push_back(job.data);
    }
    EXPECT_EQ(manager->outcomes, (std::vector<std::string>{"finished", "finished"}));
    ASSERT_EQ(sent[0].size(), 3u) << "pages 1, 3 and 4";
    EXPECT_EQ(sent[1], sent[0]) << "the same pages again";
    // Each job is its page (the next page's image is drawn while one prints).
    int pages[] = {1, 3, 4};
    for (size_t i = 0; i < 3; ++i)
        for (int p = 1; p <= 4; ++p) {
            double error = compare(sent[0][i], *pageImage(*doc, p)).meanError;
            if (p == pages[i])
                EXPECT_LT(error, 0.02) << "job " << i + 1 << " against page " << p;
            else
                EXPECT_GT(error, 0.015) << "job " << i + 1 << " against page " << p;
        }
    EXPECT_EQ(PrintRangeController::getRange(manager->enabledPages(), 4, true), "1,3-4")
        << "the range is kept";

    // Pushed, but covered by another screen when the job ends: it stays.
    openPreview(doc, true);
    auto cover = std::make_shared<ViewController>();
    nav->pushViewController(cover, false);
    manager->print_PassedPreview();
    waitForOutcome(3);
    waitForEnd(3);
    EXPECT_EQ(nav->topViewController(), cover);
    EXPECT_EQ(nav->viewControllers().size(), 4u) << "root, content, preview, cover";
}

// One job at a time: Print pressed again while the job is started (as a press that came while
// the provider was waiting for its document would be) or while it is sent does nothing. The
// document is started once and finished once, at the end; then Print starts a job again.
TEST_F(PrintFlowTest, ASecondPrintWhileAJobIsUnderWayDoesNothing) {
    usePrinter(Printer::WiFi, true);
    struct PressingText : CountingText {
        using CountingText::CountingText;
        std::function<void()> onStart;
        void start() override {
            CountingText::start();
            if (auto press = std::exchange(onStart, nullptr)) press();
        }
    };
    auto doc = std::make_shared<PressingText>(2);
    openPreview(doc);
    auto preview = manager->previews.back();
    doc->onStart = [&] { preview->btnPrint_Touched(); };
    preview->btnPrint_Touched();
    expectOverlay("Printing...", "splash-wifi-send.png", false, "started");
    preview->btnPrint_Touched();
    waitForOutcome();
    EXPECT_EQ(manager->outcomes, std::vector<std::string>{"finished"});
    EXPECT_EQ(doc->starts, 1);
    preview->btnPrint_Touched();
    waitForEnd();
    EXPECT_EQ(doc->finishes, 1);
    ASSERT_TRUE(printer.waitForEndedJobs(2, 5.0));
    runLoopUntil([] { return false; }, 0.5);
    EXPECT_EQ(printer.jobCount(), 2u) << "the document's two pages, once";
    EXPECT_EQ(manager->outcomes.size(), 1u);

    // The job over, Print prints again.
    manager->print_PassedPreview();
    waitForOutcome(2);
    waitForEnd(2);
    EXPECT_EQ(doc->starts, 2);
    EXPECT_EQ(doc->finishes, 2);
}

// Documents and printers the flow must not trip over.
TEST_F(PrintFlowTest, BadInput) {
    // A document without pages: nothing is sent, nothing is shown.
    auto target = usePrinter(Printer::WiFi, true);
    auto empty = std::make_shared<EmptyDocument>();
    openPreview(empty);
    platform::LogCapture log;
    manager->print_PassedPreview();
    EXPECT_TRUE(log.contains("No pages enabled"));
    EXPECT_FALSE(overlay());
    EXPECT_EQ(empty->starts, 1);
    EXPECT_EQ(empty->finishes, 1);
    // No document at all.
    manager->setPageProvider(nullptr);
    manager->print_PassedPreview();
    EXPECT_FALSE(overlay());
    nav->popToViewController(content, false);

    // A current printer whose paper, tray and quality lists are empty prints all the same.
    target->setPapers(std::make_shared<Printer::PaperList>());
    target->setBins(std::make_shared<Printer::BinList>());
    target->setQualities(std::make_shared<Printer::QualityMap>());
    profile->setPaper(nullptr);
    profile->setBin(nullptr);
    profile->setQuality(std::nullopt);
    auto doc = std::make_shared<CountingText>(1);
    openPreview(doc);
    // Entries outside the document's pages change nothing.
    manager->enabledPages() = {{-3, false}, {0, false}, {2, false}, {7, false}};
    manager->print_PassedPreview();
    waitForOutcome();
    EXPECT_EQ(manager->outcomes, std::vector<std::string>{"finished"});
    waitForEnd();
    ASSERT_TRUE(printer.waitForEndedJobs(1, 5.0));
    EXPECT_LT(compare(printer.jobs()[0].data, *pageImage(*doc, 1)).meanError, 0.02);

    // The manager gone before the end of its job's delay: the delayed end does nothing.
    int finishes = doc->finishes;
    {
        auto shortLived = PrintManager::create<FlowManager>();
        shortLived->setPageProvider(doc);
        shortLived->jobSender_FailedWithError("No image");
        EXPECT_EQ(shortLived->delays, std::vector<double>{5.0});
    }
    runLoopUntil([] { return false; }, 0.2);
    EXPECT_EQ(doc->finishes, finishes) << "the delayed end of a manager that has gone";
    PrintingController::setTarget(std::static_pointer_cast<PrintManager>(manager),
                                  &PrintManager::stopButton_Touched);
}

}  // namespace

namespace {

// The six overlay pictures are in the resources and no two look alike, so that the final
// screen tells the outcome and the way the job went.
TEST(PrintFlowPictures, EveryMomentAndKindHasItsOwnPicture) {
    std::vector<std::shared_ptr<Image>> images;
    for (const char* kind : {"wifi", "inet"})
        for (const char* state : {"send", "done", "error"}) {
            auto image = Image::named(fmt::format("splash-{}-{}.png", kind, state));
            ASSERT_TRUE(image) << kind << " " << state;
            EXPECT_EQ(image->pixelWidth(), 240);
            EXPECT_EQ(image->pixelHeight(), 200);
            images.push_back(image);
        }
    for (size_t a = 0; a < images.size(); ++a)
        for (size_t b = a + 1; b < images.size(); ++b) {
            int differing = 0;
            for (int y = 0; y < 200; y += 2)
                for (int x = 0; x < 240; x += 2)
                    differing += images[a]->pixel(x, y) != images[b]->pixel(x, y);
            EXPECT_GT(differing, 100) << "pictures " << a << " and " << b;
        }
}

}  // namespace
