#include <gtest/gtest.h>

#include <limits>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "LongText.h"
#include "PrintManager.h"
#include "Profile.h"
#include "TempHome.h"
#include "TextPageProvider.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/ImageContext.h"

using platform::Font;
using platform::Image;
using platform::ImageContext;
using platform::Rect;

namespace {

class TextPageProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Keychain::setShared(
            std::make_shared<platform::Keychain>(platform::Keychain::Backend::MemoryOnly));
        profile = std::make_shared<Profile>();
        provider = std::make_shared<TextPageProvider>();
    }
    void TearDown() override {
        profile.reset();
        platform::Keychain::setShared(nullptr);
    }
    void use(std::vector<std::string> blocks) {
        provider->setStrings(std::make_shared<std::vector<std::string>>(std::move(blocks)));
        provider->start();
    }
    // Page `page` drawn on white into a page of 400 x 800 pixels.
    std::shared_ptr<Image> draw(int32_t page, Rect rect) {
        EXPECT_TRUE(ImageContext::begin({400, 800}, 1));
        ImageContext::current()->setFillColor(platform::Color::white());
        ImageContext::current()->fillRect({0, 0, 400, 800});
        provider->drawPage(page, rect);
        auto image = ImageContext::image();
        ImageContext::end();
        return image;
    }

    TempHome home;
    std::shared_ptr<TextPageProvider> provider;
    float line = Font::systemFont(16).lineHeight();  // the body font at the default setting
};

// First and last rows holding ink, or {-1, -1} on a blank image.
std::pair<int, int> inkRows(const Image& image) {
    int first = -1, last = -1;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (image.pixel(x, y) != 0xFFFFFFFFu) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

bool samePixels(const Image& a, const Image& b) {
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

std::string paragraph(int words) {
    std::string s;
    for (int i = 0; i < words; ++i) s += (i ? " " : "") + std::string(i % 3 ? "word" : "longerword");
    return s;
}

}  // namespace

TEST_F(TextPageProviderTest, NoBlocksIsOneBlankPage) {
    use({});
    Rect rect{20, 20, 300, 10 * line};
    EXPECT_EQ(provider->pageCountInRect(rect), 1);
    EXPECT_EQ(inkRows(*draw(1, rect)).first, -1);
    EXPECT_EQ(provider->marginForPageSize({1020, 1318}), 200);
    profile->setMargin(150);
    EXPECT_EQ(provider->marginForPageSize({5, 5}), 150);
}

TEST_F(TextPageProviderTest, BlocksThatExactlyFillAPageStayOnIt) {
    use({"first line", "second line"});
    struct Case {
        float height;
        int32_t pages;
        int32_t secondPageStart;
    } cases[] = {{2 * line, 1, -1}, {2 * line - 0.01f, 2, 1}, {line, 2, 1}, {20 * line, 1, -1}};
    for (const auto& c : cases) {
        Rect rect{10, 10, 300, c.height};
        EXPECT_EQ(provider->pageCountInRect(rect), c.pages) << c.height;
        EXPECT_EQ(provider->getStringForPage(1, rect), 0);
        EXPECT_EQ(provider->getStringForPage(2, rect), c.secondPageStart) << c.height;
        EXPECT_EQ(provider->getStringForPage(3, rect), -1);
    }
}

// A block taller than a page continues on the next pages, cut between whole
// lines: every line prints once, and the blocks after it follow its last part.
TEST_F(TextPageProviderTest, ABlockTallerThanAPageContinuesOnTheNextPages) {
    const std::string longBlock = paragraph(400);
    const int lines = static_cast<int>(Font::systemFont(16).wrapLines(longBlock, 300).starts.size());
    ASSERT_GT(lines, 36) << "more than three pages of lines";
    struct Case {
        std::vector<std::string> blocks;
        int firstLongPage;  // the page the long block starts on
    } cases[] = {
        {{"intro", longBlock, "after one", "after two"}, 2},
        {{longBlock, "after one", "after two"}, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.blocks.size());
        use(k.blocks);
        Rect rect{10, 10, 300, 12 * line};
        int longPages = (lines + 11) / 12;
        int lastLines = lines - 12 * (longPages - 1);
        bool afterFits = lastLines + 2 <= 12;
        int pages = k.firstLongPage - 1 + longPages + (afterFits ? 0 : 1);
        EXPECT_EQ(provider->pageCountInRect(rect), pages);
        std::size_t longIndex = k.firstLongPage == 2 ? 1 : 0;
        for (int page = k.firstLongPage; page < k.firstLongPage + longPages; ++page)
            EXPECT_EQ(provider->getStringForPage(page, rect), static_cast<int32_t>(longIndex)) << page;
        EXPECT_EQ(provider->getStringForPage(pages + 1, rect), -1);

        // Every page of the long block but its last is full, to the twelfth line.
        for (int page = k.firstLongPage; page < k.firstLongPage + longPages - 1; ++page) {
            auto [top, bottom] = inkRows(*draw(page, rect));
            EXPECT_LE(top, 10 + line / 2) << page;
            EXPECT_GT(bottom, 10 + 11 * line) << page;
            EXPECT_LE(bottom, 10 + 12 * line) << page;
        }
        // Its last part holds the remaining lines, then the two short blocks.
        int last = k.firstLongPage + longPages - 1;
        auto [top, bottom] = inkRows(*draw(last, rect));
        EXPECT_LE(top, 10 + line / 2);
        int expectedLines = afterFits ? lastLines + 2 : lastLines;
        EXPECT_GT(bottom, 10 + (expectedLines - 1) * line);
        EXPECT_LE(bottom, 10 + expectedLines * line);
        EXPECT_EQ(inkRows(*draw(pages + 1, rect)).first, -1);
    }
}

// Blocks that fit a page are still never split: the one that does not fit
// the rest of a page opens the next.
TEST_F(TextPageProviderTest, BlocksThatFitAreNeverSplit) {
    std::string five = "one\ntwo\nthree\nfour\nfive";
    use({five, five, five});
    Rect rect{10, 10, 300, 12 * line};
    EXPECT_EQ(provider->pageCountInRect(rect), 2);
    EXPECT_EQ(provider->getStringForPage(2, rect), 2);
    auto [top, bottom] = inkRows(*draw(1, rect));
    EXPECT_GT(bottom, 10 + 9 * line);
    EXPECT_LE(bottom, 10 + 10 * line);
}

TEST_F(TextPageProviderTest, OneLongClipboardTextPrintsAllItsLines) {
    // About twenty pages of clipboard text: one block, every page of it printed full.
    const std::string text = paragraph(8000);
    use({text});
    Rect rect{10, 10, 380, 700};
    int fitting = static_cast<int>(700 / line);
    int lines = static_cast<int>(Font::systemFont(16).wrapLines(text, 380).starts.size());
    int pages = (lines + fitting - 1) / fitting;
    ASSERT_GE(pages, 20);
    EXPECT_EQ(provider->pageCountInRect(rect), pages);
    for (int page = 1; page < pages; ++page) {
        auto [top, bottom] = inkRows(*draw(page, rect));
        EXPECT_LT(top, 10 + line) << "page " << page;
        EXPECT_GT(bottom, 10 + (fitting - 1) * line) << "page " << page;
        EXPECT_LE(bottom, 10 + fitting * line) << "page " << page;
    }
    auto [lastTop, lastBottom] = inkRows(*draw(pages, rect));
    int rest = lines - fitting * (pages - 1);
    EXPECT_GT(lastBottom, 10 + (rest - 1) * line);
    EXPECT_LE(lastBottom, 10 + rest * line);
    EXPECT_EQ(inkRows(*draw(pages + 1, rect)).first, -1);
}

// Cut between lines, a text of paragraphs and an empty line keeps every
// line: nothing doubled, nothing dropped at a cut.
TEST_F(TextPageProviderTest, CutsKeepParagraphBreaks) {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
    text += "\nlast";
    use({text});
    Rect rect{10, 10, 300, 7 * line};
    // 30 lines, an empty line and "last": 32 lines, 7 to a page.
    EXPECT_EQ(provider->pageCountInRect(rect), 5);
    auto [top, bottom] = inkRows(*draw(5, rect));
    EXPECT_GT(bottom, 10 + 3 * line) << "page 5: line 28, line 29, the empty line, last";
    EXPECT_LE(bottom, 10 + 4 * line);
}

TEST_F(TextPageProviderTest, HeadingsDropTheMarkerAndUseTheLargerFont) {
    use(
        {"\x01"
         "Anna Smith"});
    Rect rect{30, 40, 300, 400};
    auto page = draw(1, rect);
    // The same name drawn plainly in the heading font (default setting 12 + 10).
    ASSERT_TRUE(ImageContext::begin({400, 800}, 1));
    auto* ctx = ImageContext::current();
    ctx->setFillColor(platform::Color::white());
    ctx->fillRect({0, 0, 400, 800});
    ctx->setFillColor(platform::Color::black());
    ctx->drawText("Anna Smith", {30, 40, 300, 400}, Font::systemFont(22));
    auto expected = ImageContext::image();
    ImageContext::end();
    EXPECT_TRUE(samePixels(*page, *expected));

    // A marker anywhere else is text in the body font: one body line high.
    use({"Anna\x01Smith"});
    EXPECT_EQ(provider->pageCountInRect({0, 0, 300, line}), 1);
    use(
        {"\x01"
         "Anna Smith"});
    EXPECT_EQ(provider->pageCountInRect({0, 0, 300, line}), 1);  // too tall: measures no line
    use(
        {"\x01"
         "Anna Smith",
         "x"});
    EXPECT_EQ(provider->pageCountInRect({0, 0, 300, Font::systemFont(22).lineHeight() + line - 1}), 2);
    use({"Anna Smith", "x"});
    EXPECT_EQ(provider->pageCountInRect({0, 0, 300, Font::systemFont(22).lineHeight() + line - 1}), 1);
}

TEST_F(TextPageProviderTest, StartReadsTheFontSizeSetting) {
    std::vector<std::string> lines(30, "a line of text");
    use(lines);
    Rect rect{0, 0, 300, 10 * line};
    EXPECT_EQ(provider->pageCountInRect(rect), 3);
    profile->setFontSize(24);                       // body text at 28 pixels
    EXPECT_EQ(provider->pageCountInRect(rect), 3);  // fonts change only at the next start
    provider->start();
    int perPage = static_cast<int>(10 * line / Font::systemFont(28).lineHeight());
    EXPECT_EQ(provider->pageCountInRect(rect), (30 + perPage - 1) / perPage);
    // A damaged settings file's extremes (a real of 1e30 reads as the largest integer)
    // lay out at the largest and smallest sizes kept: a line or less to a page, or all
    // thirty lines on one.
    profile->setFontSize(std::numeric_limits<int32_t>::max());
    provider->start();
    EXPECT_GE(provider->pageCountInRect({0, 0, 300, 2000}), 30);
    profile->setFontSize(std::numeric_limits<int32_t>::min());
    provider->start();
    EXPECT_EQ(provider->pageCountInRect({0, 0, 300, 2000}), 1);
}

TEST_F(TextPageProviderTest, TheListIsSharedWithItsBuilder) {
    auto list = std::make_shared<std::vector<std::string>>();
    provider->setStrings(list);
    provider->start();
    Rect rect{0, 0, 300, 2 * line};
    EXPECT_EQ(provider->pageCountInRect(rect), 1);
    list->assign({"one", "two", "three"});
    EXPECT_EQ(provider->pageCountInRect(rect), 2);
}

TEST_F(TextPageProviderTest, ContactsPageImageForReview) {
    // A letter page of contacts through the print manager, kept as PNG in the build tree.
    std::vector<std::string> blocks;
    const char* names[] = {"Anna Smith",   "Bruno Keller",  "Chloe Martin", "Dmitri Volkov", "Emma Johansson",
                           "Farid Haddad", "Grace O'Neill", "Hiro Tanaka",  "Ines Duarte",   "Jonas Berg"};
    for (const char* name : names) {
        blocks.push_back(std::string("\x01") + name);
        blocks.push_back(" ");
        blocks.push_back("Kestrova Printing Ltd");
        blocks.push_back("mobile: +1 555 0100");
        blocks.push_back("work: " + std::string(name) + " <office@kestrova.example>");
        blocks.push_back(
            "home: 12 Long Road, Springfield, IL, 62704, United States of America, "
            "third house on the left after the old mill, down by the river");
        blocks.push_back(" ");
    }
    provider->setStrings(std::make_shared<std::vector<std::string>>(blocks));
    PrintManager manager;
    manager.setPageProvider(provider);
    manager.recalcPage();
    provider->start();
    int32_t pages = provider->pageCountInRect(manager.printRect());
    EXPECT_EQ(pages, 2);
    auto image = manager.jobSender_ImageForPage(1);
    ASSERT_TRUE(image);
    auto out =
        std::filesystem::path(platform::Paths::resources()).parent_path().parent_path() / "test-output";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(image->writePng((out / "text-page.png").string()));
    // Text keeps to the printable rectangle.
    Rect r = manager.printRect();
    for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x)
            if (image->pixel(x, y) != 0xFFFFFFFFu) {
                ASSERT_GE(x, r.minX() - 1);
                ASSERT_LT(x, r.maxX());
                ASSERT_GE(y, r.minY());
                ASSERT_LT(y, r.maxY());
            }
    provider->finish();
}

// Long texts print exactly the pages they printed when every count and every drawing laid the
// whole text out again: each page image, pixel for pixel, against the hashes recorded from that
// layout (tests/fixtures/text-pages.txt, made by this test before the layout was kept). On a
// difference the pages found are written to test-output/text-pages.txt.
TEST_F(TextPageProviderTest, LongTextsPrintThePagesTheyAlwaysPrinted) {
    std::string digits;
    for (int i = 0; i < 15000; ++i) digits += static_cast<char>('0' + i % 10);
    struct Case {
        std::string name;
        std::vector<std::string> blocks;
        int32_t fontSize;
    } cases[] = {
        {"licence-100k", {LongText::licence(100000)}, 12},
        {"licence-50k-at-20", {LongText::licence(50000)}, 20},
        {"prose-60k", {LongText::prose(60000)}, 12},
        {"contact-unbroken-fields",
         {"\x01Lena Long", " ", LongText::unbroken(20000), LongText::unbroken(9000),
          "work: " + LongText::unbroken(20000), " "},
         12},
        {"short-and-long-blocks",
         {"\x01Heading", "a short block", LongText::licence(30000), "after the licence", digits, "the end"},
         12},
    };
    std::ostringstream found;
    for (const auto& c : cases) {
        profile->setFontSize(c.fontSize);
        use(c.blocks);
        PrintManager manager;
        manager.setPageProvider(provider);
        manager.recalcPage();
        int32_t pages = provider->pageCountInRect(manager.printRect());
        found << c.name << " " << pages;
        for (int32_t n = 1; n <= pages; ++n) {
            auto image = manager.jobSender_ImageForPage(n);
            ASSERT_TRUE(image);
            std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over the pixels
            for (int y = 0; y < image->pixelHeight(); ++y)
                for (int x = 0; x < image->pixelWidth(); ++x)
                    hash = (hash ^ image->pixel(x, y)) * 1099511628211ull;
            found << " " << std::hex << hash << std::dec;
        }
        found << "\n";
    }
    std::ifstream in(std::string(KESTROVA_FIXTURES) + "/text-pages.txt");
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (expected != found.str()) {
        auto out =
            std::filesystem::path(platform::Paths::resources()).parent_path().parent_path() / "test-output";
        std::filesystem::create_directories(out);
        std::ofstream(out / "text-pages.txt") << found.str();
    }
    EXPECT_EQ(found.str(), expected);
}
