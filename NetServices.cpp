/*
 * Browses for network services of one type and resolves the found ones one at a time. `beginScan`
 * empties the list and starts the browser, whose find and remove callbacks edit `services_`; the
 * last callback of a batch starts a pass at index 0. Each resolve callback then moves the pass on,
 * and running past the end of the list calls `finished`, which tells the delegate. The two parse
 * functions and `addressOfService` are separate from this and only read data off a service.
 */
#include "NetServices.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/foundation/Log.h"

namespace {
constexpr double resolveTimeout = 5.0;

// Decodes each sequence to its code point, so that range errors are caught as well as bad bit
// patterns. C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, and passes; C0 80 decodes to 0 in
// two bytes and fails. An empty string is valid.
bool validUtf8(const std::string& s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t len;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the string fails here, before the loop below would
        // index past it.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}
}  // namespace

NetServices::NetServices(std::string type, std::weak_ptr<NetServicesDelegate> delegate)
    : delegate_(std::move(delegate)), type_(std::move(type)), browser_(std::make_shared<platform::NetServiceBrowser>()) {}

NetServices::~NetServices() {
    // Delegates are detached before `stop`, so that nothing it reports is sent to an object being
    // destroyed.
    browser_->setDelegate({});
    browser_->stop();
    for (auto& s : services_) s->setDelegate({});
}

void NetServices::beginScan() {
    // The browser's delegate is this object; it can only be named once we are shared.
    browser_->setDelegate(std::dynamic_pointer_cast<NetServices>(shared_from_this()));
    services_.clear();
    browser_->stop();
    browser_->searchForServicesOfType(type_, "");
}

void NetServices::didNotSearch(platform::NetServiceBrowser&, const platform::NetServiceError& error) {
    if (auto d = delegate_.lock()) d->netServices(*this, fmt::format("Error searching for net services: {}", error.code));
}

void NetServices::didFindService(platform::NetServiceBrowser&, const Service& service, bool moreComing) {
    services_.push_back(service);
    // With `moreComing` set the list is still growing, so the pass waits for the batch's last
    // service.
    if (!moreComing) resolveIndex(0);
}

void NetServices::didRemoveService(platform::NetServiceBrowser&, const Service& service, bool moreComing) {
    // Matched with `isEqual`, not by pointer as in `positionOf`: the browser may name the service
    // through another object than the one stored.
    std::erase_if(services_, [&](const Service& s) { return s->isEqual(*service); });
    if (!moreComing) resolveIndex(0);
}

// An empty list ends at once, so a batch that removes the last service still reports `finished`.
void NetServices::resolveIndex(size_t index) {
    if (index >= services_.size()) {
        finished();
        return;
    }
    auto& service = services_[index];
    service->setDelegate(std::dynamic_pointer_cast<NetServices>(shared_from_this()));
    service->resolveWithTimeout(resolveTimeout);
}

std::optional<size_t> NetServices::positionOf(const platform::NetService& service) const {
    for (size_t i = 0; i < services_.size(); ++i)
        if (services_[i].get() == &service) return i;
    return std::nullopt;
}

void NetServices::netServiceDidResolveAddress(platform::NetService& service) {
    auto at = positionOf(service);
    // Resolved after it left the list (removed, or a new scan): the list
    // stays as it is and this pass ends here.
    if (!at) {
        finished();
        return;
    }
    resolveIndex(*at + 1);
}

void NetServices::didNotResolve(platform::NetService& service, const platform::NetServiceError&) {
    auto at = positionOf(service);
    if (!at) {
        finished();
        return;
    }
    services_.erase(services_.begin() + static_cast<std::ptrdiff_t>(*at));
    // The erase moved the next service into this slot, so the index is not advanced: if entry 1 of
    // three fails, the old entry 2 is resolved as entry 1.
    resolveIndex(*at);
}

void NetServices::finished() {
    // Holds a reference for the length of the call, in case the delegate drops its last one to
    // this object.
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->netServicesFinished(*this);
}

std::map<std::string, std::string> NetServices::parseTxtRecord(const platform::NetService& service) {
    if (!service.txtRecordData()) return {};
    return parseTxtRecordData(*service.txtRecordData());
}

// Each entry is a length byte followed by that many bytes: 4, then "rp=x", stores "x" under "rp".
// A zero length gives an empty entry, which is skipped for having no '='. If a key comes twice,
// the later value wins.
std::map<std::string, std::string> NetServices::parseTxtRecordData(const std::vector<std::uint8_t>& record) {
    std::map<std::string, std::string> table;
    size_t offset = 0;
    while (offset < record.size()) {
        size_t n = record[offset];
        // An entry that runs past the end is cut off: nothing after it is read.
        if (offset + 1 + n > record.size()) break;
        std::string entry(reinterpret_cast<const char*>(record.data() + offset + 1), n);
        offset += n + 1;
        if (!validUtf8(entry)) continue;
        auto eq = entry.find('=');
        if (eq == std::string::npos || entry.find('=', eq + 1) != std::string::npos) continue;
        table[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return table;
}

std::optional<std::string> NetServices::addressOfService(const platform::NetService& service) {
    if (service.addresses().empty()) return std::nullopt;
    const auto& bytes = service.addresses().front();
    sockaddr_in sin{};
    // Copied into a local struct because the byte buffer need not be aligned for `sockaddr_in`;
    // the `min` keeps the copy inside both, and a short buffer leaves the rest zero.
    std::memcpy(&sin, bytes.data(), std::min(bytes.size(), sizeof sin));
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sin.sin_addr, text, sizeof text);
    // The port is stored in network order: bytes 23 8C come out as 9100.
    return fmt::format("{}:{}", text, ntohs(sin.sin_port));
}
