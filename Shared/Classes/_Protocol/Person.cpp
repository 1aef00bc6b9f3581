/*
 * Moves an account's ten fields between XML, memory and a one-line address. Fields are found by
 * their index in PropertyNames, which drives both reading and writing, and each access through
 * getProperty or setProperty takes the record's lock for that one field.
 */
#include "Person.h"

#include "TextValues.h"
#include "XMLElement.h"

Person::Person(const XMLElement* xml) {
    if (!xml) {
        // Unlike the default constructor, which leaves the fields unset, this gives ten empty
        // strings.
        for (auto& p : properties_) p = std::string();
        return;
    }
    serverId_ = intValue(xml->getAttribute("id"));
    for (int i = 0; i < PropertyCount; ++i)
        properties_[i] = xml->childText(PropertyNames[i]).value_or(std::string());
}

std::optional<std::string> Person::getProperty(int index) const {
    if (index < 0 || index >= PropertyCount) return std::nullopt;
    std::lock_guard lock(mutex_);
    return properties_[index];
}

void Person::setProperty(int index, const std::optional<std::string>& value) {
    if (index < 0 || index >= PropertyCount) return;
    std::lock_guard lock(mutex_);
    properties_[index] = value;
}

XMLElement* Person::getXml(const std::string& name, XMLElement& parent) const {
    XMLElement* element = parent.appendElement(name);
    // The mutex is not recursive and getProperty takes it, so it must not be held here. Unset
    // fields are written as empty elements.
    for (int i = 0; i < PropertyCount; ++i)
        element->appendElement(PropertyNames[i], getProperty(i).value_or(""));
    return element;
}

std::string Person::getCompleteAddress() const {
    std::string line = getProperty(Address).value_or("");
    // With address "Main St 1", city "Bonn", an empty zip and state and country "Germany" the
    // result is "Main St 1 Bonn Germany".
    for (int index : {City, Zip, State, Country}) {
        auto field = getProperty(index);
        if (field && !field->empty()) {
            line += ' ';
            line += *field;
        }
    }
    return line;
}

std::shared_ptr<Person> Person::copy() const {
    auto other = std::make_shared<Person>();
    // One lock over the whole copy keeps the ten fields consistent with each other; the new record
    // needs none, as no other thread has it yet.
    std::lock_guard lock(mutex_);
    other->serverId_ = serverId_;
    other->properties_ = properties_;
    return other;
}
