/*
 * Reads and writes whole files in the documents folder, keeps keyed settings in one of them, and
 * routes alerts. A settings read parses the file and picks one key, while a settings write loads
 * the dictionary, changes one key and stores it all again. Property lists become XML bytes first
 * and then take the same path as plain data. The alert presenter is shared by all callers, and a
 * mutex covers both its replacement and its copying.
 */
#include "Utils.h"

#include <cctype>
#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"

using platform::PlistValue;

namespace {
std::mutex presenterMutex;
Utils::AlertPresenter alertPresenter;

// Covers lower-case ASCII only, so validateEmail lower-cases its text before asking.
bool isWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
}
}  // namespace

std::optional<platform::Data> Utils::newApplicationDataFromFile(const std::string& fileName) {
    return platform::files::readAll(platform::Paths::documentsFile(fileName));
}

bool Utils::writeApplicationData(const platform::Data& data, const std::string& fileName) {
    if (!platform::Paths::ensureDocuments()) return false;
    return platform::files::writeAtomically(platform::Paths::documentsFile(fileName), data);
}

bool Utils::writeApplicationData(const PlistValue& list, const std::string& fileName) {
    auto xml = platform::plist::toXml(list, nullptr);
    return xml && writeApplicationData(*xml, fileName);
}

std::optional<PlistValue> Utils::applicationPlistFromFile(const std::string& fileName, std::string* error) {
    if (error) error->clear();
    auto bytes = newApplicationDataFromFile(fileName);
    if (!bytes) return std::nullopt;
    std::string why;
    auto list = platform::plist::parse(*bytes, &why);
    if (!list && error) *error = why;
    return list;
}

bool Utils::writeApplicationList(const PlistValue& list, const std::string& fileName) {
    std::string why;
    // The binary form is thrown away; the conversion only serves as a test, so a list that fails
    // it never reaches the disk and the old file stays.
    if (!platform::plist::toBinary(list, &why)) {
        platform::log("{}", why);
        return false;
    }
    return writeApplicationData(list, fileName);
}

// An unreadable file, a parse failure, a top level that is not a dictionary and a missing key each
// lead to the default.
std::optional<PlistValue> Utils::settingForKey(const std::string& key,
                                               const std::optional<PlistValue>& defaultValue) {
    auto bytes = newApplicationDataFromFile(SettingsFile);
    if (!bytes) return defaultValue;
    std::string why;
    auto list = platform::plist::parse(*bytes, &why);
    if (!list) {
        platform::log("Plist not returned, error: {}", why);
        return defaultValue;
    }
    const auto* dict = list->asDictionary();
    if (!dict) return defaultValue;
    auto it = dict->find(key);
    if (it == dict->end()) return defaultValue;
    return it->second;
}

void Utils::writeSettingForKey(const std::string& key, const std::optional<PlistValue>& value) {
    platform::PlistDictionary dict;
    if (auto bytes = newApplicationDataFromFile(SettingsFile)) {
        std::string why;
        auto list = platform::plist::parse(*bytes, &why);
        if (list && list->asDictionary())
            dict = *list->asDictionary();
        else if (!list)
            platform::log("Plist not returned, error: {}", why);
    }
    if (value)
        dict[key] = *value;
    else
        dict.erase(key);
    writeApplicationList(PlistValue(std::move(dict)), SettingsFile);
}

void Utils::alert(const std::string& message, const std::string& title) {
    AlertPresenter presenter;
    {
        // The presenter is copied under the lock and called after it is released, so a presenter
        // that itself calls alert or setAlertPresenter does not deadlock.
        std::lock_guard lock(presenterMutex);
        presenter = alertPresenter;
    }
    if (presenter)
        presenter(message, title);
    else
        platform::log("alert: {}: {}", title, message);
}

void Utils::setAlertPresenter(AlertPresenter presenter) {
    std::lock_guard lock(presenterMutex);
    alertPresenter = std::move(presenter);
}

bool Utils::validateEmail(const std::string& text) {
    std::string s;
    s.reserve(text.size());
    // The unsigned char matters: passing a negative char to tolower is undefined.
    for (unsigned char c : text) s.push_back(static_cast<char>(std::tolower(c)));
    if (s.empty()) return false;
    int ats = 0;
    bool dotAfterAt = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (isWordChar(c)) continue;
        if (c != '.' && c != '@') return false;
        // A separator needs a word character on both sides.
        if (i == 0 || i + 1 == s.size() || !isWordChar(s[i - 1]) || !isWordChar(s[i + 1])) return false;
        if (c == '@')
            ++ats;
        else if (ats == 1)
            dotAfterAt = true;
    }
    return ats == 1 && dotAfterAt;
}

std::optional<std::string> fromCString(const char* bytes) {
    std::string s(bytes);
    if (!platform::isValidUtf8(s)) return std::nullopt;
    return s;
}
