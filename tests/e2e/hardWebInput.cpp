// The web screen in the program's real window: a page's form filled in with the mouse and the
// keyboard, and the program's own end (SIGTERM) with its browser running.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "E2EHarness.h"
#include "WebFixtureServer.h"

namespace {

// The browsers the program started: its children named after the engine.
std::vector<int> browsersOf(int parent) {
    std::vector<int> found;
    DIR* d = opendir("/proc");
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string name = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && name.rfind("chromium", 0) == 0 && state != "Z") found.push_back(pid);
    }
    closedir(d);
    return found;
}

class HardWeb : public ::testing::Test {
protected:
    // The web screen with the page at `path` loaded; answers the page's place in the window.
    std::optional<e2e::ShownView> openPage(e2e::App& app, const std::string& path, const std::string& title) {
        if (!app.clickText("Web page")) return std::nullopt;
        if (!app.waitFor("Address", "field")) return std::nullopt;
        address = "127.0.0.1:" + std::to_string(web.port()) + path;
        if (!app.type(address) || !app.key("Return")) return std::nullopt;
        if (!app.waitFor(title, "title")) return std::nullopt;
        return app.waitFor("", "input");
    }

    TempHome home;
    WebFixtureServer web{std::string(KESTROVA_FIXTURES) + "/web"};
    std::string address;
};

// A click in the page's field gives it the focus, the keys typed go into it, and Return
// sends its form: the address the page went to carries the text typed. On a phone and on a
// tablet, where the page lies elsewhere in the window.
TEST_F(HardWeb, AFormOfThePageIsFilledInWithTheMouseAndTheKeyboard) {
    for (std::string size : {"phone", "tablet"}) {
        SCOPED_TRACE(size);
        e2e::App app(
            {.name = "hard-web-form-" + size,
             .args = size == "tablet" ? std::vector<std::string>{"--tablet"} : std::vector<std::string>{},
             .home = home.path()});
        ASSERT_TRUE(app.started()) << app.log();
        auto page = openPage(app, "/search.html", "Search");
        ASSERT_TRUE(page) << app.viewsText();
        EXPECT_GT(page->y, 60) << "the page lies below the bar and the address field";
        app.screenshot("01-loaded");
        // The field is at 10,10 (200 x 30) in the page, one CSS pixel a point.
        ASSERT_TRUE(app.click(page->x + 60, page->y + 25));
        ASSERT_TRUE(app.type("kestrova"));
        app.screenshot("02-typed");
        ASSERT_TRUE(app.key("Return"));
        EXPECT_TRUE(app.waitFor("Page B", "title")) << app.viewsText();
        EXPECT_TRUE(
            app.find("http://" + address.substr(0, address.find('/')) + "/b.html?q=kestrova", "field"))
            << app.viewsText();
        app.screenshot("03-sent");
        int status = app.stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << app.log();
    }
}

// SIGTERM while a page is shown: the program ends normally and takes its browser with it.
TEST_F(HardWeb, SigtermWithTheBrowserRunningEndsTheProgramAndItsBrowser) {
    e2e::App app({.name = "hard-web-sigterm", .home = home.path()});
    ASSERT_TRUE(app.started()) << app.log();
    ASSERT_TRUE(openPage(app, "/a.html", "Page A")) << app.viewsText();
    auto browsers = browsersOf(app.pid());
    ASSERT_EQ(browsers.size(), 1u) << "the program's browser";
    int browser = browsers[0];
    EXPECT_GT(processGroupMembers(browser).size(), 1u) << "the browser and its helpers";
    int status = app.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << app.log();
    EXPECT_TRUE(e2e::waitUntil([&] { return processGroupMembers(browser).empty(); }, 10))
        << "browser processes left after the program's end";
    EXPECT_EQ(app.log().find("crashed"), std::string::npos) << app.log();
}

}  // namespace
