/*
 * Reads a tray's id and title from its XML element, the title falling back to the element's inner
 * text when there is no name attribute, and guards later reads and writes with one mutex.
 */
#include "Bin.h"

#include "XMLElement.h"

Bin::Bin(const XMLElement* xml) {
    if (!xml) return;
    serverId_ = xml->getAttribute("bin");
    auto name = xml->getAttribute("name");
    title_ = name ? name : std::optional<std::string>(xml->innerText());
}

std::optional<std::string> Bin::serverId() const {
    std::lock_guard lock(mutex_);
    return serverId_;
}

void Bin::setServerId(const std::optional<std::string>& id) {
    std::lock_guard lock(mutex_);
    serverId_ = id;
}

std::optional<std::string> Bin::title() const {
    std::lock_guard lock(mutex_);
    return title_;
}

void Bin::setTitle(const std::optional<std::string>& title) {
    std::lock_guard lock(mutex_);
    title_ = title;
}
