#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlConnection.h"

class InetProvider;

// One HTTP exchange of the service or peer client. While it is in flight the
// module-level pool owns it; it leaves the pool when it finishes, fails or is
// cancelled.
class InetRequest : public platform::Object, public platform::UrlConnectionDelegate {
public:
    using EndOperation = void (InetProvider::*)(InetRequest& request);

    static std::shared_ptr<InetRequest> startWithUrlRequest(const platform::UrlRequest& urlRequest,
                                                            const std::shared_ptr<InetProvider>& target,
                                                            EndOperation action,
                                                            const std::shared_ptr<platform::Object>& context);

    std::shared_ptr<InetProvider> target() const { return target_.lock(); }
    EndOperation action() const { return action_; }
    // The client that started the request; not owned.
    std::shared_ptr<platform::Object> context() const { return context_.lock(); }
    const platform::UrlRequest& urlRequest() const { return urlRequest_; }
    const std::shared_ptr<platform::UrlConnection>& connection() const { return connection_; }
    const platform::UrlResponse& response() const { return response_; }
    const std::vector<std::uint8_t>& receivedData() const { return receivedData_; }

    // The exchanges in flight, in the order they started.
    static const std::vector<std::shared_ptr<InetRequest>>& requestPool();
    // Cancels every exchange in flight and empties the pool; nobody hears of them again.
    static void cancelAll();
    // Cancels the exchanges that this client started (compared by owner), and no other.
    static void cancelFor(const std::shared_ptr<platform::Object>& context);

    // The most body bytes an answer may have; a longer one fails the exchange.
    // Real answers stay far below it. Reading one costs up to three times its
    // size (these bytes, the parser's copy, the text in the tree), on top of
    // what its elements cost: this keeps any answer the limits take under
    // 300 MB.
    static constexpr std::size_t MaxAnswerBytes = std::size_t(48) << 20;

    // Fails the exchange with a time-out when it has not ended `seconds` from
    // now, however steadily a slow peer keeps it alive.
    void setDeadline(double seconds);

    void didReceiveResponse(platform::UrlConnection&, const platform::UrlResponse& response) override;
    void didReceiveData(platform::UrlConnection&, const std::vector<std::uint8_t>& data) override;
    void connectionDidFinishLoading(platform::UrlConnection&) override;
    void didFailWithError(platform::UrlConnection&, const std::string& description) override;

private:
    void leavePool();
    // Ends the exchange at once and reports `description` as its network failure.
    void failNow(const std::string& description);

    std::weak_ptr<InetProvider> target_;
    EndOperation action_ = nullptr;
    std::weak_ptr<platform::Object> context_;
    platform::UrlRequest urlRequest_;
    std::shared_ptr<platform::UrlConnection> connection_;
    platform::UrlResponse response_;
    std::vector<std::uint8_t> receivedData_;
    platform::RunLoop::Id deadline_ = 0;
};
