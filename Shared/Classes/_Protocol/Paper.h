#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

class XMLElement;

// One paper format a printer takes; sizes in tenths of a millimetre.
class Paper : public platform::Object {
public:
    Paper() = default;
    // From a "paper-format" or "paper" element.
    explicit Paper(const XMLElement* xml);
    static std::shared_ptr<Paper> initWithXml(const XMLElement* xml) { return std::make_shared<Paper>(xml); }

    std::optional<std::string> serverId() const;
    void setServerId(const std::optional<std::string>& id);
    std::optional<std::string> title() const;
    void setTitle(const std::optional<std::string>& title);
    std::int32_t width() const { return width_; }
    void setWidth(std::int32_t w) { width_ = w; }
    std::int32_t height() const { return height_; }
    void setHeight(std::int32_t h) { height_ = h; }
    // Takes its size from the custom size settings instead of width and height.
    bool custom() const { return custom_; }
    void setCustom(bool c) { custom_ = c; }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> serverId_;
    std::optional<std::string> title_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool custom_ = false;
};
