#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/contacts/PersonRecord.h"
#include "platform/foundation/Object.h"

namespace platform {

// How the desktop orders people by name.
enum class NameSortOrdering : int { ByFirstName = 0, ByLastName = 1 };

// The user's address book: every person of every enabled address book of the
// desktop's contact store (Evolution Data Server), read once when opened.
class AddressBook : public Object {
public:
    // Opens the contact store and reads every person. Without an answering
    // store (no session bus, no service, no answer within the deadline) the
    // book is empty and one log line says why.
    static std::shared_ptr<AddressBook> create();
    // A book of the given people (for tests and tools).
    static std::shared_ptr<AddressBook> withPeople(std::vector<std::shared_ptr<PersonRecord>> people);

    const std::vector<std::shared_ptr<PersonRecord>>& copyArrayOfAllPeople() const { return people_; }

    // The desktop's setting: by last name where the contacts program's schema
    // says so, else by first name. Read once per run.
    static NameSortOrdering sortOrdering();
    // The desktop's comparison of two people by name in an ordering, in the
    // user's language (case and accents folded as people expect: "anna" comes
    // before "Bob"): negative, zero or positive.
    static int comparePeopleByName(const PersonRecord& a, const PersonRecord& b, NameSortOrdering ordering);
    // Sorts ascending by that comparison, equal people keeping their order.
    static void sortByName(std::vector<std::shared_ptr<PersonRecord>>& people, NameSortOrdering ordering);
    // The letters the same collation files names under, in order ("A" to "Z" in English,
    // then "Å", "Ä", "Ö" in Swedish).
    static const std::vector<std::string>& indexLetters();
    // The position in indexLetters() of the letter the person's name is filed under, by
    // the text the comparison sorts; -1 for a name before the first letter, between two
    // scripts or after the last (digits, other scripts).
    static int indexLetter(const PersonRecord& person, NameSortOrdering ordering);

    // How long opening the store may take before the book is given up as empty.
    static void setDeadline(double seconds);

private:
    std::vector<std::shared_ptr<PersonRecord>> people_;
};

}  // namespace platform
