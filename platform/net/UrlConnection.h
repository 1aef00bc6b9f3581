#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlResponse.h"

namespace platform {

class UrlConnection;

// Hears of one exchange, on the run loop of the thread that started it. After
// connectionDidFinishLoading or didFailWithError, or once the connection is
// cancelled, nothing more arrives.
class UrlConnectionDelegate {
public:
    virtual ~UrlConnectionDelegate() = default;
    // The head of the final answer (redirects and interim answers are not
    // reported); may come more than once.
    virtual void didReceiveResponse(UrlConnection& connection, const UrlResponse& response) = 0;
    virtual void didReceiveData(UrlConnection& connection, const std::vector<std::uint8_t>& data) = 0;
    virtual void connectionDidFinishLoading(UrlConnection& connection) = 0;
    // description: a readable sentence naming what went wrong.
    virtual void didFailWithError(UrlConnection& connection, const std::string& description) = 0;
};

// One asynchronous HTTP(S) exchange, started at once and driven by the
// calling thread's run loop. Answers are never cached; TLS peers are verified
// against the system's certificate store. The run loop keeps the connection
// alive while it runs; the delegate is not owned.
//
// Redirects are followed only where they keep what the request carries safe:
// never from https to http, and a request with a body (a password, a page
// with its token) never to another origin (scheme, host and port); such a
// redirect fails the exchange. A header field whose name or value holds CR,
// LF or NUL is never sent: the exchange fails instead.
class UrlConnection : public std::enable_shared_from_this<UrlConnection> {
public:
    static std::shared_ptr<UrlConnection> connectionWithRequest(
        const UrlRequest& request, std::weak_ptr<UrlConnectionDelegate> delegate);
    ~UrlConnection();
    UrlConnection(const UrlConnection&) = delete;
    UrlConnection& operator=(const UrlConnection&) = delete;

    // Ends the exchange; the delegate hears nothing more. Harmless once ended.
    void cancel();

    const UrlRequest& originalRequest() const { return request_; }
    bool running() const;

    // Exchanges in flight on the calling thread (for tests that check nothing lingers).
    static std::size_t activeCount();

    // Trust the certificate authorities of this PEM file instead of the
    // system's (tests that run their own TLS server); empty: the system's.
    static void setCertificateAuthorities(const std::string& pemFile);

    struct Impl;

private:
    explicit UrlConnection(const UrlRequest& request);
    UrlRequest request_;
    std::unique_ptr<Impl> impl_;
    friend class CurlDriver;
};

}  // namespace platform
