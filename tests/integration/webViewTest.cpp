/*
 * Runs a web view against a local fixture server and checks what it reports to its delegate, what
 * scripts answer, and what remains when the browser stops. A test starts a load, turns the run
 * loop until the delegate's recorded events show the state it waits for, then questions the page.
 * Events are plain strings such as "should 5 <url>", "start", "finish" and "fail -999", so their
 * order and number can be compared directly. The browser's process id and its stop are static on
 * WebView, not tied to one view, so some tests stop it first to get a new start. The process tests
 * run this same executable again as a child, which hands back its browser's id through a file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "WebTestSupport.h"
#include "XvfbDisplay.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Wait.h"
#include "platform/ui/Application.h"

using platform::WebErrorCancelled;
using platform::WebView;

namespace {

// Each test gets its own server, view and delegate, while the browser is stopped once, after the
// suite's last test.
class WebViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useTestHostRules(); }
    static void TearDownTestSuite() { stopBrowserAndCheckNoneLeft(); }

    void SetUp() override {
        view = std::make_shared<WebView>(platform::Rect{0, 0, 400, 300});
        delegate = std::make_shared<RecordingWebDelegate>();
        view->setDelegate(delegate);
    }
    // True means that the load ended, not that it succeeded: a failure counts as an end too, which
    // the test of unreachable addresses relies on. Both conditions are needed. When a newer load
    // cancels an older one, the older one's failure already raises the count, and only isLoading()
    // keeps the wait going until the new page is done.
    bool load(const std::string& url) {
        // Taken before the request, so that an end reported from within loadRequest still counts.
        size_t before = delegate->ended();
        view->loadRequest(platform::UrlRequest(url));
        return runLoopUntil(
            [&] { return delegate->ended() > static_cast<int>(before) && !view->isLoading(); }, 20);
    }
    // Lets late events arrive, so that a test sees everything the view reports.
    void settle(double seconds = 0.3) {
        // The condition is never true, so the whole time passes with the run loop turning. Checks
        // made afterwards can then show that no second end or extra start came in.
        runLoopUntil([] { return false; }, seconds);
    }

    // Declared first and so destroyed last: the server is still there when the fixture lets go of
    // its view and delegate.
    WebFixtureServer server{webFixtures()};
    std::shared_ptr<WebView> view;
    // load() counts ends on this object, so a test that gives the view another delegate must
    // replace this pointer as well.
    std::shared_ptr<RecordingWebDelegate> delegate;
};

TEST_F(WebViewTest, LoadsAPageAndAnswersScriptsAsText) {
    ASSERT_TRUE(load(server.url("/a.html")));
    EXPECT_EQ(delegate->count("start"), 1);
    EXPECT_EQ(delegate->count("finish"), 1);
    // The delegate is asked before the load starts. The number is the navigation type, here 5 for
    // a load the program itself requested.
    EXPECT_EQ(delegate->events.front(), "should 5 " + server.url("/a.html"));
    ASSERT_TRUE(view->request());
    EXPECT_EQ(view->request()->url(), server.url("/a.html"));
    // Numbers and booleans come back as their text. An object, undefined, null, a thrown error and
    // an unknown name all give the empty string, so an empty answer alone does not tell a failed
    // script from one without a value.
    struct Case {
        const char* script;
        const char* answer;
    } cases[] = {
        {"document.title", "Page A"},
        {"1 + 2", "3"},
        {"1.5", "1.5"},
        {"3 > 2", "true"},
        {"({a: 1})", ""},
        {"undefined", ""},
        {"null", ""},
        {"throw new Error('x')", ""},
        {"innerWidth", "400"},
        {"no_such_name", ""},
        {"'caf\\u00e9'", "café"},
    };
    for (auto& c : cases)
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(c.script), c.answer) << c.script;
    // The frame is the viewport.
    view->setFrame({0, 0, 333, 222});
    // Asked straight after setFrame with no wait between, so the new size must already hold for
    // the next script.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("innerWidth + 'x' + innerHeight"), "333x222");
}

TEST_F(WebViewTest, SnapshotShowsThePageAtBoundsSize) {
    ASSERT_TRUE(load(server.url("/a.html")));
    // The origin 50, 60 must not shift the picture: the image covers the view's own bounds, 200 x
    // 120, starting at the page's top left.
    view->setFrame({50, 60, 200, 120});
    auto image = view->snapshot();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 200);
    EXPECT_EQ(image->pixelHeight(), 120);
    // The red box is 100 x 50 at the top left, the rest white.
    EXPECT_EQ(image->pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
    // Pixels count from 0, so (99, 49) is the last one inside the 100 x 50 box. The mask keeps the
    // low 24 bits, leaving the top byte out of the comparison.
    EXPECT_EQ(image->pixel(99, 49) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image->pixel(150, 20) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image->pixel(10, 100) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(WebViewTest, StopDuringASlowPageEndsItAsCancelled) {
    // load() would not do here, as it waits for the end, and this load has to be stopped halfway.
    view->loadRequest(platform::UrlRequest(server.url("/slow")));
    // Stopping only after "start" makes sure that a load already reported is being cancelled,
    // which then owes the delegate exactly one end.
    ASSERT_TRUE(runLoopUntil([&] { return delegate->count("start") == 1; }, 10));
    ASSERT_TRUE(view->isLoading());
    view->stopLoading();
    ASSERT_TRUE(runLoopUntil([&] { return delegate->ended() == 1; }, 5));
    // Leaves time for a second end; the count must still be 1 afterwards.
    settle();
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(delegate->count("fail " + std::to_string(WebErrorCancelled)), 1);
    EXPECT_EQ(delegate->count("finish"), 0);
    EXPECT_EQ(delegate->ended(), 1);
}

TEST_F(WebViewTest, ANewerLoadCancelsTheOneInProgress) {
    view->loadRequest(platform::UrlRequest(server.url("/slow")));
    ASSERT_TRUE(runLoopUntil([&] { return delegate->count("start") == 1; }, 10));
    ASSERT_TRUE(load(server.url("/b.html")));
    settle();
    // Two starts are matched by two ends: the slow page's cancelled failure and the finish of
    // b.html.
    EXPECT_EQ(delegate->count("fail " + std::to_string(WebErrorCancelled)), 1);
    EXPECT_EQ(delegate->count("finish"), 1);
    EXPECT_EQ(delegate->count("start"), 2);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Page B");
}

TEST_F(WebViewTest, ReloadFetchesThePageAgain) {
    ASSERT_TRUE(load(server.url("/b.html")));
    // A property set on window lasts only as long as its document. Finding it undefined after the
    // reload shows that the page was built anew, and the second hit on the server shows that it
    // was requested again.
    view->stringByEvaluatingJavaScriptFromString("window.marker = 'old'");
    view->reload();
    ASSERT_TRUE(runLoopUntil([&] { return delegate->count("finish") == 2 && !view->isLoading(); }, 10));
    EXPECT_EQ(server.hits("/b.html"), 2);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("typeof window.marker"), "undefined");
    // A reload asks the delegate with type 3, unlike the 5 of the first request.
    EXPECT_NE(
        std::find(delegate->events.begin(), delegate->events.end(), "should 3 " + server.url("/b.html")),
        delegate->events.end());
}

TEST_F(WebViewTest, UnreachableAddressesFailWithAReadableReason) {
    // The first address is a loopback port with no listener, so the connection is refused. The
    // second uses the reserved top-level name "invalid", which does not resolve.
    struct Case {
        std::string url;
        const char* words;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/", "refused"},
        {"http://unknown-host.invalid/", "host name could not be found"},
    };
    for (auto& c : cases) {
        // The same view and delegate serve both cases, so the records are emptied to let each case
        // count its own single error.
        delegate->events.clear();
        delegate->errors.clear();
        ASSERT_TRUE(load(c.url)) << c.url;
        ASSERT_EQ(delegate->errors.size(), 1u) << c.url;
        EXPECT_NE(delegate->errors[0].code, WebErrorCancelled);
        EXPECT_NE(delegate->errors[0].localizedDescription.find(c.words), std::string::npos)
            << delegate->errors[0].localizedDescription;
        EXPECT_EQ(delegate->count("finish"), 0) << c.url;
        // The address tried stays the view's request.
        ASSERT_TRUE(view->request());
        EXPECT_EQ(view->request()->url(), c.url);
    }
}

TEST_F(WebViewTest, FramesReportTheirOwnLoadsAndTheMainFrameEndsLast) {
    ASSERT_TRUE(load(server.url("/frames.html")));
    settle();
    // The main page and the frames inside it each report a start and a finish, three of each in
    // all.
    EXPECT_EQ(delegate->count("start"), 3);
    EXPECT_EQ(delegate->count("finish"), 3);
    EXPECT_EQ(delegate->events.back(), "finish");
    // The frames asked before their loads, as other navigations.
    EXPECT_EQ(delegate->count("should 5 " + server.url("/a.html")), 1);
    // The view's request stays that of the main frame, although the frames loaded other addresses
    // after it.
    EXPECT_EQ(view->request()->url(), server.url("/frames.html"));
}

TEST_F(WebViewTest, NewWindowsOpenInTheSameView) {
    ASSERT_TRUE(load(server.url("/popup.html")));
    struct Case {
        const char* script;
        const char* path;
        const char* title;
    } cases[] = {
        {"document.getElementById('blank').click()", "/b.html", "Page B"},
        {"window.open('a.html', 'other')", "/a.html", "Page A"},
    };
    for (auto& c : cases) {
        // The case before has taken the view's only page elsewhere, so the page with the link is
        // loaded again.
        ASSERT_TRUE(load(server.url("/popup.html")));
        // Read after the page has loaded, so that its own finish is not taken for that of the new
        // window's page.
        int finished = delegate->count("finish");
        view->stringByEvaluatingJavaScriptFromString(c.script);
        ASSERT_TRUE(runLoopUntil(
            [&] {
                return delegate->count("finish") > finished && view->request()->url() == server.url(c.path);
            },
            10))
            << c.script;
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), c.title);
    }
}

// Navigations the page starts itself (a link, a script) ask the delegate before anything
// is fetched; a no leaves the page where it is, with no load reported.
TEST_F(WebViewTest, ThePagesOwnNavigationsAskTheDelegateAndARefusalKeepsThePage) {
    // Records like its base class but gives its own answer, so that one delegate can both refuse a
    // navigation and show that it was asked.
    class Refusing : public RecordingWebDelegate {
    public:
        std::string refused;  // a path this delegate says no to
        bool shouldStartLoadWithRequest(WebView& v, const platform::UrlRequest& request,
                                        platform::WebViewNavigationType type) override {
            // Called for the recording only; its answer is dropped.
            RecordingWebDelegate::shouldStartLoadWithRequest(v, request, type);
            // The match is on any part of the address, so refusing "/b.html" also refuses
            // "/b.html?script". An empty string refuses nothing.
            return refused.empty() || request.url().find(refused) == std::string::npos;
        }
    };
    auto refusing = std::make_shared<Refusing>();
    // Keeps load() counting on the delegate that the view now reports to.
    delegate = refusing;
    view->setDelegate(refusing);
    struct Case {
        const char* script;
        platform::WebViewNavigationType type;
        const char* path;
    } cases[] = {
        {"document.getElementById('link').click()", platform::WebViewNavigationType::LinkClicked, "/b.html"},
        {"location.href = 'b.html?script'", platform::WebViewNavigationType::Other, "/b.html?script"},
    };
    std::string should = "should ";
    for (bool allow : {false, true}) {
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(c.script) + (allow ? " allowed" : " refused"));
            refusing->refused.clear();
            ASSERT_TRUE(load(server.url("/form.html")));
            refusing->refused = allow ? "" : "/b.html";
            // Drops the events of loading the form page, so that the lists below can be compared
            // whole.
            refusing->events.clear();
            // The count grows over the cases, so each compares with the value before its own
            // script. The address with "?script" counts under the plain path as well.
            int hits = server.hits("/b.html");
            // For the second case this gives "should 5 " followed by the server's address of
            // /b.html?script.
            std::string asked = should + std::to_string(static_cast<int>(c.type)) + " " + server.url(c.path);
            view->stringByEvaluatingJavaScriptFromString(c.script);
            if (allow) {
                ASSERT_TRUE(
                    runLoopUntil([&] { return refusing->count("finish") == 1 && !view->isLoading(); }, 10));
                // The whole list is compared, so an extra question, start or failure would show up
                // too.
                EXPECT_EQ(refusing->events, (std::vector<std::string>{asked, "start", "finish"}));
                EXPECT_EQ(view->request()->url(), server.url(c.path));
                EXPECT_EQ(server.hits("/b.html"), hits + 1);
                continue;
            }
            // After the refusal, a navigation that is let through shows that the refused one
            // has had its chance.
            ASSERT_TRUE(runLoopUntil([&] { return refusing->count(asked) == 1; }, 10));
            view->stringByEvaluatingJavaScriptFromString("location.href = 'a.html'");
            ASSERT_TRUE(
                runLoopUntil([&] { return refusing->count("finish") == 1 && !view->isLoading(); }, 10));
            // The refused navigation leaves only its question behind: no start, no finish and no
            // failure. The remaining three events belong to a.html.
            EXPECT_EQ(
                refusing->events,
                (std::vector<std::string>{asked, should + "5 " + server.url("/a.html"), "start", "finish"}));
            EXPECT_EQ(view->request()->url(), server.url("/a.html"));
            EXPECT_EQ(server.hits("/b.html"), hits) << "the refused page was fetched";
        }
    }
}

TEST_F(WebViewTest, AlertsAndConfirmsDoNotHang) {
    ASSERT_TRUE(load(server.url("/alert.html")));
    EXPECT_EQ(delegate->count("finish"), 1);
    // With nobody there to press a button, confirm answers true.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("confirm('again?') ? 'yes' : 'no'"), "yes");
    // The script goes on after the alert, and the answer is the value of its last expression.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("alert('x'); document.title"), "Alert");
}

TEST_F(WebViewTest, ACrashedRendererFailsAndTheNextLoadStartsAfresh) {
    ASSERT_TRUE(load(server.url("/a.html")));
    delegate->events.clear();
    delegate->errors.clear();
    // An address built into Chromium that makes the renderer process crash on purpose.
    view->loadRequest(platform::UrlRequest("chrome://crash"));
    // A cancelled load may be reported on the way, so the wait passes over that code and goes on
    // until another error arrives.
    ASSERT_TRUE(runLoopUntil(
        [&] {
            for (auto& e : delegate->errors)
                if (e.code != WebErrorCancelled) return true;
            return false;
        },
        10));
    EXPECT_FALSE(delegate->errors.back().localizedDescription.empty());
    // Calls on the dead page answer at once.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "");
    EXPECT_EQ(view->snapshot(), nullptr);
    ASSERT_TRUE(load(server.url("/b.html")));
    EXPECT_EQ(delegate->events.back(), "finish");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Page B");
}

TEST_F(WebViewTest, AHungRendererAnswersWithinTheDeadlineAndIsReplaced) {
    ASSERT_TRUE(load(server.url("/a.html")));
    delegate->events.clear();
    // The script never returns, so only this limit of 1.5 seconds can end the call.
    view->setCallTimeout(1.5);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("for (;;) {}"), "");
    settle();
    // The page had finished loading long before, yet giving it up is reported as one more failure.
    EXPECT_EQ(delegate->count("fail -1001"), 1);
    // Later calls do not wait again on the stuck page.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("1"), "");
    ASSERT_TRUE(load(server.url("/b.html")));
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Page B");
}

// A call on a page that loops for ever, given up (the user left while it waited): it answers
// at once, the page is given up silently (a cancelled load, not "stopped responding"), later
// calls do not wait on it, and the next load starts a page afresh.
TEST_F(WebViewTest, AWaitGivenUpGivesUpThePageQuietly) {
    ASSERT_TRUE(load(server.url("/a.html")));
    delegate->events.clear();
    // Far above the 2.5 seconds allowed below, so a call that ended by its timeout would fail the
    // test.
    view->setCallTimeout(8);
    // Has to be arranged before the call, which blocks this thread. It can run only because the
    // call keeps the main run loop turning while it waits.
    platform::RunLoop::main().performAfter(0.3, [] { platform::Wait::giveUp(); });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("for (;;) {}"), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    // Started anew, so that the two calls on the abandoned page share a limit of half a second
    // between them.
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("1"), "");
    EXPECT_EQ(view->snapshot(), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    settle();
    // The list is emptied after the first load, so this one cancelled failure is everything
    // reported for the abandoned page.
    EXPECT_EQ(delegate->events, std::vector<std::string>{"fail -999"});
    ASSERT_TRUE(load(server.url("/b.html")));
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Page B");
}

// Given up while the engine starts (the user left before the first page): the load ends as
// cancelled, not as an engine that cannot start, and the next load starts the engine afresh.
TEST_F(WebViewTest, AWaitGivenUpWhileTheEngineStartsCancelsTheLoad) {
    // Without this, a browser left running by an earlier test would serve the load, and there
    // would be no engine start to interrupt.
    WebView::stopBrowser();
    platform::RunLoop::main().performAfter(0.05, [] { platform::Wait::giveUp(); });
    view->loadRequest(platform::UrlRequest(server.url("/a.html")));
    settle();
    // The question comes before the engine is needed, so it is recorded. No "start" follows,
    // because the load never got as far as a page.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"should 5 " + server.url("/a.html"), "fail -999"}));
    delegate->events.clear();
    ASSERT_TRUE(load(server.url("/b.html")));
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Page B");
}

// The program asked to end (SIGTERM, the window closed) while a call waits for a script
// that runs for five seconds: the call gives up at once rather than when the answer comes,
// so that the end is not held back; the view loads again afterwards.
TEST_F(WebViewTest, TheProgramsEndCutsAWaitingCallShort) {
    ASSERT_TRUE(load(server.url("/a.html")));
    // The timeout is 8 seconds and the script takes 5, so an answer within 2.5 seconds can come
    // from neither of them, only from the request to end.
    view->setCallTimeout(8);
    platform::RunLoop::main().performAfter(0.2, [] { platform::Application::shared()->terminate(); });
    auto start = std::chrono::steady_clock::now();
    // Left to run, the script would answer "1"; the empty string shows that the call gave up on
    // it.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(
                  "const t = Date.now(); while (Date.now() - t < 5000) {} 1"),
              "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    ASSERT_TRUE(load(server.url("/b.html")));
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Page B");
}

TEST_F(WebViewTest, HtmlTextIsShownWithoutABase) {
    view->loadHTMLString(
        "<html><head><title>Text</title></head><body><img src='a.png'><p>hi</p></body></html>", std::nullopt);
    ASSERT_TRUE(runLoopUntil([&] { return delegate->count("finish") == 1; }, 10));
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Text");
    // Without a base the document's address is about:blank, so the relative "a.png" has nothing to
    // be resolved against. The page finishes all the same.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("location.href"), "about:blank");
    EXPECT_EQ(delegate->count("start"), 1);
    // After a page of a site, the text gets none of that site's origin.
    ASSERT_TRUE(load(server.url("/a.html")));
    view->loadHTMLString("<p>second</p>", std::nullopt);
    // The three finishes are the first text, a.html and the second text.
    ASSERT_TRUE(runLoopUntil([&] { return delegate->count("finish") == 3; }, 10));
    settle();
    EXPECT_EQ(delegate->count("finish"), 3);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.body.innerText"), "second");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("location.origin"), "null");
}

TEST(WebBrowserProcess, IsStoppedWithNothingLeftAndStartsAgainOnNextUse) {
    WebFixtureServer server{webFixtures()};
    // The second round also shows that a browser starts again after the stop in the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "stopped while idle" : "stopped during a load");
        auto view = std::make_shared<WebView>(platform::Rect{0, 0, 200, 100});
        auto delegate = std::make_shared<RecordingWebDelegate>();
        view->setDelegate(delegate);
        view->loadRequest(platform::UrlRequest(server.url("/frames.html")));
        ASSERT_TRUE(runLoopUntil([&] { return delegate->count("finish") == 3; }, 20));
        if (round == 1) {
            view->loadRequest(platform::UrlRequest(server.url("/slow")));
            // The frames page gave three starts, so the fourth is the slow page, now in progress.
            ASSERT_TRUE(runLoopUntil([&] { return delegate->count("start") == 4; }, 10));
        }
        // The browser's process id also names its process group, through which its helper
        // processes are found.
        int pid = WebView::browserPid();
        ASSERT_GT(pid, 0);
        EXPECT_GT(processGroupMembers(pid).size(), 1u);
        // Created before the stop, so that it catches what is logged while the browser goes down.
        platform::LogCapture log;
        stopBrowserAndCheckNoneLeft();
        EXPECT_EQ(WebView::browserPid(), 0);
        // The page is gone with it: calls answer at once.
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("1"), "");
        // A stop on purpose is no crash: the load in progress is cancelled, nothing failed.
        EXPECT_TRUE(runLoopUntil([&] { return delegate->ended() == 3 + round; }, 5));
        // More time for late events, so that the exact counts below also rule out a second end.
        runLoopUntil([] { return false; }, 0.2);
        // The idle round expects no cancelled load and 3 ends. The other expects one cancelled
        // load and 4 ends.
        EXPECT_EQ(delegate->count("fail " + std::to_string(WebErrorCancelled)), round);
        EXPECT_EQ(delegate->ended(), 3 + round);
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.find("crash"), std::string::npos) << line;
            EXPECT_EQ(line.find("has ended"), std::string::npos) << line;
        }
    }
}

// Starts the child below, a program with a page in its browser; answers its process id and
// its browser's (0 when it started none).
std::pair<pid_t, int> startWebChild(WebFixtureServer& server, const std::string& name) {
    std::string pidFile = testOutputFile(name + ".pid");
    // A file left by an earlier run would otherwise hand back the id of an old browser.
    std::remove(pidFile.c_str());
    // /proc/self/exe is this test program itself; the filter limits the child to the one test that
    // loads a page and waits.
    pid_t child =
        spawnProgram({"/proc/self/exe", "--gtest_filter=WebChild.LoadsAndWaits"},
                     {"KESTROVA_WEB_CHILD=" + server.url("/a.html"), "KESTROVA_WEB_PIDFILE=" + pidFile});
    int browser = 0;
    if (child > 0)
        runLoopUntil(
            [&] {
                std::ifstream in(pidFile);
                // Until the child has written its file, the read fails and the id stays 0, so the
                // wait goes on. If the time runs out, the caller gets 0.
                return static_cast<bool>(in >> browser) && browser > 0;
            },
            30);
    return {child, browser};
}

// A program that dies holds no browser: the child below loads a page, tells its
// browser's id, and waits to be killed.
TEST(WebBrowserProcess, DoesNotOutliveAProgramThatIsKilled) {
    if (std::getenv("KESTROVA_WEB_CHILD")) GTEST_SKIP() << "the child's own run";
    WebFixtureServer server{webFixtures()};
    // A program can handle SIGTERM and tidy up, but SIGKILL gives it no such chance, so in that
    // case the browser has to go without its help.
    for (int sig : {SIGTERM, SIGKILL}) {
        auto [child, browser] = startWebChild(server, "web-child-" + std::to_string(sig));
        ASSERT_GT(child, 0);
        ASSERT_GT(browser, 0) << "the child did not start its browser";
        // Without this, an empty group after the kill would prove nothing, since it might never
        // have had members.
        EXPECT_FALSE(processGroupMembers(browser).empty());
        kill(child, sig);
        waitProgram(child, 10);
        EXPECT_TRUE(runLoopUntil([&] { return processGroupMembers(browser).empty(); }, 5))
            << "browser processes left after signal " << sig;
    }
}

// A program killed with SIGKILL leaves its browser's profile folder (cookies, cache,
// storage); the next browser to start removes it, and never the folder of a program that
// still runs.
TEST(WebBrowserProcess, TheFolderOfAKilledProgramGoesAtTheNextStartAndALiveOneStays) {
    if (std::getenv("KESTROVA_WEB_CHILD")) GTEST_SKIP() << "the child's own run";
    // Ends a browser left by earlier tests before TMPDIR changes, so that the next one started
    // here makes its folder in the new place.
    WebView::stopBrowser();
    WebFixtureServer server{webFixtures()};
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char made[] = "/tmp/kestrova-test-tmp-XXXXXX";
    ASSERT_TRUE(mkdtemp(made));
    const std::string temporary = made;
    const char* saved = std::getenv("TMPDIR");
    // Copied, because setenv may invalidate the pointer from getenv. The pointer itself is
    // afterwards only compared with null, which tells an unset variable from an empty one.
    std::string previous = saved ? saved : "";
    // Set before the child starts, so that its browser and the one started here both put their
    // folders where the test can count them.
    setenv("TMPDIR", temporary.c_str(), 1);
    auto folders = [&] {
        std::set<std::string> names;
        // rfind with position 0 can match only at the start of the name, which makes it a test for
        // the prefix.
        for (auto& e : std::filesystem::directory_iterator(temporary))
            if (e.path().filename().string().rfind("kestrova-web-", 0) == 0) names.insert(e.path().string());
        return names;
    };
    auto [child, browser] = startWebChild(server, "web-child-folder");
    ASSERT_GT(child, 0);
    ASSERT_GT(browser, 0) << "the child did not start its browser";
    auto childs = folders();
    ASSERT_EQ(childs.size(), 1u);

    // A browser started here while the child runs leaves the child's folder alone.
    auto view = std::make_shared<WebView>(platform::Rect{0, 0, 200, 100});
    auto delegate = std::make_shared<RecordingWebDelegate>();
    view->setDelegate(delegate);
    view->loadHTMLString("<p>here</p>", std::nullopt);
    ASSERT_TRUE(runLoopUntil([&] { return delegate->count("finish") == 1; }, 20));
    // One folder belongs to the child's browser and one to the browser just started here.
    EXPECT_EQ(folders().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(*childs.begin()));

    kill(child, SIGKILL);
    waitProgram(child, 10);
    EXPECT_TRUE(runLoopUntil([&] { return processGroupMembers(browser).empty(); }, 5));
    // Our own browser takes its folder with it when it stops. The child's folder stays for now,
    // because leftovers are cleared when a browser starts, not when one stops.
    stopBrowserAndCheckNoneLeft();
    EXPECT_EQ(folders(), childs) << "the killed program's folder, and nothing of ours";
    // The same view is used again; this load starts a new browser, and that start clears the dead
    // child's folder.
    view->loadHTMLString("<p>again</p>", std::nullopt);
    ASSERT_TRUE(runLoopUntil([&] { return delegate->count("finish") == 2; }, 20));
    EXPECT_FALSE(std::filesystem::exists(*childs.begin())) << "left by the killed program";
    stopBrowserAndCheckNoneLeft();
    EXPECT_TRUE(folders().empty());

    // A variable that was not set before is removed again rather than left empty.
    if (saved)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // With an error code, remove_all reports a failure there instead of throwing, so leftovers in
    // the folder do not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(temporary, ec);
}

// Serves as the child of the process tests, which start it through startWebChild. In an ordinary
// run the variable is not set and it is skipped.
TEST(WebChild, LoadsAndWaits) {
    const char* url = std::getenv("KESTROVA_WEB_CHILD");
    if (!url) GTEST_SKIP() << "run by DoesNotOutliveAProgramThatIsKilled";
    auto view = std::make_shared<WebView>(platform::Rect{0, 0, 200, 100});
    auto delegate = std::make_shared<RecordingWebDelegate>();
    view->setDelegate(delegate);
    view->loadRequest(platform::UrlRequest(url));
    ASSERT_TRUE(runLoopUntil([&] { return delegate->count("finish") == 1; }, 20));
    {
        // Written only after the page has finished, so an id in the file means a browser with a
        // page in it. The inner block closes the file before the wait, so the parent can read it
        // at once.
        std::ofstream out(std::getenv("KESTROVA_WEB_PIDFILE"));
        out << WebView::browserPid() << "\n";
    }
    // The parent normally kills the child during this wait. The limit of 20 seconds lets it end by
    // itself if that never happens.
    runLoopUntil([] { return false; }, 20);
}

}  // namespace
