// Cards as an address book or a shared file holds them: any text, cut into
// cards, each read into a person, and the people made into the text blocks
// of the contact pages.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ContactPrintStarter.h"
#include "platform/contacts/PersonRecord.h"

namespace {
void quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The card parser warns about every malformed line it meets.
    static const bool silenced = [] {
        g_log_set_default_handler(quiet, nullptr);
        return true;
    }();
    (void)silenced;
    const std::string text(reinterpret_cast<const char*>(data), size);

    auto cards = platform::PersonRecord::splitVCards(text);
    std::vector<std::shared_ptr<platform::PersonRecord>> people;
    size_t cut = 0;
    for (const auto& card : cards) {
        // Every card is a run of whole lines of the text, none shared with another.
        size_t at = text.find(card, cut);
        if (card.empty() || at == std::string::npos) __builtin_trap();
        cut = at + card.size();
        if (auto person = platform::PersonRecord::fromVCard(card)) people.push_back(person);
    }
    // The whole text read as one card, as a single shared card is.
    if (auto person = platform::PersonRecord::fromVCard(text)) people.push_back(person);

    ContactPrintStarter starter;
    starter.generateStrings(people);
    const auto& strings = *starter.strings();
    size_t headings = 0;
    for (const auto& s : strings) {
        if (!s.empty() && s[0] == '\x01') ++headings;
        // A line holds at most one value and its label, each from the text,
        // joined by short separators.
        if (s.size() > 4 * size + 64) __builtin_trap();
    }
    // A heading and a closing line per person (a value may itself start with \x01).
    if (headings < people.size() || strings.size() < 3 * people.size()) __builtin_trap();
    return 0;
}
