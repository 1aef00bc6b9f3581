// The service and peer client against the doubles over real HTTP on loopback.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "InetProvider.h"
#include "PeerDouble.h"
#include "Profile.h"
#include "RunLoopUntil.h"
#include "ServiceDouble.h"
#include "TempHome.h"
#include "Utils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/XmlParser.h"
#include "platform/graphics/Jpeg.h"

namespace {

struct Client : platform::Object,
                RequestFailedClient,
                LoginRequestClient,
                UpdateProfileRequestClient,
                SearchPrintersRequestClient,
                ChangePrintersRequestClient,
                PrePostRequestClient,
                UpdateJobRequestClient,
                PostImageRequestClient,
                PtpPrintersClient,
                PtpNewJobClient {
    std::vector<std::string> events;
    void requestFailedWithError(const std::string& e) override { events.push_back("failed: " + e); }
    void loginOrRegisterRequestFinished() override { events.push_back("login"); }
    void updateProfileRequestFinished() override { events.push_back("profile"); }
    void prePostRequestFinished(const std::string& id, const std::optional<std::string>& address) override {
        events.push_back("prepost " + id + " " + address.value_or("nil"));
    }
    void updateJobRequestFinished() override { events.push_back("updated"); }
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

// The envelope the service expects around a data element, line by line.
std::string soap(const std::string& action, const std::string& data) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
           "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
           "<soap:Body>\r\n<" +
           action + " xmlns=\"http://print.kestrova.example/\" >\r\n<Param>\r\n" + data + "</Param>\r\n</" +
           action + ">\r\n</soap:Body>\r\n</soap:Envelope>";
}

// A printer of the given kind with a plain paper "a4", a custom paper "cu"
// and a tray "b2", with colour, made the current printer.
std::shared_ptr<Printer> useCurrentPrinter(int kind, bool hasLandscape, const std::string& ptpAddress = "") {
    auto printer = std::make_shared<Printer>();
    printer->setType(kind);
    printer->setPublicId(std::string("P1"));
    printer->setHasLandscape(hasLandscape);
    printer->setHasColor(true);
    if (!ptpAddress.empty()) printer->setPtpAddress(ptpAddress);
    auto a4 = std::make_shared<Paper>();
    a4->setServerId(std::string("a4"));
    auto custom = std::make_shared<Paper>();
    custom->setServerId(std::string("cu"));
    custom->setCustom(true);
    auto bin = std::make_shared<Bin>();
    bin->setServerId(std::string("b2"));
    printer->setPapers(std::make_shared<Printer::PaperList>(Printer::PaperList{a4, custom}));
    printer->setBins(std::make_shared<Printer::BinList>(Printer::BinList{bin}));
    profile->addPrinter(printer);
    profile->setPrinter(printer);
    return printer;
}

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        peer.start();
        profile = std::make_shared<Profile>();
        inetProvider = std::make_shared<InetProvider>();
        Utils::writeSettingForKey("service-url", platform::PlistValue(service.endpoint()));
        profile->setToken(std::nullopt);
        client = std::make_shared<Client>();
        // A build with bundle version 2.3 sends "KV4iPhone 2.3".
        platform::Paths::setBundleVersion("2.3");
    }
    void TearDown() override {
        inetProvider->stop();
        inetProvider.reset();
        InetProvider::deviceIsPhone = nullptr;
        InetProvider::peerRequestDeadline = 20.0;
        InetProvider::serviceRequestDeadline = 120.0;
        platform::Paths::setBundleVersion("");
        profile->setToken(std::nullopt);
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
    EXPECT_EQ(reqs[0].header("User-Agent"), "KV4iPhone 2.3");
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
    std::string nested;
    for (int i = 0; i < 200000; ++i) nested += "<a>";
    std::string allowed;  // with the answer's own two levels, at the parser's limit
    for (size_t i = 0; i + 2 < platform::XmlParser::MaxDepth; ++i) allowed += "<a>";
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
        {"depth first: a nested one before a later sibling",
         {200, "<r><x><response success=\"true\"><printer/></response></x><response success=\"0\"/></r>"},
         "search 1"},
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
        {"nested deeper than any real answer: refused",
         {200, nested + "<response success=\"true\"><printer/></response>"},
         "failed: Invalid response from service"},
        {"nested as deep as the parser takes",
         {200, allowed + "<response success=\"true\"><printer/></response>"},
         "search 1"},
        {"a declared ISO-8859-1 answer is read whole",
         {200,
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><response success=\"0\">"
          "<message>Caf\xe9 ferm\xe9</message></response>"},
         "failed: Caf\xc3\xa9 ferm\xc3\xa9"},
        {"an encoding nobody knows",
         {200, "<?xml version=\"1.0\" encoding=\"x-unheard-of\"?><response success=\"true\"/>"},
         "failed: Invalid response from service"},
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
    useCurrentPrinter(Printer::Ptp, true, peer.address());
    peer.setAnswer("newjob", {200, PeerDouble::newJobAnswer("3"), "text/xml", 1.0});
    inetProvider->startPtpNewJob(client);
    EXPECT_EQ(InetRequest::requestPool().size(), 3u);
    ASSERT_TRUE(
        runLoopUntil([&] { return service.requests().size() == 2 && peer.requests().size() == 1; }, 5));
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

TEST_F(ServiceTest, SoapBodiesAndHeadersAreExact) {
    for (auto action :
         {"UserRegister", "UpdateProfile", "SearchPrinters", "ChangePrinters", "PrePostJob2", "UpdateJob"})
        service.answer(action,
                       "<response success=\"true\"><token>N</token><user/>"
                       "<job id=\"J1\"/><post-address>http://x/up</post-address></response>");
    auto person = std::make_shared<Person>();
    person->setProperty(Person::Mail, std::string("m@x"));
    person->setProperty(Person::Login, std::string("ann"));
    person->setProperty(Person::Nick, std::string("\"A&B\""));
    person->setProperty(Person::Zip, std::string("1010"));
    const std::string fields = "<fields>owner.login,owner.nick,owner.name,title</fields>";
    struct Case {
        const char* what;
        std::optional<std::string> token;
        std::function<void()> arrange;
        std::function<void()> start;
        std::string action, data, event;
    } cases[] = {
        {"registration sends no token", "TK", [] {},
         [&] { inetProvider->startUserRegister("a@b.c", "p&w<", client); }, "UserRegister",
         "<data xmlns=\"\"><user><mail>a@b.c</mail><password>p&amp;w&lt;</password></user></data>", "login"},
        {"profile update with missing fields", "TK", [] {},
         [&] { inetProvider->startUpdateProfile(person, client); }, "UpdateProfile",
         "<data xmlns=\"\"><token>TK</token><user><mail>m@x</mail><login>ann</login><nick>\"A&amp;B\"</nick>"
         "<name/><phone/><country/><city/><state/><address/><zip>1010</zip></user></data>",
         "profile"},
        {"profile update without person or token", std::nullopt, [] {},
         [&] { inetProvider->startUpdateProfile(nullptr, client); }, "UpdateProfile", "<data xmlns=\"\"/>",
         "profile"},
        {"search online with keyword", "TK", [] {},
         [&] { inetProvider->startSearchPrinters(std::string("a<b"), true, client); }, "SearchPrinters",
         "<data online=\"true\" page-size=\"20\" xmlns=\"\"><token>TK</token>" + fields +
             "<keyword>a&lt;b</keyword></data>",
         "search 0"},
        {"search all, no keyword, no token", std::nullopt, [] {},
         [&] { inetProvider->startSearchPrinters(std::nullopt, false, client); }, "SearchPrinters",
         "<data page-size=\"20\" xmlns=\"\">" + fields + "</data>", "search 0"},
        {"like with echo", "TK", [] {},
         [&] {
             auto p = std::make_shared<Printer>();
             p->setPublicId(std::string("P\"9"));
             inetProvider->startChangePrinters(p, "like", true, client);
         },
         "ChangePrinters",
         "<data action=\"like\" echo=\"full\" "
         "xmlns=\"\"><token>TK</token><printer><public-id>P\"9</public-id>"
         "</printer></data>",
         "change nil"},
        {"dislike without echo", std::nullopt, [] {},
         [&] {
             auto p = std::make_shared<Printer>();
             p->setPublicId(std::string("P9"));
             inetProvider->startChangePrinters(p, "dislike", false, client);
         },
         "ChangePrinters",
         "<data action=\"dislike\" echo=\"none\" "
         "xmlns=\"\"><printer><public-id>P9</public-id></printer></data>",
         "change nil"},
        {"job on a phone with the printer's defaults", std::nullopt,
         [] {
             useCurrentPrinter(Printer::Inet, true);
             InetProvider::deviceIsPhone = [] { return true; };
         },
         [&] { inetProvider->startPrePost(client); }, "PrePostJob2",
         "<data xmlns=\"\"><job><printer>P1</printer><transport>jpg</transport>"
         "<document>Printed from iPhone</document><paper-format>1</paper-format></job></data>",
         "prepost J1 http://x/up"},
        {"job on a tablet with every choice", "TK",
         [] {
             auto p = useCurrentPrinter(Printer::Inet, true);
             InetProvider::deviceIsPhone = [] { return false; };
             profile->setPaper((*p->papers())[1]);
             profile->setCustomWidth(2160);
             profile->setCustomHeight(2790);
             profile->setLandscape(true);
             profile->setBin((*p->bins())[0]);
             profile->setColor(2);
         },
         [&] { inetProvider->startPrePost(client); }, "PrePostJob2",
         "<data xmlns=\"\"><token>TK</token><job><printer>P1</printer><transport>jpg</transport>"
         "<document>Printed from iPad</document><paper-format>cu</paper-format><width>2160</width>"
         "<height>2790</height><paper-orientation>2</paper-orientation><bin>b2</bin><color>2</color></job>"
         "</data>",
         "prepost J1 http://x/up"},
        {"landscape on a printer without it, monochrome", std::nullopt,
         [] {
             auto p = useCurrentPrinter(Printer::Inet, false);
             InetProvider::deviceIsPhone = [] { return true; };
             profile->setPaper((*p->papers())[0]);
             profile->setCustomWidth(2160);
             profile->setLandscape(true);
             profile->setBin(nullptr);
             profile->setColor(1);
         },
         [&] { inetProvider->startPrePost(client); }, "PrePostJob2",
         "<data xmlns=\"\"><job><printer>P1</printer><transport>jpg</transport>"
         "<document>Printed from "
         "iPhone</document><paper-format>a4</paper-format><color>1</color></job></data>",
         "prepost J1 http://x/up"},
        {"finishing a job", "TK", [] {}, [&] { inetProvider->startUpdateJob("J7", 0, 3, client); },
         "UpdateJob",
         "<data echo=\"none\" xmlns=\"\"><token>TK</token><job id=\"J7\" new-status=\"1\" "
         "pages=\"3\"/></data>",
         "updated"},
        {"cancelling a job", std::nullopt, [] {}, [&] { inetProvider->startUpdateJob("J7", 1, 3, client); },
         "UpdateJob", "<data echo=\"none\" xmlns=\"\"><job id=\"J7\" new-status=\"-1\"/></data>", "updated"},
        {"another action", std::nullopt, [] {}, [&] { inetProvider->startUpdateJob("J7", 4, 3, client); },
         "UpdateJob", "<data echo=\"none\" xmlns=\"\"><job id=\"J7\"/></data>", "updated"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        service.clearRequests();
        client->events.clear();
        profile->setToken(c.token);
        c.arrange();
        c.start();
        ASSERT_TRUE(waitEvents(1));
        EXPECT_EQ(client->events, std::vector<std::string>{c.event});
        auto reqs = service.requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].method, "POST");
        EXPECT_EQ(reqs[0].path, "/qzService.asmx");
        EXPECT_EQ(reqs[0].ownHeaderNames(), (std::vector<std::string>{"Content-Type", "User-Agent"}));
        EXPECT_EQ(reqs[0].header("Content-Type"), "text/xml");
        EXPECT_EQ(reqs[0].header("User-Agent"), "KV4iPhone 2.3");
        EXPECT_EQ(reqs[0].body, soap(c.action, c.data));
    }
}

TEST_F(ServiceTest, PeerRequestsAreExact) {
    peer.setAnswer("printers", {200, PeerDouble::printersAnswer("")});
    peer.setAnswer("newjob", {200, PeerDouble::newJobAnswer("77")});
    useCurrentPrinter(Printer::Ptp, true, peer.address());
    InetProvider::deviceIsPhone = [] { return true; };
    profile->setToken(std::string("TK"));
    inetProvider->startPtpPrinters(peer.address(), client);
    ASSERT_TRUE(waitEvents(1));
    inetProvider->startPtpNewJob(client);
    ASSERT_TRUE(waitEvents(2));
    EXPECT_EQ(client->events, (std::vector<std::string>{"ptp end", "newjob 77"}));
    auto reqs = peer.requests();
    ASSERT_EQ(reqs.size(), 2u);
    const std::string agent = "KV4iPhone 2.3";
    EXPECT_EQ(reqs[0].rawHead.substr(0, reqs[0].rawHead.find("\r\n")), "GET /printers HTTP/1.1");
    EXPECT_EQ(reqs[0].ownHeaderNames(), std::vector<std::string>{"User-Agent"});
    EXPECT_EQ(reqs[0].header("User-Agent"), agent);
    EXPECT_EQ(reqs[0].body, "");
    EXPECT_EQ(reqs[1].rawHead.substr(0, reqs[1].rawHead.find("\r\n")), "POST /newjob HTTP/1.1");
    EXPECT_EQ(reqs[1].ownHeaderNames(), std::vector<std::string>{"User-Agent"});
    EXPECT_EQ(reqs[1].header("User-Agent"), agent);
    // The bare job data with neither declaration nor envelope, and without the
    // login token: the peer is a computer on the local network, not the service.
    EXPECT_EQ(reqs[1].body,
              "<data xmlns=\"\"><job><printer>P1</printer><transport>jpg</transport>"
              "<document>Printed from iPhone</document><paper-format>1</paper-format></job></data>");
}

TEST_F(ServiceTest, UploadHeadersAreExact) {
    platform::Image page(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 60));
    const auto jpeg = platform::Jpeg::encode(page, 0.9f);
    struct Case {
        const char* what;
        std::optional<std::string> token;
        bool ptp;
        std::vector<std::pair<std::string, std::string>> headers;
    } cases[] = {
        {"service page with a token",
         "TK",
         false,
         {{"Content-Type", "image/jpeg"}, {"QZ-Token", "TK"}, {"QZ-Job", "J5"}, {"QZ-Page", "2/3"}}},
        {"service page without a token",
         std::nullopt,
         false,
         {{"Content-Type", "image/jpeg"}, {"QZ-Job", "J5"}, {"QZ-Page", "2/3"}}},
        {"peer page never carries the token",
         "TK",
         true,
         {{"Content-Type", "image/jpeg"}, {"QZ-Job", "J5"}, {"QZ-Page", "2/3"}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::LogCapture log;
        RecordingServer& server = c.ptp ? static_cast<RecordingServer&>(peer) : service;
        std::string url = c.ptp ? "http://" + peer.address() + "/post" : service.uploadUrl();
        server.clearRequests();
        client->events.clear();
        profile->setToken(c.token);
        inetProvider->startPostImage(page, "J5", 2, 3, url, c.ptp, client);
        ASSERT_TRUE(waitEvents(1));
        EXPECT_EQ(client->events, std::vector<std::string>{"posted"});
        auto reqs = server.requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].method, "POST");
        std::vector<std::pair<std::string, std::string>> own;
        for (auto& h : reqs[0].headers)
            if (h.first != "Host" && h.first != "Content-Length") own.push_back(h);
        EXPECT_EQ(own, c.headers);
        EXPECT_EQ(reqs[0].body, std::string(jpeg.begin(), jpeg.end()));
        EXPECT_TRUE(log.contains(fmt::format("PostImage length: {} to: {}", jpeg.size(), url)));
    }
}

TEST_F(ServiceTest, EveryFailureText) {
    useCurrentPrinter(Printer::Ptp, true, peer.address());
    auto soapIn = [](const char* action, const char* response) {
        return ScriptedAnswer{200, ServiceDouble::soapAnswer(action, response)};
    };
    struct Case {
        const char* what;
        std::function<void()> script;
        std::function<void()> start;
        std::string event;
    } cases[] = {
        {"job opened without a job",
         [&] {
             service.queueAnswer(
                 "PrePostJob2",
                 soapIn("PrePostJob2", "<response success=\"1\"><post-address>u</post-address></response>"));
         },
         [&] { inetProvider->startPrePost(client); }, "failed: No job info in response"},
        {"job opened with a job without id",
         [&] {
             service.queueAnswer("PrePostJob2",
                                 soapIn("PrePostJob2", "<response success=\"1\"><job/></response>"));
         },
         [&] { inetProvider->startPrePost(client); }, "failed: No job info in response"},
        {"job opened without a post address",
         [&] {
             service.queueAnswer("PrePostJob2",
                                 soapIn("PrePostJob2", "<response success=\"1\"><job id=\"4\"/></response>"));
         },
         [&] { inetProvider->startPrePost(client); }, "prepost 4 nil"},
        {"job refused with a message",
         [&] {
             service.queueAnswer(
                 "PrePostJob2",
                 soapIn("PrePostJob2",
                        "<response success=\"0\"><job id=\"4\"/><message>No credit</message></response>"));
         },
         [&] { inetProvider->startPrePost(client); }, "failed: No credit"},
        {"closing refused without a message",
         [&] { service.queueAnswer("UpdateJob", soapIn("UpdateJob", "<response/>")); },
         [&] { inetProvider->startUpdateJob("4", 0, 1, client); }, "failed: Service reported error"},
        {"closing answered with no XML",
         [&] {
             service.queueAnswer("UpdateJob", {200, "OK", "text/plain"});
         },
         [&] { inetProvider->startUpdateJob("4", 1, 1, client); }, "failed: Invalid response from service"},
        {"profile update refused",
         [&] {
             service.queueAnswer("UpdateProfile",
                                 soapIn("UpdateProfile",
                                        "<response success=\"false\"><message>Bad zip</message></response>"));
         },
         [&] { inetProvider->startUpdateProfile(nullptr, client); }, "failed: Bad zip"},
        {"registration without token",
         [&] {
             service.queueAnswer("UserRegister",
                                 soapIn("UserRegister", "<response success=\"true\"><user/></response>"));
         },
         [&] { inetProvider->startUserRegister("a", "b", client); }, "failed: No token in response"},
        {"favourite echoed back",
         [&] {
             service.queueAnswer(
                 "ChangePrinters",
                 soapIn("ChangePrinters",
                        "<response success=\"true\"><printer><public-id>F</public-id></printer></response>"));
         },
         [&] { inetProvider->startChangePrinters(nullptr, "like", true, client); }, "change F"},
        {"peer job without answer element",
         [&] {
             peer.queueAnswer("newjob", {200, "<job id=\"3\"/>"});
         },
         [&] { inetProvider->startPtpNewJob(client); }, "failed: No job info in response"},
        {"peer job without id",
         [&] {
             peer.queueAnswer("newjob", {200, "<response><job ID=\"3\"/></response>"});
         },
         [&] { inetProvider->startPtpNewJob(client); }, "failed: No job info in response"},
        {"peer job not judged by success",
         [&] {
             peer.queueAnswer("newjob", {500, "<response success=\"false\"><job id=\"3\"/></response>"});
         },
         [&] { inetProvider->startPtpNewJob(client); }, "newjob 3"},
        {"upload refused: the body is not read, the status is",
         [&] {
             service.queueAnswer("upload", {500, "<response success=\"true\"/>"});
         },
         [&] {
             platform::Image page(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4));
             inetProvider->startPostImage(page, "4", 1, 1, service.uploadUrl(), false, client);
         },
         "failed: The page upload failed (HTTP status 500)."},
        {"upload to a peer that does not take it",
         [&] {
             peer.queueAnswer("post", {404, ""});
         },
         [&] {
             platform::Image page(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4));
             inetProvider->startPostImage(page, "4", 1, 1, "http://" + peer.address() + "/post", true,
                                          client);
         },
         "failed: The page upload failed (HTTP status 404)."},
        {"upload taken with 204",
         [&] {
             service.queueAnswer("upload", {204, ""});
         },
         [&] {
             platform::Image page(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4));
             inetProvider->startPostImage(page, "4", 1, 1, service.uploadUrl(), false, client);
         },
         "posted"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        client->events.clear();
        c.script();
        c.start();
        ASSERT_TRUE(waitEvents(1));
        runLoopUntil([] { return false; }, 0.05);
        EXPECT_EQ(client->events, std::vector<std::string>{c.event});
        EXPECT_TRUE(InetRequest::requestPool().empty());
    }
}

TEST_F(ServiceTest, NetworkFailuresReachOnlyClientsThatTakeThem) {
    // The scanner's kind of client: printers callbacks only.
    struct PrintersOnly : platform::Object, PtpPrintersClient {
        int calls = 0;
        void inetProvider_initPtpPrinter(const std::shared_ptr<Printer>&, const std::string&) override {
            ++calls;
        }
        void inetProvider_endPtpPrinters() override { ++calls; }
    };
    auto scanner = std::make_shared<PrintersOnly>();
    platform::LogCapture log;
    useCurrentPrinter(Printer::Ptp, true, "127.0.0.1:1");
    platform::Image page(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4));
    inetProvider->startPtpPrinters("127.0.0.1:1", scanner);
    inetProvider->startPtpNewJob(client);
    inetProvider->startPostImage(page, "4", 1, 1, "http://127.0.0.1:1/post", true, client);
    ASSERT_TRUE(waitEvents(2));
    ASSERT_TRUE(runLoopUntil([] { return InetRequest::requestPool().empty(); }, 10));
    ASSERT_EQ(client->events.size(), 2u);
    for (auto& e : client->events) {
        ASSERT_EQ(e.rfind("failed: ", 0), 0u);
        EXPECT_NE(e, "failed: ");
    }
    EXPECT_EQ(scanner->calls, 0);
    int errorLines = 0;
    for (auto& line : log.lines()) errorLines += line.rfind("error: ", 0) == 0;
    EXPECT_EQ(errorLines, 3);
}

TEST_F(ServiceTest, NoCurrentPrinterSendsNoJob) {
    profile->setPrinter(nullptr);
    inetProvider->startPrePost(client);
    inetProvider->startPtpNewJob(client);
    EXPECT_TRUE(InetRequest::requestPool().empty());
    runLoopUntil([] { return false; }, 0.2);
    EXPECT_TRUE(client->events.empty());
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(peer.requests().empty());
}

}  // namespace

namespace {

// Hosts that answer as a hostile or broken one would: each request ends with
// a clear failure, in bounded time and memory, and leaves nothing in flight.
TEST_F(ServiceTest, HostileAnswersEndWithAClearFailure) {
    RecordingServer elsewhere;
    elsewhere.start();
    elsewhere.setAnswer("POST /x", {200, ServiceDouble::soapAnswer("Login", "<response success=\"true\"/>")});
    platform::Image page(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4));
    struct Case {
        const char* what;
        std::function<void()> script;
        std::function<void()> start;
        std::string event;
    } cases[] = {
        {"a body that never ends",
         [&] {
             service.queueAnswer("SearchPrinters",
                                 {200, std::string(1 << 16, '<'), "text/xml", 0, {}, {}, true});
         },
         [&] { inetProvider->startSearchPrinters("kw", false, client); },
         "failed: The answer is too large (more than 48 MB)."},
        {"a service answer of a million empty elements",
         [&] {
             std::string many = "<response success=\"true\">";
             for (int i = 0; i < 1000000; ++i) many += "<a/>";
             service.queueAnswer("SearchPrinters",
                                 {200, ServiceDouble::soapAnswer("SearchPrinters", many + "</response>")});
         },
         [&] { inetProvider->startSearchPrinters("kw", false, client); },
         "failed: The answer is too large (more than 1000000 elements and attributes)."},
        {"a peer's printers in as many names",
         [&] {
             std::string many;
             for (int i = 0; i < 20000; ++i) many += fmt::format("<p{}/>", i);
             peer.setAnswer("printers", {200, PeerDouble::printersAnswer(many)});
         },
         [&] { inetProvider->startPtpPrinters(peer.address(), client); },
         "failed: The answer is too large (more than 10000 different names)."},
        {"an answer dripped two bytes a second",
         [&] {
             InetProvider::serviceRequestDeadline = 1.0;
             service.queueAnswer("UpdateJob", {200,
                                               ServiceDouble::soapAnswer("UpdateJob", "<response/>"),
                                               "text/xml",
                                               0,
                                               {},
                                               {},
                                               false,
                                               2});
         },
         [&] { inetProvider->startUpdateJob("J1", 0, 1, client); }, "failed: The request timed out."},
        {"the password's login redirected to another host",
         [&] {
             service.queueAnswer("Login",
                                 {307, "", "text/plain", 0, {}, {{"Location", elsewhere.base() + "/x"}}});
         },
         [&] { inetProvider->startLogin("ann", "pw", client); },
         "failed: The server redirected the request to another host; it was not followed."},
        {"a token with a line break, echoed into a page's header",
         [&] { profile->setToken(std::string("T1\r\nX-Injected: yes")); },
         [&] { inetProvider->startPostImage(page, "J1", 1, 1, service.uploadUrl(), false, client); },
         "failed: The header field \"QZ-Token\" holds a line break; the request was not sent."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        client->events.clear();
        service.clearRequests();
        c.script();
        c.start();
        ASSERT_TRUE(waitEvents(1, 60));
        runLoopUntil([] { return false; }, 0.05);
        EXPECT_EQ(client->events, std::vector<std::string>{c.event});
        EXPECT_TRUE(InetRequest::requestPool().empty());
        EXPECT_EQ(platform::UrlConnection::activeCount(), 0u);
    }
    EXPECT_TRUE(elsewhere.requests().empty());
    for (auto& r : service.requests()) EXPECT_EQ(r.path.find("/upload"), std::string::npos);
}

// One answer listing thousands of printers, some of them twice, joins the
// profile whole: one record per printer, in the order of their first mention.
TEST_F(ServiceTest, ThousandsOfPeerPrintersInOneAnswer) {
    constexpr int n = 20000;
    std::string printers;
    for (int i = 0; i < n; ++i) printers += fmt::format("<printer><public-id>p{}</public-id></printer>", i);
    printers += "<printer><public-id>p7</public-id><title>again</title></printer>";
    peer.setAnswer("printers", {200, PeerDouble::printersAnswer(printers)});
    inetProvider->startPtpPrinters(peer.address(), client);
    ASSERT_TRUE(waitEvents(n + 2, 120));
    EXPECT_EQ(client->events.back(), "ptp end");
    auto& list = profile->printers();
    ASSERT_EQ(list.size(), size_t(n));
    for (int i : {0, 6, 7, 8, n - 1}) EXPECT_EQ(list[size_t(i)]->publicId(), fmt::format("p{}", i));
    EXPECT_EQ(list[7]->title(), "again");  // the later record replaced the earlier in place
}

// A peer that answers two bytes a second, next to one that flaps in discovery
// (asked for its printers again and again): one request per peer at a time,
// and none outlives the deadline.
TEST_F(ServiceTest, SlowAndFlappingPeersHoldNothingForever) {
    InetProvider::peerRequestDeadline = 1.0;
    peer.setAnswer("printers", {200, PeerDouble::printersAnswer(""), "text/xml", 0, {}, {}, false, 2});
    platform::LogCapture log;
    for (int i = 0; i < 30; ++i) inetProvider->startPtpPrinters(peer.address(), client);
    EXPECT_EQ(InetRequest::requestPool().size(), 1u);
    ASSERT_TRUE(runLoopUntil([] { return InetRequest::requestPool().empty(); }, 10));
    EXPECT_EQ(platform::UrlConnection::activeCount(), 0u);
    EXPECT_TRUE(log.contains("error: The request timed out."));
    EXPECT_EQ(client->events, std::vector<std::string>{"failed: The request timed out."});
    EXPECT_LE(peer.requests().size(), 1u);
}

}  // namespace
