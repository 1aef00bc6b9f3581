/*
 * Reads one paper format from its XML element and hands out its id and title as copies taken under
 * a lock; a null element leaves the defaults.
 */
#include "Paper.h"

#include "TextValues.h"
#include "XMLElement.h"

Paper::Paper(const XMLElement* xml) {
    if (!xml) return;
    serverId_ = xml->getAttribute("format");
    width_ = intValue(xml->getAttribute("width"));
    height_ = intValue(xml->getAttribute("height"));
    // A width or height that reads as 0 also makes the format custom, so Profile::getPaperSize
    // answers the custom size settings, not a sheet without area.
    custom_ = flagValue(xml->getAttribute("custom")) || width_ == 0 || height_ == 0;
    auto name = xml->getAttribute("name");
    title_ = name ? name : std::optional<std::string>(xml->innerText());
}

std::optional<std::string> Paper::serverId() const {
    std::lock_guard lock(mutex_);
    return serverId_;
}

void Paper::setServerId(const std::optional<std::string>& id) {
    std::lock_guard lock(mutex_);
    serverId_ = id;
}

std::optional<std::string> Paper::title() const {
    std::lock_guard lock(mutex_);
    return title_;
}

void Paper::setTitle(const std::optional<std::string>& title) {
    std::lock_guard lock(mutex_);
    title_ = title;
}
