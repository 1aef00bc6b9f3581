#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// What one HTTP exchange sends: URL, method, header fields in the order they
// were set, and a body. The transport adds only what HTTP itself needs (Host,
// Content-Length) and nothing of its own choosing.
class UrlRequest {
public:
    UrlRequest() = default;
    explicit UrlRequest(std::string url) : url_(std::move(url)) {}

    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }

    const std::string& httpMethod() const { return method_; }
    void setHttpMethod(std::string method) { method_ = std::move(method); }

    // Sets a header field, replacing an earlier value of the same name
    // (compared without case) in its place, else appending it.
    void setValue(const std::string& value, const std::string& field);
    std::optional<std::string> valueForHttpHeaderField(const std::string& field) const;
    const std::vector<std::pair<std::string, std::string>>& allHttpHeaderFields() const { return headers_; }

    const std::vector<std::uint8_t>& httpBody() const { return body_; }
    void setHttpBody(std::vector<std::uint8_t> body) { body_ = std::move(body); }

    // Seconds without progress after which the exchange fails; the default is
    // the platform's own, and nothing in the system changes it.
    double timeoutInterval() const { return timeout_; }
    void setTimeoutInterval(double seconds) { timeout_ = seconds; }

private:
    std::string url_;
    std::string method_ = "GET";
    std::vector<std::pair<std::string, std::string>> headers_;
    std::vector<std::uint8_t> body_;
    double timeout_ = 60.0;
};

}  // namespace platform
