#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

class XMLElement;

// An account of the print service: the logged-in user, or a printer's owner.
class Person : public platform::Object {
public:
    static constexpr int PropertyCount = 10;
    // The index table of the ten fields; the names are also their XML element names.
    static constexpr std::array<const char*, PropertyCount> PropertyNames = {
        "mail", "login", "nick", "name", "phone", "country", "city", "state", "address", "zip"};
    enum Property { Mail, Login, Nick, Name, Phone, Country, City, State, Address, Zip };

    Person() = default;
    // From a "user" or "owner" element, or from nothing (serverId 0, ten empty fields).
    explicit Person(const XMLElement* xml);
    static std::shared_ptr<Person> initWithXml(const XMLElement* xml) {
        return std::make_shared<Person>(xml);
    }

    std::int32_t serverId() const { return serverId_; }
    void setServerId(std::int32_t id) { serverId_ = id; }

    std::optional<std::string> getProperty(int index) const;
    void setProperty(int index, const std::optional<std::string>& value);
    std::optional<std::string> login() const { return getProperty(Login); }
    std::optional<std::string> nick() const { return getProperty(Nick); }
    std::optional<std::string> name() const { return getProperty(Name); }

    // Appends to the parent a new element with that name holding the ten fields; answers it.
    XMLElement* getXml(const std::string& name, XMLElement& parent) const;
    // Street, then city, zip, state and country, each non-empty one after a blank.
    std::string getCompleteAddress() const;

    // A copy for editing (account edits reach the profile only once accepted).
    std::shared_ptr<Person> copy() const;

private:
    mutable std::mutex mutex_;
    std::int32_t serverId_ = 0;
    std::array<std::optional<std::string>, PropertyCount> properties_;
};
