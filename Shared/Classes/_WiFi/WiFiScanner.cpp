/*
 * Turns what three service browsers find into printers in the profile. A finished browser pass
 * arrives at netServicesFinished, which handles nearby printers on the spot: the old ones go
 * offline, each usable service becomes a Printer with a driver, and the delegates are told. A pass
 * over peer computers only starts requests to inetProvider, whose answers come back through the
 * two inetProvider_ methods, and the second of these tells the delegates. addressData_ links the
 * two halves, keyed by the same "host:port" text.
 */
#include "WiFiScanner.h"

#include <fmt/format.h>

#include <algorithm>

#include "DriverBridge.h"
#include "Profile.h"
#include "TextValues.h"
#include "platform/foundation/Log.h"
#include "platform/net/Socket.h"

std::shared_ptr<WiFiScanner> wifiScanner;

namespace {

constexpr const char* PrinterType = "_printer._tcp.";
constexpr const char* PdlDatastreamType = "_pdl-datastream._tcp.";
constexpr const char* KestrovaType = "_kestrova._tcp.";

// A key present with an empty value gives an empty string, not nullopt, so callers that want a
// fallback also test for empty.
std::optional<std::string> entry(const std::map<std::string, std::string>& txt, const char* key) {
    auto it = txt.find(key);
    if (it == txt.end()) return std::nullopt;
    return it->second;
}

std::string trimmed(const std::string& s) {
    const char* space = " \t\r\n\f\v";
    auto first = s.find_first_not_of(space);
    // Without this return, text of spaces alone would pass npos to substr as its start, which
    // throws.
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

}  // namespace

// The constructor is private, out of std::make_shared's reach, hence the plain new. The shared_ptr
// has to exist before the browsers, since each is handed it.
std::shared_ptr<WiFiScanner> WiFiScanner::create() {
    std::shared_ptr<WiFiScanner> scanner(new WiFiScanner());
    scanner->nsPrinter_ = std::make_shared<NetServices>(PrinterType, scanner);
    scanner->nsPdlDatastream_ = std::make_shared<NetServices>(PdlDatastreamType, scanner);
    scanner->nsKestrova_ = std::make_shared<NetServices>(KestrovaType, scanner);
    return scanner;
}

void WiFiScanner::beginScan() {
    nsPrinter_->beginScan();
    nsPdlDatastream_->beginScan();
    nsKestrova_->beginScan();
}

void WiFiScanner::subscribe(const std::shared_ptr<WiFiScannerDelegate>& delegate) {
    delegates_.add(delegate);
}

void WiFiScanner::unsubscribe(const WiFiScannerDelegate* delegate) {
    delegates_.remove(delegate);
}

void WiFiScanner::notifyDelegates() {
    delegates_.notify([](WiFiScannerDelegate& d) { d.wifiScanner_UpdatedProfile(); });
}

void WiFiScanner::netServicesFinished(NetServices& sender) {
    if (&sender == nsKestrova_.get())
        updatePtpPrinters(sender);
    else
        updateWifiPrinters(sender);
}

// An error is only logged: printers keep their online state and no delegate is notified.
void WiFiScanner::netServices(NetServices&, const std::string& error) {
    platform::log("netServices: {}", error);
}

std::string WiFiScanner::modelName(const std::optional<std::string>& product, const std::string& title) {
    std::string name = product && !product->empty() ? *product : title;
    if (!name.empty() && name.front() == '(') name.erase(0, 1);
    if (!name.empty() && name.back() == ')') name.pop_back();
    const std::string maker = "Hewlett-Packard";
    // Searching backwards from position 0 makes this a prefix test. "(Hewlett-Packard LaserJet 4)"
    // ends as "HP LaserJet 4", and "Hewlett-Packard HP LaserJet 4" gives the same, without a
    // second "HP".
    if (name.rfind(maker, 0) == 0) {
        name = trimmed(name.substr(maker.size()));
        if (name.rfind("HP ", 0) != 0) name = fmt::format("HP {}", name);
    }
    return name;
}

// Needs a service with at least one address and a non-null profile, both checked by
// updateWifiPrinters. Returns null when no driver fits the model or the profile can't set the
// driver's details.
std::shared_ptr<Printer> WiFiScanner::printerForService(const platform::NetService& service,
                                                        const std::string& type) {
    auto txt = NetServices::parseTxtRecord(service);
    auto printer = std::make_shared<Printer>();
    printer->setType(Printer::WiFi);
    printer->setOnline(true);
    printer->setHasLandscape(true);
    printer->setPublicId(service.name());
    auto ty = shownText(entry(txt, "ty"));
    std::string title = ty && !ty->empty() ? *ty : shownText(service.name());
    printer->setTitle(title);
    printer->setLocation(shownText(entry(txt, "note")));
    printer->setQueue(shownText(entry(txt, "rp")));
    // The resolved sockaddr in the form the socket layer connects to.
    const auto& resolved = service.addresses().front();
    printer->setAddress(
        platform::Socket::addressFromSockaddr(reinterpret_cast<const sockaddr*>(resolved.data()),
                                              static_cast<socklen_t>(resolved.size()))
            .value_or(resolved));
    // updateWifiPrinters compares this with a browser's type to decide which printers a later pass
    // may turn offline.
    printer->setProtocol(type);

    auto model = modelName(entry(txt, "product"), title);
    std::optional<std::string> driver;
    if (hplip) driver = hplip->findDriver(model);
    // Gutenprint is asked only when hplip is absent or has no driver for the model.
    if (!driver && gutenprint) driver = gutenprint->findDriver(model);
    if (!driver) return nullptr;
    printer->setDriver(driver);
    if (!profile->setDriverDetails(printer)) return nullptr;
    return printer;
}

void WiFiScanner::updateWifiPrinters(NetServices& ns) {
    if (!profile) return;
    const std::string& type = ns.type();
    for (auto& p : profile->printers()) {
        if (p->type() != Printer::WiFi) continue;
        auto protocol = p->protocol();
        // A pass speaks only for its own service type, so printers of the other type keep their
        // state. Those with no protocol recorded go offline on either pass.
        if (!protocol || *protocol == type) p->setOnline(false);
    }
    for (auto& service : ns.services()) {
        // Port 0 holds a name without a service behind it: a computer that
        // shares a queue over IPP keeps the queue's LPD name so. Nothing there
        // takes a job.
        if (service->addresses().empty() || service->port() == 0) continue;
        if (auto printer = printerForService(*service, type)) profile->addPrinter(printer);
    }
    // A current printer is kept here even if it has just gone offline.
    if (!profile->printer()) {
        auto list = profile->printers();
        auto first =
            std::find_if(list.begin(), list.end(), [](auto& p) { return p->type() == Printer::WiFi; });
        if (first != list.end()) profile->setPrinter(*first);
    }
    notifyDelegates();
}

void WiFiScanner::updatePtpPrinters(NetServices& ns) {
    if (!profile) return;
    for (auto& p : profile->printers())
        if (p->type() == Printer::Ptp) p->setOnline(false);
    for (auto& service : ns.services()) {
        auto address = fmt::format("{}:{}", service->hostName().value_or(""), service->port());
        auto client = entry(NetServices::parseTxtRecord(*service), "client");
        // Stored before the request below, because the answer looks it up by address. Erasing
        // keeps a peer that no longer announces the value from showing its old one.
        if (client)
            addressData_[address] = *client;
        else
            addressData_.erase(address);
        if (inetProvider) inetProvider->startPtpPrinters(address, shared_from_this());
    }
}

std::string WiFiScanner::peerDescription(const std::optional<std::string>& client) {
    if (!client) return "Via Kestrova client";
    // The value is counted and cut in characters, not bytes: a byte count
    // would take a non-ASCII value of another length, and cutting it would
    // leave broken UTF-8 in the description.
    std::vector<std::string> chars;
    // A UTF-8 continuation byte (10xxxxxx) joins the character before it, so C3 A9 counts as one.
    // A stray one at the start opens its own entry, as there is no last entry to join.
    for (unsigned char c : *client) {
        if ((c & 0xC0) != 0x80 || chars.empty())
            chars.emplace_back(1, static_cast<char>(c));
        else
            chars.back().push_back(static_cast<char>(c));
    }
    // Also guards the fixed indexes 0 to 7 below.
    if (chars.size() != 8) return "Via Kestrova client";
    std::string system = chars[0] + chars[1] + chars[2];
    if (system == "win")
        system = "Windows";
    else if (system == "mac")
        system = "MacOS";
    // "win-1203" gives "Via Kestrova 1.2.03 on Windows"; the fourth character is ignored, and
    // other system codes appear as they are.
    return fmt::format("Via Kestrova {}.{}.{} on {}", chars[4], chars[5], chars[6] + chars[7], system);
}

void WiFiScanner::inetProvider_initPtpPrinter(const std::shared_ptr<Printer>& printer,
                                              const std::string& address) {
    // find, unlike operator[], adds no entry for an unknown address, which is described like a
    // peer without the value.
    auto it = addressData_.find(address);
    printer->setDescription(shownText(
        peerDescription(it == addressData_.end() ? std::nullopt : std::optional<std::string>(it->second))));
}

void WiFiScanner::inetProvider_endPtpPrinters() {
    // Checked again because the profile may have gone since the requests were started.
    if (!profile) return;
    if (!profile->printer()) {
        auto list = profile->printers();
        auto first =
            std::find_if(list.begin(), list.end(), [](auto& p) { return p->type() == Printer::Ptp; });
        if (first != list.end()) profile->setPrinter(*first);
    }
    notifyDelegates();
}
