/*
 * Holds a paper tray's optional id and title behind one mutex; the getters return copies, so a
 * caller never keeps a reference that another thread could change once the lock is released.
 */
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

class XMLElement;

// One paper tray of a printer.
class Bin : public platform::Object {
public:
    Bin() = default;
    // From a "bin" element.
    explicit Bin(const XMLElement* xml);
    static std::shared_ptr<Bin> initWithXml(const XMLElement* xml) { return std::make_shared<Bin>(xml); }

    std::optional<std::string> serverId() const;
    void setServerId(const std::optional<std::string>& id);
    std::optional<std::string> title() const;
    void setTitle(const std::optional<std::string>& title);

private:
    mutable std::mutex mutex_;
    std::optional<std::string> serverId_;
    std::optional<std::string> title_;
};
