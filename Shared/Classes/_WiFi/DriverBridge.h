#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

class PageSource;
class Printer;
class PrinterData;

// What the two driver bridges (Gutenprint and the HP kit) have in common:
// their driver lists, the lookup of a driver for a printer model, filling a
// nearby printer's papers, trays, qualities and flags from the driver in force
// for it, and rendering one page into printer data.
class DriverBridge : public platform::Object {
public:
    // Appends one driver string per driver the engine knows.
    virtual void populateDrivers(std::vector<std::string>& drivers) = 0;
    // The driver string for a printer model, or absent.
    virtual std::optional<std::string> findDriver(const std::string& model) = 0;
    // Fills the printer's details from the driver in force for it; false when
    // the engine does not know that driver (the printer is left unchanged).
    virtual bool setDriverDetails(const std::shared_ptr<Printer>& printer) = 0;

    // One page, as the engine printed it: empty failure text when it did.
    struct PageResult {
        bool printed = false;
        std::string failure;
    };
    // Renders the page source's page for that printer record with that driver
    // string (the driver in force for it) and the profile's print preferences
    // into out. Runs on the job's worker; nothing of the page is kept. An
    // engine without a printing side fails every page.
    virtual PageResult printPage(PageSource& source, const Printer& printer,
                                 const std::optional<std::string>& driver, PrinterData& out);
};

// The two bridges, made at start-up and kept for the life of the application.
extern std::shared_ptr<DriverBridge> gutenprint;
extern std::shared_ptr<DriverBridge> hplip;
