#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Bin.h"
#include "Paper.h"
#include "Person.h"
#include "Printer.h"
#include "platform/foundation/Object.h"

// The logged-in person, the known printers and the current printer, and a
// typed getter and setter for every print preference over the settings
// store. Nothing is cached: every preference read goes to the settings file,
// so a nearby job's worker thread always sees the main thread's last write.
class Profile : public platform::Object {
public:
    using PrinterList = std::vector<std::shared_ptr<Printer>>;

    Profile();

    std::shared_ptr<Person> person() const;
    void setPerson(std::shared_ptr<Person> person);

    // The live list of known printers, in order of arrival (main thread only).
    PrinterList& printers() { return printers_; }
    void setPrinters(PrinterList printers) { printers_ = std::move(printers); }

    // The current printer; safe to read from the worker thread while the main
    // thread replaces it (the reader holds its own reference).
    std::shared_ptr<Printer> printer() const;
    void setPrinter(const std::shared_ptr<Printer>& printer);
    void addPrinter(const std::shared_ptr<Printer>& printer);
    // The same as addPrinter for each record in order, in one pass over the list.
    void addPrinters(const PrinterList& records);
    void logout();

    // (width, height) in tenths of a millimetre, not turned for landscape.
    std::pair<double, double> getPaperSize() const;

    bool hasToken() const;
    std::optional<std::string> token() const;
    void setToken(const std::optional<std::string>& token);

    std::optional<std::string> manualDriver() const;
    void setManualDriver(const std::optional<std::string>& driver);
    std::optional<std::string> driverForPrinter(const std::shared_ptr<Printer>& printer) const;
    bool setDriverDetails(const std::shared_ptr<Printer>& printer);

    double webZoom() const;
    void setWebZoom(double zoom);
    std::optional<std::string> quality() const;
    void setQuality(const std::optional<std::string>& quality);
    std::int32_t customWidth() const;
    void setCustomWidth(std::int32_t width);
    std::int32_t customHeight() const;
    void setCustomHeight(std::int32_t height);
    std::pair<double, double> photoSize() const;
    void setPhotoSize(double width, double height);
    std::int32_t fontSize() const;
    void setFontSize(std::int32_t size);
    std::int32_t margin() const;
    void setMargin(std::int32_t margin);
    // The number of the last LPD job sent, kept from run to run (0 before the first).
    std::int32_t jobNumber() const;
    void setJobNumber(std::int32_t number);
    std::int32_t color() const;
    void setColor(std::int32_t color);
    bool landscape() const;
    void setLandscape(bool landscape);
    std::shared_ptr<Bin> bin() const;
    void setBin(const std::shared_ptr<Bin>& bin);
    std::shared_ptr<Paper> paper() const;
    void setPaper(const std::shared_ptr<Paper>& paper);

    // The same preferences for a given printer record instead of the current
    // printer: a page's worker reads the current printer once and asks for
    // that record, so that one page never mixes two printers.
    std::optional<std::string> quality(const Printer& printer) const;
    std::int32_t color(const Printer& printer) const;
    bool landscape(const Printer& printer) const;
    std::shared_ptr<Bin> bin(const Printer& printer) const;
    std::shared_ptr<Paper> paper(const Printer& printer) const;

    // The word a printer kind is stored as, and back.
    static const char* kindWord(std::int32_t kind);
    static std::int32_t kindFromWord(const std::string& word);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<Person> person_;
    std::shared_ptr<Printer> defaultPrinter_;
    PrinterList printers_;
};

extern std::shared_ptr<Profile> profile;
