/*
 * Sets up a text document of made-up contact entries, ready to be drawn by the manager. The
 * constructor leaves the provider started, and the destructor finishes it before the global
 * profile and keychain are taken away.
 */
#include "TextPage.h"

#include <string>
#include <vector>

#include "Profile.h"
#include "platform/foundation/Keychain.h"

TextPage::TextPage(int people) {
    // The in-memory keychain is in place before the profile is created.
    platform::Keychain::setShared(
        std::make_shared<platform::Keychain>(platform::Keychain::Backend::MemoryOnly));
    profile = std::make_shared<Profile>();
    auto blocks = std::make_shared<std::vector<std::string>>();
    // Each person adds seven strings, two of them a single space, so 10 people give 70; zero
    // people give an empty document.
    for (int i = 0; i < people; ++i) {
        blocks->push_back(
            "\x01"
            "Person Number " +
            std::to_string(i));
        blocks->push_back(" ");
        blocks->push_back("Kestrova Printing Ltd");
        blocks->push_back("mobile: +1 555 0100");
        blocks->push_back("work: person" + std::to_string(i) + "@kestrova.example");
        blocks->push_back(
            "home: 12 Long Road, Springfield, IL, 62704, United States of America, third house on "
            "the left after the old mill, down by the river");
        blocks->push_back(" ");
    }
    provider->setStrings(blocks);
    manager.setPageProvider(provider);
    manager.recalcPage();
    provider->start();
}

TextPage::~TextPage() {
    provider->finish();
    profile.reset();
    platform::Keychain::setShared(nullptr);
}
