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
    // pixels; false with the reason in failure.
    static bool createServices(std::unique_ptr<PlatformServices>& services,
                               std::unique_ptr<apdk::PrintContext>& context, std::int32_t pageWidth,
                               std::string& failure);
    // Renders the page source's page with that driver and the profile's
    // paper, colour, quality and tray for the printer, the part of it on the
    // kit's printable area at its true size; the kit's failure text comes back
    // with the page.
    PageResult printPage(PageSource& source, const Printer& printer, const std::optional<std::string>& driver,
                         PrinterData& out) override;
    // The same, pageCount copies of the page.
    PageResult printPages(PageSource& source, const Printer& printer,
                          const std::optional<std::string>& driver, PrinterData& out, std::int32_t pageCount);

    // The failure text of the last driver lookup or details fill (main thread).
    std::optional<std::string> error() const;
    void setError(const std::optional<std::string>& error);

    // The kit's tables, as (code, name), in the order they are offered.
    struct Entry {
        std::int32_t code;
        const char* name;
    };
    static const std::vector<Entry>& PaperSizeInfoData();
    static const std::vector<Entry>& QualityInfoData();
    static const std::vector<Entry>& MediaSourceInfoData();

private:
    bool createServices(std::unique_ptr<PlatformServices>& services,
                        std::unique_ptr<apdk::PrintContext>& context, std::int32_t pageWidth);

    mutable std::mutex mutex_;
    std::optional<std::string> error_;
};
