/*
 * Runs HTTP exchanges and hands each outcome to the provider that started it. A started request
 * sits in a shared pool, which keeps it alive while the connection feeds it a response and body
 * bytes. A completed exchange goes to its end operation, while a network error, an oversized
 * answer or a passed deadline goes to the provider's inetRequest. Either way the request then
 * leaves the pool, whereas cancelling empties its place without any report.
 */
#include "InetRequest.h"

#include <fmt/format.h>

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
    // Connects last, so that a delegate call finds the target, action and context already set.
    request->connection_ = platform::UrlConnection::connectionWithRequest(urlRequest, request);
    return request;
}

const std::vector<std::shared_ptr<InetRequest>>& InetRequest::requestPool() {
    return pool();
}

void InetRequest::cancelAll() {
    // Takes the list out of the pool first, so that the loop is unaffected if the pool changes
    // while connections are cancelled.
    auto requests = std::move(pool());
    pool().clear();
    for (auto& r : requests) {
        if (r->connection_) r->connection_->cancel();
        if (r->deadline_) platform::RunLoop::main().cancel(r->deadline_);
        r->deadline_ = 0;
    }
}

void InetRequest::cancelFor(const std::shared_ptr<platform::Object>& context) {
    // An empty pointer has the same owner as an empty context_, so without this check a null
    // client would match the requests started without one.
    if (!context) return;
    std::vector<std::shared_ptr<InetRequest>> mine;
    std::erase_if(pool(), [&](const std::shared_ptr<InetRequest>& r) {
        // By owner, so that a client that went away and another made at its
        // address are never taken for each other.
        bool same = !r->context_.owner_before(context) && !context.owner_before(r->context_);
        if (same) mine.push_back(r);
        return same;
    });
    for (auto& r : mine) {
        if (r->connection_) r->connection_->cancel();
        if (r->deadline_) platform::RunLoop::main().cancel(r->deadline_);
        r->deadline_ = 0;
    }
}

void InetRequest::setDeadline(double seconds) {
    if (deadline_) platform::RunLoop::main().cancel(deadline_);
    std::weak_ptr<InetRequest> weak = std::static_pointer_cast<InetRequest>(shared_from_this());
    deadline_ = platform::RunLoop::main().performAfter(seconds, [weak] {
        auto r = weak.lock();
        if (!r) return;
        // The timer has fired, so its id is spent and leavePool must not cancel it.
        r->deadline_ = 0;
        auto& p = pool();
        if (std::find(p.begin(), p.end(), r) == p.end()) return;  // ended or cancelled meanwhile
        r->failNow("The request timed out.");
    });
}

void InetRequest::failNow(const std::string& description) {
    // The pool may hold the last reference, and leavePool drops it while this method is still
    // running.
    auto keep = shared_from_this();
    if (connection_) connection_->cancel();
    if (auto t = target_.lock()) t->inetRequest(*this, description);
    leavePool();
}

void InetRequest::leavePool() {
    if (deadline_) {
        platform::RunLoop::main().cancel(deadline_);
        deadline_ = 0;
    }
    auto& p = pool();
    auto it = std::find_if(p.begin(), p.end(), [this](const auto& r) { return r.get() == this; });
    if (it != p.end()) p.erase(it);
}

void InetRequest::didReceiveResponse(platform::UrlConnection&, const platform::UrlResponse& response) {
    response_ = response;
}

void InetRequest::didReceiveData(platform::UrlConnection&, const std::vector<std::uint8_t>& data) {
    // A host that sends without end would otherwise take all memory.
    if (data.size() > MaxAnswerBytes - receivedData_.size()) {
        failNow(fmt::format("The answer is too large (more than {} MB).", MaxAnswerBytes >> 20));
        return;
    }
    // The check above keeps the total within MaxAnswerBytes, so its subtraction cannot wrap: with
    // 67,108,860 of 67,108,864 bytes held, 4 more fit and 5 fail.
    receivedData_.insert(receivedData_.end(), data.begin(), data.end());
}

void InetRequest::connectionDidFinishLoading(platform::UrlConnection&) {
    auto keep = shared_from_this();
    // Whatever the status: every completed exchange goes to its end operation.
    if (auto t = target_.lock(); t && action_) ((*t).*action_)(*this);
    // Comes after the end operation, so the request is still in the pool while its answer is read,
    // unless that operation cancels it.
    leavePool();
}

void InetRequest::didFailWithError(platform::UrlConnection&, const std::string& description) {
    auto keep = shared_from_this();
    if (auto t = target_.lock()) t->inetRequest(*this, description);
    leavePool();
}
