#pragma once

#include <string>

#include "RecordingServer.h"

// The print service, as far as its requests and answers go: SOAP actions at
// "/qzService.asmx" (answered by action name, read from the envelope's body
// element) and page uploads at "/upload" (key "upload", answered 200 with an
// empty body unless scripted otherwise).
class ServiceDouble : public RecordingServer {
public:
    ServiceDouble();

    std::string endpoint() const { return base() + "/qzService.asmx"; }
    std::string uploadUrl() const { return base() + "/upload"; }

    // Scripts an answer body for an action: the body, as the service wraps
    // it, inside "<Action>Response"/"<Action>Result" in a SOAP envelope.
    void answer(const std::string& action, const std::string& responseXml, int status = 200);
    void queue(const std::string& action, const std::string& responseXml, double delay = 0);

    static std::string soapAnswer(const std::string& action, const std::string& responseXml);
    // The action of a recorded SOAP request ("" for other requests).
    static std::string actionOf(const RecordedRequest& request);

protected:
    std::string keyFor(const std::string& method, const std::string& path,
                       const std::string& body) const override;
};
