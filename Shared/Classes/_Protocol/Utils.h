#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/PlistValue.h"

// The settings store over "data.plist" in the documents folder, the
// property-list files beneath it, the common alerts and the e-mail check.
// There is no cache: the file is the only copy, read whole on every access
// and rewritten whole (atomically) on every change.
class Utils {
public:
    static std::optional<platform::PlistValue> settingForKey(
        const std::string& key, const std::optional<platform::PlistValue>& defaultValue);
    // An absent value removes the key.
    static void writeSettingForKey(const std::string& key, const std::optional<platform::PlistValue>& value);

    // Bare file names in the documents folder.
    static std::optional<platform::Data> newApplicationDataFromFile(const std::string& fileName);
    static bool writeApplicationData(const platform::Data& data, const std::string& fileName);
    static bool writeApplicationData(const platform::PlistValue& list, const std::string& fileName);
    // Absent when the file cannot be read or parsed; *error then says why
    // (empty when the file could not be read at all).
    static std::optional<platform::PlistValue> applicationPlistFromFile(const std::string& fileName,
                                                                        std::string* error = nullptr);
    // Checks that the list serialises as a binary property list (logging the
    // reason when it does not), then writes it as an XML property list.
    static bool writeApplicationList(const platform::PlistValue& list, const std::string& fileName);

    // Shows an alert with the title, the message and one "OK" button; returns at once.
    static void alert(const std::string& message, const std::string& title);
    static void alertError(const std::string& message) { alert(message, "Error"); }
    // Where alerts go: the view layer installs the presenter that shows real
    // alert views; tests install their own to observe them.
    using AlertPresenter = std::function<void(const std::string& message, const std::string& title)>;
    static void setAlertPresenter(AlertPresenter presenter);

    static bool validateEmail(const std::string& text);

    static constexpr const char* SettingsFile = "data.plist";
};

// Decodes a C string from an engine as UTF-8; absent when it is not valid
// UTF-8. The pointer must not be null.
std::optional<std::string> fromCString(const char* bytes);
