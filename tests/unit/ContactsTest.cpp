// Address-book people read from vCards, the contact pages built from them,
// and the contacts screen's sections, index and check marks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ContactController.h"
#include "ContactPrintStarter.h"
#include "Interfaces.h"
#include "PeoplePickerCell.h"
#include "PrintManager.h"
#include "TempHome.h"
#include "UiTestSupport.h"
#include "platform/contacts/AddressBook.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"

using platform::AddressBook;
using platform::CalendarDate;
using platform::NameSortOrdering;
using platform::PersonProperty;
using platform::PersonRecord;

namespace {

// Binary mode hands the bytes and line ends to the parser as they are stored. A file that cannot
// be opened gives an empty string, which then shows up as missing people.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(KESTROVA_FIXTURES) + "/contacts/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Cards without a UID are parsed but left out, and of two cards with the same UID the later one
// stays. Walking the map gives the people in UID order, not in the order of the file.
std::map<std::string, std::shared_ptr<PersonRecord>> fixturePeople() {
    std::map<std::string, std::shared_ptr<PersonRecord>> byUid;
    for (const auto& card : PersonRecord::splitVCards(fixture("people.vcf"))) {
        auto p = PersonRecord::fromVCard(card);
        EXPECT_TRUE(p) << card;
        if (p && p->uid()) byUid[*p->uid()] = p;
    }
    return byUid;
}

// The body must consist of whole lines that end in CRLF, because END:VCARD is appended directly
// after it. The result is null when the card cannot be read.
std::shared_ptr<PersonRecord> card(const std::string& body) {
    return PersonRecord::fromVCard("BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n");
}

// The desktop's ordering setting, as the contacts program's schema gives it,
// compiled into a folder of the test's own. Must run before the process's first
// look at the settings (ctest runs every test in a process of its own).
void useSortOnSurname(bool on, const std::string& dir) {
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the schema compiler reads it.
    std::ofstream(dir + "/org.gnome.Contacts.gschema.xml")
        << "<schemalist><schema id=\"org.gnome.Contacts\" path=\"/org/gnome/Contacts/\">"
           "<key name=\"sort-on-surname\" type=\"b\"><default>"
        << (on ? "true" : "false") << "</default></key></schema></schemalist>";
    // Needs glib-compile-schemas on the path. On failure the helper returns here, before the
    // environment is changed.
    ASSERT_EQ(std::system(("glib-compile-schemas " + dir).c_str()), 0);
    // The first variable makes GSettings look in this folder too. The memory backend keeps the
    // user's stored settings out, so the default written above is the value that is read.
    setenv("GSETTINGS_SCHEMA_DIR", dir.c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
}

}  // namespace

TEST(PersonRecord, ReadsNamesLabelledListsAddressesAndDates) {
    auto people = fixturePeople();
    // A card that failed to parse, lacked a UID or shared one would make this number smaller, so
    // the lookups below can rely on their keys.
    ASSERT_EQ(people.size(), 6u);
    const auto& anna = *people.at("anna-1");
    EXPECT_EQ(anna.string(PersonProperty::FirstName), "anna");
    EXPECT_EQ(anna.string(PersonProperty::LastName), "Berg");
    EXPECT_EQ(anna.string(PersonProperty::MiddleName), "Maria");
    EXPECT_EQ(anna.string(PersonProperty::Prefix), "Dr.");
    EXPECT_EQ(anna.string(PersonProperty::Suffix), "PhD");
    EXPECT_EQ(anna.string(PersonProperty::Note), "Likes longer notes, folded over lines.");
    EXPECT_EQ(anna.string(PersonProperty::FirstNamePhonetic), "AH-nah");
    EXPECT_EQ(anna.compositeName(), "Dr. anna Maria Berg PhD");
    EXPECT_EQ(anna.birthday(), (CalendarDate{1985, 4, 15}));
    using L = platform::Labelled<std::string>;
    // The whole list is compared, so the order of the numbers counts as well as their labels. A
    // label of the user's own stays a plain string beside the known ones.
    EXPECT_EQ(anna.multiString(PersonProperty::Phone),
              (std::vector<L>{{platform::labels::Mobile, "+1 555 0100"},
                              {platform::labels::HomeFax, "+1 555 0101"},
                              {platform::labels::Work, "+1 555 0102"},
                              {platform::labels::Other, "+1 555 0103"},
                              {std::string("Boat"), "+1 555 0104"}}));
    EXPECT_EQ(anna.multiString(PersonProperty::Email),
              (std::vector<L>{{platform::labels::Home, "anna@example.org"},
                              {platform::labels::Work, "anna@work.example"}}));
    EXPECT_EQ(anna.multiString(PersonProperty::Url),
              (std::vector<L>{{platform::labels::HomePage, "https://anna.example.org"}}));
    ASSERT_EQ(anna.addresses().size(), 2u);
    EXPECT_EQ(anna.addresses()[0].label, platform::labels::Home);
    EXPECT_EQ(anna.addresses()[0].value.at("Street"), "12 Main St\nFlat 3");
    EXPECT_EQ(anna.addresses()[0].value.at("ZIP"), "62701");
    // Comparing the whole dictionary shows that empty address parts leave no key behind, which the
    // lookups in the first address could not show.
    EXPECT_EQ(anna.addresses()[1].value,
              (platform::AddressDictionary{{"Street", "1 Dock Rd"}, {"Country", "Canada"}}));

    // vCard 4.0 puts several types in one value; a birthday without a year keeps no year.
    const auto& bob = *people.at("bob-4");
    EXPECT_EQ(bob.multiString(PersonProperty::Phone),
              (std::vector<L>{{platform::labels::Mobile, "+44 20 7946 0000"}}));
    // Year 0 stands for a birthday without a year; the contact page prints such a date as month
    // and day.
    EXPECT_EQ(bob.birthday(), (CalendarDate{0, 4, 15}));
    ASSERT_EQ(bob.dates().size(), 1u);
    // 29 February is a real date here, since 2000 was a leap year; the check on impossible dates
    // must let it through.
    EXPECT_EQ(bob.dates()[0].value, (CalendarDate{2000, 2, 29}));

    // Quoted-printable UTF-8 (vCard 2.1) and bare type words.
    const auto& emile = *people.at("emile-21");
    EXPECT_EQ(emile.string(PersonProperty::FirstName), "Émile");
    EXPECT_EQ(emile.multiString(PersonProperty::Phone),
              (std::vector<L>{{platform::labels::WorkFax, "+33 1 00 00 00 00"}}));

    // A company: no person names, its composite name is the organisation.
    const auto& acme = *people.at("acme-co");
    // A name that is absent reads as nullopt and not as an empty string.
    EXPECT_EQ(acme.string(PersonProperty::FirstName), std::nullopt);
    EXPECT_EQ(acme.compositeName(), "Acme Printing Co.");
    EXPECT_EQ(acme.multiString(PersonProperty::Phone),
              (std::vector<L>{{platform::labels::Main, "+1 555 0199"}}));

    // Impossible dates are dropped, not printed as nonsense.
    EXPECT_EQ(people.at("nobody")->birthday(), std::nullopt);
    EXPECT_EQ(people.at("nobody")->compositeName(), std::nullopt);
    EXPECT_TRUE(people.at("mail-only")->dates().empty());
    EXPECT_EQ(PersonRecord::fromVCard("not a card"), nullptr);
}

// Texts that end inside a quoted-printable value, as a cut-off file or a card with a
// NUL in it does: the card library used to step over the end of such a text and
// parse the memory after it (seen by the card fuzzer, under AddressSanitizer). The
// value is read up to the end of the text and nothing comes from beyond it.
TEST(PersonRecord, AQuotedPrintableValueAtTheEndOfTheTextStaysInsideIt) {
    // Has no line break at its end, so the tail of each case decides how the value stops. The
    // escapes C3 and A9 together make é.
    const std::string head = "BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE:Dupr=C3=A9";
    const std::string name = "Dupr\xC3\xA9";
    // The case with a NUL passes its length, 18, because a string built from the bare literal
    // would end at the NUL. Its TEL line lies beyond the NUL and must not be read.
    const struct {
        std::string tail;
        bool exact;  // what the library makes of an escape cut short is its own
    } cases[] = {
        {"=", true},   {"=\n", true},   {"=\r\n", true},   {std::string("=\0TEL:1\nEND:VCARD\n", 18), true},
        {"==", false}, {"==\n", false}, {"==\r\n", false},
    };
    for (const auto& c : cases) {
        auto person = PersonRecord::fromVCard(head + c.tail);
        ASSERT_TRUE(person) << c.tail;
        // A missing name becomes an empty string, so the case fails in the comparison and not on
        // an empty optional.
        auto read = person->compositeName().value_or("");
        // A cut-off escape may leave something after the name, so those cases compare just the
        // first 6 bytes: four for "Dupr" and two for é.
        if (c.exact)
            EXPECT_EQ(read, name) << c.tail;
        else
            EXPECT_EQ(read.substr(0, name.size()), name) << c.tail;
        // No phone and no UID belong to the text that counts, so finding either would mean that
        // reading had gone past its end.
        EXPECT_TRUE(person->multiString(PersonProperty::Phone).empty()) << c.tail;
        EXPECT_EQ(person->uid(), std::nullopt) << c.tail;
    }
}

// What the card library leaves of a phone's quoted-printable soft line breaks ("=" and
// a line break after a plain character) goes in cards that carry 2.1's CHARSET; a
// vCard 4.0 number written as a tel: address reads as the number.
TEST(PersonRecord, ReadsValuesAsThePersonWroteThem) {
    const std::string qp = ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";
    // The cases move the soft break around. In "L=C3=BCd=" the last "=" joins the next line,
    // giving "Lüdenscheidt". In "D=C3=" the break falls inside ü, with C3 on one line and BC on
    // the next, so the lines must be joined before the bytes are read as UTF-8. In the fourth case
    // the N line carries the CHARSET and the NOTE does not.
    const struct {
        std::string version, body, note;
    } cases[] = {
        {"2.1", "NOTE" + qp + "L=C3=BCd=\r\nenscheidt\r\n", "Lüdenscheidt"},
        {"2.1", "NOTE" + qp + "hall 4=\n2\r\n", "hall 42"},
        {"2.1", "NOTE" + qp + "D=C3=\r\n=BCsseldorf=0D=0Anext\r\n", "Düsseldorf\r\nnext"},
        {"2.1", "N" + qp + "L=C3=BCd;;;;\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=\r\nb\r\n", "ab"},
        // 3.0 has no soft breaks: an "=" before a line break is the person's.
        {"3.0", "NOTE:key dGVzdA==\\nnext\r\n", "key dGVzdA==\nnext"},
    };
    for (const auto& c : cases) {
        auto person = PersonRecord::fromVCard("BEGIN:VCARD\r\nVERSION:" + c.version + "\r\n" + c.body +
                                              "END:VCARD\r\n");
        ASSERT_TRUE(person) << c.body;
        EXPECT_EQ(person->string(PersonProperty::Note), c.note) << c.body;
    }
    auto phones = PersonRecord::fromVCard(
                      "BEGIN:VCARD\r\nVERSION:4.0\r\nTEL;VALUE=uri;TYPE=work:tel:+81-3-1234-5678\r\n"
                      "TEL;VALUE=uri:TEL:+1-555-0100\r\nTEL:+1 555 0101\r\nEND:VCARD\r\n")
                      ->multiString(PersonProperty::Phone);
    using L = platform::Labelled<std::string>;
    // The "tel:" prefix goes in either case of letters, and a number without it stays as written.
    // A phone without a type gets the Other label.
    EXPECT_EQ(phones, (std::vector<L>{{platform::labels::Work, "+81-3-1234-5678"},
                                      {platform::labels::Other, "+1-555-0100"},
                                      {platform::labels::Other, "+1 555 0101"}}));
}

TEST(ContactPrintStarter, BlocksPerPersonFollowTheFixedOrder) {
    TempHome home;
    auto people = fixturePeople();
    ContactPrintStarter starter;
    // A person with nearly every field, a company, and a person with neither a name nor anything
    // else to print.
    starter.generateStrings({people.at("anna-1"), people.at("acme-co"), people.at("nobody")});
    // A person begins with the name marked by \x01 and a " " block, and ends with another " "
    // block; for someone without details the two stand side by side. The literal is split after
    // \x01 because a hex escape takes in every hex digit that follows, and the D of "Dr." or the A
    // of "Acme" would become part of it. The company's name comes twice, as the heading and as the
    // organisation.
    std::vector<std::string> expected = {
        "\x01"
        "Dr. anna Maria Berg PhD",
        " ",
        "Kestrel Works",
        "Engineer",
        "Dr.",
        "AH-nah",
        "Maria",
        "PhD",
        "Annie",
        "Likes longer notes, folded over lines.",
        "anniversary: 06/01/2010",
        "04/15/1985",
        "mobile: +1 555 0100",
        "home fax: +1 555 0101",
        "work: +1 555 0102",
        "other: +1 555 0103",
        "Boat: +1 555 0104",
        "home: anna@example.org",
        "work: anna@work.example",
        "home page: https://anna.example.org",
        "home: 12 Main St\nFlat 3, Springfield, IL, 62701, USA",
        "work: 1 Dock Rd, Canada",
        " ",
        "\x01"
        "Acme Printing Co.",
        " ",
        "Acme Printing Co.",
        "main: +1 555 0199",
        " ",
        "\x01No Name",
        " ",
        " ",
    };
    EXPECT_EQ(*starter.strings(), expected);

    // Small cases: only names gives three blocks; a street and a
    // country; a label of the user's own; a date without a year is month and day.
    starter.generateStrings({card("N:Lee;Ann;;;\r\nFN:Ann Lee\r\n")});
    EXPECT_EQ(*starter.strings(), (std::vector<std::string>{"\x01"
                                                            "Ann Lee",
                                                            " ", " "}));
    // The item1 prefix ties the label "Club" to the email line that carries the same prefix. The
    // address has just its third and seventh parts, street and country, and the empty ones leave
    // no stray commas. Having no type, it prints under "other".
    starter.generateStrings(
        {card("FN:X\r\nN:;X;;;\r\nBDAY:--0415\r\nADR:;;Street;;;;Country\r\n"
              "item1.EMAIL:x@y.z\r\nitem1.X-ABLabel:Club\r\n")});
    EXPECT_EQ(*starter.strings(), (std::vector<std::string>{"\x01X", " ", "04/15", "Club: x@y.z",
                                                            "other: Street, Country", " "}));
    // The provider prints the same list object.
    starter.contactController_PrintPeople({});
    // Both sides are pointers, so equality means one shared list and not two lists with equal
    // contents.
    EXPECT_EQ(starter.textPageProvider()->strings(), starter.strings());
    // An empty selection clears the blocks of the person before it.
    EXPECT_TRUE(starter.strings()->empty());
}

TEST(ContactPrintStarter, LabelsMapToWordsByExactMatch) {
    // The match is on the whole stored label with its case: "_$!<mobile>!$_" differs from the
    // known label by one letter and comes back unchanged, just like "Boat" and the empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"_$!<Mobile>!$_", "mobile"},
        {"_$!<Home>!$_", "home"},
        {"_$!<HomePage>!$_", "home page"},
        {"_$!<Work>!$_", "work"},
        {"_$!<Main>!$_", "main"},
        {"_$!<HomeFAX>!$_", "home fax"},
        {"_$!<WorkFAX>!$_", "work fax"},
        {"_$!<Pager>!$_", "pager"},
        {"_$!<Other>!$_", "other"},
        {"_$!<mobile>!$_", "_$!<mobile>!$_"},
        {"Boat", "Boat"},
        {"", ""},
    };
    for (auto [stored, word] : cases) EXPECT_EQ(ContactPrintStarter::correctLabel(std::string(stored)), word);
}

namespace {

// A contacts screen over a fixed list of people, without a window. The tests call its table
// methods directly and pass the table these expect. A test that depends on the name ordering calls
// useSortOnSurname before it makes one of these.
struct Screen {
    std::shared_ptr<ContactController> controller = std::make_shared<ContactController>();
    explicit Screen(std::vector<std::shared_ptr<PersonRecord>> people) {
        registerApplicationInterfaces();
        controller->setAddressBook(AddressBook::withPeople(std::move(people)));
        controller->view();
        table = controller->peopleTableView();
    }
    // A section without a title appears as "-", so it still takes a place in the list.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (int s = 0; s < controller->numberOfSectionsInTableView(*table); ++s)
            out.push_back(controller->titleForHeaderInSection(*table, s).value_or("-"));
        return out;
    }
    // Asks the controller and not the table, so the row need not be laid out on screen.
    std::string firstNameAt(int section, int row) {
        auto cell = std::dynamic_pointer_cast<PeoplePickerCell>(
            controller->cellForRowAtIndexPath(*table, {section, row}));
        return cell->firstName()->text().value_or("");
    }
    std::shared_ptr<platform::TableView> table;
};

// A vCard's N value puts the family name first, hence the swapped order. There is no FN line, so
// the name shown comes from these parts.
std::shared_ptr<PersonRecord> named(const std::string& first, const std::string& last = "") {
    return card("N:" + last + ";" + first + ";;;\r\n");
}

// Keeps the people of the latest call and counts the calls, so that handing over nobody can be
// told from not calling at all.
struct Recorder : platform::Object, ContactControllerDelegate {
    std::vector<std::shared_ptr<PersonRecord>> got;
    int calls = 0;
    void contactController_PrintPeople(const std::vector<std::shared_ptr<PersonRecord>>& people) override {
        got = people;
        ++calls;
    }
};

}  // namespace

TEST(ContactController, SortsIntoLetterRunsWithAnIndex) {
    // The process id keeps the folders of tests that run at the same time apart.
    useSortOnSurname(false, std::filesystem::temp_directory_path() / ("schemas-" + std::to_string(getpid())));
    auto emile = named("Émile"), bob = named("Bob"), anna = named("anna"), zoe = named("Zoe"),
         digit = named("3M"), greek = named("Ζωή");
    auto company = card("ORG:Acme\r\n");
    // Handed over out of order, so the sorted result cannot come from the input order.
    Screen screen({emile, greek, bob, zoe, anna, company, digit});
    // Sorted the way people expect ("anna" before "Bob"), each under the letter the
    // same collation files it under (Émile under E); the digit, which sorts first, and
    // the Greek name, which sorts last, share one '#' at the end.
    std::vector<std::string> names;
    for (const auto& p : screen.controller->people()) names.push_back(p->compositeName().value_or(""));
    EXPECT_EQ(names, (std::vector<std::string>{"Acme", "anna", "Bob", "Émile", "Zoe", "3M", "Ζωή"}));
    EXPECT_EQ(screen.titles(), (std::vector<std::string>{"A", "B", "E", "Z", "#"}));
    // Section 0 holds Acme and anna, and section 4 holds 3M and Ζωή.
    EXPECT_EQ(screen.controller->numberOfRowsInSection(*screen.table, 0), 2);
    EXPECT_EQ(screen.controller->numberOfRowsInSection(*screen.table, 4), 2);
    EXPECT_EQ(screen.firstNameAt(0, 0), "Acme");  // the company's composite name
    EXPECT_EQ(screen.firstNameAt(3, 0), "Zoe");
    EXPECT_EQ(screen.firstNameAt(4, 0), "3M");
    // The argument is a position in people() and not a section: 3 is Émile, filed under E, and 6
    // is Ζωή.
    EXPECT_EQ(screen.controller->orderChar(3), u'E');
    EXPECT_EQ(screen.controller->orderChar(6), u'#');
    // Index titles: A to Z and '#'; a title answers the runs before the first run
    // whose letter is not before it in the index.
    auto titles = screen.controller->sectionIndexTitlesForTableView(*screen.table);
    // 26 letters and '#'. They are the same whichever letters have people, so a title may have no
    // section of its own.
    ASSERT_EQ(titles.size(), 27u);
    EXPECT_EQ(titles.front(), "A");
    EXPECT_EQ(titles.back(), "#");
    // With the sections A, B, E, Z and '#' numbered 0 to 4, C has no run and goes to the next one,
    // E, which is 2; F goes on to Z, which is 3. '#' ranks after Z and gives 4.
    const std::pair<const char*, int> taps[] = {{"A", 0}, {"B", 1}, {"C", 2}, {"E", 2},
                                                {"F", 3}, {"Z", 3}, {"#", 4}};
    // The index argument is 0 for all titles, so the answer must come from the title itself.
    for (auto [title, section] : taps)
        EXPECT_EQ(screen.controller->sectionForSectionIndexTitle(*screen.table, title, 0), section) << title;
}

TEST(ContactController, ChecksKeepTheOrderOfTappingAndPrintHandsThemOver) {
    auto a = named("Ann"), b = named("Ben"), c = named("Cid");
    // After sorting, Ann, Ben and Cid are sections 0, 1 and 2 with one row each, which is why a
    // tap needs just the section.
    Screen screen({c, a, b});
    auto recorder = std::make_shared<Recorder>();
    screen.controller->setDelegate(recorder);
    // The table needs a size and a layout pass before it has cells of its own to return further
    // down.
    screen.table->setFrame({0, 0, 320, 416});
    screen.table->layoutSubviews();
    auto tap = [&](int section) { screen.controller->didSelectRowAtIndexPath(*screen.table, {section, 0}); };
    tap(2);  // Cid
    tap(0);  // Ann
    tap(1);  // Ben
    tap(1);  // Ben again: unchecked
    tap(1);  // and checked again, now last
    screen.controller->btnPrint_Touched();
    // The taps were Cid, Ann, Ben, Ben, Ben. Unchecking takes Ben out and the last tap adds him at
    // the end, so the order is Cid, Ann, Ben and not the alphabetical one.
    EXPECT_EQ(recorder->got, (std::vector<std::shared_ptr<PersonRecord>>{c, a, b}));
    // This time the table is asked, to see the check mark on the cell it shows.
    auto cell = std::dynamic_pointer_cast<PeoplePickerCell>(screen.table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->checked());
    screen.controller->btnAll_Touched();
    screen.controller->btnPrint_Touched();
    // Checking everyone gives the order of the list and drops the earlier order of tapping.
    EXPECT_EQ(recorder->got, (std::vector<std::shared_ptr<PersonRecord>>{a, b, c}));
    screen.controller->btnNone_Touched();
    screen.controller->btnPrint_Touched();
    EXPECT_TRUE(recorder->got.empty());
    // Print was pressed three times, and the press with nobody checked counts too: the delegate is
    // called with an empty list.
    EXPECT_EQ(recorder->calls, 3);
}

TEST(ContactController, AnEmptyBookHasOneSectionWithoutTitle) {
    Screen screen({});
    // An empty book still reports one section, with no rows and no title.
    EXPECT_EQ(screen.controller->numberOfSectionsInTableView(*screen.table), 1);
    EXPECT_EQ(screen.controller->numberOfRowsInSection(*screen.table, 0), 0);
    EXPECT_EQ(screen.controller->titleForHeaderInSection(*screen.table, 0), std::nullopt);
    // No title has a run to point to here, so all of them must give section 0, the one section
    // there is.
    for (const auto& t : screen.controller->sectionIndexTitlesForTableView(*screen.table))
        EXPECT_EQ(screen.controller->sectionForSectionIndexTitle(*screen.table, t, 0), 0) << t;
    EXPECT_EQ(screen.controller->title(), "All Contacts");
}

TEST(ContactController, LastNameOrderingSortsAndBoldsTheSurname) {
    useSortOnSurname(true,
                     std::filesystem::temp_directory_path() / ("schemas-last-" + std::to_string(getpid())));
    // Makes sure that the compiled setting is in force; without it the checks below would be
    // testing the other ordering.
    ASSERT_EQ(AddressBook::sortOrdering(), NameSortOrdering::ByLastName);
    auto john = named("John", "Smith"), zed = named("Zed", "Adams"), company = card("ORG:Acme\r\n");
    Screen screen({john, zed, company});
    EXPECT_EQ(screen.titles(), (std::vector<std::string>{"A", "S"}));
    // The company is sorted by its composite name among the surnames, so Acme comes before Adams
    // and both fall under A.
    EXPECT_EQ(screen.controller->people(), (std::vector<std::shared_ptr<PersonRecord>>{company, zed, john}));
    auto cell = std::dynamic_pointer_cast<PeoplePickerCell>(
        screen.controller->cellForRowAtIndexPath(*screen.table, {1, 0}));
    // The ordering moves the bold font to the surname but does not swap the labels: the first name
    // still comes first.
    EXPECT_EQ(cell->firstName()->text(), "John");
    EXPECT_EQ(cell->lastName()->text(), "Smith");
    EXPECT_FALSE(cell->firstName()->font().bold());
    EXPECT_TRUE(cell->lastName()->font().bold());
    // The company (no names) shows its composite name in the regular font.
    auto companyCell = std::dynamic_pointer_cast<PeoplePickerCell>(
        screen.controller->cellForRowAtIndexPath(*screen.table, {0, 0}));
    EXPECT_EQ(companyCell->firstName()->text(), "Acme");
    EXPECT_FALSE(companyCell->firstName()->font().bold());
}

TEST(PeoplePickerCell, TextsFontsAndLayout) {
    // Ordering by first name is what makes the first label the bold one further down.
    useSortOnSurname(false,
                     std::filesystem::temp_directory_path() / ("schemas-cell-" + std::to_string(getpid())));
    PeoplePickerCell cell(platform::TableViewCellStyle::Default, std::string("cell"));
    // With just a surname, the text moves into the first label and the second is emptied, so no
    // gap is left in front.
    cell.setFirstName(std::nullopt, std::string("Smith"));
    EXPECT_EQ(cell.firstName()->text(), "Smith");
    EXPECT_EQ(cell.lastName()->text(), "");
    cell.setFirstName(std::nullopt, std::nullopt);
    EXPECT_EQ(cell.firstName()->text(), "No Name");
    cell.setFirstName(std::string("John"), std::string("Smith"));
    EXPECT_TRUE(cell.firstName()->font().bold());
    EXPECT_FALSE(cell.lastName()->font().bold());
    EXPECT_FALSE(cell.checked());
    cell.setChecked(true);
    EXPECT_TRUE(cell.checked());
    EXPECT_EQ(cell.checkmark()->text(), "\u2714");
    cell.setFrame({0, 0, 320, 44});
    cell.layoutSubviews();
    float w = cell.firstName()->frame().width();
    EXPECT_GT(w, 0);
    EXPECT_EQ(cell.firstName()->frame().x(), 10);
    // The first label starts at 10 and is w wide, so 17 leaves a gap of 7 between the two names.
    EXPECT_EQ(cell.lastName()->frame().x(), w + 17);
    // The surname ends exactly at rw, since w + 17 and rw - w - 17 add up to it, and the check
    // mark starts 5 further on. For a content view 320 wide, rw is 300 and the mark runs from 305
    // to 319.
    float rw = cell.contentView()->bounds().width() - 20;
    EXPECT_EQ(cell.lastName()->frame().width(), rw - w - 17);
    EXPECT_EQ(cell.checkmark()->frame().x(), rw + 5);
    EXPECT_EQ(cell.checkmark()->frame().width(), 14);
}

// Pictures for review: the contacts list with its sections and index on a
// phone, two people checked, and the first printed page of three people.
TEST(ContactController, RendersTheListAndAPrintedPage) {
    HeadlessApp app({320, 480});
    std::vector<std::shared_ptr<PersonRecord>> all;
    // The map is in UID order, so the list starts with acme-co, anna-1 and bob-4, the three people
    // printed at the end of this test.
    for (const auto& [uid, p] : fixturePeople()) all.push_back(p);
    for (const char* n : {"Carl", "Dana", "Eve", "Frank", "Gus", "Hana", "Ivan", "Jo"})
        all.push_back(named(n, "Lund"));
    auto screen = std::make_shared<ContactController>();
    screen->setAddressBook(AddressBook::withPeople(all));
    auto nav = std::make_shared<platform::NavigationController>(screen);
    // Shown without animation, so the layout that follows sees the screen in its final place.
    app.delegate->presentModalViewController(nav, false);
    auto window = app.delegate->window();
    window->layoutIfNeeded();
    // The pair is section and row, so this checks the second person of the first section.
    screen->didSelectRowAtIndexPath(*screen->peopleTableView(), {0, 1});
    screen->didSelectRowAtIndexPath(*screen->peopleTableView(), {2, 0});
    // A second layout after the taps, before the picture is drawn, so that it can show the two
    // check marks.
    window->layoutIfNeeded();
    std::string path = testOutputFile("contacts-phone.png");
    ASSERT_TRUE(platform::Renderer::renderToPNG(*window, path));
    auto image = platform::Image::fromFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), window->frame().size);
    EXPECT_EQ(screen->selectedPeople().size(), 2u);

    ContactPrintStarter starter;
    starter.generateStrings({all[0], all[1], all[2]});
    auto provider = starter.textPageProvider();
    // The provider works from the list that generateStrings has just filled, so this comes after
    // it.
    provider->setStrings(starter.strings());
    PrintManager manager;
    manager.setPageProvider(provider);
    // The page is worked out before printRect() is used for counting; start() and finish() then
    // enclose the counting and drawing of pages.
    manager.recalcPage();
    provider->start();
    // Stops here if there is no page, because page 1 is asked for next; pages count from 1.
    ASSERT_GE(provider->pageCountInRect(manager.printRect()), 1);
    auto page = manager.jobSender_ImageForPage(1);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->writePng(testOutputFile("contacts-page.png")));
    provider->finish();
}
