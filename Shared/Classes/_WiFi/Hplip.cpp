/*
 * Connects the app's printers and page sources to the driver kit in the apdk namespace. A model is
 * looked up in a text table to get a device name, the kit selects that device, and the family name
 * it reports goes into a driver string; later calls take the code back out of such a string to
 * select the device again. Papers, trays and qualities carry the kit's numeric codes as text,
 * which printing turns back into numbers. Kit objects build on one another: services, then a
 * context, then for printing a job, and they are torn down in reverse.
 */
#include "Hplip.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "PageSource.h"
#include "PlatformServices.h"
#include "PrintableRegion.h"
#include "Printer.h"
#include "PrinterData.h"
#include "Profile.h"
#include "TextValues.h"
#include "Utils.h"
#include "platform/apdk/Job.h"
#include "platform/apdk/PrintContext.h"
#include "platform/foundation/Paths.h"

namespace {

// Empty parts are kept, so field positions stay fixed: "a||c" gives "a", "" and "c", and an empty
// text gives one empty part. In the last pass the separator is not found, and substr cuts the
// oversized count down to what is left.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The casts matter: tolower is undefined for a negative char, which a byte above 127 is
    // wherever char is signed.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The kit's printable area in pixels of a page image (120 an inch) of that
// size. The kit measures from the corner of its paper, which, printed to the
// edges, is the paper with the bleed round it: the two share their centre.
PageRect printableArea(apdk::PrintContext& context, std::int32_t pageWidth, std::int32_t pageHeight) {
    constexpr double perInch = 120;
    // Half of what the kit's paper has over the page image, for one side. With a physical width of
    // 8.75 inches and a page of 1020 pixels it is (1050 - 1020) / 2 = 15, so a printable start of
    // 0.125 inch, also 15 pixels, gives x = 0. It turns negative when the page image is the larger
    // one, which moves the area inwards.
    double bleedX = (context.PhysicalPageSizeX() * perInch - pageWidth) / 2;
    double bleedY = (context.PhysicalPageSizeY() * perInch - pageHeight) / 2;
    PageRect area;
    area.x = std::int32_t(std::lround(context.PrintableStartX() * perInch - bleedX));
    area.y = std::int32_t(std::lround(context.PrintableStartY() * perInch - bleedY));
    area.width = std::int32_t(std::lround(context.PrintableWidth() * perInch));
    area.height = std::int32_t(std::lround(context.PrintableHeight() * perInch));
    return area;
}

}  // namespace

// These codes are cast to apdk::PAPER_SIZE and also stored, as text, as each paper's server id, so
// a changed code alters what a paper chosen earlier means when it is printed. The order here is
// the order of a printer's paper list.
const std::vector<Hplip::Entry>& Hplip::PaperSizeInfoData() {
    static const std::vector<Entry> table = {
        {0, "Letter"},
        {2, "Legal"},
        {15, "Executive"},
        {13, "Ledger"},
        {11, "A3"},
        {1, "A4"},
        {12, "A5"},
        {4, "A6"},
        {3, "Photo"},
        {24, "Photo 5x7"},
        {27, "Photo 4x8"},
        {28, "Photo 4x12"},
        {6, "B4"},
        {7, "B5"},
        {8, "Oufuku-Hagaki"},
        {9, "Hagaki"},
        {14, "Super B"},
        {16, "Flsa"},
        {10, "A6 with tear-off tab"},
        {25, "3 in. CD or DVD"},
        {26, "5 in. CD or DVD"},
        {18, "Number 10 Envelope"},
        {19, "A2 Envelope"},
        {20, "C6 Envelope"},
        {21, "DL Envelope"},
        {22, "Japanese Envelope #3"},
        {23, "Japanese Envelope #4"},
        {29, "Japanese card (3.5 in. x 5 in.)"},
        {17, "Custom size"},
    };
    return table;
}

// The codes become the text keys of a printer's quality map, and printPages casts the chosen one
// to apdk::QUALITY_MODE.
const std::vector<Hplip::Entry>& Hplip::QualityInfoData() {
    static const std::vector<Entry> table = {{0, "Normal"},        {1, "Draft"},      {2, "Best"},
                                             {3, "Highres Photo"}, {4, "Fast Draft"}, {5, "Auto"},
                                             {6, "Fast"}};
    return table;
}

const std::vector<Hplip::Entry>& Hplip::MediaSourceInfoData() {
    static const std::vector<Entry> table = {{1, "Upper"}, {2, "Manual"},         {3, "Envelope"},
                                             {4, "Lower"}, {5, "Large Capacity"}, {6, "Photo"},
                                             {7, "Auto"},  {14, "CD/DVD"}};
    return table;
}

// Returns a copy made under the lock, so the caller's text stays valid when another thread sets a
// new one.
std::optional<std::string> Hplip::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void Hplip::setError(const std::optional<std::string>& error) {
    std::lock_guard lock(mutex_);
    error_ = error;
}

std::optional<std::string> Hplip::resolveModel(const std::string& model) {
    return resolveModel(model, platform::Paths::resourceFile("ijs_hplip.dat"));
}

// Fields are separated by '|': field 1 lists model names separated by ';' and field 3 is the
// device name. With "a|X1;X2|b|dev", both "x1" and "X2" give "dev". Names must match in full apart
// from case, spaces included. A file that can't be opened gives the same empty answer as an
// unlisted model.
std::optional<std::string> Hplip::resolveModel(const std::string& model, const std::string& tablePath) {
    std::FILE* file = std::fopen(tablePath.c_str(), "r");
    if (!file) return std::nullopt;
    std::optional<std::string> answer;
    char buffer[1024];
    // A line longer than the buffer is read as several lines.
    while (std::fgets(buffer, sizeof buffer, file)) {
        auto line = fromCString(buffer);
        if (!line) continue;
        auto fields = split(*line, '|');
        if (fields.size() < 2) continue;
        bool matches = false;
        for (const auto& name : split(fields[1], ';'))
            if (equalIgnoringCase(name, model)) matches = true;
        // Reading goes on after a match, so the last matching line that has a fourth field wins. A
        // matching line with fewer fields leaves the earlier answer alone.
        if (matches && fields.size() > 3) answer = fields[3];
    }
    std::fclose(file);
    return answer;
}

// Only the start of the model is tested, and case counts: "DJ450" gives "HP DeskJet 450", while
// "dj450" gives "HP dj450".
std::string Hplip::driverTitleFromModel(const std::string& model) {
    static const std::pair<const char*, const char*> prefixes[] = {{"DJ", "HP DeskJet {}"},
                                                                   {"LJ", "HP LaserJet {}"},
                                                                   {"OJ", "HP OfficeJet {}"},
                                                                   {"PS", "HP PhotoSmart {}"},
                                                                   {"AP", "HP Apollo {}"}};
    // The title is picked at run time, so it needs fmt::runtime; fmt's compile-time check accepts
    // only constant format strings.
    for (const auto& [prefix, title] : prefixes)
        if (model.rfind(prefix, 0) == 0) return fmt::format(fmt::runtime(title), model.substr(2));
    return fmt::format("HP {}", model);
}

// The two pointers are fit for use only when this returns true. The context is given the services'
// raw pointer, so the services must outlive it. Only positive constructor codes count as failure;
// negative ones pass.
bool Hplip::createServices(std::unique_ptr<PlatformServices>& services,
                           std::unique_ptr<apdk::PrintContext>& context, std::int32_t pageWidth,
                           std::string& failure) {
    services.reset(new (std::nothrow) PlatformServices());
    if (!services) {
        failure = "Error creating services";
        return false;
    }
    if (services->constructor_error > 0) {
        failure =
            fmt::format("Error initializing services: 0x{:x}", std::uint32_t(services->constructor_error));
        return false;
    }
    // A negative width would wrap to a huge unsigned one, so it is raised to 0, the value the
    // lookups pass because they send no rows.
    context.reset(new (std::nothrow) apdk::PrintContext(services.get(), std::uint32_t(std::max(pageWidth, 0)),
                                                        0, apdk::LETTER, apdk::QUALITY_NORMAL,
                                                        apdk::MEDIA_PLAIN, apdk::COLOR, false));
    if (!context) {
        services.reset();
        failure = "Error creating context";
        return false;
    }
    if (context->constructor_error > 0) {
        // The code is copied out first because the reset destroys the object that holds it.
        auto code = context->constructor_error;
        context.reset();
        services.reset();
        failure = fmt::format("Error initializing context: 0x{:x}", std::uint32_t(code));
        return false;
    }
    return true;
}

// Variant for the lookups: it puts the failure into the shared error text. Printing calls the
// static one instead, so that its failures stay in its own result.
bool Hplip::createServices(std::unique_ptr<PlatformServices>& services,
                           std::unique_ptr<apdk::PrintContext>& context, std::int32_t pageWidth) {
    std::string failure;
    if (createServices(services, context, pageWidth, failure)) return true;
    setError(failure);
    return false;
}

// The old error is cleared first, so an empty answer can be told apart: without an error text the
// table gave no device, with one the kit failed.
std::optional<std::string> Hplip::findDriver(const std::string& model) {
    setError(std::nullopt);
    auto device = resolveModel(model);
    if (!device) return std::nullopt;
    std::unique_ptr<PlatformServices> services;
    std::unique_ptr<apdk::PrintContext> context;
    if (!createServices(services, context, 0)) return std::nullopt;
    std::optional<std::string> driver;
    auto selected = context->SelectDevice(*device);
    if (selected != apdk::NO_ERROR) {
        // The cast to unsigned prints a negative code as its bit pattern: -1 reads 0xffffffff.
        // Here any code other than NO_ERROR is a failure, negative ones included.
        setError(fmt::format("Error selecting device: 0x{:x}", std::uint32_t(selected)));
    } else {
        std::string family = context->PrinterModel();
        driver = Printer::composeDriver(1, family, driverTitleFromModel(family));
    }
    context.reset();
    services.reset();
    return driver;
}

// Appends one driver string for each printer type below MAX_PRINTER_TYPE and keeps what the list
// already holds. If the kit objects can't be made, the list stays as it was and the error text is
// set.
void Hplip::populateDrivers(std::vector<std::string>& drivers) {
    std::unique_ptr<PlatformServices> services;
    std::unique_ptr<apdk::PrintContext> context;
    if (!createServices(services, context, 0)) return;
    for (apdk::PRINTER_TYPE type = 0; type < apdk::MAX_PRINTER_TYPE; ++type) {
        std::string name = apdk::PrintContext::PrintertypeToString(type);
        drivers.push_back(Printer::composeDriver(1, name, driverTitleFromModel(name)));
    }
    context.reset();
    services.reset();
}

// The printer is changed only after its device has been selected, so a false return leaves it
// untouched. A null printer returns false without setting an error text.
bool Hplip::setDriverDetails(const std::shared_ptr<Printer>& printer) {
    if (!printer) return false;
    std::unique_ptr<PlatformServices> services;
    std::unique_ptr<apdk::PrintContext> context;
    if (!createServices(services, context, 0)) return false;
    // The profile's driver for this printer takes precedence; the printer's own is used only when
    // there is no profile.
    auto code = Printer::driverCode(profile ? profile->driverForPrinter(printer) : printer->driver());
    auto selected = context->SelectDevice(code.value_or(""));
    if (selected != apdk::NO_ERROR) {
        setError(fmt::format("Error selecting device: 0x{:x}", std::uint32_t(selected)));
        return false;
    }
    printer->setGeneric(false);

    // Fresh lists, swapped in whole: a print on the worker may be reading the old ones.
    auto papers = std::make_shared<Printer::PaperList>();
    for (const auto& entry : PaperSizeInfoData()) {
        // Setting the size is both the test and the preparation: the context's physical size, read
        // below, is that of the paper set here. Sizes the kit calls illegal are left out of the
        // list.
        if (context->SetPaperSize(apdk::PAPER_SIZE(entry.code), false) == apdk::WARN_ILLEGAL_PAPERSIZE)
            continue;
        auto paper = std::make_shared<Paper>();
        paper->setServerId(fmt::format("{}", entry.code));
        paper->setTitle(std::string(entry.name));
        // Inches become tenths of a millimetre, 254 to the inch, with the fraction cut off: 8.5
        // inches gives 2159.
        paper->setWidth(std::int32_t(context->PhysicalPageSizeX() * 254));
        paper->setHeight(std::int32_t(context->PhysicalPageSizeY() * 254));
        paper->setCustom(entry.code == apdk::CUSTOM_SIZE);
        papers->push_back(paper);
    }
    printer->setPapers(papers);

    auto bins = std::make_shared<Printer::BinList>();
    // Trays are not checked against the device as papers are: the whole table is offered for each
    // printer.
    for (const auto& entry : MediaSourceInfoData()) {
        auto bin = std::make_shared<Bin>();
        bin->setServerId(fmt::format("{}", entry.code));
        bin->setTitle(std::string(entry.name));
        bins->push_back(bin);
    }
    printer->setBins(bins);

    printer->setHasColor(true);

    auto qualities = std::make_shared<Printer::QualityMap>();
    for (const auto& entry : QualityInfoData()) (*qualities)[fmt::format("{}", entry.code)] = entry.name;
    printer->setQualities(qualities);

    context.reset();
    services.reset();
    return true;
}

DriverBridge::PageResult Hplip::printPage(PageSource& source, const Printer& printer,
                                          const std::optional<std::string>& driver, PrinterData& out) {
    return printPages(source, printer, driver, out, 1);
}

DriverBridge::PageResult Hplip::printPages(PageSource& source, const Printer& printer,
                                           const std::optional<std::string>& driver, PrinterData& out,
                                           std::int32_t pageCount) {
    // Everything of this print stays in this call: the main thread's driver
    // lookups, which use the shared failure text, may run meanwhile.
    PageResult result;
    std::int32_t w = 0, h = 0;
    // This is the size of the whole page. It sizes the context and places the printable area, and
    // is then replaced by the size of that area.
    source.pageSource_getWidth(w, h);

    std::unique_ptr<PlatformServices> services;
    std::unique_ptr<apdk::PrintContext> context;
    if (!createServices(services, context, w, result.failure)) return result;
    // The services keep a pointer to the caller's output, so it has to be set before the job sends
    // data, and the output must last until the services are destroyed.
    services->setOutput(&out);

    auto code = Printer::driverCode(driver);
    if (context->SelectDevice(code.value_or("")) != apdk::NO_ERROR) {
        result.failure = "SelectDevice failed";
    } else {
        // Paper: the profile's, with full bleed; a warning keeps what the kit
        // set, an error (or no paper) falls back to Letter.
        auto paper = profile ? profile->paper(printer) : nullptr;
        apdk::DRIVER_ERROR answer = apdk::NO_ERROR;
        if (paper) {
            // The server id is the kit's code as text, as setDriverDetails stored it. The true
            // asks for full bleed, while the paper list is filled with false.
            answer = context->SetPaperSize(apdk::PAPER_SIZE(intValue(paper->serverId())), true);
            // Custom sizes are kept in tenths of a millimetre and the kit takes inches: 2159 / 254
            // = 8.5.
            if (paper->custom())
                context->SetCustomSize(float(profile->customWidth()) / 254.0f,
                                       float(profile->customHeight()) / 254.0f);
        }
        // Runs after the custom size, so an error from SetPaperSize ends in Letter for a custom
        // paper too.
        if (!paper || answer > 0) context->SetPaperSize(apdk::LETTER, true);

        apdk::QUALITY_MODE quality;
        apdk::MEDIATYPE media;
        apdk::COLORMODE color;
        bool deviceText;
        // The current settings are read first because SelectPrintMode takes all four values at
        // once; whatever the profile does not choose goes back unchanged.
        context->GetPrintModeSettings(quality, media, color, deviceText);
        // 2 forces colour and 1 grey; any other value, like having no profile, keeps the mode just
        // read.
        auto colorChoice = profile ? profile->color(printer) : 0;
        if (colorChoice == 2) color = apdk::COLOR;
        if (colorChoice == 1) color = apdk::GREY_CMY;
        if (auto q = profile ? profile->quality(printer) : std::nullopt)
            quality = apdk::QUALITY_MODE(intValue(q));
        context->SelectPrintMode(quality, media, color, deviceText);

        if (auto bin = profile ? profile->bin(printer) : nullptr)
            context->SetMediaSource(apdk::MEDIA_SOURCE(intValue(bin->serverId())));

        // The kit scales each row to the printable width: rows of the page's
        // own pixels there print at their true size.
        PrintableRegion region(source, printableArea(*context, w, h));
        // From here w and h are the printable area's size, which sets the row width, the buffer
        // and the number of rows sent.
        region.pageSource_getWidth(w, h);
        context->SetPixelsPerRow(std::uint32_t(std::max(w, 0)));

        std::unique_ptr<apdk::Job> job(new (std::nothrow) apdk::Job(context.get()));
        if (!job) {
            result.failure = "Error creating job";
        } else if (job->constructor_error > 0) {
            result.failure =
                fmt::format("Error initializing job: 0x{:x}", std::uint32_t(job->constructor_error));
        } else {
            bool failed = false;
            // Three bytes for each pixel of one row; the same buffer is filled again for each row.
            std::vector<std::uint8_t> buffer(std::size_t(std::max(w, 0)) * 3);
            // The source is asked for its rows again for each copy, as nothing is kept between
            // copies.
            for (std::int32_t page = 1; page <= pageCount && !failed; ++page) {
                for (std::int32_t row = 0; row < h && !failed; ++row) {
                    // Checked before each row, so a stop takes effect within one row, even in the
                    // middle of a copy.
                    if (region.pageSource_cancelled()) {
                        result.failure = "Stopped";
                        failed = true;
                        break;
                    }
                    // One row in the kit's form at a time.
                    region.pageSource_populateData(buffer.data(), row, false);
                    auto sent = job->SendRasters(buffer.data());
                    if (sent > 0) {
                        result.failure = fmt::format("Error sending rasters: 0x{:x}", std::uint32_t(sent));
                        failed = true;
                    }
                }
                // A copy that was cut short is not closed with NewPage; the job is still destroyed
                // below, as after a full print.
                if (failed) break;
                auto ended = job->NewPage();
                if (ended > 0) {
                    result.failure = fmt::format("Error on new page: 0x{:x}", std::uint32_t(ended));
                    failed = true;
                }
            }
            result.printed = !failed;
        }
        // Destroying the job finishes it and hands over the rest of the data.
        job.reset();
    }
    // The job is gone by now, so nothing uses the context any more. It goes before the services it
    // points to.
    context.reset();
    services.reset();
    return result;
}
