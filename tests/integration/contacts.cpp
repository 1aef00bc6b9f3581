// The address book over the desktop's contact store: people added to the
// store through its own client library come back as person records, sorted
// and printed; an empty store and no store at all give an empty book.
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "ContactController.h"
#include "ContactPrintStarter.h"
#include "ContactStore.h"
#include "Interfaces.h"
#include "PeoplePickerCell.h"
#include "TempHome.h"
#include "platform/contacts/AddressBook.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Renderer.h"

using platform::AddressBook;
using platform::PersonProperty;
using platform::PersonRecord;

namespace {

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(KESTROVA_FIXTURES) + "/contacts/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(Store, EveryPersonComesBackSortedAndPrintsAsText) {
    auto cards = PersonRecord::splitVCards(fixture("people.vcf"));
    ASSERT_EQ(cards.size(), 6u);
    addToContactStore(cards);
    // The deadline is for a store that never answers; a busy machine under the
    // sanitizers may take longer than a user's would to read a healthy one.
    AddressBook::setDeadline(120);

    platform::LogCapture log;
    auto book = AddressBook::create();
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    ASSERT_EQ(book->copyArrayOfAllPeople().size(), 6u);

    auto screen = std::make_shared<ContactController>();
    screen->setAddressBook(book);
    screen->view();
    std::vector<std::string> names;
    for (const auto& p : screen->people()) names.push_back(p->compositeName().value_or("(none)"));
    // The store may add a display name of its own to a card without one; a person
    // without any name is filed under '#', after the letters.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0], "Acme Printing Co.");
    EXPECT_EQ(names[1], "Dr. anna Maria Berg PhD");
    EXPECT_EQ(names[2], "Bob Smith");
    EXPECT_EQ(names[3], "Émile Dupré");

    // One person's page text, exactly, read back from the store.
    std::shared_ptr<PersonRecord> anna;
    for (const auto& p : screen->people())
        if (p->string(PersonProperty::FirstName) == "anna") anna = p;
    ASSERT_TRUE(anna);
    ContactPrintStarter starter;
    starter.generateStrings({anna});
    const auto& s = *starter.strings();
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s[0],
              "\x01"
              "Dr. anna Maria Berg PhD");
    EXPECT_NE(std::find(s.begin(), s.end(), "home: 12 Main St\nFlat 3, Springfield, IL, 62701, USA"),
              s.end());
    EXPECT_NE(std::find(s.begin(), s.end(), "Boat: +1 555 0104"), s.end());
    EXPECT_NE(std::find(s.begin(), s.end(), "04/15/1985"), s.end());
}

// Cards as address-book programs export them (a phone's vCard 2.1 in quoted-printable
// with soft line breaks, a vCard 4.0 with a tel: number and a birthday without a year,
// names in five scripts), stored in the contact store and read back as the screen
// and the pages show them.
class ExportedCards : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerApplicationInterfaces();
        ASSERT_NO_FATAL_FAILURE(addToContactStore(PersonRecord::splitVCards(fixture("exported.vcf"))));
        AddressBook::setDeadline(120);
        screen = std::make_shared<ContactController>();
        screen->setAddressBook(AddressBook::create());
        // A tablet's list.
        screen->view()->setFrame({0, 0, 768, 960});
        screen->view()->layoutIfNeeded();
    }
    static void TearDownTestSuite() { screen.reset(); }

    static std::shared_ptr<PersonRecord> named(const std::string& name) {
        for (const auto& p : screen->people())
            if (p->compositeName() == name) return p;
        ADD_FAILURE() << "nobody named " << name;
        return nullptr;
    }
    static std::vector<std::string> printed(const std::string& name) {
        auto person = named(name);
        if (!person) return {};
        ContactPrintStarter starter;
        starter.generateStrings({person});
        return *starter.strings();
    }
    static std::vector<std::string> namesIn(int section) {
        std::vector<std::string> names;
        auto& table = *screen->peopleTableView();
        for (int r = 0; r < screen->numberOfRowsInSection(table, section); ++r) {
            auto cell = std::dynamic_pointer_cast<PeoplePickerCell>(
                screen->cellForRowAtIndexPath(table, {section, r}));
            names.push_back(screen->people()[cell->personIndex()]->compositeName().value_or(""));
        }
        return names;
    }

    static inline std::shared_ptr<ContactController> screen;
};

TEST_F(ExportedCards, PagesPrintTheValuesAsThePersonWroteThem) {
    ASSERT_EQ(screen->people().size(), 9u);
    // Soft line breaks of quoted-printable are gone, after a plain letter as after an
    // encoded one, and an encoded line break stays.
    EXPECT_EQ(printed("Jürgen Müller-Lüdenscheidt"),
              (std::vector<std::string>{"\x01Jürgen Müller-Lüdenscheidt", " ",
                                        "Met at the fair in Düsseldorf, hall 42.\nLikes proofs on A3.",
                                        "mobile: +49 170 1234567",
                                        "work: Königsallee 92, Düsseldorf, 40212, Deutschland", " "}));
    // The number of a tel: address, and a birthday without a year as month and day.
    EXPECT_EQ(printed("Taro Yamada"),
              (std::vector<std::string>{"\x01Taro Yamada", " ", "04/15", "mobile: +81-90-1234-5678", " "}));
    // The list shows the same names.
    auto juergen = named("Jürgen Müller-Lüdenscheidt");
    ASSERT_TRUE(juergen);
    EXPECT_EQ(juergen->string(PersonProperty::LastName), "Müller-Lüdenscheidt");
    EXPECT_TRUE(named("Жанна Иванова"));
}

TEST_F(ExportedCards, EachLetterHeadsOneSectionAndTheOthersGatherUnderHash) {
    auto& table = *screen->peopleTableView();
    std::vector<std::string> titles;
    for (int s = 0; s < screen->numberOfSectionsInTableView(table); ++s)
        titles.push_back(screen->titleForHeaderInSection(table, s).value_or("-"));
    // Åsa sorts under A and is listed there; digits and the names of other scripts,
    // before and after the letters in the sort, share the one '#' at the end.
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "J", "T", "#"}));
    EXPECT_EQ(namesIn(0), (std::vector<std::string>{"Anders Berg", "Åsa Ångström"}));
    EXPECT_EQ(namesIn(3), (std::vector<std::string>{"3M Printing", "Ζωή Παπαδοπούλου", "Жанна Иванова",
                                                    "محمد الأحمد", "山田 花子"}));
    // The index: A to Z, then '#', which leads to the '#' section.
    auto index = screen->sectionIndexTitlesForTableView(table);
    ASSERT_EQ(index.size(), 27u);
    EXPECT_EQ(index.front(), "A");
    EXPECT_EQ(index[25], "Z");
    EXPECT_EQ(index.back(), "#");
    const std::pair<const char*, int> taps[] = {{"A", 0}, {"B", 1}, {"J", 1}, {"K", 2}, {"T", 2}, {"#", 3}};
    for (auto [title, section] : taps)
        EXPECT_EQ(screen->sectionForSectionIndexTitle(table, title, 0), section) << title;
}

TEST_F(ExportedCards, AnArabicNameKeepsTheRowsAlignment) {
    auto& table = *screen->peopleTableView();
    int section = screen->numberOfSectionsInTableView(table) - 1;
    auto names = namesIn(section);
    int row = static_cast<int>(std::find(names.begin(), names.end(), "محمد الأحمد") - names.begin());
    ASSERT_LT(row, static_cast<int>(names.size()));
    auto cell =
        std::dynamic_pointer_cast<PeoplePickerCell>(screen->cellForRowAtIndexPath(table, {section, row}));
    ASSERT_EQ(cell->lastName()->text(), "الأحمد");
    int width = static_cast<int>(table.cellWidth()), height = 44;
    cell->setFrame({0, 0, static_cast<float>(width), static_cast<float>(height)});
    cell->layoutIfNeeded();

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    platform::Renderer::drawView(cr, *cell);
    cairo_surface_flush(surface);
    // The columns that hold dark ink, from the picture the screen would show.
    auto* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<int> inked;
    for (int x = 0; x < width; ++x)
        for (int y = 4; y < height - 4; ++y) {
            uint32_t px = reinterpret_cast<uint32_t*>(data + y * stride)[x];
            if ((px & 0xFF) < 0x80) {
                inked.push_back(x);
                break;
            }
        }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    platform::Rect last = cell->lastName()->frame();
    float lastWidth = cell->lastName()->font().measureLine(*cell->lastName()->text()).width;
    ASSERT_FALSE(inked.empty());
    // Both parts start at the left of their labels: the surname right after the first
    // name, not at the far edge of the row.
    EXPECT_LE(inked.front(), 10 + 4);
    auto firstOfLast = std::find_if(inked.begin(), inked.end(), [&](int x) { return x >= last.x(); });
    ASSERT_NE(firstOfLast, inked.end());
    EXPECT_LE(*firstOfLast, last.x() + 4);
    EXPECT_LE(inked.back(), last.x() + lastWidth + 4) << "the surname's ink ends at " << inked.back();
}

TEST(LargeStore, TwoThousandPeopleReadInOneGo) {
    std::vector<std::string> cards;
    for (int i = 0; i < 2000; ++i)
        cards.push_back("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Person" + std::to_string(i) +
                        ";Test;;;\r\nFN:Test Person" + std::to_string(i) + "\r\nEND:VCARD\r\n");
    addToContactStore(cards);
    AddressBook::setDeadline(120);
    auto start = std::chrono::steady_clock::now();
    auto book = AddressBook::create();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(book->copyArrayOfAllPeople().size(), 2000u);
    std::printf("read 2000 people from the store in %.0f ms\n", seconds * 1000);
}

TEST(EmptyStore, GivesAnEmptyBookSilently) {
    platform::LogCapture log;
    auto book = AddressBook::create();
    EXPECT_TRUE(book->copyArrayOfAllPeople().empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(NoStore, GivesAnEmptyBookAndSaysWhy) {
    platform::LogCapture log;
    auto book = AddressBook::create();
    EXPECT_TRUE(book->copyArrayOfAllPeople().empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("Address book not read: ", 0), 0u) << log.lines()[0];
}
