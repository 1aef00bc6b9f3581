#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DriverBridge.h"

class PageSource;
class PlatformServices;
class SocketConnection;
namespace apdk {
class PrintContext;
}

// The bridge to HP's printer-driver kit: the driver strings of pack 1, the
// model table that maps advertised models to the kit's device names, a
// nearby printer's papers, trays and qualities, and printing pages. Every
// operation makes its own kit objects and destroys them before it returns.
class Hplip : public DriverBridge {
public:
    Hplip() = default;

    // The kit's device name for a model, from the resource "ijs_hplip.dat"
    // (or the given table); absent when no line lists the model.
    std::optional<std::string> resolveModel(const std::string& model);
    static std::optional<std::string> resolveModel(const std::string& model, const std::string& tablePath);
    static std::string driverTitleFromModel(const std::string& model);

    std::optional<std::string> findDriver(const std::string& model) override;
    void populateDrivers(std::vector<std::string>& drivers) override;
    bool setDriverDetails(const std::shared_ptr<Printer>& printer) override;

    // Makes the kit's services and a print context for rows of pageWidth
    // pixels; false with the reason in error().
    bool createServices(std::unique_ptr<PlatformServices>& services,
                        std::unique_ptr<apdk::PrintContext>& context, std::int32_t pageWidth);
    // Prints pageCount copies of the page source's page on the connection,
    // with the profile's paper, colour, quality and tray.
    bool printPages(std::int32_t pageCount);

    // Not owned: the sender that sets it outlives the print it is set for.
    PageSource* pageSource() const { return pageSource_; }
    void setPageSource(PageSource* source) { pageSource_ = source; }
    std::optional<std::string> error() const;
    void setError(const std::optional<std::string>& error);
    std::shared_ptr<SocketConnection> connection() const;
    void setConnection(const std::shared_ptr<SocketConnection>& connection);

    // The kit's tables, as (code, name), in the order they are offered.
    struct Entry {
        std::int32_t code;
        const char* name;
    };
    static const std::vector<Entry>& PaperSizeInfoData();
    static const std::vector<Entry>& QualityInfoData();
    static const std::vector<Entry>& MediaSourceInfoData();

private:
    PageSource* pageSource_ = nullptr;
    // The worker sets and the main thread reads these: guarded, so that a
    // reader always gets a whole value.
    mutable std::mutex mutex_;
    std::optional<std::string> error_;
    std::shared_ptr<SocketConnection> connection_;
};
