/*
 * Finds header fields by a linear scan that ignores case, so setValue keeps at most one entry per
 * name.
 */
#include "platform/net/UrlRequest.h"

#include <strings.h>

namespace platform {

void UrlRequest::setValue(const std::string& value, const std::string& field) {
    for (auto& [name, v] : headers_) {
        if (strcasecmp(name.c_str(), field.c_str()) == 0) {
            // The stored name keeps its first spelling: setting "accept" after "Accept" changes
            // only the value.
            v = value;
            return;
        }
    }
    headers_.emplace_back(field, value);
}

std::optional<std::string> UrlRequest::valueForHttpHeaderField(const std::string& field) const {
    for (auto& [name, v] : headers_)
        if (strcasecmp(name.c_str(), field.c_str()) == 0) return v;
    return std::nullopt;
}

}  // namespace platform
