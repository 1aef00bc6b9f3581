#pragma once

#include <string>

#include "RecordingServer.h"

// A peer computer sharing printers: GET "/printers", POST "/newjob" and POST
// "/post", answered as scripted (keys "printers", "newjob", "post"); "/post"
// answers 200 with an empty body unless scripted otherwise.
class PeerDouble : public RecordingServer {
public:
    PeerDouble();

    // "127.0.0.1:port", the form a peer printer keeps.
    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }

    // A printers answer listing the given "<printer>...</printer>" elements.
    static std::string printersAnswer(const std::string& printersXml);
    static std::string newJobAnswer(const std::string& jobId);

protected:
    std::string keyFor(const std::string& method, const std::string& path,
                       const std::string& body) const override;
};
