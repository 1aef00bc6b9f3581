#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InetRequest.h"
#include "Person.h"
#include "Printer.h"
#include "XMLElement.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Image.h"

// The callbacks a request's client receives, one small interface per message.
// A client derives from platform::Object and from the interface of every
// request it starts; the failure callback is sent only to clients that have it.
struct RequestFailedClient {
    virtual ~RequestFailedClient() = default;
    virtual void requestFailedWithError(const std::string& error) = 0;
};
struct LoginRequestClient {
    virtual ~LoginRequestClient() = default;
    virtual void loginOrRegisterRequestFinished() = 0;
};
struct UpdateProfileRequestClient {
    virtual ~UpdateProfileRequestClient() = default;
    virtual void updateProfileRequestFinished() = 0;
};
struct SearchPrintersRequestClient {
    virtual ~SearchPrintersRequestClient() = default;
    virtual void searchPrintersRequestFinished(const std::vector<std::shared_ptr<Printer>>& printers) = 0;
};
struct ChangePrintersRequestClient {
    virtual ~ChangePrintersRequestClient() = default;
    virtual void changePrintersRequestFinished(const std::shared_ptr<Printer>& printer) = 0;
};
struct PrePostRequestClient {
    virtual ~PrePostRequestClient() = default;
    virtual void prePostRequestFinished(const std::string& jobId,
                                        const std::optional<std::string>& postAddress) = 0;
};
struct UpdateJobRequestClient {
    virtual ~UpdateJobRequestClient() = default;
    virtual void updateJobRequestFinished() = 0;
};
struct PostImageRequestClient {
    virtual ~PostImageRequestClient() = default;
    virtual void postImageRequestFinished() = 0;
};
struct PtpPrintersClient {
    virtual ~PtpPrintersClient() = default;
    virtual void inetProvider_initPtpPrinter(const std::shared_ptr<Printer>& printer,
                                             const std::string& address) = 0;
    virtual void inetProvider_endPtpPrinters() = 0;
};
struct PtpNewJobClient {
    virtual ~PtpNewJobClient() = default;
    virtual void inetProvider_endPtpNewJob(const std::string& jobId) = 0;
};

// Builds the print service's SOAP requests, the page uploads and the peer
// requests, and reads their answers. Holds no state of its own.
class InetProvider : public platform::Object {
public:
    using Client = std::shared_ptr<platform::Object>;

    static constexpr const char* DefaultServiceUrl = "https://print.kestrova.example/qzService.asmx";
    static constexpr const char* ServiceNamespace = "http://print.kestrova.example/";

    // Shared machinery.
    void startRequest(const std::string& action, const XMLElement& data,
                      InetRequest::EndOperation successAction, const Client& client);
    // The answer element ("response") of an answer's bytes; absent when there
    // is none. An answer holding more than the parser takes has none, and
    // `refusal` (when given) gets the message that says so.
    static std::shared_ptr<XMLElement> getResponseRoot(const std::vector<std::uint8_t>& bytes,
                                                       std::string* refusal = nullptr);
    static XMLElement* findNodeOrChild(const std::string& name, XMLElement* node);
    bool responseIsSuccess(XMLElement* answer, const Client& client);
    void putTokenIn(XMLElement& data);
    void stop();
    // Cancels only the requests that this client started; a job sender that
    // is stopped uses it, so the scanner's peer requests and other screens'
    // requests carry on.
    void stopRequestsOf(const Client& client);
    void inetRequest(InetRequest& request, const std::string& error);
    // The SOAP body as sent, for an action and its data element.
    static std::string envelope(const std::string& action, const XMLElement& data);
    static std::string userAgent();

    // Account and printer actions.
    void startLogin(const std::optional<std::string>& login, const std::optional<std::string>& password,
                    const Client& client);
    void startUserRegister(const std::string& mail, const std::string& password, const Client& client);
    void startUpdateProfile(const std::shared_ptr<Person>& person, const Client& client);
    void startSearchPrinters(const std::optional<std::string>& keyword, bool onlineOnly,
                             const Client& client);
    void startChangePrinters(const std::shared_ptr<Printer>& printer, const std::string& action, bool echo,
                             const Client& client);
    void endLoginOrRegister(InetRequest& request);
    void endUpdateProfile(InetRequest& request);
    void endSearchPrinters(InetRequest& request);
    void endChangePrinters(InetRequest& request);

    // Service job and page upload. The peer gets the job data without the
    // login token: it is a computer on the local network, not the service.
    std::shared_ptr<XMLElement> createJobData(bool withToken = true);
    void startPrePost(const Client& client);
    void startUpdateJob(const std::string& jobId, int action, int pageCount, const Client& client);
    void startPostImage(const platform::Image& image, const std::string& jobId, int pageNo, int pageCount,
                        const std::string& url, bool ptp, const Client& client);
    void endPrePost(InetRequest& request);
    void endUpdateJob(InetRequest& request);
    void endPostImage(InetRequest& request);

    // Peer computers.
    void startPtpPrinters(const std::string& address, const Client& client);
    void startPtpNewJob(const Client& client);
    void endPtpPrinters(InetRequest& request);
    void endPtpNewJob(InetRequest& request);

    // How long a peer's printer request or new job may take in all, however
    // slowly the peer keeps answering; tests shorten it.
    static double peerRequestDeadline;
    // The same for a SOAP request of the print service: generous, but an
    // answer dripped a few bytes a second ends too.
    static double serviceRequestDeadline;

    // Whether the device is a phone, for the job's "document" text; start-up
    // points it at the application delegate's deviceIsPhone.
    static std::function<bool()> deviceIsPhone;

private:
    void fail(const Client& client, const std::string& error);
    // The answer element of a service answer that reports success; otherwise
    // the client has been told why and nothing is answered.
    std::shared_ptr<XMLElement> successfulAnswer(InetRequest& request, const Client& client);
    std::shared_ptr<InetProvider> self() {
        return std::static_pointer_cast<InetProvider>(shared_from_this());
    }
};

extern std::shared_ptr<InetProvider> inetProvider;
