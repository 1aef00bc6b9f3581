/*
 * Drives the web, help and about screens much as a user would, against a local server, and checks
 * titles, buttons, alerts and addresses. show() puts a controller into a navigation controller and
 * a window; the test then types, taps or calls a button's handler and waits in the run loop, since
 * loads and page scripts finish later than the call that starts them. Alerts go into a list that
 * the tests can read. HelpTest adds a substitute for the system browser that writes down what it
 * was asked to open.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "AboutController.h"
#include "HelpController.h"
#include "Interfaces.h"
#include "PrintManager.h"
#include "Profile.h"
#include "TempHome.h"
#include "Utils.h"
#include "WebController.h"
#include "WebTestSupport.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Wait.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

using platform::Rect;

namespace {

class WebScreensTest : public ::testing::Test {
protected:
    // HelpTest inherits this and TearDownTestSuite(), so both run again around its own suite.
    static void SetUpTestSuite() {
        useTestHostRules();
        registerApplicationInterfaces();
    }
    static void TearDownTestSuite() { stopBrowserAndCheckNoneLeft(); }

    void SetUp() override {
        platform::Keychain::setShared(
            std::make_shared<platform::Keychain>(platform::Keychain::Backend::MemoryOnly));
        profile = std::make_shared<Profile>();
        printManager = std::make_shared<PrintManager>();
        // The lambda captures this, so TearDown has to take the presenter away before the fixture
        // is destroyed. An alert is stored as one string with the title first, which is why the
        // checks look for "Error: ...".
        Utils::setAlertPresenter([this](const std::string& message, const std::string& title) {
            alerts.push_back(title + ": " + message);
        });
    }
    void TearDown() override {
        Utils::setAlertPresenter(nullptr);
        printManager.reset();
        profile.reset();
        platform::Keychain::setShared(nullptr);
    }
    // A screen in the navigation controller of a window of its own.
    template <class T>
    std::shared_ptr<T> show(std::shared_ptr<T> c) {
        // The fixture keeps nav and window alive for the rest of the test; a second call replaces
        // them. The view gets its frame and its place in the window before layoutIfNeeded(), so
        // frames can be read and points tapped as soon as this returns.
        nav = platform::NavigationController::create(c);
        window = std::make_shared<platform::Window>(Rect{0, 0, 320, 480});
        window->makeKeyAndVisible();
        nav->view()->setFrame(window->applicationFrame());
        window->addSubview(nav->view());
        nav->viewMovedToWindow(true);
        window->layoutIfNeeded();
        return c;
    }
    std::shared_ptr<WebController> webScreen() { return show(std::make_shared<WebController>()); }
    void go(WebController& c, const std::string& text) {
        c.txtUrl()->setText(text);
        c.txtUrl()->pressReturn();
    }
    bool idle(WebController& c, double seconds = 10) {
        // Both the screen's request count and the view's own flag have to be down. This alone does
        // not prove that a load took place, so a test that depends on its start waits for
        // requestCount() > 0 first.
        return runLoopUntil([&] { return c.requestCount() == 0 && !c.webView()->isLoading(); }, seconds);
    }
    void render(const std::string& name) {
        // A condition that is never true makes the wait last its full time while the run loop
        // keeps working, so the result is dropped. The tests use the same call wherever late
        // events should get the chance to arrive.
        runLoopUntil([] { return false; }, 0.4);
        platform::Renderer::renderToPNG(*window, testOutputFile(name));
    }

    TempHome home;
    WebFixtureServer server{webFixtures()};
    std::vector<std::string> alerts;
    std::shared_ptr<platform::NavigationController> nav;
    std::shared_ptr<platform::Window> window;
};

TEST_F(WebScreensTest, BeforeTheFirstAddress) {
    auto c = webScreen();
    EXPECT_EQ(c->title(), "blank page");
    EXPECT_FALSE(c->btnPrint()->enabled());
    EXPECT_TRUE(c->btnStopReload()->hidden());
    EXPECT_TRUE(c->activityIndicator()->hidden());
    EXPECT_TRUE(c->txtUrl()->isFirstResponder());
    // With the stop button hidden, the field takes the whole width: 320 - 2 * 6 = 308.
    EXPECT_EQ(c->txtUrl()->frame(), (Rect{6, 6, 308, 31}));
    EXPECT_EQ(c->navigationItem()->leftBarButtonItem(), c->btnPrint());
    EXPECT_EQ(c->navigationItem()->rightBarButtonItem(), c->btnCancel());
    EXPECT_EQ(c->webPageProvider()->webView(), c->webView());
}

TEST_F(WebScreensTest, AddressesAreCompletedLoadedAndTheScriptsRunOnceAfterTheLastLoad) {
    auto c = webScreen();
    std::string host = "127.0.0.1:" + std::to_string(server.port());
    struct Case {
        std::string typed, loaded, title;
    } cases[] = {
        {host + "/frames.html", "http://" + host + "/frames.html", "Frames"},
        {"http://" + host + "/a.html", "http://" + host + "/a.html", "Page A"},
    };
    for (auto& k : cases) {
        go(*c, k.typed);
        EXPECT_EQ(c->title(), k.loaded);
        EXPECT_FALSE(c->btnStopReload()->hidden());
        EXPECT_TRUE(c->btnPrint()->enabled());
        EXPECT_FALSE(c->txtUrl()->isFirstResponder());
        ASSERT_TRUE(runLoopUntil([&] { return c->requestCount() > 0; }, 10));
        EXPECT_FALSE(c->activityIndicator()->hidden());
        EXPECT_EQ(c->btnStopReload()->imageForState(platform::ControlStateNormal),
                  platform::Image::named("web_stop.png"));
        ASSERT_TRUE(idle(*c));
        runLoopUntil([] { return false; }, 0.3);
        EXPECT_EQ(c->title(), k.title);
        EXPECT_EQ(c->txtUrl()->text(), k.loaded);
        EXPECT_EQ(c->webView()->request()->url(), k.loaded);
        EXPECT_TRUE(c->activityIndicator()->hidden());
        EXPECT_EQ(c->btnStopReload()->imageForState(platform::ControlStateNormal),
                  platform::Image::named("web_refresh.png"));
        EXPECT_EQ(c->btnStopReload()->imageForState(platform::ControlStateHighlighted),
                  platform::Image::named("web_refresh_hlt.png"));
        // Three frames loaded; the scripts ran once, after the last.
        EXPECT_EQ(c->webView()->stringByEvaluatingJavaScriptFromString(
                      "String(document.querySelectorAll('meta[name=viewport]').length)"),
                  "1");
    }
    platform::Rect f = c->txtUrl()->frame();
    // Now that the button shows, the field's right edge stops 4 points short of it instead of
    // running to the margin of the screen.
    EXPECT_EQ(f.width(), c->btnStopReload()->frame().x() - f.x() - 4);
    EXPECT_TRUE(alerts.empty());
    render("web-screen.png");
}

TEST_F(WebScreensTest, OtherTargetsAndNewWindowsStayInTheSameView) {
    auto c = webScreen();
    go(*c, server.url("/popup.html"));
    ASSERT_TRUE(idle(*c));
    runLoopUntil([] { return false; }, 0.3);
    // The screen's scripts have rewritten the link's target by now, so the click below is an
    // ordinary load in this view.
    EXPECT_EQ(c->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('blank').target"),
              "_self");
    c->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('blank').click()");
    ASSERT_TRUE(runLoopUntil([&] { return c->title() == "Page B"; }, 10));
    EXPECT_EQ(c->txtUrl()->text(), server.url("/b.html"));
    // The first click left this page, so it has to be loaded again before its other element can be
    // tried.
    go(*c, server.url("/popup.html"));
    ASSERT_TRUE(idle(*c));
    runLoopUntil([] { return false; }, 0.3);
    c->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('open').click()");
    ASSERT_TRUE(runLoopUntil([&] { return c->title() == "Page A"; }, 10));
    EXPECT_EQ(c->webView()->request()->url(), server.url("/a.html"));
}

// The page takes input as the window host hands it on: touches in window points (the view
// lies below the bar and the address field), text and keys to the first responder. A click
// in a field focuses it and typing goes into it; a click elsewhere takes the focus away; a
// tap on a link follows it.
TEST_F(WebScreensTest, AClickInThePageFocusesItsFieldAndTypingGoesIntoIt) {
    auto c = webScreen();
    go(*c, server.url("/form.html"));
    ASSERT_TRUE(idle(*c));
    auto web = c->webView();
    ASSERT_TRUE(runLoopUntil([&] { return web->displayedFrame() != nullptr; }, 10));
    // A click sent the moment a new document is first drawn was lost by the engine in about
    // half the runs on a loaded machine; a person's first click comes later than that.
    runLoopUntil([] { return false; }, 0.5);
    auto page = [&](const char* script) { return web->stringByEvaluatingJavaScriptFromString(script); };
    // An element without an id yields its tag name, so a page with nothing focused reads BODY
    // rather than an empty string.
    const char* focused = "document.activeElement.id || document.activeElement.tagName";
    // In the page (CSS pixels, one a point): the field at 10,10 200x30, the link at 10,60 100x30.
    platform::Rect view = web->frameInWindow();
    ASSERT_GT(view.y(), 40.0f) << "the view lies below the bar and the field";
    // The window takes points in its own coordinates, so the view's origin is added. That origin
    // was read once: the taps are right as long as the view stays where it is.
    auto tap = [&](float x, float y) {
        platform::Point p{view.x() + x, view.y() + y};
        window->touchDown(p);
        window->touchUp(p);
    };
    // 150,25 is inside the field, which spans 10 to 210 across and 10 to 40 down. Further below,
    // 250,200 misses both the field and the link, and 40,75 hits the link, which spans 10 to 110
    // and 60 to 90.
    tap(150, 25);
    EXPECT_TRUE(web->isFirstResponder());
    ASSERT_TRUE(runLoopUntil([&] { return page(focused) == "q"; }, 10)) << page(focused);
    window->typeText("hello");
    window->typeText(" w\u00f6rld");
    // Takes off one character, the final d, so the field is left with ten of the eleven typed.
    window->pressBackspace();
    EXPECT_TRUE(
        runLoopUntil([&] { return page("document.getElementById('q').value") == "hello w\u00f6rl"; }, 10))
        << page("document.getElementById('q').value");
    tap(250, 200);
    EXPECT_TRUE(runLoopUntil([&] { return page(focused) == "BODY"; }, 10)) << page(focused);
    tap(40, 75);
    ASSERT_TRUE(runLoopUntil([&] { return c->title() == "Page B"; }, 10));
    EXPECT_EQ(c->txtUrl()->text(), server.url("/b.html"));
}

// A link to a file that the engine would download, or its address typed: the page shown
// stays, and so does its address in the field; one log line says the file was not taken.
TEST_F(WebScreensTest, ADownloadKeepsThePageShownAndItsAddress) {
    auto c = webScreen();
    const std::string page = server.url("/download.html"), file = server.url("/download");
    const struct {
        const char* how;
        std::function<void()> start;
    } cases[] = {
        {"a link",
         [&] {
             c->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('file').click()");
         }},
        {"the address typed", [&] { go(*c, file); }},
    };
    // The server's counter runs on through both cases, so the second has to rise above what the
    // first left; compared with 0, its wait would end at once.
    int hits = 0;
    for (auto& k : cases) {
        SCOPED_TRACE(k.how);
        go(*c, page);
        ASSERT_TRUE(idle(*c));
        runLoopUntil([] { return false; }, 0.3);
        ASSERT_EQ(c->title(), "Downloads");
        // Opened after the page has loaded and anew for each case, so the count below covers this
        // attempt alone.
        platform::LogCapture log;
        k.start();
        ASSERT_TRUE(runLoopUntil([&] { return server.hits("/download") > hits; }, 10));
        hits = server.hits("/download");
        ASSERT_TRUE(idle(*c));
        // A typed address stands in the field at first and has to change back, hence the wait. The
        // second look 0.3 s later catches a change that comes late.
        EXPECT_TRUE(runLoopUntil([&] { return c->txtUrl()->text() == page; }, 5)) << c->txtUrl()->text();
        runLoopUntil([] { return false; }, 0.3);
        EXPECT_EQ(c->txtUrl()->text(), page);
        EXPECT_EQ(c->webView()->request()->url(), page);
        EXPECT_EQ(c->webView()->stringByEvaluatingJavaScriptFromString("document.title"), "Downloads");
        // gtest evaluates what is streamed after a check just when the check fails, so alerts[0]
        // is not read from an empty list.
        EXPECT_TRUE(alerts.empty()) << alerts[0];
        int lines = 0;
        for (const auto& line : log.lines()) lines += line.find(file + " not taken") != std::string::npos;
        EXPECT_EQ(lines, 1) << "one line for the file not taken";
    }
}

TEST_F(WebScreensTest, StopReloadAndFailures) {
    auto c = webScreen();
    go(*c, server.url("/slow"));
    ASSERT_TRUE(runLoopUntil([&] { return c->requestCount() > 0; }, 10));
    // The same button stops a running load and, once the screen is idle, reloads. A stop asked for
    // by the user must raise no alert, although the load did not complete.
    c->btnStopReload_Touched();
    ASSERT_TRUE(idle(*c, 5));
    runLoopUntil([] { return false; }, 0.3);
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(c->activityIndicator()->hidden());
    int before = server.hits("/slow");
    c->btnStopReload_Touched();

    ASSERT_TRUE(runLoopUntil([&] { return server.hits("/slow") > before; }, 10));
    // Print during a load stops it first, then prints what the view shows.
    c->btnPrint_Touched();
    // Checked without a wait in between: the handler itself has to have stopped the load by the
    // time it returns.
    EXPECT_FALSE(c->webView()->isLoading());
    EXPECT_EQ(printManager->pageProvider(), c->webPageProvider());
    ASSERT_TRUE(idle(*c, 5));
    runLoopUntil([] { return false; }, 0.3);
    EXPECT_TRUE(alerts.empty());

    go(*c, "127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/");
    // With no listener on the port the connection fails for real, unlike the stops above, so this
    // time an alert must come, and the request count must still return to 0.
    ASSERT_TRUE(runLoopUntil([&] { return !alerts.empty(); }, 10));
    EXPECT_NE(alerts[0].find("Error: Could not connect to the server"), std::string::npos) << alerts[0];
    EXPECT_EQ(c->requestCount(), 0);
}

// The page given up while the screen waits for it (the user left): no alert; the reload button
// then loads the page afresh, and a click reaches the new page, though the one sent to the page
// that looped was never answered.
TEST_F(WebScreensTest, APageGivenUpLoadsAfreshOnReloadAndTakesClicks) {
    auto c = webScreen();
    go(*c, server.url("/search.html"));
    ASSERT_TRUE(idle(*c));
    auto web = c->webView();
    ASSERT_TRUE(runLoopUntil([&] { return web->displayedFrame() != nullptr; }, 10));
    runLoopUntil([] { return false; }, 0.5);
    platform::Rect view = web->frameInWindow();
    auto tap = [&](float x, float y) {
        platform::Point p{view.x() + x, view.y() + y};
        window->touchDown(p);
        window->touchUp(p);
    };
    auto page = [&](const char* script) { return web->stringByEvaluatingJavaScriptFromString(script); };
    // The timer lets this call return its 1 before the page locks up. The endless loop starts 100
    // ms later, and the 0.3 s wait makes sure that it is running when the tap is sent.
    page("setTimeout(function () { for (;;) {} }, 100); 1");
    runLoopUntil([] { return false; }, 0.3);
    tap(250, 200);
    // The next line blocks on a page that cannot answer, so the way out has to be scheduled before
    // it: 0.3 s later the run loop calls giveUp(), and the evaluation comes back with an empty
    // string.
    platform::RunLoop::main().performAfter(0.3, [] { platform::Wait::giveUp(); });
    EXPECT_EQ(page("document.title"), "");
    runLoopUntil([] { return false; }, 0.3);
    EXPECT_TRUE(alerts.empty());

    c->btnStopReload_Touched();
    // Waiting for the request first keeps idle() from being satisfied by the state before the
    // reload.
    ASSERT_TRUE(runLoopUntil([&] { return c->requestCount() > 0; }, 5));
    ASSERT_TRUE(idle(*c));
    EXPECT_EQ(page("document.title"), "Search");
    ASSERT_TRUE(runLoopUntil([&] { return web->displayedFrame() != nullptr; }, 10));
    runLoopUntil([] { return false; }, 0.5);
    tap(150, 25);
    EXPECT_TRUE(runLoopUntil([&] { return page("document.activeElement.id") == "q"; }, 10))
        << page("document.activeElement.tagName");
    EXPECT_TRUE(alerts.empty());
}

// The system browser: a stand-in xdg-open on PATH records its arguments.
class HelpTest : public WebScreensTest {
protected:
    void SetUp() override {
        WebScreensTest::SetUp();
        bin = home.path() + "/bin";
        mkdir(bin.c_str(), 0755);
        record = home.path() + "/opened.txt";
        std::ofstream script(bin + "/xdg-open");
        // The script appends the number of its arguments and then each argument on a line of its
        // own. One address thus gives a line "1" and the address, while an address split in two
        // would give "2" and fail the comparison.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" << record << "'\n";
        // Closed before it is run: the text is then complete on disk, and Linux refuses to execute
        // a file that is still open for writing.
        script.close();
        chmod((bin + "/xdg-open").c_str(), 0755);
        oldPath = std::getenv("PATH");
        // bin goes first, so the lookup finds this xdg-open ahead of an installed one. PATH
        // belongs to the whole process, so TearDown has to put the old value back.
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        WebScreensTest::TearDown();
    }
    // Waits up to 5 s for the record, and an empty file does not count, since the shell creates it
    // before printf writes. A further 0.2 s lets a second, unwanted call show up as well. Removing
    // the file at the end means that the next call returns just what was opened since; if nothing
    // was opened, the result is an empty string.
    std::string opened() {
        runLoopUntil(
            [&] {
                std::ifstream in(record);
                return in.good() && in.peek() != EOF;
            },
            5);
        runLoopUntil([] { return false; }, 0.2);
        std::ifstream in(record);
        std::stringstream s;
        s << in.rdbuf();
        std::remove(record.c_str());
        return s.str();
    }
    std::string bin, record, oldPath;
};

TEST_F(HelpTest, TopicsMapToPagesAndOthersOpenNothing) {
    auto root = show(std::make_shared<RotatingViewController>());
    struct Case {
        int topic;
        const char* page;
    } cases[] = {{0, "iphone-clipboard"},
                 {1, "iphone-findprinter"},
                 {2, "iphone-generic-driver"},
                 {3, "iphone-printers"},
                 {7, nullptr},
                 {-1, nullptr}};
    // root stays at the bottom of the stack. A known topic pushes a second controller, popped
    // again so that the next case starts from one; topics 7 and -1 must leave the size at 1.
    for (auto& k : cases) {
        HelpController::openHelpTopic(k.topic, nav);
        if (!k.page) {
            EXPECT_EQ(nav->viewControllers().size(), 1u) << k.topic;
            continue;
        }
        ASSERT_EQ(nav->viewControllers().size(), 2u) << k.topic;
        auto help = std::dynamic_pointer_cast<HelpController>(nav->topViewController());
        ASSERT_TRUE(help);
        EXPECT_EQ(help->startUrl(), std::string("https://www.kestrova.example/help?topic=") + k.page);
        nav->popViewControllerAnimated(false);
    }
}

TEST_F(HelpTest, ShowsThePageAndOpensItInTheSystemBrowser) {
    auto help = std::make_shared<HelpController>();
    // Set before show(), because the checks right after it expect the load to be under way.
    help->setStartUrl(server.url("/frames.html"));
    show(help);
    EXPECT_EQ(help->title(), "Help");
    ASSERT_TRUE(help->btnSafari());
    EXPECT_EQ(help->btnSafari()->title(), "Open in Safari");
    EXPECT_FALSE(help->activityView()->hidden());
    ASSERT_TRUE(runLoopUntil([&] { return help->activityView()->hidden(); }, 10));
    runLoopUntil([&] { return !help->webView()->isLoading(); }, 10);
    EXPECT_TRUE(help->activityIndicator()->hidden());
    render("help-screen.png");
    help->btnSafari_Touched();
    EXPECT_EQ(opened(), "1\n" + server.url("/frames.html") + "\n");
    // A link followed inside the page: that page is opened, not the topic's.
    help->webView()->loadRequest(platform::UrlRequest(server.url("/b.html")));
    ASSERT_TRUE(runLoopUntil([&] { return help->webView()->request()->url() == server.url("/b.html"); }, 10));
    // The loading view is for the first page; a later load must not cover the page again.
    EXPECT_TRUE(help->activityView()->hidden());
    help->btnSafari_Touched();
    EXPECT_EQ(opened(), "1\n" + server.url("/b.html") + "\n");
}

// Offline or unanswered, the help page says why in the common error alert, as the web
// screen does, and no longer shows "Loading...".
TEST_F(HelpTest, APageThatCannotLoadIsReported) {
    auto help = std::make_shared<HelpController>();
    help->setStartUrl("http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) +
                      "/help?topic=iphone-index");
    auto started = std::chrono::steady_clock::now();
    show(help);
    ASSERT_TRUE(runLoopUntil([&] { return !alerts.empty(); }, 20)) << "no message for a failed load";
    std::printf("help load against a closed port reported after %.2f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    // The wait ends at the first alert, so this also makes sure that the same failure was not
    // reported twice by then.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("Error: Could not connect to the server"), std::string::npos) << alerts[0];
    EXPECT_TRUE(help->activityIndicator()->hidden());
    EXPECT_TRUE(help->activityView()->hidden());
}

TEST_F(HelpTest, WithoutAnAddressTheIndexPageIsOpened) {
    auto help = std::make_shared<HelpController>();
    auto web = std::make_shared<platform::WebView>(Rect{0, 0, 320, 416});
    // The view is handed over directly and the screen is not shown, so no load has given it an
    // address that the button could open.
    help->setWebView(web);
    // No request yet: the index page.
    help->btnSafari_Touched();
    EXPECT_EQ(opened(), "1\nhttps://www.kestrova.example/help?topic=iphone-index\n");
}

TEST_F(HelpTest, AboutShowsTitleAndVersionAndOpensTheSite) {
    auto about = show(std::make_shared<AboutController>());
    EXPECT_EQ(about->title(), "About");
    ASSERT_TRUE(about->lTitle());
    ASSERT_TRUE(about->lVersion());
    EXPECT_EQ(about->lTitle()->text(), "Kestrova Corvial");
    // The expected text is built from the bundle's version, so a new version needs no change here.
    EXPECT_EQ(about->lVersion()->text(), "Version " + platform::Paths::bundleVersion());
    render("about-screen.png");
    about->btnOpenWebsite_Touched();
    EXPECT_EQ(opened(), "1\nhttps://www.kestrova.example\n");
}

}  // namespace
