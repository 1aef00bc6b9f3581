// The login dialog, the registration form and the user details against the
// service double over real HTTP, with the token in a real Secret Service.
#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "../unit/UiTestSupport.h"
#include "AddressEditController.h"
#include "DetailCell.h"
#include "EditingViewController.h"
#include "LoginController.h"
#include "NewUserController.h"
#include "Profile.h"
#include "RotatingNavigationController.h"
#include "RunLoopUntil.h"
#include "ServiceDouble.h"
#include "UserDetailsController.h"
#include "Utils.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Responder.h"

using namespace platform;

namespace {

// TearDown searches the captured log and the settings file for this exact text, so a replacement
// must stay distinctive. A short, common string would match unrelated lines and fail tests that
// leaked nothing.
constexpr const char* Token = "tok-9f8e7d6c5b4a";

// The caller of a login: counts its success action and notes whether the
// overlay was still up when it ran.
struct Caller : Object {
    int calls = 0;
    bool overlayDuringCall = false;
    // The overlay has to be read here, while the action runs. A test that looked after waiting
    // would see it gone whichever came first. Counting the calls instead of setting a flag makes
    // an action that runs twice show up as 2.
    void loggedIn() {
        ++calls;
        overlayDuringCall = appDelegate->activityView()->superview() != nullptr;
    }
};

// Builds the complete request body, which the tests compare with EXPECT_EQ. The CRLFs, the blank
// before the closing bracket of the action element and the missing line break after the data are
// therefore part of the check. The data goes in as given, so a caller writes character entities
// itself, as the wrong-password test does.
std::string soap(const std::string& action, const std::string& data) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
           "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
           "<soap:Body>\r\n<" +
           action + " xmlns=\"http://print.kestrova.example/\" >\r\n<Param>\r\n" + data + "</Param>\r\n</" +
           action + ">\r\n</soap:Body>\r\n</soap:Envelope>";
}

// Holds the same ten values in the same order as samplePerson(), plus an id. A person read from an
// answer and one put straight into the profile can thus be checked against the same literals.
std::string userXml(const std::string& login = "ann") {
    return "<user id=\"7\"><mail>ann@example.com</mail><login>" + login +
           "</login><nick>Annie</nick><name>Ann Example</name><phone>555 0100</phone>"
           "<country>Canada</country><city>Toronto</city><state>ON</state>"
           "<address>12 Queen St W</address><zip>M5H 2N2</zip></user>";
}

// Serves as the successful answer to both Login and UserRegister. A test passes a token of its own
// when it must show that the stored one was replaced.
std::string loginAnswer(const std::string& token = Token) {
    return "<response success=\"true\"><token>" + token + "</token>" + userXml() +
           "<favorites><printer><public-id>fav1</public-id><title>Office</title></printer></favorites>"
           "</response>";
}

// The message is put into the XML unescaped, so it must not contain markup characters. Where the
// app shows it, the tests expect the same text as the message of an alert titled "Error".
std::string failure(const std::string& message) {
    return "<response success=\"false\"><message>" + message + "</message></response>";
}

// Fills the person by property index, so the array must have one entry per property, in the order
// of Person's indices. Adding a property to Person means adding a value here and an element to
// userXml().
std::shared_ptr<Person> samplePerson() {
    auto person = std::make_shared<Person>();
    const char* values[] = {"ann@example.com", "ann",     "Annie", "Ann Example",   "555 0100",
                            "Canada",          "Toronto", "ON",    "12 Queen St W", "M5H 2N2"};
    for (int i = 0; i < Person::PropertyCount; ++i) person->setProperty(i, std::string(values[i]));
    return person;
}

// A file that does not exist gives an empty string, because nothing can be read from the unopened
// stream. TearDown's searches then simply find nothing for a test that left no settings file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the real app headless against the service double and ends each test with a search for
// leaked secrets. Token is searched for without further ado, but a test has to put the passwords
// it uses into `passwords` before it ends, or they are not looked for. Derived fixtures add their
// own starting state on top of SetUp.
class AccountTest : public ::testing::Test {
protected:
    // The default is the phone size. The picture tests pass their own size, which has to be known
    // here because the app is built together with the fixture.
    explicit AccountTest(Size size = {320, 480}) : app(size) {}
    // The double is started before its endpoint is stored as "service-url", so the setting names a
    // running service by the time a test sends something. A fatal failure in here makes GoogleTest
    // skip the test body.
    void SetUp() override {
        ASSERT_TRUE(app.delegate);
        service.start();
        Utils::writeSettingForKey("service-url", PlistValue(service.endpoint()));
        // Whatever start-up began (a login check) is not this test's.
        if (auto l = LoginController::sharedInstance()) l->dismiss();
        AlertView::dismissAll();
        // With neither a token nor a person, a start goes straight to the dialog. A test that
        // wants one of the other two paths sets its token or person itself, after this.
        profile->setToken(std::nullopt);
        profile->setPerson(nullptr);
    }
    // The provider is stopped before the log is read, so lines written while it stops are searched
    // as well. The failure text prints the offending line, which shows where the secret came from.
    void TearDown() override {
        AlertView::dismissAll();
        if (auto l = LoginController::sharedInstance()) l->dismiss();
        inetProvider->stop();
        profile->setToken(std::nullopt);
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.find(Token), std::string::npos) << line;
            for (const auto& p : passwords) EXPECT_EQ(line.find(p), std::string::npos) << line;
        }
        // The file is read raw from disk instead of by key, so a secret is found under whatever
        // key it was written.
        std::string settings = readFile(app.home.documents() + "/" + Utils::SettingsFile);
        EXPECT_EQ(settings.find(Token), std::string::npos);
        for (const auto& p : passwords) EXPECT_EQ(settings.find(p), std::string::npos) << p;
    }

    Window& window() { return *app.delegate->window(); }
    // The overlay counts as up as long as it sits in a view hierarchy, so this turns false when it
    // is removed, not when it is merely hidden.
    bool overlayUp() { return app.delegate->activityView()->superview() != nullptr; }
    // The login dialog's navigation stack, when it is presented.
    std::shared_ptr<NavigationController> dialog() {
        // Null has two causes: there is no shared controller, or there is one without a navigation
        // controller. Tests that must know the login is over therefore check sharedInstance() too.
        auto l = LoginController::sharedInstance();
        return l ? l->navigationController() : nullptr;
    }
    std::shared_ptr<View> focus() { return Responder::firstResponder(); }
    // Lets the run loop make a few passes (delayed messages of delay 0 run).
    void pump() {
        // The deadline is the present moment, so this does not wait for the network; use waitFor()
        // for that. Several passes are made because a message handled in one pass may post another
        // for the next.
        for (int i = 0; i < 3; ++i) RunLoop::main().runUntil(RunLoop::Clock::now(), false);
        window().layoutIfNeeded();
    }
    bool waitFor(const std::function<bool()>& done) { return runLoopUntil(done, 15); }
    // `requests` is the total since the test began, not the number from this call on. A test's
    // second answer is waited for with 2, its third with 3.
    bool waitForAnswer(size_t requests) {
        // The run loop sends the request, so it must keep running while we wait.
        bool ok = waitFor([&] {
            // The three conditions follow a request's life: it arrived, it was answered, and the
            // app has dealt with the answer and taken the overlay down. Without the last one a
            // test could look at alerts or focus before the app had read the reply.
            return service.requests().size() >= requests && service.answered() >= requests && !overlayUp();
        });
        // Prints all three values, so a timeout shows which stage was not reached. The failure is
        // not fatal here; callers wrap the call in ASSERT_TRUE to stop the test.
        if (!ok)
            ADD_FAILURE() << "requests " << service.requests().size() << " answered " << service.answered()
                          << " overlay " << overlayUp();
        return ok;
    }
    // Goes through a real tap in window coordinates, so hit testing and row selection are
    // exercised too. The layout before it makes the row's rectangle current, and the one after it
    // lays out whatever screen the tap has opened.
    void tapRow(TableView& table, IndexPath path) {
        window().layoutIfNeeded();
        Rect r = table.rectForRowAtIndexPath(path);
        window().tap(table.convertToWindow({r.midX(), r.midY()}));
        window().layoutIfNeeded();
    }
    void tapView(View& v) {
        window().layoutIfNeeded();
        Rect r = v.frameInWindow();
        window().tap({r.midX(), r.midY()});
        window().layoutIfNeeded();
    }
    // Takes the left button if it belongs to the item and otherwise assumes the right one. The
    // second assertion then catches an item that is on neither side, so a wrong button is not
    // tapped. A failed ASSERT leaves only this helper, and the calling test carries on with its
    // next line.
    void tapBarItem(NavigationController& nav, const std::shared_ptr<BarButtonItem>& item) {
        window().layoutIfNeeded();
        auto bar = nav.navigationBar();
        auto button = bar->leftButton() && bar->itemForButton(*bar->leftButton()) == item
                          ? bar->leftButton()
                          : bar->rightButton();
        ASSERT_TRUE(button);
        ASSERT_EQ(bar->itemForButton(*button), item);
        // No layout between finding the button and tapping it: a layout may make the bar's buttons anew.
        Rect r = button->frameInWindow();
        window().tap({r.midX(), r.midY()});
        window().layoutIfNeeded();
    }
    // Typed text goes to whichever view has the focus, so the field must take it first. Clearing
    // the field makes the text replace the old content instead of extending it. Tests that call
    // setText() directly skip the keyboard path.
    void type(const std::shared_ptr<TextField>& field, const std::string& text) {
        field->becomeFirstResponder();
        field->setText("");
        window().typeText(text);
    }
    // Gives title and message as pairs, so a test can compare everything on display with one
    // literal and notices an extra alert as well. A title or message that is absent comes out as
    // an empty string.
    std::vector<std::pair<std::string, std::string>> alerts() {
        std::vector<std::pair<std::string, std::string>> shown;
        for (auto& a : AlertView::shownAlerts())
            shown.emplace_back(a->title().value_or(""), a->message().value_or(""));
        return shown;
    }
    std::string render(const std::string& name) {
        std::string path = testOutputFile(name);
        window().layoutIfNeeded();
        EXPECT_TRUE(Renderer::renderToPNG(window(), path));
        return path;
    }
    // What follows depends on the profile. A person present means the action runs inside this
    // call, a stored token means a Login request with no dialog yet, and neither means the dialog
    // opens at once.
    void start() {
        LoginController::startWithTarget(Action(caller, &Caller::loggedIn));
        window().layoutIfNeeded();
    }

    // Declared before the app on purpose: members are built in this order and destroyed in
    // reverse, so the capture is already there for what the app logs at start-up and outlasts it
    // at the end.
    LogCapture log;
    HeadlessApp app;
    ServiceDouble service;
    // GoogleTest makes a new fixture object for each test, so the count starts at 0 every time.
    std::shared_ptr<Caller> caller = std::make_shared<Caller>();
    // The plain passwords of the running test, which TearDown looks for in the log and the
    // settings file.
    std::vector<std::string> passwords;
};

// ---------------------------------------------------------------- login

TEST_F(AccountTest, LoggedInPersonIsCalledBackInsideTheCall) {
    profile->setPerson(samplePerson());
    start();
    // Checked before the run loop has had a pass, so a count of 1 shows that the action ran
    // synchronously within startWithTarget().
    EXPECT_EQ(caller->calls, 1);
    EXPECT_FALSE(LoginController::sharedInstance());
    EXPECT_FALSE(dialog());
    // Requests go out from the run loop. Without these passes the empty list below would prove
    // nothing.
    pump();
    EXPECT_TRUE(service.requests().empty());
}

// The answer carries a different token from the stored one. That way the test can tell that the
// new token was written, not that the old one was left in place.
TEST_F(AccountTest, StoredTokenAcceptedLogsInWithoutTheDialog) {
    profile->setToken(std::string(Token));
    service.answer("Login", loginAnswer("tok-new-one"));
    start();
    EXPECT_TRUE(overlayUp());
    EXPECT_FALSE(dialog());
    // Waits for the action itself and then pumps, so a second call that was still pending would
    // raise the count to 2 before it is compared.
    ASSERT_TRUE(waitFor([&] { return caller->calls > 0; }));
    pump();
    EXPECT_EQ(caller->calls, 1);
    EXPECT_FALSE(caller->overlayDuringCall);
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(LoginController::sharedInstance());
    EXPECT_TRUE(alerts().empty());
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // A login by token sends the token alone, with no login or password element.
    EXPECT_EQ(reqs[0].body, soap("Login", std::string("<data echo=\"favorites\" xmlns=\"\"><token>") + Token +
                                              "</token></data>"));
    // Reads through a new Keychain object instead of asking the profile, so it sees the stored
    // value and not one the profile may hold in memory.
    EXPECT_EQ(Keychain().token(), "tok-new-one");
    ASSERT_TRUE(profile->person());
    EXPECT_EQ(profile->person()->nick(), "Annie");
}

TEST_F(AccountTest, StoredTokenRefusedOpensTheDialogWithoutAlert) {
    profile->setToken(std::string(Token));
    // Set once, yet it serves both refused logins below: an answer set this way stays until the
    // test replaces it. Other tests queue one reply per request instead.
    service.answer("Login", failure("Token expired"));
    start();
    ASSERT_TRUE(waitForAnswer(1));
    ASSERT_TRUE(dialog());
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(caller->calls, 0);
    auto l = LoginController::sharedInstance();
    EXPECT_EQ(l->cellLogin()->textField()->text(), "");
    EXPECT_EQ(Keychain().token(), Token);  // not removed here

    // Cancelled: no action, and the next start tries the token again first.
    tapBarItem(*dialog(), l->btnCancel());
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(LoginController::sharedInstance());
    EXPECT_EQ(caller->calls, 0);
    start();
    EXPECT_FALSE(dialog());
    ASSERT_TRUE(waitForAnswer(2));
    EXPECT_EQ(ServiceDouble::actionOf(service.requests()[1]), "Login");
    EXPECT_NE(service.requests()[1].body.find(std::string("<token>") + Token + "</token>"),
              std::string::npos);

    // Refused again: a login in the dialog it opens runs this start's action, once.
    ASSERT_TRUE(dialog());
    // Cancel ended the earlier controller, but `l` still holds it alive. The shared instance must
    // be fetched again, or the text would go into fields nobody sees.
    l = LoginController::sharedInstance();
    passwords = {"pw-after-refusal"};
    l->cellLogin()->textField()->setText("ann");
    l->cellPassword()->textField()->setText(passwords[0]);
    service.answer("Login", loginAnswer());
    l->login();
    ASSERT_TRUE(waitForAnswer(3));
    pump();
    // Both starts registered the same caller, so a count of 2 would mean that the action of the
    // cancelled start had run as well.
    EXPECT_EQ(caller->calls, 1);
    EXPECT_FALSE(dialog());
    EXPECT_TRUE(alerts().empty());
}

// An incomplete form is stopped on the client: the focus moves to the field that is empty, without
// a request, an alert or the overlay, and the entries stay as they were.
TEST_F(AccountTest, DialogFocusAndChecksBeforeSending) {
    start();
    auto nav = dialog();
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->topViewController()->title(), "Server Account");
    auto l = LoginController::sharedInstance();
    auto user = l->cellLogin()->textField();
    auto password = l->cellPassword()->textField();
    // The focus comes on the next pass of the run loop, not while the dialog is built.
    EXPECT_NE(focus(), user);
    pump();
    EXPECT_EQ(focus(), user);

    // `viaReturn` chooses between pressing Return in a field and tapping the Login row, as both
    // ways must lead to the same check. `what` only labels a failure.
    struct Case {
        const char* what;
        std::string user, password;
        bool viaReturn;
        std::shared_ptr<TextField> expectedFocus;
    } cases[] = {
        {"empty user ID, Login row", "", "secret", false, user},
        {"empty user ID, Return in the password field", "", "secret", true, user},
        {"empty password, Return in the user ID field", "ann", "", true, password},
        {"empty password, Login row", "ann", "", false, password},
    };
    // For the Return cases the focus starts in the field that is filled, so it really has to move.
    // With an empty user ID it begins in the password field and must end in the user ID; with
    // "ann" and no password it goes the other way. The Login row cases start in the user ID field.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        user->setText(c.user);
        password->setText(c.password);
        (c.viaReturn ? (c.user.empty() ? password : user) : user)->becomeFirstResponder();
        if (c.viaReturn) {
            window().pressReturn();
            EXPECT_TRUE(focus() == c.expectedFocus);
        } else {
            tapRow(*l->tableView(), {0, 2});
            EXPECT_EQ(focus(), c.expectedFocus);
            // The row must not stay selected after a tap that led to nothing, or it would look
            // pressed while the user corrects the form.
            EXPECT_FALSE(l->tableView()->indexPathForSelectedRow());
        }
        pump();
        EXPECT_TRUE(service.requests().empty());
        EXPECT_TRUE(alerts().empty());
        EXPECT_FALSE(overlayUp());
        EXPECT_EQ(user->text(), c.user);
        EXPECT_EQ(password->text(), c.password);
    }
}

TEST_F(AccountTest, DialogLoginWrongPasswordThenSuccess) {
    // The second password contains markup characters, so the request body below also checks that
    // they are escaped.
    passwords = {"Hunter2-wrong", "s3cret <&> pw"};
    start();
    pump();
    auto l = LoginController::sharedInstance();
    auto user = l->cellLogin()->textField();
    auto password = l->cellPassword()->textField();
    type(user, "ann");
    type(password, passwords[0]);
    std::string bullets;
    // "Hunter2-wrong" has 13 characters, so 13 bullets are expected, one per character. The
    // comparison is on UTF-8 text, where a bullet takes three bytes.
    for (int i = 0; i < 13; ++i) bullets += "\u2022";
    EXPECT_EQ(password->displayText(), bullets);

    service.queue("Login", failure("Wrong password"));
    window().pressReturn();
    EXPECT_TRUE(overlayUp());
    // Sending takes the focus away from the fields. After the failure it comes back to the user ID
    // field, not to the password field where Return was pressed.
    EXPECT_FALSE(focus());
    ASSERT_TRUE(waitForAnswer(1));
    EXPECT_EQ(alerts(), (std::vector<std::pair<std::string, std::string>>{{"Error", "Wrong password"}}));
    EXPECT_EQ(focus(), user);
    EXPECT_EQ(user->text(), "ann");
    EXPECT_EQ(password->text(), passwords[0]);
    EXPECT_TRUE(dialog());
    EXPECT_EQ(caller->calls, 0);
    // Clears the first alert so that the empty list checked after the second login speaks for that
    // login alone.
    AlertView::dismissAll();

    password->setText(passwords[1]);
    service.queue("Login", loginAnswer());
    tapRow(*l->tableView(), {0, 2});
    ASSERT_TRUE(waitForAnswer(2));
    pump();
    EXPECT_EQ(caller->calls, 1);
    EXPECT_FALSE(caller->overlayDuringCall);
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(LoginController::sharedInstance());
    // Asks the tab bar controller as well, because the shared instance could be gone while its
    // dialog was still presented.
    EXPECT_FALSE(app.delegate->tabBarController()->modalViewController());
    EXPECT_TRUE(alerts().empty());
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 2u);
    // With typed credentials the request has login and password but no token, and the three
    // special characters of "s3cret <&> pw" arrive as entities.
    EXPECT_EQ(reqs[1].body, soap("Login",
                                 "<data echo=\"favorites\" xmlns=\"\"><login>ann</login>"
                                 "<password>s3cret &lt;&amp;&gt; pw</password></data>"));
    EXPECT_EQ(Keychain().token(), Token);
}

TEST_F(AccountTest, LaterStartReplacesTheCallerAndNilActionCallsNothing) {
    auto first = std::make_shared<Caller>();
    LoginController::startWithTarget(Action(first, &Caller::loggedIn));
    auto nav = dialog();
    ASSERT_TRUE(nav);
    start();  // the second caller, while the dialog is up
    // The same navigation controller as before: a start while the dialog is up keeps that dialog
    // and changes only whom it will call.
    EXPECT_EQ(dialog(), nav);
    auto l = LoginController::sharedInstance();
    l->cellLogin()->textField()->setText("ann");
    l->cellPassword()->textField()->setText("pw123456");
    passwords = {"pw123456"};
    service.answer("Login", loginAnswer());
    l->login();
    ASSERT_TRUE(waitForAnswer(1));
    EXPECT_EQ(first->calls, 0);
    EXPECT_EQ(caller->calls, 1);

    // The login above filled in both person and token. Each has to be cleared, since a person
    // would end the next start at once and a token would be tried before the dialog opens.
    profile->setPerson(nullptr);
    profile->setToken(std::nullopt);
    // An empty action has no target to call. The login must still run through and close the
    // dialog; the count of the previous caller stays at 1 to show that it was not kept.
    LoginController::startWithTarget(Action());
    l = LoginController::sharedInstance();
    ASSERT_TRUE(l && dialog());
    EXPECT_EQ(l->cellLogin()->textField()->text(), "");  // a new instance starts empty
    l->cellLogin()->textField()->setText("ann");
    l->cellPassword()->textField()->setText("pw123456");
    l->login();
    ASSERT_TRUE(waitForAnswer(2));
    EXPECT_FALSE(dialog());
    EXPECT_EQ(caller->calls, 1);
}

// One dialog goes through four failures in a row, so it also shows that the form can be used again
// after each.
TEST_F(AccountTest, LoginFailuresKeepTheFormAsTyped) {
    passwords = {"pa55word"};
    start();
    auto l = LoginController::sharedInstance();
    // `script` prepares the service for the case. An empty `message` means that the wording is not
    // fixed, and then the test asks only for some text in the alert. The case that stops the
    // service has to stay last, because the double is not started again.
    struct Case {
        const char* what;
        std::function<void()> script;
        std::string message;
    } cases[] = {
        {"no token",
         [&] { service.queue("Login", "<response success=\"true\">" + userXml() + "</response>"); },
         "No token in response"},
        {"non-XML",
         [&] {
             service.queueAnswer("Login", {200, "<html>oops", "text/html"});
         },
         "Invalid response from service"},
        {"cut short",
         [&] {
             service.queueAnswer("Login", {200, std::string(300, ' '), "text/xml", 0, 20});
         },
         ""},
        {"service gone", [&] { service.stop(); }, ""},
    };
    // Counts the requests over the whole loop, since waitForAnswer() wants a running total: 1, 2
    // and 3 for the first three cases. The last case does not add to it.
    size_t sent = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.script();
        l->cellLogin()->textField()->setText("ann ñ");
        l->cellPassword()->textField()->setText(passwords[0]);
        l->login();
        // A stopped double receives nothing, so its counters cannot tell when the attempt is over.
        // The alert is the sign to wait for there.
        if (std::string(c.what) != "service gone") {
            ASSERT_TRUE(waitForAnswer(++sent));
        } else {
            ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
        }
        // Fatal on purpose, as the next lines read the first alert. Exactly one also means that a
        // single failure was not reported twice.
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0].first, "Error");
        if (!c.message.empty()) {
            EXPECT_EQ(alerts()[0].second, c.message);
        }
        EXPECT_FALSE(alerts()[0].second.empty());
        EXPECT_FALSE(overlayUp());
        EXPECT_TRUE(dialog());
        EXPECT_EQ(l->cellLogin()->textField()->text(), "ann ñ");
        EXPECT_EQ(l->cellPassword()->textField()->text(), passwords[0]);
        EXPECT_EQ(focus(), l->cellLogin()->textField());
        EXPECT_EQ(caller->calls, 0);
        AlertView::dismissAll();
    }
}

// The password is drawn as bullets: two passwords of one length draw the same
// pixels, and the same field with clear entry does not. The window's picture
// is written for review too.
TEST_F(AccountTest, PasswordNeverShowsInTheWindowOrAPicture) {
    start();
    pump();
    auto l = LoginController::sharedInstance();
    l->cellLogin()->textField()->setText("ann");
    auto password = l->cellPassword()->textField();
    EXPECT_TRUE(password->secureTextEntry());
    window().layoutIfNeeded();
    Rect cell = l->cellPassword()->frame();
    std::vector<unsigned char> pixels[3];
    // The first two texts have eight characters each and are drawn masked; the third repeats the
    // second in clear. Equal pixels for the first pair show that the characters do not matter.
    // Different pixels for the second pair show that the comparison can see text at all and is not
    // passing on a blank image.
    const char* texts[] = {"abcdef12", "zyxwvu98", "zyxwvu98"};
    for (int i = 0; i < 3; ++i) {
        password->setText(texts[i]);
        password->setSecureTextEntry(i < 2);
        if (i < 2) {
            // The list covers each character that occurs in the sample texts, so a single one
            // shown in clear is enough to fail.
            EXPECT_EQ(password->displayText().find_first_of("abcdefuvwxyz0123456789"), std::string::npos);
        }
        window().layoutIfNeeded();
        // Draws the password cell alone into an image of its own, so nothing else in the window
        // can make the pixels differ.
        auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(cell.width()),
                                                   static_cast<int>(cell.height()));
        cairo_t* cr = cairo_create(surface);
        Renderer::drawView(cr, *l->cellPassword());
        // Cairo requires a flush before the pixel memory is read directly, as drawing may still be
        // pending.
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Copies the pixels, because the memory belongs to the surface and goes away when that is
        // destroyed below. Stride times height is the size of the whole buffer.
        pixels[i].assign(data,
                         data + cairo_image_surface_get_stride(surface) * static_cast<int>(cell.height()));
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        render("login-password-" + std::to_string(i) + ".png");
    }
    EXPECT_EQ(pixels[0], pixels[1]);
    EXPECT_NE(pixels[1], pixels[2]);
}

// ---------------------------------------------------------------- registration

struct RegistrationTest : AccountTest {
    // Reaches the registration form as a user would, through the button in the header of the login
    // table's second section. It needs a profile without person or token, since otherwise no
    // dialog opens. It may be called again while the dialog is up, as start() then keeps it. The
    // last pump lets the delayed focus arrive. The result is null if another screen is on top, so
    // callers assert it.
    std::shared_ptr<NewUserController> openForm() {
        start();
        pump();
        auto l = LoginController::sharedInstance();
        auto header = l->tableView()->headerViewForSection(1);
        EXPECT_EQ(header, l->headerView1());
        auto button = header->subviews().at(0);
        tapView(*button);
        auto form = std::dynamic_pointer_cast<NewUserController>(dialog()->topViewController());
        EXPECT_TRUE(form);
        pump();
        return form;
    }
};

TEST_F(RegistrationTest, EveryFormDrawsItsOwnPasswordFromTheSet) {
    // The permitted characters: 24 lower-case letters, without l and o, and the digits 2 to 7,
    // which makes 30.
    const std::string set = "abcdefghijkmnpqrstuvwxyz234567";
    // A set keeps repeats once, so its size is the number of different passwords among the 20
    // drawn. The limit below leaves room for a few repeats, while a fixed password would give a
    // size of 1.
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        auto form = NewUserController::initWithStyle(TableViewStyle::Grouped);
        std::string p = form->cellPassword()->textField()->text();
        ASSERT_EQ(p.size(), 6u);
        for (char ch : p) EXPECT_NE(set.find(ch), std::string::npos) << p;
        EXPECT_FALSE(form->cellPassword()->textField()->secureTextEntry());
        seen.insert(p);
    }
    EXPECT_GT(seen.size(), 15u);  // 30^6 passwords: repeats are all but impossible
}

TEST_F(RegistrationTest, ChecksComeBeforeAnythingIsSent) {
    auto form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), "New Account");
    EXPECT_EQ(focus(), form->cellPassword()->textField());
    EXPECT_FALSE(form->cellLogin()->textField()->enabled());
    // Set only now that the form is open, because a token present earlier would have been tried
    // before the dialog appeared. It is there to show that a failed check does not log the user
    // out.
    profile->setToken(std::string(Token));
    // The password is checked first: the first case has both fields wrong and gets the password
    // alert alone. Length counts characters, not bytes, as "äöüßé" is 5 characters but 10 bytes in
    // UTF-8 and must still be refused. "abcdef" sits exactly on the limit of 6 and gets through to
    // the e-mail check.
    struct Case {
        std::string password, mail, title, message;
    } cases[] = {
        {"abcde", "", "Invalid password", "Password must be at least 6 characters long"},
        {"äöüßé", "ann@example.com", "Invalid password", "Password must be at least 6 characters long"},
        {"abcdef", "", "Invalid email",
         "You need a valid email to retrieve your password in case you'll misplace it"},
        {"abcdef", "ann at example", "Invalid email", "Email address is not in accepted format"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.password + " / " + c.mail);
        form->cellPassword()->textField()->setText(c.password);
        form->cellEmail()->textField()->setText(c.mail);
        tapRow(*form->tableView(), {0, 3});
        pump();
        EXPECT_EQ(alerts(), (std::vector<std::pair<std::string, std::string>>{{c.title, c.message}}));
        EXPECT_TRUE(service.requests().empty());
        EXPECT_EQ(form->cellPassword()->textField()->text(), c.password);
        EXPECT_EQ(form->cellEmail()->textField()->text(), c.mail);
        EXPECT_EQ(Keychain().token(), Token);  // nothing logged out yet
        AlertView::dismissAll();
    }
    // Return in the password field only moves on; Return in the e-mail field registers.
    form->cellPassword()->textField()->becomeFirstResponder();
    // The e-mail field still holds the malformed address of the last case. Return in the password
    // field raises no alert about it, which shows that the checks did not run.
    window().pressReturn();
    EXPECT_EQ(focus(), form->cellEmail()->textField());
    EXPECT_TRUE(alerts().empty());
}

TEST_F(RegistrationTest, FailureLogsOutAndKeepsTheEntries) {
    auto form = openForm();
    ASSERT_TRUE(form);
    // Logged in, with a service printer current and a nearby one in the list.
    profile->setPerson(samplePerson());
    profile->setToken(std::string(Token));
    // Two printers of different types, added with the service printer first. The logout treats
    // them differently, which is what the list order and the online flag below show.
    auto inet = std::make_shared<Printer>();
    inet->setType(Printer::Inet);
    inet->setPublicId(std::string("inet-1"));
    inet->setOnline(true);
    auto nearby = std::make_shared<Printer>();
    nearby->setType(Printer::WiFi);
    nearby->setPublicId(std::string("wifi-1"));
    profile->addPrinter(inet);
    profile->addPrinter(nearby);
    profile->setPrinter(inet);

    passwords = {"newpass99"};
    form->cellPassword()->textField()->setText(passwords[0]);
    form->cellEmail()->textField()->setText("bob@example.com");
    service.queue("UserRegister", failure("Address already registered"));
    form->cellEmail()->textField()->becomeFirstResponder();
    window().pressReturn();
    EXPECT_TRUE(overlayUp());
    ASSERT_TRUE(waitForAnswer(1));
    EXPECT_EQ(alerts(),
              (std::vector<std::pair<std::string, std::string>>{{"Error", "Address already registered"}}));
    // After a failed registration the focus goes to the password field, even though Return was
    // pressed in the e-mail field. The login field is disabled and cannot take it.
    EXPECT_EQ(focus(), form->cellPassword()->textField());
    EXPECT_EQ(form->cellPassword()->textField()->text(), passwords[0]);
    EXPECT_EQ(form->cellEmail()->textField()->text(), "bob@example.com");
    EXPECT_EQ(dialog()->topViewController(), form);
    // The logout before the request stays: no person, no token in the service.
    EXPECT_FALSE(profile->person());
    EXPECT_EQ(Keychain().token(), std::nullopt);
    // The logout keeps the service printer as the current one but marks it offline, though it was
    // set online above.
    EXPECT_EQ(profile->printer(), inet);
    EXPECT_FALSE(inet->online());
    // The printers were added as inet, nearby and are now nearby, inet: the one that went offline
    // stands behind the one still within reach.
    ASSERT_EQ(profile->printers().size(), 2u);
    EXPECT_EQ(profile->printers()[0], nearby);
    EXPECT_EQ(profile->printers()[1], inet);
    // The remembered choice is the printer's public id, and it survives the logout.
    EXPECT_EQ(Utils::settingForKey("selected-favorite", std::nullopt), PlistValue("inet-1"));
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // The token was dropped before the request was built, so the body has only the new user's mail
    // and password.
    EXPECT_EQ(reqs[0].body, soap("UserRegister",
                                 "<data xmlns=\"\"><user><mail>bob@example.com</mail>"
                                 "<password>newpass99</password></user></data>"));
    EXPECT_EQ(caller->calls, 0);
}

TEST_F(RegistrationTest, SuccessEndsTheWholeDialog) {
    auto form = openForm();
    ASSERT_TRUE(form);
    // Uses the password the form drew for itself and records it, so TearDown searches for that one
    // too.
    passwords = {form->cellPassword()->textField()->text()};
    form->cellEmail()->textField()->setText("ann@example.com");
    service.queue("UserRegister", loginAnswer());
    tapRow(*form->tableView(), {0, 3});
    ASSERT_TRUE(waitForAnswer(1));
    pump();
    EXPECT_EQ(caller->calls, 1);
    EXPECT_FALSE(caller->overlayDuringCall);
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(LoginController::sharedInstance());
    EXPECT_FALSE(app.delegate->tabBarController()->modalViewController());
    // The test still holds the form, so the object is alive. What has to be gone is its place in
    // the navigation stack.
    EXPECT_FALSE(form->navigationController());
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(Keychain().token(), Token);
    ASSERT_TRUE(profile->person());
    EXPECT_EQ(profile->person()->login(), "ann");
}

TEST_F(RegistrationTest, BackReturnsToTheLoginFormAndCancelEndsAll) {
    auto form = openForm();
    ASSERT_TRUE(form);
    auto nav = dialog();
    nav->popViewControllerAnimated(true);
    window().layoutIfNeeded();
    // The login controller is itself the root of the dialog's stack, so going back uncovers the
    // same form and does not build another.
    EXPECT_EQ(nav->topViewController(), LoginController::sharedInstance());
    form = openForm();
    ASSERT_TRUE(form);
    // Unlike Back, Cancel on the registration form closes the whole dialog, including the login
    // form beneath it.
    tapBarItem(*dialog(), form->btnCancel());
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(LoginController::sharedInstance());
    EXPECT_EQ(caller->calls, 0);
}

// ---------------------------------------------------------------- user details

struct UserDetailsTest : AccountTest {
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<UserDetailsController> details;
    // The base SetUp comes first because it clears the person and token that are filled in here.
    // The person is set before the details screen is made, so the screen has something to show.
    void SetUp() override {
        AccountTest::SetUp();
        profile->setPerson(samplePerson());
        profile->setToken(std::string(Token));
        nav = std::dynamic_pointer_cast<NavigationController>(
            app.delegate->tabBarController()->viewControllers()[0]);
        details = UserDetailsController::initWithStyle(TableViewStyle::Grouped);
        nav->pushViewController(details, true);
        window().layoutIfNeeded();
    }
    // Reads what the row displays, not what the model holds. Row 0 is the login, 1 the nickname, 3
    // the e-mail, 4 the phone and 5 the address on one line. A row without a matching cell gives a
    // marker text, so the comparison fails readably instead of crashing.
    std::string value(int row) {
        window().layoutIfNeeded();
        auto cell =
            std::dynamic_pointer_cast<DetailCell>(details->tableView()->cellForRowAtIndexPath({0, row}));
        return cell ? cell->Content()->textOrEmpty() : "<no cell>";
    }
    // The position in the result equals the property index, so a test can change one entry by
    // name, as with Person::Nick. A property that is not set becomes a marker and stays distinct
    // from an empty one.
    std::vector<std::string> personValues(const Person& p) {
        std::vector<std::string> v;
        for (int i = 0; i < Person::PropertyCount; ++i) v.push_back(p.getProperty(i).value_or("<nil>"));
        return v;
    }
    // Edits the nickname to `nick` and the city to `city` through the two editors.
    void editNickAndCity(const std::string& nick, const std::string& city) {
        // The rows open editors only in edit mode, so this must come first. The helper returns
        // with the details still in edit mode and nothing saved to the service, which leaves Save
        // or Cancel to the test.
        tapBarItem(*nav, details->btnEdit());
        tapRow(*details->tableView(), {0, 1});
        auto editor = std::dynamic_pointer_cast<EditingViewController>(nav->topViewController());
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->title(), "Nickname");
        EXPECT_EQ(editor->textField()->text(), "Annie");
        type(editor->textField(), nick);
        tapBarItem(*nav, editor->btnSave());
        EXPECT_EQ(nav->topViewController(), details);
        tapRow(*details->tableView(), {0, 5});
        auto form = std::dynamic_pointer_cast<AddressEditController>(nav->topViewController());
        ASSERT_TRUE(form);
        EXPECT_EQ(form->street(), "12 Queen St W");
        EXPECT_EQ(form->zip(), "M5H 2N2");
        form->setCity(city);
        tapBarItem(*nav, form->btnSave());
        EXPECT_EQ(nav->topViewController(), details);
    }
};

TEST_F(UserDetailsTest, ViewModeSelectsNothingAndEditModeOpensEditors) {
    EXPECT_EQ(details->title(), "User Details");
    EXPECT_EQ(value(0), "ann");
    // The parts of the address are joined by blanks in the order street, city, zip, state,
    // country.
    EXPECT_EQ(value(5), "12 Queen St W Toronto M5H 2N2 ON Canada");
    EXPECT_FALSE(details->inEditMode());
    for (int row : {0, 1, 5}) {
        tapRow(*details->tableView(), {0, row});
        EXPECT_EQ(nav->topViewController(), details) << row;
        EXPECT_FALSE(details->tableView()->indexPathForSelectedRow());
    }
    tapBarItem(*nav, details->btnEdit());
    EXPECT_TRUE(details->inEditMode());
    // The login cannot be edited even in edit mode: its row opens nothing and shows no arrow,
    // unlike the e-mail row.
    tapRow(*details->tableView(), {0, 0});
    EXPECT_EQ(nav->topViewController(), details);
    auto cell0 = details->tableView()->cellForRowAtIndexPath({0, 0});
    EXPECT_EQ(cell0->accessoryType(), TableViewCellAccessory::None);
    EXPECT_EQ(details->tableView()->cellForRowAtIndexPath({0, 3})->accessoryType(),
              TableViewCellAccessory::DisclosureIndicator);

    struct Case {
        int row;
        const char* title;
        KeyboardType keyboard;
    } cases[] = {{3, "Email", KeyboardType::EmailAddress}, {4, "Phone", KeyboardType::NumberPad}};
    for (auto& c : cases) {
        tapRow(*details->tableView(), {0, c.row});
        auto editor = std::dynamic_pointer_cast<EditingViewController>(nav->topViewController());
        ASSERT_TRUE(editor) << c.title;
        EXPECT_EQ(editor->title(), c.title);
        EXPECT_EQ(editor->textField()->keyboardType(), c.keyboard);
        tapBarItem(*nav, editor->btnCancel());
        EXPECT_EQ(nav->topViewController(), details);
    }
    // Opening editors and cancelling them must leave the working copy the same as the profile.
    EXPECT_EQ(personValues(*details->editedUser()), personValues(*profile->person()));
}

TEST_F(UserDetailsTest, SaveSendsTheCopyAndOnlyThenChangesTheProfile) {
    auto before = personValues(*profile->person());
    editNickAndCity("Nan", "Montréal");
    EXPECT_EQ(value(1), "Nan");
    EXPECT_EQ(value(5), "12 Queen St W Montréal M5H 2N2 ON Canada");
    // Saving inside an editor changes the working copy shown in the rows, but not yet the person
    // in the profile.
    EXPECT_EQ(personValues(*profile->person()), before);

    // Refused: nothing reaches the profile, the edits stay, Save can be touched again.
    service.queue("UpdateProfile", failure("Nickname taken"));
    tapBarItem(*nav, details->btnSave());
    EXPECT_TRUE(overlayUp());
    ASSERT_TRUE(waitForAnswer(1));
    EXPECT_EQ(alerts(), (std::vector<std::pair<std::string, std::string>>{{"Error", "Nickname taken"}}));
    EXPECT_EQ(personValues(*profile->person()), before);
    EXPECT_EQ(nav->topViewController(), details);
    EXPECT_TRUE(details->inEditMode());
    EXPECT_EQ(value(1), "Nan");
    AlertView::dismissAll();

    // This answer contains no user, so the new profile values can come only from the edited copy.
    service.queue("UpdateProfile", "<response success=\"true\"/>");
    tapBarItem(*nav, details->btnSave());
    ASSERT_TRUE(waitForAnswer(2));
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The full user is sent, not just the two changed fields. The same text is expected for both
    // requests, which shows that the refusal altered nothing in the copy.
    std::string body =
        soap("UpdateProfile", std::string("<data xmlns=\"\"><token>") + Token +
                                  "</token><user><mail>ann@example.com</mail><login>ann</login>"
                                  "<nick>Nan</nick><name>Ann Example</name><phone>555 0100</phone>"
                                  "<country>Canada</country><city>Montréal</city><state>ON</state>"
                                  "<address>12 Queen St W</address><zip>M5H 2N2</zip></user></data>");
    EXPECT_EQ(reqs[0].body, body);
    EXPECT_EQ(reqs[1].body, body);
    auto after = before;
    // Starts from the old values and changes two of them, so an unintended change to one of the
    // others would fail the comparison.
    after[Person::Nick] = "Nan";
    after[Person::City] = "Montréal";
    EXPECT_EQ(personValues(*profile->person()), after);
    EXPECT_NE(nav->topViewController(), details);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(UserDetailsTest, CancelDropsTheCopy) {
    auto before = personValues(*profile->person());
    editNickAndCity("Nan", "Ottawa");
    // Cancel leaves the details screen altogether instead of returning it to view mode.
    tapBarItem(*nav, details->btnCancel());
    EXPECT_NE(nav->topViewController(), details);
    EXPECT_EQ(personValues(*profile->person()), before);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(UserDetailsTest, SaveThatFailsOnTheWireKeepsTheEdits) {
    auto before = personValues(*profile->person());
    editNickAndCity("Nan", "Ottawa");
    // The double is stopped after the edits and before Save, so the request has nowhere to go. The
    // wait below is for the alert, as no answer will be counted.
    service.stop();
    tapBarItem(*nav, details->btnSave());
    ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
    EXPECT_FALSE(overlayUp());
    EXPECT_EQ(alerts()[0].first, "Error");
    EXPECT_EQ(personValues(*profile->person()), before);
    EXPECT_EQ(value(1), "Nan");
    EXPECT_EQ(details->editedUser()->getProperty(Person::City), "Ottawa");
}

TEST_F(UserDetailsTest, AddressFormReturnKeyRingAndCancel) {
    tapBarItem(*nav, details->btnEdit());
    tapRow(*details->tableView(), {0, 5});
    auto form = std::dynamic_pointer_cast<AddressEditController>(nav->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), "Edit Address");
    auto c = form->cellCityEtc();
    // The order in which Return walks through the form. The street field is listed again at the
    // end, so the last step checks that Return in the country field goes round to the beginning.
    std::shared_ptr<TextField> ring[] = {form->cellStreet()->textField(),
                                         c->txtCity(),
                                         c->txtState(),
                                         c->txtZip(),
                                         form->cellCountry()->textField(),
                                         form->cellStreet()->textField()};
    EXPECT_EQ(focus(), ring[0]);
    for (int i = 1; i < 6; ++i) {
        window().pressReturn();
        EXPECT_EQ(focus(), ring[i]) << i;
    }
    form->setCity("Elsewhere");
    tapBarItem(*nav, form->btnCancel());
    EXPECT_EQ(nav->topViewController(), details);
    // The city was set on the form alone. Cancel discards it, and the user being edited keeps
    // "Toronto".
    EXPECT_EQ(details->editedUser()->getProperty(Person::City), "Toronto");
    // This one-line form joins the parts with commas and leaves out empty ones together with their
    // separator. Here city and zip are empty, so three parts remain.
    EXPECT_EQ(AddressEditController::createAddressWithStreet("1 Main", "", "ON", "", "Canada"),
              "1 Main, ON, Canada");
    EXPECT_EQ(AddressEditController::createAddressWithStreet("", "Toronto", "", "M5H", ""), "Toronto, M5H");
}

// A person from an answer with fields missing, very long ones and text
// outside ASCII in every field: shown without trouble, edits kept.
TEST_F(UserDetailsTest, OddServiceDataShowsAndEditsSurvive) {
    std::string longName(3000, 'W');
    // The answer leaves out mail, phone, state, address and zip, and its id is not a number.
    std::string answer =
        "<response success=\"true\"><token>" + std::string(Token) +
        "</token><user id=\"x\"><login>jürgen_李</login><nick>" + longName +
        "</nick><name>Zoë Ødegård 山田</name><city>Zürich</city><country>Österreich 🇦🇹</country>"
        "</user></response>";
    service.queue("Login", answer);
    // The sample person from SetUp must go first, or the wait below would be satisfied before the
    // answer came.
    profile->setPerson(nullptr);
    inetProvider->startLogin(std::string("jürgen_李"), std::string("pw-ü-123"), caller);
    passwords = {"pw-ü-123"};
    ASSERT_TRUE(waitFor([&] { return profile->person() != nullptr; }));
    auto before = personValues(*profile->person());
    // The details screen from SetUp was made for the sample person, so it is replaced by one made
    // after the login.
    nav->popViewControllerAnimated(false);
    details = UserDetailsController::initWithStyle(TableViewStyle::Grouped);
    nav->pushViewController(details, false);
    EXPECT_EQ(value(0), "jürgen_李");
    EXPECT_EQ(value(1), longName);
    EXPECT_EQ(value(3), "");
    // The leading blank belongs to the missing street: its separator is kept. The missing zip and
    // state add nothing between city and country.
    EXPECT_EQ(value(5), " Zürich Österreich 🇦🇹");
    render("user-details-odd-phone.png");
    tapBarItem(*nav, details->btnEdit());
    tapRow(*details->tableView(), {0, 4});
    auto editor = std::dynamic_pointer_cast<EditingViewController>(nav->topViewController());
    ASSERT_TRUE(editor);
    type(editor->textField(), "☎ +41 44 000");
    tapBarItem(*nav, editor->btnSave());
    // A refusal without a message, for which the app has to supply its own text in the alert.
    service.queue("UpdateProfile", "<response success=\"false\"/>");
    tapBarItem(*nav, details->btnSave());
    // The login was the first request, so the refused save is the second.
    ASSERT_TRUE(waitForAnswer(2));
    EXPECT_EQ(alerts(),
              (std::vector<std::pair<std::string, std::string>>{{"Error", "Service reported error"}}));
    EXPECT_EQ(value(4), "☎ +41 44 000");
    EXPECT_EQ(personValues(*profile->person()), before);
    auto body = service.requests().back().body;
    EXPECT_NE(body.find("<phone>☎ +41 44 000</phone><country>Österreich 🇦🇹</country>"), std::string::npos)
        << body;
    // A property that the service did not send goes back as an empty element and is not left out.
    EXPECT_NE(body.find("<mail/><login>jürgen_李</login>"), std::string::npos) << body;
}

// ---------------------------------------------------------------- pictures

// Every screen of the account, on a phone and on a tablet, for review.
class AccountPictures : public AccountTest, public ::testing::WithParamInterface<Size> {
protected:
    // GetParam() can already be used in the constructor, and it has to be, since the window size
    // is fixed when the app is built.
    AccountPictures() : AccountTest(GetParam()) {}
};

TEST_P(AccountPictures, EveryScreen) {
    // Gives the two sizes separate file names, so neither overwrites the pictures of the other:
    // 320 wide is the phone, 768 the tablet.
    std::string device = GetParam().width < 500 ? "phone" : "tablet";
    start();
    pump();
    auto l = LoginController::sharedInstance();
    l->cellLogin()->textField()->setText("ann.example");
    l->cellPassword()->textField()->setText("hunter22");
    passwords = {"hunter22"};
    render("login-" + device + ".png");
    // The button stays inside the header, with the arrow at its right.
    auto button = l->headerView1()->subviews().at(0);
    // The expected inset of the button on either side. In a header 320 wide the phone's button
    // would be 320 - 2 * 10 = 300 wide, and its arrow would start at 300 - 20 = 280.
    float margin = device == "phone" ? 10 : 44;
    EXPECT_EQ(button->frame().x(), margin);
    EXPECT_EQ(button->frame().width(), l->headerView1()->frame().width() - 2 * margin);
    ASSERT_EQ(button->subviews().size(), 2u);
    EXPECT_EQ(button->subviews()[1]->frame().x(), button->frame().width() - 20);

    tapView(*button);
    auto newUser = std::dynamic_pointer_cast<NewUserController>(dialog()->topViewController());
    ASSERT_TRUE(newUser);
    newUser->cellEmail()->textField()->setText("ann@example.com");
    pump();
    EXPECT_EQ(focus(), newUser->cellPassword()->textField());
    render("new-account-" + device + ".png");
    // Raised directly and not through a failed check, since only its look matters here. The first
    // argument is the message, the second the title.
    Utils::alert("Email address is not in accepted format", "Invalid email");
    render("new-account-alert-" + device + ".png");
    AlertView::dismissAll();
    // The dialog is closed before the details are opened, because it is presented over the tabs
    // and would cover them in the pictures.
    l->dismiss();

    profile->setPerson(samplePerson());
    auto nav = std::dynamic_pointer_cast<NavigationController>(
        app.delegate->tabBarController()->viewControllers()[0]);
    auto details = UserDetailsController::initWithStyle(TableViewStyle::Grouped);
    nav->pushViewController(details, false);
    render("user-details-" + device + ".png");
    // Calls the button's handler directly; the tap itself is covered by the tests of the details
    // screen.
    details->btnEdit_Touched();
    render("user-details-edit-" + device + ".png");
    tapRow(*details->tableView(), {0, 5});
    auto form = std::dynamic_pointer_cast<AddressEditController>(nav->topViewController());
    ASSERT_TRUE(form);
    pump();
    EXPECT_EQ(focus(), form->cellStreet()->textField());
    render("edit-address-" + device + ".png");
}

// Runs the picture test once per size. The generated suffix, Phone or Tablet, follows the same
// width limit as the file names and must stay unique among the sizes.
INSTANTIATE_TEST_SUITE_P(Devices, AccountPictures, ::testing::Values(Size{320, 480}, Size{768, 1024}),
                         [](const auto& info) { return info.param.width < 500 ? "Phone" : "Tablet"; });

}  // namespace
