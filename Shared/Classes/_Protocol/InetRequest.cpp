#include "InetRequest.h"

#include <algorithm>

#include "InetProvider.h"

namespace {
// Made on first use; lives as long as the program.
std::vector<std::shared_ptr<InetRequest>>& pool() {
    static auto* requests = new std::vector<std::shared_ptr<InetRequest>>();
    return *requests;
}
}  // namespace

std::shared_ptr<InetRequest> InetRequest::startWithUrlRequest(
    const platform::UrlRequest& urlRequest, const std::shared_ptr<InetProvider>& target, EndOperation action,
    const std::shared_ptr<platform::Object>& context) {
    auto request = std::make_shared<InetRequest>();
    pool().push_back(request);
    request->target_ = target;
    request->action_ = action;
    request->context_ = context;
    request->urlRequest_ = urlRequest;
    request->connection_ = platform::UrlConnection::connectionWithRequest(urlRequest, request);
    return request;
}

const std::vector<std::shared_ptr<InetRequest>>& InetRequest::requestPool() {
    return pool();
}

void InetRequest::cancelAll() {
    auto requests = std::move(pool());
    pool().clear();
    for (auto& r : requests)
        if (r->connection_) r->connection_->cancel();
}

void InetRequest::leavePool() {
    auto& p = pool();
    auto it = std::find_if(p.begin(), p.end(), [this](const auto& r) { return r.get() == this; });
    if (it != p.end()) p.erase(it);
}

void InetRequest::didReceiveResponse(platform::UrlConnection&, const platform::UrlResponse& response) {
    response_ = response;
}

void InetRequest::didReceiveData(platform::UrlConnection&, const std::vector<std::uint8_t>& data) {
    receivedData_.insert(receivedData_.end(), data.begin(), data.end());
}

void InetRequest::connectionDidFinishLoading(platform::UrlConnection&) {
    auto keep = shared_from_this();
    // Whatever the status: every completed exchange goes to its end operation.
    if (auto t = target_.lock(); t && action_) ((*t).*action_)(*this);
    leavePool();
}

void InetRequest::didFailWithError(platform::UrlConnection&, const std::string& description) {
    auto keep = shared_from_this();
    if (auto t = target_.lock()) t->inetRequest(*this, description);
    leavePool();
}
