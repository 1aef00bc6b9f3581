/*
 * Turns contacts into lines of text and prints them. contactController_PrintPeople rebuilds
 * strings_ through generateStrings, hands it to textPageProvider_, then gives that provider to the
 * print manager and starts the print. The add methods append to the end of strings_, so the order
 * of calls in generateStrings is the order of the lines. Labels pass through correctLabel to
 * become readable words.
 */
#include "ContactPrintStarter.h"

#include <fmt/format.h>

#include "PrintManager.h"

using platform::PersonProperty;

namespace {
// Where the address book composes no name, the page says what the list says.
constexpr const char* NoName = "No Name";
}  // namespace

ContactPrintStarter::ContactPrintStarter()
    : strings_(std::make_shared<std::vector<std::string>>()),
      textPageProvider_(std::make_shared<TextPageProvider>()) {}

void ContactPrintStarter::contactController_PrintPeople(
    const std::vector<std::shared_ptr<platform::PersonRecord>>& people) {
    generateStrings(people);
    textPageProvider_->setStrings(strings_);
    if (!printManager) return;
    printManager->setPageProvider(textPageProvider_);
    printManager->print();
}

void ContactPrintStarter::generateStrings(
    const std::vector<std::shared_ptr<platform::PersonRecord>>& people) {
    // One vector serves every print, so it is emptied first; otherwise a second print would repeat
    // the earlier people.
    strings_->clear();
    for (const auto& person : people) {
        if (!person) continue;
        // Of the lines added here, only the name carries the \x01 prefix. The single spaces pushed
        // after it and after the last detail are lines of their own that set the blocks apart.
        strings_->push_back("\x01" + person->compositeName().value_or(NoName));
        strings_->push_back(" ");
        for (auto p :
             {PersonProperty::Organization, PersonProperty::JobTitle, PersonProperty::Prefix,
              PersonProperty::FirstNamePhonetic, PersonProperty::MiddleName, PersonProperty::LastNamePhonetic,
              PersonProperty::Suffix, PersonProperty::Nickname, PersonProperty::Note})
            addString(*person, p);
        // Other dates print like the birthday, after their label.
        for (const auto& d : person->dates()) {
            // addDate adds nothing for a missing date or a year outside 0 to 9999. Comparing the
            // sizes keeps the label off the line before, which belongs to another entry.
            size_t before = strings_->size();
            addDate(d.value);
            if (strings_->size() > before && d.label)
                strings_->back() = fmt::format("{}: {}", correctLabel(d.label), strings_->back());
        }
        addDate(person->birthday());
        addMultiString(*person, PersonProperty::Phone);
        addMultiString(*person, PersonProperty::Email);
        addMultiString(*person, PersonProperty::Url);
        addAddressMultiDictionary(*person);
        strings_->push_back(" ");
    }
}

void ContactPrintStarter::addString(const platform::PersonRecord& person, PersonProperty property) {
    if (auto v = person.string(property)) strings_->push_back(*v);
}

void ContactPrintStarter::addDate(const std::optional<platform::CalendarDate>& date) {
    // "MM/dd/yyyy"; a date without a year (as phones keep birthdays) is "MM/dd".
    if (!date || date->year < 0 || date->year > 9999) return;
    // Year 0 means that no year is known: 5 March prints as "03/05", and with the year 1990 as
    // "03/05/1990".
    if (date->year == 0)
        strings_->push_back(fmt::format("{:02}/{:02}", date->month, date->day));
    else
        strings_->push_back(fmt::format("{:02}/{:02}/{:04}", date->month, date->day, date->year));
}

void ContactPrintStarter::addMultiString(const platform::PersonRecord& person, PersonProperty property) {
    for (const auto& entry : person.multiString(property)) {
        if (entry.label)
            strings_->push_back(fmt::format("{}: {}", correctLabel(entry.label), entry.value));
        else
            strings_->push_back(entry.value);
    }
}

void ContactPrintStarter::addAddressMultiDictionary(const platform::PersonRecord& person) {
    namespace keys = platform::addressKeys;
    for (const auto& entry : person.addresses()) {
        std::string text;
        // This list fixes the order of the parts, and absent ones are skipped: a home address with
        // only a city and a country becomes "home: Oslo, Norway".
        for (const char* key : {keys::Street, keys::City, keys::State, keys::ZIP, keys::Country}) {
            auto it = entry.value.find(key);
            if (it != entry.value.end()) appendToken(text, it->second);
        }
        if (entry.label)
            strings_->push_back(fmt::format("{}: {}", correctLabel(entry.label), text));
        else
            strings_->push_back(text);
    }
}

void ContactPrintStarter::appendToken(std::string& text, const std::string& token) {
    if (!text.empty()) text += ", ";
    text += token;
}

std::string ContactPrintStarter::correctLabel(const std::optional<std::string>& label) {
    namespace l = platform::labels;
    static const std::pair<const char*, const char*> words[] = {
        {l::Mobile, "mobile"},    {l::Home, "home"},   {l::HomePage, "home page"},
        {l::Work, "work"},        {l::Main, "main"},   {l::HomeFax, "home fax"},
        {l::WorkFax, "work fax"}, {l::Pager, "pager"}, {l::Other, "other"},
    };
    if (!label) return std::string();
    // A label outside the table is printed as it is stored. A missing one has already given an
    // empty string, so callers test for a label before they add the colon.
    for (const auto& [stored, word] : words)
        if (*label == stored) return word;
    return *label;
}
