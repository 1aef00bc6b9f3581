/*
 * Declares the receiver of the contacts screen's print request. One call takes the chosen people
 * through generateStrings(), whose helpers append to one list, and then on to the page provider
 * and the print manager.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ContactController.h"
#include "TextPageProvider.h"
#include "platform/contacts/PersonRecord.h"
#include "platform/foundation/Object.h"

// Turns the people checked on the contacts screen into text blocks (a heading
// and a run of lines per person) and prints them.
class ContactPrintStarter : public platform::Object, public ContactControllerDelegate {
public:
    ContactPrintStarter();

    void contactController_PrintPeople(
        const std::vector<std::shared_ptr<platform::PersonRecord>>& people) override;
    // Empties the list first, so the result holds only these people; null entries are skipped.
    void generateStrings(const std::vector<std::shared_ptr<platform::PersonRecord>>& people);

    // The add functions append to strings_ without clearing it, so they build on whatever is
    // already there.
    void addString(const platform::PersonRecord& person, platform::PersonProperty property);
    void addDate(const std::optional<platform::CalendarDate>& date);
    void addMultiString(const platform::PersonRecord& person, platform::PersonProperty property);
    void addAddressMultiDictionary(const platform::PersonRecord& person);
    static void appendToken(std::string& text, const std::string& token);
    static std::string correctLabel(const std::optional<std::string>& label);

    const std::shared_ptr<std::vector<std::string>>& strings() const { return strings_; }
    const std::shared_ptr<TextPageProvider>& textPageProvider() const { return textPageProvider_; }

private:
    // Both are created in the constructor and not replaced later, so the code uses them without
    // null checks.
    std::shared_ptr<std::vector<std::string>> strings_;
    std::shared_ptr<TextPageProvider> textPageProvider_;
};
