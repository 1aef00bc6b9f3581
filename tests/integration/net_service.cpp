// The service and peer client against the doubles over real HTTP on loopback.
#include <gtest/gtest.h>

#include "InetProvider.h"
#include "PeerDouble.h"
#include "Profile.h"
#include "RunLoopUntil.h"
#include "ServiceDouble.h"
#include "TempHome.h"
#include "Utils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace {

struct Client : platform::Object,
                RequestFailedClient,
                LoginRequestClient,
                SearchPrintersRequestClient,
                ChangePrintersRequestClient,
                PostImageRequestClient,
                PtpPrintersClient,
                PtpNewJobClient {
    std::vector<std::string> events;
    void requestFailedWithError(const std::string& e) override { events.push_back("failed: " + e); }
    void loginOrRegisterRequestFinished() override { events.push_back("login"); }
    void searchPrintersRequestFinished(const std::vector<std::shared_ptr<Printer>>& p) override {
        events.push_back("search " + std::to_string(p.size()));
    }
    void changePrintersRequestFinished(const std::shared_ptr<Printer>& p) override {
        events.push_back(p ? "change " + p->publicId().value_or("") : "change nil");
    }
    void postImageRequestFinished() override { events.push_back("posted"); }
    void inetProvider_initPtpPrinter(const std::shared_ptr<Printer>& p, const std::string& a) override {
        events.push_back("ptp " + p->publicId().value_or("") + " " + a);
    }
    void inetProvider_endPtpPrinters() override { events.push_back("ptp end"); }
    void inetProvider_endPtpNewJob(const std::string& id) override { events.push_back("newjob " + id); }
};

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        peer.start();
        profile = std::make_shared<Profile>();
        inetProvider = std::make_shared<InetProvider>();
        Utils::writeSettingForKey("service-url", platform::PlistValue(service.endpoint()));
        client = std::make_shared<Client>();
    }
    void TearDown() override {
        inetProvider->stop();
        inetProvider.reset();
        profile.reset();
    }
    bool waitEvents(size_t n, double seconds = 10) {
        return runLoopUntil([&] { return client->events.size() >= n; }, seconds);
    }
    TempHome home;
    ServiceDouble service;
    PeerDouble peer;
    std::shared_ptr<Client> client;
};

TEST_F(ServiceTest, LoginEnvelopeAndHeadersAreExact) {
    service.answer("Login",
                   "<response success=\"true\"><token>T1</token><user id=\"7\"><login>ann</login></user>"
                   "<favorites><printer><public-id>p1</public-id></printer><other/>"
                   "<printer><public-id>p2</public-id></printer></favorites></response>");
    inetProvider->startLogin("ann", "se<cret", client);
    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ(client->events, std::vector<std::string>{"login"});
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].path, "/qzService.asmx");
    EXPECT_EQ(reqs[0].ownHeaderNames(), (std::vector<std::string>{"Content-Type", "User-Agent"}));
    EXPECT_EQ(reqs[0].header("Content-Type"), "text/xml");
    EXPECT_EQ(reqs[0].header("User-Agent"), "KV4iPhone " + platform::Paths::bundleVersion());
    EXPECT_EQ(reqs[0].body,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
              "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
              "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
              "<soap:Body>\r\n"
              "<Login xmlns=\"http://print.kestrova.example/\" >\r\n"
              "<Param>\r\n"
              "<data echo=\"favorites\" "
              "xmlns=\"\"><login>ann</login><password>se&lt;cret</password></data></Param>\r\n"
              "</Login>\r\n"
              "</soap:Body>\r\n"
              "</soap:Envelope>");
    EXPECT_EQ(profile->token(), "T1");
    ASSERT_TRUE(profile->person());
    int services = 0;
    for (auto& p : profile->printers()) services += p->type() == Printer::Inet;
    EXPECT_EQ(services, 2);

    // Silent login: the stored token instead of the pair.
    service.clearRequests();
    client->events.clear();
    inetProvider->startLogin("ann", std::nullopt, client);
    ASSERT_TRUE(waitEvents(1));
    EXPECT_NE(service.requests()[0].body.find("<data echo=\"favorites\" xmlns=\"\"><token>T1</token></data>"),
              std::string::npos);
}

TEST_F(ServiceTest, AnswersAreFoundAnywhereAndJudged) {
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        std::string expected;
    } cases[] = {
        {"HTTP 500 with success",
         {500, ServiceDouble::soapAnswer("SearchPrinters", "<response success=\"true\"/>")},
         "search 0"},
        {"deep inside",
         {200, "<a><b><c><response success=\"1\"><printer/><x><printer/></x></response></c></b></a>"},
         "search 1"},
        {"the first of two",
         {200,
          "<r><response success=\"no\"><message>first</message></response><response success=\"true\"/></r>"},
         "failed: first"},
        {"message",
         {200, "<response success=\"false\"><message>Wrong password</message></response>"},
         "failed: Wrong password"},
        {"empty message", {200, "<response><message/></response>"}, "failed: "},
        {"no message",
         {200, "<response success=\"false\"><x><message>deep</message></x></response>"},
         "failed: Service reported error"},
        {"empty body", {200, ""}, "failed: Invalid response from service"},
        {"not XML", {200, "<<<html", "text/html"}, "failed: Invalid response from service"},
        {"broken off XML", {200, "<a><response success=\"true\"><printer/><prin"}, "search 1"},
        {"cut transfer",
         {200, std::string(400, ' ') + "<response success=\"true\"/>", "text/xml", 0, 100},
         "failed: transfer closed with 326 bytes remaining to read"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        client->events.clear();
        service.queueAnswer("SearchPrinters", c.answer);
        inetProvider->startSearchPrinters("kw", true, client);
        ASSERT_TRUE(waitEvents(1));
        runLoopUntil([] { return false; }, 0.05);
        EXPECT_EQ(client->events, std::vector<std::string>{c.expected});
        EXPECT_TRUE(InetRequest::requestPool().empty());
    }
}

TEST_F(ServiceTest, LoginFailuresOfItsOwn) {
    service.queueAnswer("Login", {200, "<response success=\"true\"/>"});
    service.queueAnswer("Login", {200, "<response success=\"true\"><token>T2</token></response>"});
    inetProvider->startLogin("a", "b", client);
    ASSERT_TRUE(waitEvents(1));
    inetProvider->startLogin("a", "b", client);
    ASSERT_TRUE(waitEvents(2));
    EXPECT_EQ(client->events,
              (std::vector<std::string>{"failed: No token in response", "failed: No user data in response"}));
    EXPECT_EQ(profile->token(), "T2");  // kept, though no person came with it
    EXPECT_FALSE(profile->person());
}

TEST_F(ServiceTest, NetworkFailureIsLoggedAndReported) {
    platform::LogCapture log;
    Utils::writeSettingForKey("service-url",
                              platform::PlistValue(std::string("http://127.0.0.1:1/qzService.asmx")));
    inetProvider->startChangePrinters(nullptr, "dislike", false, client);
    ASSERT_TRUE(waitEvents(1));
    ASSERT_EQ(client->events.size(), 1u);
    EXPECT_EQ(client->events[0].rfind("failed: ", 0), 0u);
    EXPECT_TRUE(log.contains("error: " + client->events[0].substr(8)));
}

TEST_F(ServiceTest, StopLeavesAnEmptyPoolAndSilentClients) {
    auto tokenBefore = profile->token();
    service.queue("Login", "<response success=\"true\"><token>x</token><user/></response>", 1.0);
    service.setAnswer("upload", {200, "", "text/plain", 1.0});
    inetProvider->startLogin("a", "b", client);
    platform::Image page(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 60));
    inetProvider->startPostImage(page, "J1", 1, 1, service.uploadUrl(), false, client);
    EXPECT_EQ(InetRequest::requestPool().size(), 2u);
    ASSERT_TRUE(runLoopUntil([&] { return service.requests().size() == 2; }, 5));
    inetProvider->stop();
    EXPECT_TRUE(InetRequest::requestPool().empty());
    runLoopUntil([] { return false; }, 1.5);
    EXPECT_TRUE(client->events.empty());
    EXPECT_EQ(platform::UrlConnection::activeCount(), 0u);
    EXPECT_EQ(profile->token(), tokenBefore);  // the login answer was never read
}

TEST_F(ServiceTest, PeerPrintersJoinTheProfile) {
    peer.setAnswer("printers", {200, PeerDouble::printersAnswer(
                                         "<printer><public-id>A</public-id><online>0</online></printer>"
                                         "<printer><public-id>B</public-id></printer>")});
    for (int round = 0; round < 2; ++round) {
        client->events.clear();
        inetProvider->startPtpPrinters(peer.address(), client);
        ASSERT_TRUE(waitEvents(3));
        EXPECT_EQ(client->events, (std::vector<std::string>{"ptp A " + peer.address(),
                                                            "ptp B " + peer.address(), "ptp end"}));
    }
    ASSERT_EQ(profile->printers().size(), 2u);  // the second answer replaced the first
    for (auto& p : profile->printers()) {
        EXPECT_EQ(p->type(), Printer::Ptp);
        EXPECT_TRUE(p->online());
        EXPECT_EQ(p->ptpAddress(), peer.address());
    }
    auto req = peer.requests().back();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.ownHeaderNames(), std::vector<std::string>{"User-Agent"});

    // Not XML: no printers, the end still comes.
    peer.setAnswer("printers", {200, "garbage", "text/plain"});
    client->events.clear();
    inetProvider->startPtpPrinters(peer.address(), client);
    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ(client->events, std::vector<std::string>{"ptp end"});
}

}  // namespace
