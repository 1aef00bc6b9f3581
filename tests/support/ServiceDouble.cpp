/*
 * Makes the recording server answer by SOAP action instead of by path. keyFor() reads the action
 * name out of the request body, and answer() and queue() file their wrapped XML under the same
 * name, so the two meet in the base class's tables.
 */
#include "ServiceDouble.h"

namespace {

// A plain text search, not an XML parse: it needs the literal "<soap:Body>", 11 characters long,
// and takes the next tag's name up to a space or ">". "<soap:Body><Ping xmlns=..." gives "Ping".
std::string actionIn(const std::string& body) {
    auto at = body.find("<soap:Body>");
    if (at == std::string::npos) return "";
    auto open = body.find('<', at + 11);
    if (open == std::string::npos) return "";
    auto end = body.find_first_of(" >", open + 1);
    return body.substr(open + 1, end - open - 1);
}

}  // namespace

ServiceDouble::ServiceDouble() {
    setAnswer("upload", {200, "", "text/plain"});
}

std::string ServiceDouble::keyFor(const std::string& method, const std::string& path,
                                  const std::string& body) const {
    if (path == "/qzService.asmx") return actionIn(body);
    // A prefix test, so "/upload/2" shares the key "upload".
    if (path.rfind("/upload", 0) == 0) return "upload";
    return method + " " + path;
}

std::string ServiceDouble::actionOf(const RecordedRequest& request) {
    return request.path == "/qzService.asmx" ? actionIn(request.body) : "";
}

// responseXml goes in unescaped, so the caller must pass valid XML content.
std::string ServiceDouble::soapAnswer(const std::string& action, const std::string& responseXml) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
           "<soap:Body><" +
           action + "Response xmlns=\"http://print.kestrova.example/\"><" + action + "Result>" + responseXml +
           "</" + action + "Result></" + action + "Response></soap:Body></soap:Envelope>";
}

void ServiceDouble::answer(const std::string& action, const std::string& responseXml, int status) {
    setAnswer(action, {status, soapAnswer(action, responseXml)});
}

void ServiceDouble::queue(const std::string& action, const std::string& responseXml, double delay) {
    queueAnswer(action, {200, soapAnswer(action, responseXml), "text/xml; charset=utf-8", delay});
}
