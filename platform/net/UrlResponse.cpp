/*
 * Looks a header field up without regard to case; among repeated fields the first wins.
 */
#include "platform/net/UrlResponse.h"

#include <strings.h>

namespace platform {

std::optional<std::string> UrlResponse::valueForHttpHeaderField(const std::string& field) const {
    for (auto& [name, v] : headers_)
        if (strcasecmp(name.c_str(), field.c_str()) == 0) return v;
    return std::nullopt;
}

}  // namespace platform
