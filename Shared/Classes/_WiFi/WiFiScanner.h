#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "InetProvider.h"
#include "NetServices.h"
#include "ObserverList.h"
#include "platform/foundation/Object.h"

class WiFiScannerDelegate {
public:
    virtual ~WiFiScannerDelegate() = default;
    // The profile's printers or its current printer may have changed.
    virtual void wifiScanner_UpdatedProfile() = 0;
};

// Keeps the printers of the local network in the profile: nearby printers
// found as LPD or raw-stream services, each with a driver for its model, and
// the printers that peer computers share. Main thread only.
class WiFiScanner : public platform::Object, public NetServicesDelegate, public PtpPrintersClient {
public:
    // The browsers need the scanner as their (weak) delegate, so it is made
    // through this factory.
    static std::shared_ptr<WiFiScanner> create();

    void beginScan();

    // The list does not keep its subscribers alive; each leaves it before it goes.
    void subscribe(const std::shared_ptr<WiFiScannerDelegate>& delegate);
    void unsubscribe(const WiFiScannerDelegate* delegate);
    void notifyDelegates();
    const ObserverList<WiFiScannerDelegate>& delegates() const { return delegates_; }

    void netServicesFinished(NetServices& sender) override;
    void netServices(NetServices& sender, const std::string& error) override;
    void inetProvider_initPtpPrinter(const std::shared_ptr<Printer>& printer,
                                     const std::string& address) override;
    void inetProvider_endPtpPrinters() override;

    // The model name looked up in the driver bridges: TXT "product", else the
    // title, without enclosing parentheses and with the maker's long name
    // shortened to "HP".
    static std::string modelName(const std::optional<std::string>& product, const std::string& title);
    // A peer printer's description from the peer's "client" TXT value.
    static std::string peerDescription(const std::optional<std::string>& client);

    const std::shared_ptr<NetServices>& nsPrinter() const { return nsPrinter_; }
    const std::shared_ptr<NetServices>& nsPdlDatastream() const { return nsPdlDatastream_; }
    const std::shared_ptr<NetServices>& nsKestrova() const { return nsKestrova_; }

private:
    WiFiScanner() = default;
    void updateWifiPrinters(NetServices& ns);
    void updatePtpPrinters(NetServices& ns);
    std::shared_ptr<Printer> printerForService(const platform::NetService& service, const std::string& type);

    std::shared_ptr<NetServices> nsPrinter_;
    std::shared_ptr<NetServices> nsPdlDatastream_;
    std::shared_ptr<NetServices> nsKestrova_;
    ObserverList<WiFiScannerDelegate> delegates_;
    std::map<std::string, std::string> addressData_;
};

extern std::shared_ptr<WiFiScanner> wifiScanner;
