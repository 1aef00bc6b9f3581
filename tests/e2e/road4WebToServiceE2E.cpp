// A web page printed to a printer of the print service, in the real window: the page from a
// loopback server, its zoom changed in the preview, the service printer chosen through the
// login dialog (a wrong password first, then the right one), the pages received by the service
// double decoded and measured, and the login token found in the Secret Service and nowhere in
// the program's files. Then a later run, whose stored token the service refuses: the dialog at
// the start, and again from the print flow. Only clicks and typing a person could do.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// jpeglib.h needs these first.
#include <jpeglib.h>
#include <cstddef>

#include "E2EHarness.h"
#include "ServiceDouble.h"
#include "TempHome.h"
#include "Utils.h"
#include "WebFixtureServer.h"

namespace {

using e2e::App;
using e2e::Bitmap;

constexpr const char* Token = "tok-road4-5e1f9a3c77d2";
constexpr const char* LaterToken = "tok-road4-later-80b4e6";
constexpr const char* User = "ann";
// Mixed case, digits and signs: a password is sent exactly as typed.
constexpr const char* WrongPassword = "Hunter2-Wrong";
constexpr const char* RightPassword = "S3cret.Pass#9";

std::string failure(const std::string& message) {
    return "<response success=\"false\"><message>" + message + "</message></response>";
}

std::string loginAnswer(const std::string& token = Token) {
    return "<response success=\"true\"><token>" + token +
           "</token><user id=\"7\"><mail>ann@example.com</mail><login>ann</login><nick>Annie</nick>"
           "<name>Ann Example</name></user><favorites><printer online=\"true\"><public-id>office-7"
           "</public-id><title>Office Laser</title><location>Floor 2</location></printer></favorites>"
           "</response>";
}

// The login token as the Secret Service holds it, asked the way any client would: by the
// program's schema and its one attribute.
const SecretSchema tokenSchema = {"org.kestrova.Corvial.LoginToken",
                                  SECRET_SCHEMA_NONE,
                                  {{"item", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
                                  0,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr};

std::optional<std::string> tokenInKeyring() {
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(&tokenSchema, nullptr, &error, "item", "login-token", nullptr);
    if (error) {
        ADD_FAILURE() << "Secret Service lookup: " << error->message;
        g_error_free(error);
        return std::nullopt;
    }
    if (!found) return std::nullopt;
    std::string token = found;
    secret_password_free(found);
    return token;
}

// Every regular file under `root` that holds one of `secrets`: "path: secret".
std::vector<std::string> filesHolding(const std::string& root, const std::vector<std::string>& secrets) {
    std::vector<std::string> hits;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& s : secrets)
            if (bytes.find(s) != std::string::npos) hits.push_back(it->path().string() + ": " + s);
    }
    return hits;
}

// A JPEG as the service received it, decoded with libjpeg to 0xRRGGBB pixels.
std::optional<Bitmap> decodeJpeg(const std::string& data) {
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    // libjpeg's default error handler ends the process; a wrong body is told apart first.
    if (data.size() < 4 || static_cast<unsigned char>(data[0]) != 0xFF ||
        static_cast<unsigned char>(data[1]) != 0xD8)
        return std::nullopt;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    Bitmap b;
    b.width = static_cast<int>(info.output_width);
    b.height = static_cast<int>(info.output_height);
    b.pixels.resize(static_cast<size_t>(b.width) * b.height);
    std::vector<unsigned char> row(static_cast<size_t>(b.width) * 3);
    while (info.output_scanline < info.output_height) {
        int y = static_cast<int>(info.output_scanline);
        unsigned char* rows[] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        for (int x = 0; x < b.width; ++x)
            b.pixels[static_cast<size_t>(y) * b.width + x] =
                (uint32_t(row[x * 3]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return b;
}

// The page printed: 700 web points high, a red block of 100 x 50 at its top left and a blue
// one as large at its bottom left. Four page pixels a web point (zoom 4x) make three pages of
// the printable rectangle's 1130 page pixels (282.5 web points), the blue block on the third.
constexpr int DocumentHeight = 700, BlockWidth = 100, BlockHeight = 50;
constexpr const char* BlocksPage = R"(<!DOCTYPE html>
<html><head><title>Blocks</title></head>
<body style="margin:0;background:#ffffff">
<div style="position:absolute;left:0;top:0;width:100px;height:50px;background:#ff0000"></div>
<div style="position:absolute;left:0;top:650px;width:100px;height:50px;background:#0000ff"></div>
<div style="height:700px"></div>
</body></html>
)";

// The folder the web server serves, with the page in it.
std::string pagesFolder() {
    std::string folder = std::string(KESTROVA_OUTPUT) + "/road4-web";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/blocks.html") << BlocksPage;
    return folder;
}

// The box of a block's pixels.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool empty() const { return right < left; }
};
enum class Block { Red, Blue };
Box boxOf(const Bitmap& b, Block block) {
    Box box;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            uint32_t v = b.at(x, y);
            int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, bl = v & 0xFF;
            // Half the colour or more: the block's edges, smoothed on the screen, count half.
            int own = block == Block::Red ? r : bl, other = block == Block::Red ? bl : r;
            if (own < 200 || g > 128 || other > 128) continue;
            box.left = std::min(box.left, x), box.top = std::min(box.top, y);
            box.right = std::max(box.right, x), box.bottom = std::max(box.bottom, y);
        }
    return box;
}

class Road4 : public ::testing::TestWithParam<bool> {
protected:
    bool tablet() const { return GetParam(); }
    std::string name() const { return tablet() ? "road4-tablet" : "road4-phone"; }

    void SetUp() override {
        // One keyring serves every case of this run: each starts without a token.
        GError* error = nullptr;
        secret_password_clear_sync(&tokenSchema, nullptr, &error, "item", "login-token", nullptr);
        if (error) {
            ADD_FAILURE() << "Secret Service clear: " << error->message;
            g_error_free(error);
        }
        service.start();
        // The program reads the service's address from its settings file.
        Utils::writeSettingForKey("service-url", platform::PlistValue(service.endpoint()));
        service.queue("Login", failure("Wrong password"));
        service.queue("Login", loginAnswer());
        service.answer("PrePostJob2", "<response success=\"true\"><job id=\"J4\"/><post-address>" +
                                          service.uploadUrl() + "</post-address></response>");
        service.answer("UpdateJob", "<response success=\"true\"/>");
        base = std::string(KESTROVA_OUTPUT) + "/" + name() + "-files";
        std::filesystem::remove_all(base);
        for (const char* d : {"/home", "/config", "/data", "/cache"})
            std::filesystem::create_directories(base + d);
    }

    // The page of the preview, as the screenshot shows it: its picture sits left of the
    // header's Print button (margin, side and gap of the phone or the tablet).
    std::optional<Bitmap> shownPage(const App& app, const std::string& shotPath, const std::string& step) {
        auto printButton = app.find("Print", "button");
        auto shot = e2e::readPng(shotPath);
        if (!printButton || !shot) return std::nullopt;
        int margin = tablet() ? 45 : 10, side = tablet() ? 480 : 160, gap = tablet() ? 30 : 10;
        int headerX = printButton->x - (side + margin + gap), headerY = printButton->y - 15;
        auto page = e2e::previewPage(*shot, headerX + margin, headerY + 10, side);
        if (page) e2e::writePng(app.outputDir() + "/e2e-" + name() + "-" + step + ".png", *page);
        return page;
    }

    // The same once the picture holds the block: the page count is shown before the page,
    // which is drawn from the page's snapshots, is in the picture.
    std::optional<Bitmap> shownPageWith(const App& app, const std::string& shot, const std::string& step,
                                        Block block) {
        std::optional<Bitmap> page;
        e2e::waitUntil(
            [&] {
                page = shownPage(app, app.screenshot(shot), step);
                return page && !boxOf(*page, block).empty();
            },
            15, 200);
        return page;
    }

    e2e::AppOptions options() const {
        return {.name = name(),
                .args = tablet() ? std::vector<std::string>{"--tablet"} : std::vector<std::string>{},
                .env = {"HOME=" + base + "/home", "XDG_CONFIG_HOME=" + base + "/config",
                        "XDG_DATA_HOME=" + base + "/data", "XDG_CACHE_HOME=" + base + "/cache"},
                .home = home.path()};
    }

    // From the home screen: the page from the loopback server in the web screen, then its
    // Print button.
    void openPageAndPrint(const App& app, const std::string& step) {
        ASSERT_TRUE(app.clickText("Web page")) << app.viewsText();
        ASSERT_TRUE(app.waitFor("Address", "field")) << app.viewsText();
        ASSERT_TRUE(app.type("127.0.0.1:" + std::to_string(web.port()) + "/blocks.html"));
        ASSERT_TRUE(app.key("Return"));
        ASSERT_TRUE(app.waitFor("Blocks", "title", 30)) << app.viewsText();
        ASSERT_TRUE(app.waitFor("", "input")) << app.viewsText();
        app.screenshot(step);
        ASSERT_TRUE(app.clickText("Print", "button")) << app.viewsText();
    }

    // In the login dialog as it opened, with empty fields: the user ID, then a wrong password
    // sent with Return (refused: the service's message in an alert, the dialog stays, the
    // keyring keeps `stored`), then the right one in its place, sent with the Login row; the
    // dialog closes. `viaReturn`: the user ID field's Return moves on to the password field,
    // else a click does.
    void loginWrongThenRight(const App& app, const std::string& step, bool viaReturn,
                             const std::optional<std::string>& stored) {
        ASSERT_TRUE(app.waitFor("Server Account", "title")) << app.viewsText();
        auto userField = app.waitFor("User ID", "field");
        auto passwordField = app.waitFor("Password", "field");
        ASSERT_TRUE(userField && passwordField) << "empty fields\n" << app.viewsText();
        size_t before = withAction("Login").size();
        ASSERT_TRUE(app.click(userField->midX(), userField->midY()));
        ASSERT_TRUE(app.type(User));
        if (viaReturn) {
            ASSERT_TRUE(app.key("Return"));
        } else {
            ASSERT_TRUE(app.click(passwordField->midX(), passwordField->midY()));
        }
        ASSERT_TRUE(app.type(WrongPassword));
        std::string bullets;
        for (size_t i = 0; i < std::strlen(WrongPassword); ++i) bullets += "\u2022";
        ASSERT_TRUE(app.waitFor(bullets, "field")) << "the password, drawn as bullets\n" << app.viewsText();
        EXPECT_EQ(filesHolding(home.path(), {WrongPassword}), std::vector<std::string>{})
            << "the password on the screen is in no file";
        EXPECT_EQ(withAction("Login").size(), before) << "nothing sent before the password";
        app.screenshot(step + "-typed");
        ASSERT_TRUE(app.key("Return"));
        ASSERT_TRUE(app.waitFor("Wrong password", "label")) << app.viewsText() << app.log();
        EXPECT_TRUE(app.find("Error", "label")) << app.viewsText();
        app.screenshot(step + "-refused");
        auto logins = withAction("Login");
        ASSERT_EQ(logins.size(), before + 1);
        EXPECT_NE(logins.back().body.find(std::string("<login>") + User + "</login><password>" +
                                          WrongPassword + "</password>"),
                  std::string::npos)
            << logins.back().body;
        EXPECT_EQ(tokenInKeyring(), stored) << "a refused login stores no token";
        ASSERT_TRUE(app.clickText("OK", "button")) << app.viewsText();
        ASSERT_TRUE(app.waitGone("Wrong password", "label")) << app.viewsText();
        EXPECT_TRUE(app.find("Server Account", "title")) << "the dialog stays\n" << app.viewsText();
        EXPECT_TRUE(app.find(User, "field")) << "the user ID stays\n" << app.viewsText();

        passwordField = app.find(bullets, "field");
        ASSERT_TRUE(passwordField) << "the password stays\n" << app.viewsText();
        ASSERT_TRUE(app.click(passwordField->x + passwordField->width - 5, passwordField->midY()));
        for (size_t i = 0; i < std::strlen(WrongPassword); ++i) ASSERT_TRUE(app.key("BackSpace"));
        ASSERT_TRUE(app.waitFor("Password", "field")) << "emptied\n" << app.viewsText();
        ASSERT_TRUE(app.type(RightPassword));
        ASSERT_TRUE(app.clickText("Login", "cell")) << app.viewsText();
        ASSERT_TRUE(app.waitGone("Server Account", "title")) << app.viewsText() << app.log();
        logins = withAction("Login");
        ASSERT_EQ(logins.size(), before + 2);
        EXPECT_NE(logins.back().body.find(std::string("<login>") + User + "</login><password>" +
                                          RightPassword + "</password>"),
                  std::string::npos)
            << logins.back().body;
    }

    // No file of the program's holds one of the secrets: neither under its home nor its
    // documents, nor its log.
    void expectInNoFile(const App& app, const std::vector<std::string>& secrets) {
        EXPECT_EQ(filesHolding(home.path(), secrets), std::vector<std::string>{});
        EXPECT_EQ(filesHolding(base, secrets), std::vector<std::string>{});
        for (auto& s : secrets) EXPECT_EQ(app.log().find(s), std::string::npos) << s;
    }

    std::vector<RecordedRequest> withAction(const std::string& action) {
        std::vector<RecordedRequest> found;
        for (auto& r : service.requests())
            if (ServiceDouble::actionOf(r) == action) found.push_back(r);
        return found;
    }

    TempHome home;
    ServiceDouble service;
    WebFixtureServer web{pagesFolder()};
    std::string base;
};

TEST_P(Road4, WebPageZoomedToAServicePrinterThroughTheLogin) {
    ASSERT_FALSE(tokenInKeyring()) << "no token at the start";
    App app(options());
    ASSERT_TRUE(app.started()) << app.log();

    // Print from the web screen: the preview, at the zoom that fits the page's width,
    // without a printer.
    ASSERT_NO_FATAL_FAILURE(openPageAndPrint(app, "01-page"));
    ASSERT_TRUE(app.waitFor("Preview", "title")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Find printers")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Fit to page", "label")) << app.viewsText();
    // Fitted, the window's width of web points fills the printable width: 320 on the phone
    // (434.6 web points a page: two pages), 768 on the tablet (1043: one page).
    std::string fitCount = tablet() ? "Page 1 of 1" : "Page 1 of 2";
    EXPECT_TRUE(app.waitFor(fitCount, "label")) << app.viewsText();
    auto fitted = shownPageWith(app, "02-preview-fit", "preview-fit", Block::Red);
    ASSERT_TRUE(fitted) << "no page in the preview's picture";

    // The zoom row opens its list; 4x goes back to the preview, drawn anew.
    ASSERT_TRUE(app.clickText("Web Content Zoom", "label")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Web Content Zoom", "title")) << app.viewsText();
    app.screenshot("03-zoom-list");
    ASSERT_TRUE(app.clickText("4x", "label")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Preview", "title")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("4x", "label")) << app.viewsText();
    const int pageCount = 3;
    ASSERT_TRUE(app.waitFor("Page 1 of 3", "label")) << app.viewsText();
    auto zoomed = shownPageWith(app, "04-preview-4x", "preview-4x", Block::Red);
    ASSERT_TRUE(zoomed) << "no page in the preview's picture";
    // Next, twice: the last page, with the blue block.
    for (int page : {2, 3}) {
        ASSERT_TRUE(app.clickText("Next", "button")) << app.viewsText();
        ASSERT_TRUE(app.waitFor("Page " + std::to_string(page) + " of 3", "label")) << app.viewsText();
    }
    auto zoomedLast = shownPageWith(app, "04-preview-4x-page3", "preview-4x-page3", Block::Blue);
    ASSERT_TRUE(zoomedLast) << "no page in the preview's picture";

    // The printers list: nobody is logged in, so the remote group offers the login.
    ASSERT_TRUE(app.clickText("Find printers")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Printers", "title")) << app.viewsText();
    ASSERT_TRUE(app.clickText("Login to view")) << app.viewsText();
    ASSERT_NO_FATAL_FAILURE(loginWrongThenRight(app, "05-login", false, std::nullopt));

    // The favourite the login brought is listed; choosing it goes back to the preview.
    ASSERT_TRUE(app.waitFor("Office Laser", "label")) << app.viewsText();
    app.screenshot("07-printers");
    ASSERT_TRUE(app.clickText("Office Laser", "label")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Preview", "title")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Office Laser", "label")) << app.viewsText();
    app.screenshot("08-preview-service");

    // Print: the job goes to the service.
    ASSERT_TRUE(app.clickText("Print", "button")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Job sent to print service", "", 90)) << app.viewsText() << app.log();
    app.screenshot("09-sent");

    // What the service received: the job, one upload per page of the preview, the close.
    std::vector<std::string> seen;
    std::vector<RecordedRequest> uploads;
    for (auto& r : service.requests()) {
        auto action = ServiceDouble::actionOf(r);
        seen.push_back(action.empty() ? r.path + " " + r.header("QZ-Page").value_or("-") : action);
        if (r.path == "/upload") uploads.push_back(r);
    }
    std::vector<std::string> expected = {"Login", "Login", "PrePostJob2"};
    for (int p = 1; p <= pageCount; ++p)
        expected.push_back("/upload " + std::to_string(p) + "/" + std::to_string(pageCount));
    expected.push_back("UpdateJob");
    EXPECT_EQ(seen, expected);
    auto prePost = withAction("PrePostJob2");
    ASSERT_EQ(prePost.size(), 1u);
    EXPECT_NE(prePost[0].body.find(std::string("<token>") + Token + "</token>"), std::string::npos);
    EXPECT_NE(prePost[0].body.find("<printer>office-7</printer>"), std::string::npos) << prePost[0].body;
    EXPECT_NE(prePost[0].body.find(tablet() ? "<document>Printed from iPad</document>"
                                            : "<document>Printed from iPhone</document>"),
              std::string::npos)
        << prePost[0].body;
    auto update = withAction("UpdateJob");
    ASSERT_EQ(update.size(), 1u);
    EXPECT_NE(update[0].body.find("pages=\"" + std::to_string(pageCount) + "\""), std::string::npos)
        << update[0].body;
    ASSERT_EQ(uploads.size(), static_cast<size_t>(pageCount));
    for (auto& u : uploads) {
        EXPECT_EQ(u.header("QZ-Token"), Token);
        EXPECT_EQ(u.header("QZ-Job"), "J4");
        EXPECT_EQ(u.header("Content-Type"), "image/jpeg");
    }

    // The pages: letter at the default margins (1020 x 1318 page pixels, the printable
    // rectangle 832 x 1130 in its middle), at four page pixels a web point: the red block at
    // the top left of the first, the blue one on the third where the document's last 135 web
    // points end. The preview drew both at the same shares of the page, and the red block
    // larger than the fitted page did.
    std::vector<Bitmap> pages;
    for (size_t p = 0; p < uploads.size(); ++p) {
        auto page = decodeJpeg(uploads[p].body);
        ASSERT_TRUE(page) << "page " << p + 1 << " is no JPEG";
        EXPECT_EQ(page->width, 1020);
        EXPECT_EQ(page->height, 1318);
        e2e::writePng(app.outputDir() + "/e2e-" + name() + "-received-page" + std::to_string(p + 1) + ".png",
                      *page);
        pages.push_back(*page);
    }
    Box red = boxOf(pages[0], Block::Red), blue = boxOf(pages[2], Block::Blue);
    Box shownRed = boxOf(*zoomed, Block::Red), shownBlue = boxOf(*zoomedLast, Block::Blue);
    Box fittedRed = boxOf(*fitted, Block::Red);
    ASSERT_FALSE(red.empty() || blue.empty() || shownRed.empty() || shownBlue.empty() || fittedRed.empty());
    auto share = [](int length, int of) { return double(length) / of; };
    std::printf(
        "%s: fitted %s; 4x %d pages: red block %d x %d at %d,%d on page 1, blue %d x %d at %d,%d on page 3; "
        "preview 4x: red %d x %d at %d,%d of %d x %d, blue at %d,%d; fitted red %d x %d\n",
        name().c_str(), fitCount.c_str(), pageCount, red.width(), red.height(), red.left, red.top,
        blue.width(), blue.height(), blue.left, blue.top, shownRed.width(), shownRed.height(), shownRed.left,
        shownRed.top, zoomed->width, zoomed->height, shownBlue.left, shownBlue.top, fittedRed.width(),
        fittedRed.height());
    for (auto [box, top] : {std::pair{red, 94}, {blue, 94 + 4 * (DocumentHeight - BlockHeight) - 2 * 1130}}) {
        EXPECT_NEAR(box.width(), 4 * BlockWidth, 3);
        EXPECT_NEAR(box.height(), 4 * BlockHeight, 3);
        EXPECT_NEAR(box.left, 94, 2);
        EXPECT_NEAR(box.top, top, 3);
    }
    EXPECT_TRUE(boxOf(pages[0], Block::Blue).empty() && boxOf(pages[1], Block::Blue).empty())
        << "the blue block is on page 3 only";
    EXPECT_TRUE(boxOf(pages[1], Block::Red).empty() && boxOf(pages[2], Block::Red).empty())
        << "the red block is on page 1 only";
    EXPECT_NEAR(share(shownRed.width(), zoomed->width) / share(red.width(), 1020), 1, 0.08)
        << "the page sent is the page the preview showed";
    EXPECT_NEAR(share(shownBlue.top, zoomedLast->height), share(blue.top, 1318), 0.01)
        << "the last page sent is the last page the preview showed";
    EXPECT_LT(share(fittedRed.width(), fitted->width), 0.8 * share(shownRed.width(), zoomed->width))
        << "the zoom changed the preview";

    // The token lives in the Secret Service, and in no file of the program's; nor do the
    // passwords typed.
    EXPECT_EQ(tokenInKeyring(), Token);
    expectInNoFile(app, {Token, WrongPassword, RightPassword});

    EXPECT_TRUE(app.waitGone("Job sent to print service", "", 20)) << app.viewsText();
    app.screenshot("10-after");
    int status = app.stop();
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << app.log();

    // A later run: the service printer is still the current one, so the stored token is tried
    // at the start. Refused, it brings up the dialog with empty fields and no alert; the
    // dialog cancelled, printing tries the token again and, refused again, opens the dialog
    // from the print flow, whose login leads on to the preview.
    service.clearRequests();
    service.queue("Login", failure("Token expired"));
    service.queue("Login", failure("Token expired"));
    service.queue("Login", failure("Wrong password"));
    service.queue("Login", loginAnswer(LaterToken));
    auto again = options();
    again.name = name() + "-again";
    App later(again);
    ASSERT_TRUE(later.started()) << later.log();
    ASSERT_TRUE(later.waitFor("Server Account", "title")) << later.viewsText() << later.log();
    EXPECT_TRUE(later.waitFor("User ID", "field") && later.find("Password", "field")) << later.viewsText();
    EXPECT_FALSE(later.find("Error", "label")) << "no alert\n" << later.viewsText();
    later.screenshot("11-start-token-refused");
    auto logins = withAction("Login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_NE(logins[0].body.find(std::string("<token>") + Token + "</token>"), std::string::npos)
        << logins[0].body;
    ASSERT_TRUE(later.clickText("Cancel", "button")) << later.viewsText();
    ASSERT_TRUE(later.waitGone("Server Account", "title")) << later.viewsText();
    ASSERT_TRUE(later.waitFor("Office Laser", "label")) << "the printer of the last run\n"
                                                        << later.viewsText();
    EXPECT_EQ(tokenInKeyring(), Token) << "a refused token stays stored";

    ASSERT_NO_FATAL_FAILURE(openPageAndPrint(later, "12-page"));
    ASSERT_NO_FATAL_FAILURE(loginWrongThenRight(later, "13-login", true, Token));
    ASSERT_EQ(withAction("Login").size(), 4u);
    EXPECT_NE(withAction("Login")[1].body.find(std::string("<token>") + Token + "</token>"),
              std::string::npos);
    ASSERT_TRUE(later.waitFor("Preview", "title")) << "the preview follows the login\n" << later.viewsText();
    ASSERT_TRUE(later.waitFor("4x", "label")) << later.viewsText();
    ASSERT_TRUE(later.waitFor("Office Laser", "label")) << later.viewsText();
    later.screenshot("14-preview");
    ASSERT_TRUE(later.clickText("Print", "button")) << later.viewsText();
    ASSERT_TRUE(later.waitFor("Job sent to print service", "", 90)) << later.viewsText() << later.log();
    later.screenshot("15-sent");
    uploads.clear();
    for (auto& r : service.requests())
        if (r.path == "/upload") uploads.push_back(r);
    ASSERT_EQ(uploads.size(), static_cast<size_t>(pageCount));
    for (auto& u : uploads) EXPECT_EQ(u.header("QZ-Token"), LaterToken);
    EXPECT_EQ(tokenInKeyring(), LaterToken);
    expectInNoFile(later, {Token, LaterToken, WrongPassword, RightPassword});
    status = later.stop();
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n"
                                                                              << later.log();
}

INSTANTIATE_TEST_SUITE_P(Sizes, Road4, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tablet" : "Phone"; });

}  // namespace
