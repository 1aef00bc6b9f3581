#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Loopback.h"
#include "RunLoopUntil.h"
#include "WebFixtureServer.h"
#include "platform/foundation/Paths.h"
#include "platform/web/WebView.h"

// What a web view told its delegate, in order: "start", "finish", "fail <code>",
// "should <type> <url>".
class RecordingWebDelegate : public platform::WebViewDelegate {
public:
    bool shouldStartLoadWithRequest(platform::WebView&, const platform::UrlRequest& request,
                                    platform::WebViewNavigationType type) override {
        events.push_back("should " + std::to_string(static_cast<int>(type)) + " " + request.url());
        return true;
    }
    void webViewDidStartLoad(platform::WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(platform::WebView&) override { events.push_back("finish"); }
    void didFailLoadWithError(platform::WebView&, const platform::WebError& error) override {
        events.push_back("fail " + std::to_string(error.code));
        errors.push_back(error);
    }
    int count(const std::string& e) const {
        int n = 0;
        for (auto& x : events) n += x == e;
        return n;
    }
    int ended() const {
        int n = 0;
        for (auto& x : events) n += x == "finish" || x.rfind("fail", 0) == 0;
        return n;
    }
    std::vector<std::string> events;
    std::vector<platform::WebError> errors;
};

// Names the unknown test host as not found inside the browser, so that no lookup leaves the machine.
inline void useTestHostRules() {
    setenv("KESTROVA_CHROMIUM_FLAGS", "--host-resolver-rules=MAP *.invalid ~NOTFOUND", 1);
}

inline std::string webFixtures() {
    return std::string(KESTROVA_FIXTURES) + "/web";
}

// Stops the shared browser and checks that none of its processes is left.
inline void stopBrowserAndCheckNoneLeft() {
    int pid = platform::WebView::browserPid();
    platform::WebView::stopBrowser();
    if (pid <= 0) return;
    EXPECT_TRUE(processGroupMembers(pid).empty()) << "browser processes left in group " << pid;
    EXPECT_NE(kill(pid, 0), 0) << "browser " << pid << " still runs";
}

// Where tests write pictures for review: test-output/ in the build tree.
inline std::string testOutputFile(const std::string& name) {
    std::filesystem::path dir =
        std::filesystem::path(platform::Paths::resources()) / ".." / ".." / "test-output";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / name).string();
}
