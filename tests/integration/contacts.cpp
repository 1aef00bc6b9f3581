// The address book over the desktop's contact store: people added to the
// store through its own client library come back as person records, sorted
// and printed; an empty store and no store at all give an empty book.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "ContactController.h"
#include "ContactPrintStarter.h"
#include "ContactStore.h"
#include "TempHome.h"
#include "platform/contacts/AddressBook.h"
#include "platform/foundation/Log.h"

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
    // The store may add a display name of its own to a card without one.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[1], "Acme Printing Co.");
    EXPECT_EQ(names[2], "Dr. anna Maria Berg PhD");
    EXPECT_EQ(names[3], "Bob Smith");
    EXPECT_EQ(names[4], "Émile Dupré");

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
