// Three people picked on the contacts screen from the desktop's contact store,
// the page range cut to the first page on the range screen, printed to a
// printer that a peer computer shares (advertised over Avahi): only clicks and
// typing a person could do. The peer double gets the job; the one page it
// received is decoded and compared with the pages the preview showed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "AvahiPublisher.h"
#include "ContactStore.h"
#include "E2EHarness.h"
#include "PageCompare.h"
#include "PeerDouble.h"
#include "XvfbDisplay.h"
#include "platform/graphics/Jpeg.h"

namespace {

using e2e::App;
using e2e::Bitmap;

struct Person {
    const char* first;
    const char* last;
    const char* org;
};

// Five people in the store; each card carries a note of a dozen lines and a few
// numbers, so that three of them fill more than one page.
const Person people[] = {
    {"Ada", "Lovelace", "Analytical Engines"}, {"Brook", "Hill", "Hill Farms"},
    {"Carla", "Diaz", "Diaz Printing"},        {"Dmitri", "Ivanov", "Ivanov Freight"},
    {"Elena", "Rossi", "Rossi Bakery"},
};

std::string card(const Person& p, int n) {
    // Lines of different lengths: a page moved by a line no longer matches itself.
    static const char* const words[] = {"order", "sheet", "copies", "paper", "proof", "invoice", "label"};
    std::string note;
    for (int line = 0; line < 12; ++line) {
        note += std::string(line ? "\\n" : "") + "Visit " + std::to_string(line + 1) + ": " + p.first;
        for (int w = 0; w < 1 + (line * 5 + n * 3) % 7; ++w)
            note += std::string(" ") + words[(line + w + n) % 7];
    }
    std::string num = std::to_string(100 + n);
    return std::string("BEGIN:VCARD\r\nVERSION:3.0\r\n") + "N:" + p.last + ";" + p.first + ";;;\r\n" +
           "FN:" + p.first + " " + p.last + "\r\n" + "ORG:" + p.org + "\r\n" + "TITLE:Buyer\r\n" +
           "NOTE:" + note + "\r\n" + "TEL;TYPE=CELL:+1 555 0" + num + "\r\n" + "TEL;TYPE=WORK:+1 555 1" +
           num + "\r\n" + "TEL;TYPE=HOME:+1 555 2" + num + "\r\n" + "EMAIL;TYPE=INTERNET,WORK:" + p.first +
           "@example.org\r\n" + "EMAIL;TYPE=INTERNET,HOME:" + p.last + "@example.net\r\n" +
           "ADR;TYPE=WORK:;;" + num + " Market St;Springfield;IL;62701;USA\r\n" + "END:VCARD\r\n";
}

// A received page image, in the same darkness terms as a screenshot.
Bitmap bitmapOf(const platform::Image& image) {
    Bitmap b;
    b.width = image.pixelWidth();
    b.height = image.pixelHeight();
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) b.pixels.push_back(image.pixel(x, y) & 0xFFFFFF);
    return b;
}

class Road3Contacts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NE(std::getenv("KESTROVA_AVAHI_CONF"), nullptr) << "run me through avahi-env.sh";
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run me through address-book.sh";
        // Peers are found on the network only while it counts as a wireless one.
        ASSERT_EQ(std::system("ip route replace 169.254.0.0/16 dev lo"), 0);
    }
};

TEST_F(Road3Contacts, OnePageOfThreePickedContactsToAPeersPrinter) {
    std::vector<std::string> cards;
    for (int i = 0; i < 5; ++i) cards.push_back(card(people[i], i));
    ASSERT_NO_FATAL_FAILURE(addToContactStore(cards));

    PeerDouble peer;
    peer.start();
    peer.setAnswer("printers", {200, PeerDouble::printersAnswer(
                                         "<printer><public-id>desk-laser</public-id><title>Desk Laser</title>"
                                         "</printer>")});
    peer.setAnswer("newjob", {200, PeerDouble::newJobAnswer("41")});
    AvahiPublisher advert("Front Desk", "_kestrova._tcp", peer.port(), {"client=winX2107"});
    ASSERT_TRUE(advert.waitEstablished()) << "avahi-publish";

    App app({.name = "road3-contacts"});
    ASSERT_TRUE(app.started()) << app.log();
    // Home: the peer's printer, asked for by the peer's advertised name, is the current one.
    ASSERT_TRUE(app.waitFor("Desk Laser", "label", 30)) << "the peer's printer\n" << app.viewsText();
    app.screenshot("01-home");

    // Contacts: every person of the store, by name; three of them checked, not in list order.
    ASSERT_TRUE(app.clickText("Contacts"));
    ASSERT_TRUE(app.waitFor("All Contacts", "title")) << app.viewsText();
    for (auto& p : people) ASSERT_TRUE(app.waitFor(p.first, "label")) << p.first << "\n" << app.viewsText();
    auto checks = [&] {
        int n = 0;
        for (auto& v : app.views()) n += v.kind == "label" && v.text == "\u2714";
        return n;
    };
    EXPECT_EQ(checks(), 0);
    int picked = 0;
    for (const char* name : {"Carla", "Ada", "Elena"}) {
        ASSERT_TRUE(app.clickText(name, "label")) << app.viewsText();
        ++picked;
        ASSERT_TRUE(e2e::waitUntil([&] { return checks() == picked; }, 10)) << name << "\n"
                                                                            << app.viewsText();
    }
    app.screenshot("02-contacts-picked");

    // Print: the preview of the three, over more than one page.
    ASSERT_TRUE(app.clickText("Print", "button")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Preview", "title")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Desk Laser", "label")) << app.viewsText();
    EXPECT_TRUE(app.find("Via Kestrova 2.1.07 on Windows", "label")) << app.viewsText();
    int pageCount = 0;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            for (auto& v : app.views())
                if (v.kind == "label" && std::sscanf(v.text.c_str(), "Page 1 of %d", &pageCount) == 1)
                    return true;
            return false;
        },
        20))
        << app.viewsText();
    ASSERT_GE(pageCount, 2) << "the three people fit on one page: the range would change nothing";
    ASSERT_TRUE(app.waitFor("All pages", "label")) << app.viewsText();

    // The preview's pages 1 and 2, as the screen shows them.
    auto first = e2e::shownPreviewPage(app, "03-preview-page1");
    ASSERT_TRUE(first) << "no page in the preview's picture";
    ASSERT_TRUE(app.clickText("Next", "button"));
    ASSERT_TRUE(app.waitFor("Page 2 of " + std::to_string(pageCount), "label")) << app.viewsText();
    auto second = e2e::shownPreviewPage(app, "04-preview-page2");
    ASSERT_TRUE(second) << "no page in the preview's picture";
    ASSERT_TRUE(app.clickText("Prev", "button"));
    ASSERT_TRUE(app.waitFor("Page 1 of " + std::to_string(pageCount), "label")) << app.viewsText();

    // The range screen: the field holds every page; "1" typed in its place.
    ASSERT_TRUE(app.clickText("Page Range", "cell")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Page Range", "title")) << app.viewsText();
    std::string all = "1-" + std::to_string(pageCount);
    auto field = app.waitFor(all, "field");
    ASSERT_TRUE(field) << app.viewsText();
    ASSERT_TRUE(app.click(field->x + field->width - 5, field->midY()));
    for (size_t i = 0; i < all.size(); ++i) ASSERT_TRUE(app.key("BackSpace"));
    ASSERT_TRUE(app.waitFor("Page Range", "field")) << "the emptied field shows its placeholder\n"
                                                    << app.viewsText();
    ASSERT_TRUE(app.type("1"));
    ASSERT_TRUE(app.waitFor("1", "field")) << app.viewsText();
    app.screenshot("05-range");
    ASSERT_TRUE(app.key("Return"));
    ASSERT_TRUE(app.waitFor("Preview", "title")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("1", "label")) << "the range row shows the page\n" << app.viewsText();
    EXPECT_FALSE(app.find("All pages", "label")) << app.viewsText();
    app.screenshot("06-preview-range");

    // Print: the peer is asked for a job, then gets one page; the overlay tells the outcome.
    ASSERT_TRUE(app.clickText("Print", "button")) << app.viewsText();
    ASSERT_TRUE(app.waitFor("Job sent to print service", "label", 90)) << app.viewsText() << app.log();
    app.screenshot("07-printed");

    std::vector<RecordedRequest> posts, newJobs;
    for (auto& r : peer.requests()) {
        if (r.method == "POST" && r.path == "/post") posts.push_back(r);
        if (r.method == "POST" && r.path == "/newjob") newJobs.push_back(r);
    }
    ASSERT_EQ(newJobs.size(), 1u);
    ASSERT_EQ(posts.size(), 1u) << "exactly the one page of the range";
    EXPECT_EQ(posts[0].header("QZ-Job"), "41");
    EXPECT_EQ(posts[0].header("QZ-Page"), "1/1");
    EXPECT_EQ(posts[0].header("Content-Type"), "image/jpeg");
    std::ofstream(app.outputDir() + "/e2e-road3-contacts-received.jpg", std::ios::binary) << posts[0].body;
    auto image = platform::Jpeg::decode(std::vector<uint8_t>(posts[0].body.begin(), posts[0].body.end()));
    ASSERT_TRUE(image) << "the page is not a JPEG";
    Bitmap received = bitmapOf(*image);
    std::printf("received page %d x %d px (%zu bytes); preview page %d x %d px\n", received.width,
                received.height, posts[0].body.size(), first->width, first->height);
    EXPECT_NEAR(double(received.width) / received.height, double(first->width) / first->height, 0.02)
        << "the page's shape";

    // The received page against the preview's first and second pages, at the screen's size.
    auto cells = e2e::reduce(
        received.width, received.height, [&](int x, int y) { return e2e::darknessOf(received.at(x, y)); },
        first->width, first->height);
    e2e::writeCells(app.outputDir() + "/e2e-road3-contacts-received-page.png", cells, first->width,
                    first->height);
    auto one = e2e::matchPage(*first, cells);
    std::printf("against page 1: %s\n", one.summary().c_str());
    EXPECT_GT(one.shownDarkness, 0.01) << "the preview shows text";
    EXPECT_GT(one.same.correlation, 0.75) << "the page received is the first page shown";
    EXPECT_NEAR(one.printedInk / one.shownDarkness, 1, 0.25) << "as much text as the preview shows";
    // The people's lines are alike and evenly spaced, so the page moved by a line still
    // half matches (measured 0.51 against 0.83); upside down, mirrored or the second page do not.
    for (auto& other : {one.flipped, one.mirrored})
        EXPECT_LT(other.correlation, one.same.correlation - 0.3) << "a wrong page does not pass";
    if (second->width == first->width && second->height == first->height) {
        auto two = e2e::compare(*second, cells, [](int i, int j) { return std::pair{i, j}; });
        std::printf("against page 2: correlation %.3f\n", two.correlation);
        EXPECT_LT(two.correlation, one.same.correlation - 0.3) << "the second page was sent";
    } else {
        ADD_FAILURE() << "the preview's pages differ in size";
    }

    // The overlay goes after its delay, and so does the preview: back to the contacts.
    EXPECT_TRUE(app.waitGone("Job sent to print service", "label", 20)) << app.viewsText();
    EXPECT_TRUE(app.waitFor("All Contacts", "title")) << app.viewsText();
    app.screenshot("08-after");
    int status = app.stop();
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << app.log();
}

}  // namespace
