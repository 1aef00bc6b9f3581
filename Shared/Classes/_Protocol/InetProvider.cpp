/*
 * Turns the app's actions into HTTP requests to the print service and to peer computers, and turns
 * the answers into profile updates and client callbacks. Each start method builds its body and
 * hands InetRequest a pointer to the matching end method, which later gets the finished request
 * and finds the client through its context(). Service answers pass through successfulAnswer, peer
 * answers go to getResponseRoot directly, and an upload's answer is judged by its HTTP status
 * alone. The global profile is the shared state: endLoginOrRegister stores the token there that
 * putTokenIn and startPostImage send, and createJobData reads the chosen printer and paper from
 * it.
 */
#include "InetProvider.h"

#include <fmt/format.h>

#include "Profile.h"
#include "TextValues.h"
#include "Utils.h"
#include "XmlParserDelegate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Jpeg.h"

std::shared_ptr<InetProvider> inetProvider;
// While this is empty, createJobData takes the device for a phone.
std::function<bool()> InetProvider::deviceIsPhone;
double InetProvider::peerRequestDeadline = 20.0;
double InetProvider::serviceRequestDeadline = 120.0;

namespace {

// Gives null both for a null client and for one that does not implement C, so callers test one
// result, and a message the client has no interface for is silently dropped.
template <class C>
std::shared_ptr<C> as(const std::shared_ptr<platform::Object>& client) {
    return std::dynamic_pointer_cast<C>(client);
}

// The xmlns attribute set here decides the namespace of the element and its unprefixed children;
// without it they would inherit ServiceNamespace from the action element that envelope puts around
// them.
std::shared_ptr<XMLElement> newData() {
    auto data = XMLElement::initWithName("data");
    data->setAttribute("xmlns", std::string());
    return data;
}

std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// Host and port of an http URL ("http://host:port/path"); port 0 when none is named.
std::string hostAndPort(const std::string& url) {
    auto start = url.find("://");
    // The three characters of "://" are skipped so that its slashes are not taken for the end of
    // the authority; a URL without a scheme is read from its first character.
    start = start == std::string::npos ? 0 : start + 3;
    auto end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    auto colon = authority.rfind(':');
    if (colon == std::string::npos) return fmt::format("{}:{}", authority, 0);
    return fmt::format("{}:{}", authority.substr(0, colon),
                       intValue(std::string_view(authority).substr(colon + 1)));
}

}  // namespace

std::string InetProvider::userAgent() {
    return fmt::format("KV4iPhone {}", platform::Paths::bundleVersion());
}

// The action is inserted as it stands into both the opening and the closing tag, so it must be a
// plain XML element name; variable text belongs in data.
std::string InetProvider::envelope(const std::string& action, const XMLElement& data) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
           "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
           "<soap:Body>\r\n"
           "<" +
           action + " xmlns=\"" + ServiceNamespace + "\" >\r\n" + "<Param>\r\n" + data.copyOuterXml() +
           "</Param>\r\n" + "</" + action + ">\r\n" + "</soap:Body>\r\n" + "</soap:Envelope>";
}

void InetProvider::startRequest(const std::string& action, const XMLElement& data,
                                InetRequest::EndOperation successAction, const Client& client) {
    // The setting is looked up again for each request. It replaces the default address only when
    // it holds a string; a value of another type is ignored.
    auto url = Utils::settingForKey("service-url", platform::PlistValue(std::string(DefaultServiceUrl)));
    std::string endpoint = url && url->isString() ? *url->asString() : DefaultServiceUrl;
    platform::UrlRequest request(endpoint);
    request.setHttpMethod("POST");
    request.setValue("text/xml", "Content-Type");
    request.setValue(userAgent(), "User-Agent");
    request.setHttpBody(bytesOf(envelope(action, data)));
    InetRequest::startWithUrlRequest(request, self(), successAction, client)
        ->setDeadline(serviceRequestDeadline);
}

std::shared_ptr<XMLElement> InetProvider::getResponseRoot(const std::vector<std::uint8_t>& bytes,
                                                          std::string* refusal) {
    // Only what the parser reports here is written to refusal. A body that does not parse, or has
    // no response element, also gives null but leaves refusal untouched, which is how callers tell
    // the two cases apart.
    std::string tooLarge;
    auto root = XmlParserDelegate::parseDocument(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &tooLarge);
    if (!tooLarge.empty() && refusal) *refusal = fmt::format("The answer is too large ({}).", tooLarge);
    if (!root) return nullptr;
    // The search goes to any depth, so the SOAP envelope and body around a service answer need no
    // handling of their own, and an answer whose root is already the response element works too.
    auto* answer = findNodeOrChild("response", root.get());
    if (!answer) return nullptr;
    // The answer keeps the whole tree alive for as long as the caller holds it.
    return std::shared_ptr<XMLElement>(root, answer);
}

// Returns the node itself when its name matches, otherwise the first match in document order, or
// null when there is none or node is null. The result is owned by the tree and is valid only as
// long as the tree is.
XMLElement* InetProvider::findNodeOrChild(const std::string& name, XMLElement* node) {
    // Depth first, pre-order, with a stack of our own: an answer from the
    // network may nest deeper than the thread's stack would take.
    std::vector<XMLElement*> pending;
    if (node) pending.push_back(node);
    while (!pending.empty()) {
        XMLElement* e = pending.back();
        pending.pop_back();
        if (e->name() == name) return e;
        const auto& children = e->children();
        // Children are pushed last to first so that the first is popped next: for children A and B
        // the stack gets B, then A, and all of A's subtree is visited before B.
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(it->get());
    }
    return nullptr;
}

// Does nothing when the client is null, as it is once a request's client has been destroyed.
void InetProvider::fail(const Client& client, const std::string& error) {
    if (auto c = as<RequestFailedClient>(client)) c->requestFailedWithError(error);
}

std::shared_ptr<XMLElement> InetProvider::successfulAnswer(InetRequest& request, const Client& client) {
    std::string refusal;
    auto answer = getResponseRoot(request.receivedData(), &refusal);
    // Tested before the success check, because an answer refused for its size is null as well and
    // would otherwise be reported as an invalid response.
    if (!refusal.empty()) {
        // Told as a failure of the request, as an answer past the byte limit is.
        inetRequest(request, refusal);
        return nullptr;
    }
    return responseIsSuccess(answer.get(), client) ? answer : nullptr;
}

// When this returns false the client has already had its one failure message: the service's own
// text if the answer has a message, a general one if not. Callers must therefore just return, or
// the client would hear of the failure twice.
bool InetProvider::responseIsSuccess(XMLElement* answer, const Client& client) {
    if (!answer) {
        fail(client, "Invalid response from service");
        return false;
    }
    if (flagValue(answer->getAttribute("success"))) return true;
    if (auto message = answer->childText("message"))
        fail(client, *message);
    else
        fail(client, "Service reported error");
    return false;
}

// Without a profile or a token the data stays as it is, and the request goes out without a token
// instead of being held back here.
void InetProvider::putTokenIn(XMLElement& data) {
    if (!profile) return;
    if (auto token = profile->token()) data.appendElement("token", *token);
}

// The pool is shared, so this also ends peer requests and those of other clients; stopRequestsOf
// is the narrower choice.
void InetProvider::stop() {
    InetRequest::cancelAll();
}

void InetProvider::stopRequestsOf(const Client& client) {
    InetRequest::cancelFor(client);
}

// The end methods here also call this for an answer that is too large. The client is looked up
// only now, so if it has gone in the meantime the error is just logged.
void InetProvider::inetRequest(InetRequest& request, const std::string& error) {
    platform::log("error: {}", error);
    fail(request.context(), error);
}

// Account and printer actions.

void InetProvider::startLogin(const std::optional<std::string>& login,
                              const std::optional<std::string>& password, const Client& client) {
    auto data = newData();
    data->setAttribute("echo", std::string("favorites"));
    // Both values are needed; when either is missing the other is ignored and the stored token is
    // sent in their place.
    if (login && password) {
        data->appendElement("login", *login);
        data->appendElement("password", *password);
    } else {
        putTokenIn(*data);
    }
    startRequest("Login", *data, &InetProvider::endLoginOrRegister, client);
}

void InetProvider::startUserRegister(const std::string& mail, const std::string& password,
                                     const Client& client) {
    auto data = newData();
    auto* user = data->appendElement("user");
    user->appendElement("mail", mail);
    user->appendElement("password", password);
    // Shares its end method with login, so the answer to a registration must also bring a token
    // and a user, and both end up in the profile.
    startRequest("UserRegister", *data, &InetProvider::endLoginOrRegister, client);
}

void InetProvider::startUpdateProfile(const std::shared_ptr<Person>& person, const Client& client) {
    auto data = newData();
    putTokenIn(*data);
    // A null person still sends the request, carrying only the token.
    if (person) person->getXml("user", *data);
    startRequest("UpdateProfile", *data, &InetProvider::endUpdateProfile, client);
}

void InetProvider::startSearchPrinters(const std::optional<std::string>& keyword, bool onlineOnly,
                                       const Client& client) {
    auto data = newData();
    data->setAttribute("page-size", std::string("20"));
    if (onlineOnly) data->setAttribute("online", std::string("true"));
    putTokenIn(*data);
    data->appendElement("fields", "owner.login,owner.nick,owner.name,title");
    if (keyword) data->appendElement("keyword", *keyword);
    startRequest("SearchPrinters", *data, &InetProvider::endSearchPrinters, client);
}

void InetProvider::startChangePrinters(const std::shared_ptr<Printer>& printer, const std::string& action,
                                       bool echo, const Client& client) {
    auto data = newData();
    data->setAttribute("echo", std::string(echo ? "full" : "none"));
    data->setAttribute("action", action);
    putTokenIn(*data);
    auto* p = data->appendElement("printer");
    // A null printer, or one without a public id, is sent as an empty public-id; the request is
    // not held back.
    p->appendElement("public-id", printer ? printer->publicId().value_or("") : "");
    startRequest("ChangePrinters", *data, &InetProvider::endChangePrinters, client);
}

void InetProvider::endLoginOrRegister(InetRequest& request) {
    platform::log("endLoginOrRegister");
    auto client = request.context();
    auto answer = successfulAnswer(request, client);
    if (!answer) return;
    auto token = answer->childText("token");
    if (!token) {
        fail(client, "No token in response");
        return;
    }
    profile->setToken(*token);
    auto* user = answer->getChild("user");
    if (!user) {
        fail(client, "No user data in response");
        return;
    }
    profile->setPerson(Person::initWithXml(user));
    // Favourites are optional: an answer without them adds no printers and still counts as a
    // finished login.
    if (auto* favorites = answer->getChild("favorites")) {
        Profile::PrinterList records;
        for (auto& child : favorites->children()) {
            if (child->name() != "printer") continue;
            auto printer = Printer::initWithXml(child.get());
            // Marks the record as coming from the service; endPtpPrinters marks its own as Ptp.
            printer->setType(Printer::Inet);
            records.push_back(std::move(printer));
        }
        // Merged in one pass: an account may keep thousands of favourites.
        profile->addPrinters(records);
    }
    // Comes last, so that the client finds the token, the person and the favourites already in the
    // profile.
    if (auto c = as<LoginRequestClient>(client)) c->loginOrRegisterRequestFinished();
}

void InetProvider::endUpdateProfile(InetRequest& request) {
    auto client = request.context();
    auto answer = successfulAnswer(request, client);
    if (!answer) return;
    if (auto c = as<UpdateProfileRequestClient>(client)) c->updateProfileRequestFinished();
}

void InetProvider::endSearchPrinters(InetRequest& request) {
    auto client = request.context();
    auto answer = successfulAnswer(request, client);
    if (!answer) return;
    // Stays empty when the answer lists no printer, and the client then gets an empty list, not a
    // failure. The results go to the client only and are not added to the profile.
    std::vector<std::shared_ptr<Printer>> printers;
    for (auto& child : answer->children())
        if (child->name() == "printer") printers.push_back(Printer::initWithXml(child.get()));
    if (auto c = as<SearchPrintersRequestClient>(client)) c->searchPrintersRequestFinished(printers);
}

void InetProvider::endChangePrinters(InetRequest& request) {
    auto client = request.context();
    auto answer = successfulAnswer(request, client);
    if (!answer) return;
    // Stays null when the answer holds no printer element, so clients must accept a null printer
    // as a success.
    std::shared_ptr<Printer> printer;
    if (auto* p = answer->getChild("printer")) printer = Printer::initWithXml(p);
    if (auto c = as<ChangePrintersRequestClient>(client)) c->changePrintersRequestFinished(printer);
}

// Service job and page upload.

std::shared_ptr<XMLElement> InetProvider::createJobData(bool withToken) {
    // Null means that there is no profile or no chosen printer. startPrePost and startPtpNewJob
    // then return without starting a request or calling the client, so a printer has to be chosen
    // before either is called.
    if (!profile) return nullptr;
    auto printer = profile->printer();
    if (!printer) return nullptr;
    auto data = newData();
    if (withToken) putTokenIn(*data);
    auto* job = data->appendElement("job");
    job->appendElement("printer", printer->publicId().value_or(""));
    job->appendElement("transport", "jpg");
    bool phone = deviceIsPhone ? deviceIsPhone() : true;
    job->appendElement("document", phone ? "Printed from iPhone" : "Printed from iPad");
    auto paper = profile->paper();
    // With no paper chosen the format is "1"; a paper without a server id sends an empty format.
    // Width and height follow only for a custom paper.
    job->appendElement("paper-format", paper ? paper->serverId().value_or("") : "1");
    if (paper && paper->custom()) {
        job->appendElement("width", fmt::format("{}", profile->customWidth()));
        job->appendElement("height", fmt::format("{}", profile->customHeight()));
    }
    if (profile->landscape()) job->appendElement("paper-orientation", "2");
    if (auto bin = profile->bin()) job->appendElement("bin", bin->serverId().value_or(""));
    // A color of 0 is left out of the job, just as the orientation is when the profile is not set
    // to landscape.
    if (int color = profile->color()) job->appendElement("color", fmt::format("{}", color));
    return data;
}

void InetProvider::startPrePost(const Client& client) {
    auto data = createJobData();
    if (!data) return;
    startRequest("PrePostJob2", *data, &InetProvider::endPrePost, client);
}

void InetProvider::startUpdateJob(const std::string& jobId, int action, int pageCount, const Client& client) {
    auto data = newData();
    data->setAttribute("echo", std::string("none"));
    putTokenIn(*data);
    auto* job = data->appendElement("job");
    job->setAttribute("id", jobId);
    // Action 0 sends status 1 with the page count, and action 1 sends status -1 without it. Any
    // other value sends the job id with no new status, and pageCount is ignored.
    if (action == 0) {
        job->setAttribute("new-status", std::string("1"));
        job->setAttribute("pages", fmt::format("{}", pageCount));
    } else if (action == 1) {
        job->setAttribute("new-status", std::string("-1"));
    }
    startRequest("UpdateJob", *data, &InetProvider::endUpdateJob, client);
}

void InetProvider::startPostImage(const platform::Image& image, const std::string& jobId, int pageNo,
                                  int pageCount, const std::string& url, bool ptp, const Client& client) {
    platform::UrlRequest request(url);
    request.setHttpMethod("POST");
    request.setValue("image/jpeg", "Content-Type");
    // The token header goes only to the service; with ptp set, the upload carries just the job id
    // and the page position.
    if (!ptp && profile)
        if (auto token = profile->token()) request.setValue(*token, "QZ-Token");
    request.setValue(jobId, "QZ-Job");
    // Page 2 of 5 is sent as "2/5".
    request.setValue(fmt::format("{}/{}", pageNo, pageCount), "QZ-Page");
    auto body = platform::Jpeg::encode(image, 0.9f);
    // Logged before the body is moved into the request, since its size can't be relied on
    // afterwards.
    platform::log("PostImage length: {} to: {}", body.size(), url);
    request.setHttpBody(std::move(body));
    // Unlike the other start methods this one sets no deadline, so neither of the two limits above
    // cuts off a long upload.
    InetRequest::startWithUrlRequest(request, self(), &InetProvider::endPostImage, client);
}

void InetProvider::endPrePost(InetRequest& request) {
    auto client = request.context();
    auto answer = successfulAnswer(request, client);
    if (!answer) return;
    auto* job = answer->getChild("job");
    auto id = job ? job->getAttribute("id") : std::nullopt;
    // Without an id there is nothing to attach pages or status updates to, so an answer reporting
    // success but lacking it is still a failure.
    if (!id) {
        fail(client, "No job info in response");
        return;
    }
    // The post address is optional and is passed on as found; the client has to handle its
    // absence.
    if (auto c = as<PrePostRequestClient>(client))
        c->prePostRequestFinished(*id, answer->childText("post-address"));
}

void InetProvider::endUpdateJob(InetRequest& request) {
    auto client = request.context();
    auto answer = successfulAnswer(request, client);
    if (!answer) return;
    if (auto c = as<UpdateJobRequestClient>(client)) c->updateJobRequestFinished();
}

void InetProvider::endPostImage(InetRequest& request) {
    // The body is not read, but the status is: a page that the host refused
    // (or answered with anything but 2xx) was not posted.
    int status = request.response().statusCode();
    // Both ends of the range count as success: 204 passes, 304 and 404 fail.
    if (status < 200 || status > 299) {
        auto error = fmt::format("The page upload failed (HTTP status {}).", status);
        platform::log("error: {}", error);
        fail(request.context(), error);
        return;
    }
    if (auto c = as<PostImageRequestClient>(request.context())) c->postImageRequestFinished();
}

// Peer computers.

void InetProvider::startPtpPrinters(const std::string& address, const Client& client) {
    // The full URL is also the key of the duplicate check below, so the same peer must be given
    // with the same spelling each time. A call that finds its twin in flight returns without
    // starting anything or calling its client.
    std::string url = fmt::format("http://{}/printers", address);
    // One printer request per peer at a time: a peer that flaps in discovery
    // would otherwise pile up requests next to one that answers slowly.
    for (auto& r : InetRequest::requestPool())
        if (r->action() == &InetProvider::endPtpPrinters && r->urlRequest().url() == url) return;
    platform::UrlRequest request(url);
    request.setHttpMethod("GET");
    request.setValue(userAgent(), "User-Agent");
    auto started = InetRequest::startWithUrlRequest(request, self(), &InetProvider::endPtpPrinters, client);
    started->setDeadline(peerRequestDeadline);
}

void InetProvider::startPtpNewJob(const Client& client) {
    auto data = createJobData(false);
    if (!data) return;
    // createJobData returned data, so the profile and its printer are known to exist here.
    auto printer = profile->printer();
    platform::UrlRequest request(fmt::format("http://{}/newjob", printer->ptpAddress().value_or("")));
    request.setHttpMethod("POST");
    request.setValue(userAgent(), "User-Agent");
    // A peer gets the bare data element, without the SOAP envelope that startRequest adds for the
    // service.
    request.setHttpBody(bytesOf(data->copyOuterXml()));
    // The answer is short: a peer that drips it must not hold the job open for ever.
    InetRequest::startWithUrlRequest(request, self(), &InetProvider::endPtpNewJob, client)
        ->setDeadline(peerRequestDeadline);
}

void InetProvider::endPtpPrinters(InetRequest& request) {
    std::string refusal;
    // Peer answers are not tested for a success attribute, which is why this does not go through
    // successfulAnswer.
    auto answer = getResponseRoot(request.receivedData(), &refusal);
    if (!refusal.empty()) {
        inetRequest(request, refusal);
        return;
    }
    auto client = as<PtpPrintersClient>(request.context());
    // Taken from the URL that was asked, not from the answer, so each printer is tied to the
    // computer that listed it. startPtpNewJob later builds its URL from this value.
    std::string address = hostAndPort(request.urlRequest().url());
    // An answer that does not parse or has no printers element adds nothing, but the client still
    // gets its end callback.
    if (auto* printers = answer ? answer->getChild("printers") : nullptr) {
        std::vector<std::shared_ptr<Printer>> records;
        for (auto& child : printers->children()) {
            if (child->name() != "printer") continue;
            auto printer = Printer::initWithXml(child.get());
            printer->setOnline(true);
            printer->setType(Printer::Ptp);
            printer->setPtpAddress(address);
            // Called before the merge below, so the client sees each record, with its type and
            // address set, before the profile does. If the client has gone, the printers are
            // merged all the same.
            if (client) client->inetProvider_initPtpPrinter(printer, address);
            records.push_back(std::move(printer));
        }
        // Merged in one pass: one answer may list thousands of printers.
        profile->addPrinters(records);
    }
    // Sent once the profile holds the new printers. After a refused answer the client gets the
    // failure callback instead, never both.
    if (client) client->inetProvider_endPtpPrinters();
}

void InetProvider::endPtpNewJob(InetRequest& request) {
    auto client = request.context();
    std::string refusal;
    auto answer = getResponseRoot(request.receivedData(), &refusal);
    if (!refusal.empty()) {
        inetRequest(request, refusal);
        return;
    }
    auto* job = answer ? answer->getChild("job") : nullptr;
    auto id = job ? job->getAttribute("id") : std::nullopt;
    // The job id is the only sign of success here: an unreadable answer, one without a job and a
    // job without an id all end in the same message.
    if (!id) {
        fail(client, "No job info in response");
        return;
    }
    if (auto c = as<PtpNewJobClient>(client)) c->inetProvider_endPtpNewJob(*id);
}
