/*
 * Builds Paper, Bin and Person objects from short XML strings and compares their getters with
 * expected values. Each string goes through parse, whose root node is handed to a static
 * initWithXml. Person is also tested in the other direction, written back as a child of a parent
 * node, and filled through setProperty to check the joined address line.
 */
#include <gtest/gtest.h>

#include "Bin.h"
#include "Paper.h"
#include "Person.h"
#include "XMLElement.h"
#include "XmlParserDelegate.h"

namespace {
// A failed parse is reported with its XML but does not stop the test, so the result can be null.
// Callers pass get() from the returned temporary, which is released at the end of that statement.
std::shared_ptr<XMLElement> parse(const char* xml) {
    auto root = XmlParserDelegate::parseDocument(xml);
    EXPECT_TRUE(root) << xml;
    return root;
}
}  // namespace

// A zero height ("X") and a missing height ("Y") both read as 0 and make the paper custom, as does
// custom="true" on a sized sheet ("Z"). In "W" the name attribute wins over the element text.
TEST(Paper, SizesCustomFlagAndTitle) {
    struct Case {
        const char* xml;
        const char* id;
        int32_t width, height;
        bool custom;
        const char* title;
    } cases[] = {
        {R"(<paper-format format="A4" width="2100" height="2970" name="A4 sheet"/>)", "A4", 2100, 2970, false,
         "A4 sheet"},
        {R"(<paper format="X" width="2100" height="0">Roll</paper>)", "X", 2100, 0, true, "Roll"},
        {R"(<paper format="Y" width="2100">No height</paper>)", "Y", 2100, 0, true, "No height"},
        {R"(<paper format="Z" width="1000" height="1500" custom="true">C</paper>)", "Z", 1000, 1500, true,
         "C"},
        {R"(<paper format="W" width="1" height="2" name="attr">text</paper>)", "W", 1, 2, false, "attr"},
    };
    for (const auto& c : cases) {
        auto paper = Paper::initWithXml(parse(c.xml).get());
        EXPECT_EQ(paper->serverId(), c.id) << c.xml;
        EXPECT_EQ(paper->width(), c.width) << c.xml;
        EXPECT_EQ(paper->height(), c.height) << c.xml;
        EXPECT_EQ(paper->custom(), c.custom) << c.xml;
        EXPECT_EQ(paper->title(), c.title) << c.xml;
    }
    Paper fresh;
    EXPECT_EQ(fresh.serverId(), std::nullopt);
    EXPECT_FALSE(fresh.custom());
}

TEST(Bin, IdAndTitleFromAttributeOrText) {
    auto bin = Bin::initWithXml(parse(R"(<bin bin="3">Tray 3</bin>)").get());
    EXPECT_EQ(bin->serverId(), "3");
    EXPECT_EQ(bin->title(), "Tray 3");
    auto named = Bin::initWithXml(parse(R"(<bin bin="4" name="Manual">ignored</bin>)").get());
    EXPECT_EQ(named->title(), "Manual");
}

TEST(Person, ReadsTenFieldsAndWritesThemBackInTableOrder) {
    auto user =
        Person::initWithXml(parse(R"(<user id="17"><login>bob</login><mail>b@x.io</mail></user>)").get());
    EXPECT_EQ(user->serverId(), 17);
    EXPECT_EQ(user->getProperty(Person::Mail), "b@x.io");
    EXPECT_EQ(user->login(), "bob");
    // Mail and login hold the first two places in the table. The other elements are absent from
    // the XML, yet read as empty strings, not as nullopt.
    for (int i = 2; i < Person::PropertyCount; ++i) EXPECT_EQ(user->getProperty(i), "") << i;

    // getXml hangs the new element under the parent and returns it. The id 17 is not part of the
    // output.
    XMLElement parent("UpdateProfile");
    XMLElement* written = user->getXml("user", parent);
    EXPECT_EQ(parent.firstChild(), written);
    EXPECT_EQ(written->copyOuterXml(),
              "<user><mail>b@x.io</mail><login>bob</login><nick/><name/><phone/><country/><city/><state/>"
              "<address/><zip/></user>");

    auto nobody = Person::initWithXml(nullptr);
    EXPECT_EQ(nobody->serverId(), 0);
    EXPECT_EQ(nobody->name(), "");
    Person fresh;  // a new person has absent fields, written as empty elements
    EXPECT_EQ(fresh.getProperty(Person::Zip), std::nullopt);
    XMLElement p2("p");
    EXPECT_EQ(fresh.getXml("owner", p2)->children().size(), 10u);
    EXPECT_EQ(fresh.getProperty(10), std::nullopt);  // out of the table: nothing
}

// Parts are joined as street, city, zip, state, country. An empty street still leaves its space,
// giving " Springfield 555 US", while an empty state or an absent zip adds none.
TEST(Person, CompleteAddress) {
    struct Case {
        std::optional<std::string> street, city, zip, state, country;
        const char* line;
    } cases[] = {
        {"Main St 1", "Springfield", "555", "", "US", "Main St 1 Springfield 555 US"},
        {"", "Springfield", "555", "", "US", " Springfield 555 US"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
        {"Rue 2", "Lyon", std::nullopt, "RA", "FR", "Rue 2 Lyon RA FR"},
    };
    for (const auto& c : cases) {
        Person p;
        p.setProperty(Person::Address, c.street);
        p.setProperty(Person::City, c.city);
        p.setProperty(Person::Zip, c.zip);
        p.setProperty(Person::State, c.state);
        p.setProperty(Person::Country, c.country);
        EXPECT_EQ(p.getCompleteAddress(), c.line);
    }
}
