/*
 * Carries an answer's URL, status and header fields to the delegate; without setters, a head
 * changes only when a whole new one is assigned.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The head of an HTTP answer: status and header fields as received.
class UrlResponse {
public:
    UrlResponse() = default;
    UrlResponse(std::string url, int statusCode, std::vector<std::pair<std::string, std::string>> headers)
        : url_(std::move(url)), statusCode_(statusCode), headers_(std::move(headers)) {}

    const std::string& url() const { return url_; }
    int statusCode() const { return statusCode_; }
    const std::vector<std::pair<std::string, std::string>>& allHeaderFields() const { return headers_; }
    std::optional<std::string> valueForHttpHeaderField(const std::string& field) const;

private:
    std::string url_;
    int statusCode_ = 0;
    // A list rather than a map, so repeated fields such as Set-Cookie all survive, in order.
    std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace platform
