/*
 * Acts as a peer that shares printers: keyFor reduces each request to the key its answer is
 * scripted under, and two helpers build XML bodies.
 */
#include "PeerDouble.h"

PeerDouble::PeerDouble() {
    setAnswer("post", {200, "", "text/plain"});
}

std::string PeerDouble::keyFor(const std::string& method, const std::string& path, const std::string&) const {
    if (method == "GET" && path == "/printers") return "printers";
    if (method == "POST" && path == "/newjob") return "newjob";
    if (method == "POST" && path == "/post") return "post";
    // Other requests are keyed by method and path, such as "GET /other".
    return method + " " + path;
}

std::string PeerDouble::printersAnswer(const std::string& printersXml) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><response><printers>" + printersXml +
           "</printers></response>";
}

std::string PeerDouble::newJobAnswer(const std::string& jobId) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><response><job id=\"" + jobId + "\"/></response>";
}
