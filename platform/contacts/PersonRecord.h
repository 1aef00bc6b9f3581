#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

struct _EContact;

namespace platform {

// The properties of an address-book person that the screens and the contact
// pages read.
enum class PersonProperty : int {
    FirstName,
    LastName,
    MiddleName,
    Prefix,
    Suffix,
    Nickname,
    FirstNamePhonetic,
    LastNamePhonetic,
    Organization,
    JobTitle,
    Note,
    Birthday,  // a date
    Dates,     // labelled dates
    Phone,     // labelled texts
    Email,     // labelled texts
    Url,       // labelled texts
    Address,   // labelled address dictionaries
};

// The built-in labels of labelled values; any other label is a user's own and
// is kept as stored.
namespace labels {
inline constexpr const char* Mobile = "_$!<Mobile>!$_";
inline constexpr const char* Home = "_$!<Home>!$_";
inline constexpr const char* HomePage = "_$!<HomePage>!$_";
inline constexpr const char* Work = "_$!<Work>!$_";
inline constexpr const char* Main = "_$!<Main>!$_";
inline constexpr const char* HomeFax = "_$!<HomeFAX>!$_";
inline constexpr const char* WorkFax = "_$!<WorkFAX>!$_";
inline constexpr const char* Pager = "_$!<Pager>!$_";
inline constexpr const char* Other = "_$!<Other>!$_";
}  // namespace labels

// The keys of an address dictionary.
namespace addressKeys {
inline constexpr const char* Street = "Street";
inline constexpr const char* City = "City";
inline constexpr const char* State = "State";
inline constexpr const char* ZIP = "ZIP";
inline constexpr const char* Country = "Country";
}  // namespace addressKeys

// A calendar date as the card gives it, year 0 when it gives none; only dates
// with a real month and day are kept.
struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const CalendarDate&) const = default;
};

template <typename T>
struct Labelled {
    std::optional<std::string> label;
    T value;
    bool operator==(const Labelled&) const = default;
};

using AddressDictionary = std::map<std::string, std::string>;

// One person of the address book, read from its vCard. Values are plain
// copies: the record does not change after it is read.
class PersonRecord : public Object {
public:
    // The first card of `vcard` (vCard 2.1, 3.0 or 4.0 text); nullptr when it
    // is not a card.
    static std::shared_ptr<PersonRecord> fromVCard(const std::string& vcard);
    // Splits a file of several cards into one text per card.
    static std::vector<std::string> splitVCards(const std::string& text);

    // A single text property (names, organisation, job title, note); nothing
    // when the person lacks it or it is empty.
    std::optional<std::string> string(PersonProperty property) const;
    // The birthday.
    std::optional<CalendarDate> birthday() const { return birthday_; }
    // The labelled dates (anniversaries and other dates).
    const std::vector<Labelled<CalendarDate>>& dates() const { return dates_; }
    // Phone, Email or Url: the labelled texts in the card's order.
    const std::vector<Labelled<std::string>>& multiString(PersonProperty property) const;
    const std::vector<Labelled<AddressDictionary>>& addresses() const { return addresses_; }
    // The name the address book shows for the person: the card's display name,
    // else one composed from the name parts, else the organisation.
    std::optional<std::string> compositeName() const;
    // The card's own identifier, when it has one.
    const std::optional<std::string>& uid() const { return uid_; }

private:
    friend std::shared_ptr<PersonRecord> readContact(_EContact* contact);

    std::map<PersonProperty, std::string> strings_;
    std::optional<std::string> displayName_;
    std::optional<std::string> uid_;
    std::optional<CalendarDate> birthday_;
    std::vector<Labelled<CalendarDate>> dates_;
    std::vector<Labelled<std::string>> phones_, emails_, urls_;
    std::vector<Labelled<AddressDictionary>> addresses_;
};

}  // namespace platform
