#pragma once

#include <gutenprint/gutenprint.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DriverBridge.h"
#include "PageSource.h"
#include "PrinterData.h"

// The bridge to the Gutenprint library: its drivers as driver strings of pack
// 0, the driver for a printer model, a nearby printer's papers, trays,
// qualities and colour flag, and one page rendered from a page source into
// printer data.
//
// The library is not thread safe: every call into it holds libraryLock(). The
// driver list is read once at start-up and each driver's choices the first
// time they are asked for, and both are kept, so that the driver operations of
// the main thread do not wait for a page that the worker is printing (only the
// first look at a driver's choices during a print does).
class Gutenprint : public DriverBridge {
public:
    static constexpr const char* GenericDriver = "pcl-g_5e";

    // Points the library at the resource folder "xml" and starts it. Call on
    // the main thread before any other thread uses the library.
    Gutenprint();
    ~Gutenprint() override;

    void populateDrivers(std::vector<std::string>& drivers) override;
    std::optional<std::string> findDriver(const std::string& model) override;
    bool setDriverDetails(const std::shared_ptr<Printer>& printer) override;

    // Renders one page, the part of it on the printable area at its true
    // size; fails with "Check printer (error SRD)" when the library does not
    // know the driver, rejects the job description or fails to print the page.
    PageResult printPage(PageSource& source, const Printer& printer, const std::optional<std::string>& driver,
                         PrinterData& out) override;

    // The job description printPage() uses for that printer and driver and
    // the profile's preferences (error sink, printer defaults and tuning,
    // paper and its size, tray, colour, quality, placement on the printable
    // area), or null with a log line when the library lacks the driver. The
    // caller holds libraryLock() and sets the output sink.
    using JobDescription = std::unique_ptr<stp_vars_t, void (*)(stp_vars_t*)>;
    JobDescription jobDescription(const Printer& printer, const std::optional<std::string>& driver);

    // The part of the page image that printPage() hands the library for that
    // printer and driver and the profile's paper: the printable area, in
    // whole page pixels. Empty when the library lacks the driver.
    PageRect printableArea(const Printer& printer, const std::optional<std::string>& driver);

    // The one lock around every call into the library, for the whole process.
    static std::recursive_mutex& libraryLock();

private:
    struct Choice {
        std::string name;
        std::string text;
    };
    struct PaperEntry {
        std::string name;
        std::string text;
        double width;
        double height;
    };
    // What setDriverDetails reads of one driver.
    struct Details {
        std::vector<PaperEntry> papers;
        std::vector<Choice> bins;
        bool hasColor = false;
        bool hasBW = false;
        std::vector<Choice> qualities;
    };
    struct Driver {
        std::string id;
        std::string longName;
    };

    std::shared_ptr<const Details> detailsFor(const std::string& driverId);
    std::optional<std::string> driverString(const Driver& d) const;

    static void outfunc(void* data, const char* buffer, size_t bytes);
    static void noOutput(void* data, const char* buffer, size_t bytes);
    static void errfunc(void* data, const char* buffer, size_t bytes);
    static int image_width(stp_image_t* image);
    static int image_height(stp_image_t* image);
    static stp_image_status_t image_get_row(stp_image_t* image, unsigned char* data, size_t limit, int row);

    std::vector<Driver> drivers_;  // the library's order; read once, never changed
    std::mutex detailsMutex_;
    std::map<std::string, std::shared_ptr<const Details>> details_;
};
