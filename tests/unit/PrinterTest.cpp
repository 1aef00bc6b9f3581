/*
 * Checks how a printer record is read from XML, how its driver text is put together and split,
 * when two records count as equal, and how its fields behave when two threads use them. The XML
 * tests parse text into a document, hand its root to initWithXml and compare the getters, so they
 * cover the parser and the printer together. The driver tests call static functions and need no
 * printer object. The last test shares one printer between a writing and a reading thread and
 * counts values that were never written whole.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Printer.h"
#include "XmlParserDelegate.h"

// The arguments are pack, code and title, but the text is title, pack, code. Commas are the
// separators, so they are dropped from both texts: "x,y" becomes "xy", and the result keeps
// exactly two commas even when both texts are empty.
TEST(PrinterDriverString, ComposeRemovesCommas) {
    EXPECT_EQ(Printer::composeDriver(0, "x,y", "Model A, B"), "Model A B,0,xy");
    EXPECT_EQ(Printer::composeDriver(1, "DJ9xx", "HP DeskJet 990"), "HP DeskJet 990,1,DJ9xx");
    EXPECT_EQ(Printer::composeDriver(-3, "", ""), ",-3,");
}

// A driver text counts only with exactly three fields: "a,b" and "a,1,b,c" both give no title,
// pack 0 and no code. Empty fields between two commas are present but empty, unlike an absent or
// empty driver text, and a pack that is not a number reads as 0.
TEST(PrinterDriverString, Split) {
    struct Case {
        std::optional<std::string> driver;
        std::optional<std::string> title;
        int32_t pack;
        std::optional<std::string> code;
    } cases[] = {
        {"Generic PCL 5e Printer,0,pcl-g_5e", "Generic PCL 5e Printer", 0, "pcl-g_5e"},
        {"a,b", std::nullopt, 0, std::nullopt},
        {"a,1,b,c", std::nullopt, 0, std::nullopt},
        {",0,", "", 0, ""},
        {"T, 7,c", "T", 7, "c"},
        {"T,x,c", "T", 0, "c"},
        {std::nullopt, std::nullopt, 0, std::nullopt},
        {"", std::nullopt, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver.value_or("(absent)"));
        EXPECT_EQ(Printer::driverTitle(c.driver), c.title);
        EXPECT_EQ(Printer::driverPack(c.driver), c.pack);
        EXPECT_EQ(Printer::driverCode(c.driver), c.code);
    }
}

TEST(Printer, ReadsAServicePrinterElement) {
    auto xml = XmlParserDelegate::parseDocument(R"(
<printer online="YES"><title>Office</title><location>Floor 2</location><public-id>P-1</public-id>
 <owner id="9"><login>bob</login><nick>Bob</nick></owner>
 <details><landscape>2</landscape><capabilities color="true"/>
  <paper-formats>
   <paper-format format="A4" width="2100" height="2970">A4</paper-format>
   <paper format="L" width="2159" height="2794">Letter</paper>
   <other format="no"/>
   <group><paper format="nested"/></group>
  </paper-formats>
  <bins><bin bin="1">Tray 1</bin><tray bin="x"/><bin bin="2" name="Manual"/></bins>
 </details></printer>)");
    auto p = Printer::initWithXml(xml.get());
    EXPECT_TRUE(p->online());
    EXPECT_EQ(p->title(), "Office");
    EXPECT_EQ(p->location(), "Floor 2");
    EXPECT_EQ(p->publicId(), "P-1");
    EXPECT_EQ(p->owner()->serverId(), 9);
    EXPECT_EQ(p->description(), "Bob");
    EXPECT_TRUE(p->hasLandscape());
    EXPECT_TRUE(p->hasColor());
    // Two of the four children count: both paper-format and paper are taken as papers, while other
    // is skipped and the paper inside group is not looked for, since it is not a direct child.
    ASSERT_EQ(p->papers()->size(), 2u);
    EXPECT_EQ((*p->papers())[1]->serverId(), "L");
    // The tray element is skipped. The second bin has no text of its own, so its title comes from
    // the name attribute.
    ASSERT_EQ(p->bins()->size(), 2u);
    EXPECT_EQ((*p->bins())[1]->title(), "Manual");
    EXPECT_EQ(p->type(), 0);
    EXPECT_EQ(p->driver(), std::nullopt);
    EXPECT_TRUE(p->qualities()->empty());
}

TEST(Printer, DetailsFlagsAndOwnerDescription) {
    auto read = [](const std::string& xml) {
        // The parsed document is a temporary that ends with this statement, so the checks also
        // need the returned printer to stay usable without it.
        return Printer::initWithXml(XmlParserDelegate::parseDocument(xml).get());
    };
    // Landscape is a number above 0, not a yes/no word: 2 and 1 turn it on, while -1, "yes" and a
    // missing element leave it off.
    struct Landscape {
        const char* details;
        bool landscape;
    } landscapes[] = {{"<landscape>2</landscape>", true},    {"<landscape>1</landscape>", true},
                      {"<landscape>0</landscape>", false},   {"<landscape>-1</landscape>", false},
                      {"<landscape>yes</landscape>", false}, {"", false}};
    for (const auto& c : landscapes)
        EXPECT_EQ(
            read(std::string("<printer><details>") + c.details + "</details></printer>")->hasLandscape(),
            c.landscape)
            << c.details;

    struct Colour {
        const char* attr;
        bool color;
    } colours[] = {{"color=\"true\"", true},
                   {"color=\"YES\"", true},
                   {"color=\"1\"", true},
                   {"color=\"false\"", false},
                   {"color=\"no\"", false},
                   {"color=\"0\"", false},
                   {"", false}};
    for (const auto& c : colours)
        EXPECT_EQ(read(std::string("<printer><details><capabilities ") + c.attr + "/></details></printer>")
                      ->hasColor(),
                  c.color)
            << c.attr;

    // The name comes first, then a nick that differs from the login, then "User " and the login.
    // The comparison minds case: nick "bob" over login "bob" gives "User bob", but "Bob" over
    // "bob" gives "Bob".
    struct Owner {
        const char* owner;
        const char* description;
    } owners[] = {
        {"<owner><name>Ann Lee</name><nick>ann</nick><login>al</login></owner>", "Ann Lee"},
        {"<owner><nick>bob</nick><login>bob</login></owner>", "User bob"},
        {"<owner><nick>Bob</nick><login>bob</login></owner>", "Bob"},
        {"<owner/>", "User "},
        {"", "User "},
    };
    for (const auto& c : owners)
        EXPECT_EQ(read(std::string("<printer>") + c.owner + "</printer>")->description(), c.description)
            << c.owner;

    auto bare = read("<printer><title>T</title></printer>");
    EXPECT_FALSE(bare->hasLandscape());
    EXPECT_FALSE(bare->hasColor());
    EXPECT_TRUE(bare->papers()->empty());
    EXPECT_TRUE(bare->bins()->empty());

    // Without an element there is still a usable printer: its texts are empty and its owner is an
    // object, not null.
    auto nothing = Printer::initWithXml(nullptr);
    EXPECT_EQ(nothing->title(), "");
    EXPECT_EQ(nothing->publicId(), "");
    EXPECT_EQ(nothing->description(), "User ");
    EXPECT_FALSE(nothing->online());
    ASSERT_TRUE(nothing->owner());
}

// The service's and the peers' printer answers name printers for the
// screens: what would turn or break those names goes; the id stays as sent.
TEST(Printer, NamesFromAnAnswerAreShownWithoutControls) {
    auto read = [](const std::string& xml) {
        return Printer::initWithXml(XmlParserDelegate::parseDocument(xml).get());
    };
    auto p = read(
        "<printer><title>\u202elive</title><location>Floor&#x9;\u20662\u2069</location>"
        "<public-id>\u202eP-1</public-id><owner><name>Ann\u202d Lee&#x85;</name></owner></printer>");
    EXPECT_EQ(p->title(), "live");
    EXPECT_EQ(p->location(), "Floor2");
    EXPECT_EQ(p->description(), "Ann Lee");
    EXPECT_EQ(p->publicId(), "\u202eP-1");
    EXPECT_EQ(p->owner()->name(), "Ann\u202d Lee\u0085") << "the owner's record stays as sent";
    EXPECT_EQ(read("<printer><owner><login>\u202ebob</login></owner></printer>")->description(), "User bob");
}

TEST(Printer, Equality) {
    auto make = [](int32_t kind, std::optional<std::string> id) {
        auto p = std::make_shared<Printer>();
        p->setType(kind);
        p->setPublicId(std::move(id));
        return p;
    };
    EXPECT_TRUE(make(1, "X")->isEqual(make(1, "X")));
    EXPECT_FALSE(make(0, "X")->isEqual(make(2, "X")));
    EXPECT_FALSE(make(1, "x")->isEqual(make(1, "X")));
    EXPECT_TRUE(make(0, "")->isEqual(make(0, "")));
    auto noId = make(1, std::nullopt);
    // A missing id equals nothing, not even the same object, while two empty ids on the line above
    // do match.
    EXPECT_FALSE(noId->isEqual(noId));
    EXPECT_FALSE(make(1, "X")->isEqual(nullptr));
}

// The worker of a nearby job reads a record's texts, address and flags while
// the main thread sets them: every read must be one of the values written,
// whole (the flags race only under the thread sanitiser's eye).
TEST(Printer, FieldsReadOnOneThreadWhileSetOnAnotherStayWhole) {
    auto p = std::make_shared<Printer>();
    // The two values differ in length as well as content, so a mix of an old length and new bytes
    // would match neither.
    const std::string a(200, 'a'), b(300, 'b');
    const Printer::Address addrA(16, 0xAA), addrB(28, 0xBB);
    p->setQueue(a);
    p->setAddress(addrA);
    // Queue, address and owner are set before the worker starts, so a null read later counts as
    // torn.
    p->setOwner(std::make_shared<Person>());
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, torn{0}, flags{0};
    std::thread worker([&] {
        while (!stop) {
            // Each field is checked alone, because the setters run one after another and a queue
            // from one round may be seen with an address from the next.
            auto q = p->queue();
            auto addr = p->address();
            auto owner = p->owner();
            if (!q || (*q != a && *q != b)) ++torn;
            if (!addr || (*addr != addrA && *addr != addrB)) ++torn;
            if (!owner || owner->serverId() < 0) ++torn;
            if (auto kind = p->type(); kind < 0 || kind > 2) ++torn;
            flags += p->hasColor() + p->hasLandscape() + p->online() + p->generic();
            ++reads;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        p->setQueue(i % 2 ? a : b);
        p->setAddress(i % 2 ? addrA : addrB);
        auto owner = std::make_shared<Person>();
        owner->setServerId(i);
        p->setOwner(owner);  // the old owner is released while the worker may hold it
        p->setHasColor(i % 2);
        p->setHasLandscape(i % 3 == 0);
        p->setOnline(i % 5 == 0);
        p->setGeneric(i % 7 == 0);
        p->setType(i % 3);
    }
    stop = true;
    // The join must come before the counters are checked and before they go out of scope, as the
    // worker holds them by reference.
    worker.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
}
