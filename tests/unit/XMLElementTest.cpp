#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include <fmt/format.h>

#include "InetProvider.h"
#include "LoginAnswers.h"
#include "SizeEditController.h"
#include "TextValues.h"
#include "XMLElement.h"
#include "XmlParserDelegate.h"
#include "platform/foundation/PlistValue.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/XmlParser.h"

TEST(XMLElement, SerialisesTextBeforeChildrenAndEmptyElementsShort) {
    XMLElement job("job");
    job.setAttribute("id", std::string("7"));
    job.appendElement("pages", "3");
    EXPECT_EQ(job.copyOuterXml(), R"(<job id="7"><pages>3</pages></job>)");

    XMLElement a("a");
    EXPECT_EQ(a.copyOuterXml(), "<a/>");
    a.setAttribute("b", std::string("1"));
    EXPECT_EQ(a.copyOuterXml(), R"(<a b="1"/>)");
    // An absent value removes the attribute instead of leaving it empty, so the next output has
    // the child b but no b="1".
    a.setAttribute("b", std::nullopt);
    a.appendElement("b");
    EXPECT_EQ(a.copyOuterXml(), "<a><b/></a>");

    XMLElement mixed("a");
    mixed.appendElement("b");
    mixed.appendElement("c");
    mixed.setInnerText("t");  // the text arrives last but is written first
    EXPECT_EQ(mixed.copyOuterXml(), "<a>t<b/><c/></a>");
}

TEST(XMLElement, EscapesMarkupAndQuotesOnlyInAttributes) {
    struct Case {
        const char* text;
        const char* inText;
        const char* inAttribute;
    } cases[] = {
        {"x<y & \"z\"", "x&lt;y &amp; \"z\"", "x&lt;y &amp; &quot;z&quot;"},
        {"it's", "it's", "it's"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"a>b", "a&gt;b", "a&gt;b"},
    };
    // Each row is checked through the escaping function alone and then through a whole element.
    // The two expected columns differ only for the double quote, because attribute values are
    // written between double quotes. Text that already looks escaped is escaped again, so &amp;
    // becomes &amp;amp; and reads back as it was given.
    for (const auto& c : cases) {
        EXPECT_EQ(XMLElement::escapedXmlString(c.text, false), c.inText) << c.text;
        EXPECT_EQ(XMLElement::escapedXmlString(c.text, true), c.inAttribute) << c.text;
        XMLElement e("e");
        e.setInnerText(c.text);
        e.setAttribute("v", std::string(c.text));
        EXPECT_EQ(e.copyOuterXml(), std::string("<e v=\"") + c.inAttribute + "\">" + c.inText + "</e>");
    }
}

TEST(XMLElement, ADeepTreeIsReleasedWithoutRecursingAndHeldSubtreesSurvive) {
    constexpr int depth = 300000;  // far deeper than the stack takes one frame per level
    // Declared outside the block so that it outlives root: the tree is released at the closing
    // brace while this one subtree is still owned here.
    std::shared_ptr<XMLElement> held;
    {
        auto root = XMLElement::initWithName("a");
        XMLElement* e = root.get();
        for (int i = 0; i < depth; ++i) {
            e = e->appendElement("a");
            if (i == 10) {
                e->appendElement("kept", "yes");
                // appendElement returns a plain pointer, so the owning one is fetched from the
                // parent, where e is the last child because it was appended just before.
                held = e->parent()->children().back();
            }
        }
    }
    ASSERT_TRUE(held);
    EXPECT_EQ(held->childText("kept"), "yes");
    // The two children are "kept" and the "a" appended on the next pass of the loop. Releasing the
    // ancestors must not strip the children of an element that somebody else still owns.
    EXPECT_EQ(held->children().size(), 2u);
}

TEST(XmlParser, NestingPastTheLimitIsRefusedWhole) {
    // A document that breaks off gives the tree built so far, as deep as the
    // parser takes; one level deeper and it gives nothing.
    for (size_t levels : {platform::XmlParser::MaxDepth, platform::XmlParser::MaxDepth + 1, size_t(300000)}) {
        std::string document;
        // The tags are never closed, so parsing fails at every size. Only tooDeep tells a document
        // that merely ends early from one that was refused for its depth.
        for (size_t i = 0; i < levels; ++i) document += "<d>";
        auto parsed = XmlParserDelegate::parseDocument(document);
        EXPECT_EQ(parsed != nullptr, levels <= platform::XmlParser::MaxDepth) << levels;
        platform::XmlParser parser(document);
        XmlParserDelegate d;
        EXPECT_FALSE(parser.parse(d));
        EXPECT_EQ(parser.tooDeep(), levels > platform::XmlParser::MaxDepth) << parser.errorText();
    }
}

// Elements and attributes cost memory far beyond their bytes: past the
// parts limit, or past the names limit, an answer is refused whole, with a
// reason the client can show. A real answer of 20,000 printers, each with
// every field read once, stays well inside.
TEST(XmlParser, AnswersPastThePartsOrNamesLimitAreRefused) {
    using platform::XmlParser;
    auto elements = [](size_t parts) {
        std::string d = "<r>";  // the root is one part
        for (size_t i = 1; i < parts; ++i) d += "<a/>";
        return d + "</r>";
    };
    auto attributeParts = [](size_t parts) {
        // Elements of four attributes each: five parts an element.
        std::string d = "<r>";
        size_t n = 1;
        for (; n + 5 <= parts; n += 5) d += "<a b=\"\" c=\"\" d=\"\" e=\"\"/>";
        for (; n < parts; ++n) d += "<a/>";
        return d + "</r>";
    };
    auto names = [](size_t count) {
        std::string d = "<r>";  // the root's name is one
        for (size_t i = 1; i < count; ++i) d += fmt::format("<n{}/>", i);
        return d + "</r>";
    };
    std::string printers = "<response success=\"true\"><favorites>";
    for (int i = 0; i < 20000; ++i) printers += fullPrinterXml(i, 1);
    printers += "</favorites></response>";
    struct Case {
        const char* what;
        std::string document;
        std::optional<std::string> refusal;  // none: accepted
    } cases[] = {
        {"20,000 printers", printers, std::nullopt},
        {"elements at the limit", elements(XmlParser::MaxParts), std::nullopt},
        {"one element more", elements(XmlParser::MaxParts + 1), "more than 1000000 elements and attributes"},
        {"attributes at the limit", attributeParts(XmlParser::MaxParts), std::nullopt},
        {"one attribute more", attributeParts(XmlParser::MaxParts + 1),
         "more than 1000000 elements and attributes"},
        {"names at the limit", names(XmlParser::MaxNames), std::nullopt},
        {"one name more", names(XmlParser::MaxNames + 1), "more than 10000 different names"},
    };
    for (auto& c : cases) {
        std::string tooLarge;
        auto root = XmlParserDelegate::parseDocument(c.document, &tooLarge);
        EXPECT_EQ(root == nullptr, c.refusal.has_value()) << c.what;
        EXPECT_EQ(tooLarge, c.refusal.value_or("")) << c.what;
    }
    // The real answer reads whole.
    auto answer = InetProvider::getResponseRoot(std::vector<std::uint8_t>(printers.begin(), printers.end()));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->getChild("favorites")->children().size(), 20000u);
    // The client's message names the limit, as the byte limit's does.
    std::string refusal;
    auto big = elements(XmlParser::MaxParts + 1);
    EXPECT_FALSE(InetProvider::getResponseRoot(std::vector<std::uint8_t>(big.begin(), big.end()), &refusal));
    EXPECT_EQ(refusal, "The answer is too large (more than 1000000 elements and attributes).");
}

TEST(XmlParser, HonoursTheDeclaredEncoding) {
    struct Case {
        // A \x escape takes in every hex digit that follows it. Here a space and an m end the two
        // escapes; a letter from a to f in that place would be swallowed.
        std::string document;
        std::optional<std::string> text;  // the root's text, in UTF-8; none: no tree
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>Caf\xe9 cr\xe8me</r>", "Caf\u00e9 cr\u00e8me"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><r>Caf\u00e9</r>", "Caf\u00e9"},
        {"<r>Caf\u00e9</r>", "Caf\u00e9"},  // no declaration: UTF-8
        {"<?xml version=\"1.0\" encoding=\"x-unheard-of\"?><r>a</r>", std::nullopt},
    };
    for (auto& c : cases) {
        auto root = XmlParserDelegate::parseDocument(c.document);
        // A missing tree is turned into nullopt, so a refused document cannot be mistaken for a
        // root with empty text.
        EXPECT_EQ(root ? std::optional<std::string>(root->innerText()) : std::nullopt, c.text) << c.document;
    }
}

TEST(XMLElement, LookupsAndRootElement) {
    XMLElement top("top");
    XMLElement* one = top.appendElement("one");
    XMLElement* two = one->appendElement("two");
    XMLElement* three = two->appendElement("three", "deep");
    EXPECT_EQ(three->rootElement(), &top);
    EXPECT_EQ(top.rootElement(), &top);
    EXPECT_EQ(top.getChild("two"), nullptr);  // grandchildren are never searched
    EXPECT_EQ(top.getChild("one"), one);
    EXPECT_EQ(two->childText("three"), "deep");
    EXPECT_EQ(one->childText("two"), "");  // a child without text gives an empty text
    // Unlike the empty text above, nullopt means that there is no such child, so callers can tell
    // the two apart.
    EXPECT_EQ(one->childText("nope"), std::nullopt);
    EXPECT_EQ(top.firstChild(), one);
    EXPECT_EQ(three->firstChild(), nullptr);
}

TEST(XmlParserDelegate, BuildsTheTreeWithAllCharacterData) {
    auto root = XmlParserDelegate::parseDocument("<r><a>1</a> <a>2</a></r>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "r");
    ASSERT_EQ(root->children().size(), 2u);
    // The blank between the two children is kept as the root's own text.
    EXPECT_EQ(root->innerText(), " ");
    // With two children of the same name, the lookup gives the first one.
    EXPECT_EQ(root->getChild("a")->innerText(), "1");
    EXPECT_EQ(root->childText("b"), std::nullopt);
    EXPECT_EQ(root->children()[1]->parent(), root.get());

    // CDATA, comments and processing instructions add nothing; references are decoded.
    auto cdata =
        XmlParserDelegate::parseDocument("<r><a>x<![CDATA[y]]><!-- c --><?pi z?>z &amp; &#65;</a></r>");
    ASSERT_TRUE(cdata);
    EXPECT_EQ(cdata->getChild("a")->innerText(), "xz & A");
}

TEST(XmlParserDelegate, KeepsPrefixesAndNamespaceDeclarations) {
    auto root = XmlParserDelegate::parseDocument(
        R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><x:LoginResponse xmlns:x="urn:x"/></soap:Body></soap:Envelope>)");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "soap:Envelope");
    EXPECT_EQ(root->getAttribute("xmlns:soap"), "http://schemas.xmlsoap.org/soap/envelope/");
    ASSERT_NE(root->getChild("soap:Body"), nullptr);
    // Names are compared as written, prefix included, so a lookup without the prefix finds
    // nothing.
    EXPECT_EQ(root->getChild("Body"), nullptr);
    EXPECT_NE(root->getChild("soap:Body")->getChild("x:LoginResponse"), nullptr);
}

TEST(XmlParserDelegate, ADocumentThatBreaksOffKeepsWhatWasBuilt) {
    auto root =
        XmlParserDelegate::parseDocument("<response success=\"1\"><user id=\"3\"><mail>m@x.io</mail><log");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getAttribute("success"), "1");
    // The user element is still open where the document ends, yet it is found with its finished
    // mail child. Elements must therefore join the tree when they open, not when they close.
    ASSERT_NE(root->getChild("user"), nullptr);
    EXPECT_EQ(root->getChild("user")->childText("mail"), "m@x.io");

    // None of these three documents ever opens an element, so there is no partial tree to give
    // back.
    EXPECT_EQ(XmlParserDelegate::parseDocument(""), nullptr);
    EXPECT_EQ(XmlParserDelegate::parseDocument("not xml at all"), nullptr);
    EXPECT_EQ(XmlParserDelegate::parseDocument("<?xml version=\"1.0\"?>"), nullptr);
}

TEST(XmlParser, RefusesEntityDeclarationsAndExternalEntities) {
    // An expanding entity would multiply this document a billion times.
    const char* laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
        "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<r>&b;</r>";
    XmlParserDelegate d1;
    platform::XmlParser p1(laughs);
    EXPECT_FALSE(p1.parse(d1));
    EXPECT_EQ(p1.errorText(), "entity declarations are not accepted");
    // The declaration stands before the root element, so parsing stops before anything is built.
    EXPECT_EQ(d1.root(), nullptr);

    const char* external =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>";
    XmlParserDelegate d2;
    platform::XmlParser p2(external);
    EXPECT_FALSE(p2.parse(d2));
    // Either outcome passes, no tree or a tree without the file's content; "root:" is how the
    // first line of that file usually begins.
    EXPECT_TRUE(d2.root() == nullptr || d2.root()->innerText().find("root:") == std::string::npos);

    platform::XmlParser p3("<r><a></r>");
    XmlParserDelegate d3;
    EXPECT_FALSE(p3.parse(d3));
    EXPECT_NE(p3.errorText().find("line 1"), std::string::npos) << p3.errorText();
}

TEST(TextValues, IntegerAndFlagReadings) {
    struct IntCase {
        std::optional<std::string> text;
        int32_t value;
    } ints[] = {
        {"42", 42},
        {"  -17x", -17},
        {"+5", 5},
        {"", 0},
        {std::nullopt, 0},
        {"abc", 0},
        {"3.9", 3},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"\t\n 8", 8},
        {"- 4", 0},
    };
    // The table fixes the reading: leading white space is skipped, one sign may follow, and digits
    // count up to the first other character. "3.9" gives 3, while "- 4" gives 0 because a blank
    // parts the sign from the digit. Values out of range stop at the nearest limit.
    for (const auto& c : ints) {
        EXPECT_EQ(intValue(c.text), c.value) << c.text.value_or("(absent)");
        if (!c.text) continue;
        // A setting stored as text and an editor's field read the same way.
        auto setting = platform::PlistValue(*c.text).integerValue();
        // The setting is read in 64 bits, where 99999999999 still fits, so it is clamped to 32
        // bits before it is compared.
        EXPECT_EQ(std::clamp<std::int64_t>(setting, INT32_MIN, INT32_MAX), c.value) << *c.text;
        EXPECT_EQ(leadingInteger(*c.text), c.value) << *c.text;
    }
    // The settings' 64-bit range, to its limits.
    EXPECT_EQ(platform::leadingInteger("9223372036854775807"), INT64_MAX);
    // The digits of the lowest value are one more than INT64_MAX, so they do not fit as a positive
    // number that is negated afterwards.
    EXPECT_EQ(platform::leadingInteger("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(platform::leadingInteger("99999999999999999999"), INT64_MAX);
    EXPECT_EQ(platform::leadingInteger("-99999999999999999999"), INT64_MIN);
    EXPECT_EQ(platform::leadingInteger("-9223372036854775807"), INT64_MIN + 1);

    struct FlagCase {
        std::optional<std::string> text;
        bool value;
    } flags[] = {
        {"true", true}, {"YES", true},         {"yes", true},    {"1", true},   {"01", true},
        {"T", true},    {" +9", true},         {"false", false}, {"no", false}, {"0", false},
        {"", false},    {std::nullopt, false}, {"000", false},   {"-0y", true}, {"x", false},
    };
    // The rows agree with skipping blanks, a sign and zeros, and then looking at one character: T,
    // Y or a digit from 1 to 9 means true. So "-0y" is true, while "000" runs out of characters
    // and is false.
    for (const auto& c : flags) {
        EXPECT_EQ(flagValue(c.text), c.value) << c.text.value_or("(absent)");
        if (c.text) {
            EXPECT_EQ(platform::PlistValue(*c.text).boolValue(), c.value) << *c.text;
        }
    }
}

// Texts another host wrote (TXT records, peer and service answers) lose the
// characters that would change how they or their neighbours are drawn.
TEST(TextValues, ShownTextsLoseControlAndDirectionCharacters) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"Office Laser", "Office Laser"},
        {"Office\x1b[2J\r\nLaser\x7f", "Office[2JLaser"},
        {"Caf\u00e9 \u0085next\u009b", "Caf\u00e9 next"},  // C1 controls go, other letters stay
        {"\t", ""},
        // Drawn as "evil": the override turns "live" round.
        {"\u202elive", "live"},
        {"a\u202ab\u202bc\u202cd\u202de", "abcde"},
        {"\u2066x\u2067y\u2068z\u2069", "xyz"},
        // Their neighbours in the same blocks stay (quotes, separators, per mille, marks).
        {"\u2019\u2029\u2030\u200f\u2065\u206a", "\u2019\u2029\u2030\u200f\u2065\u206a"},
        // A lead byte cut off at the end is left as it came.
        {"end\xe2\x80", "end\xe2\x80"},
        {"end\xc2", "end\xc2"},
    };
    for (auto& c : cases) EXPECT_EQ(shownText(c.text), c.shown) << c.text;
    EXPECT_EQ(shownText(std::optional<std::string>()), std::nullopt);
}
