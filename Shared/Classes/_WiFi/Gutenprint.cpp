#include "Gutenprint.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "PrintableRegion.h"
#include "Printer.h"
#include "Profile.h"
#include "Utils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace {

std::string lowercase(std::string text) {
    // Only A to Z are changed; other bytes, such as those of accented letters in UTF-8, stay as
    // they are.
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Turns a C string from the library into an owned copy. A null pointer, or text that fromCString
// does not accept, gives an empty string.
std::string text(const char* bytes) {
    return bytes ? fromCString(bytes).value_or("") : std::string();
}

void image_nothing(stp_image_t*) {}
const char* image_get_appname(stp_image_t*) {
    return "Kestrova";
}

void destroyVars(stp_vars_t* v) {
    stp_vars_destroy(v);
}

// Page images have 120 pixels an inch; the library measures in points.
constexpr double PointsPerPixel = 72.0 / 120.0;

// The job's printable area in whole page pixels, inside the library's own
// (which is in points from the paper's top-left corner, as the page image's
// pixels are).
PageRect imageableArea(const stp_vars_t* v) {
    stp_dimension_t left, right, bottom, top;
    stp_get_imageable_area(v, &left, &right, &bottom, &top);
    constexpr double slack = 1e-6;
    auto inward = [](double points, bool up) {
        double pixels = points / PointsPerPixel;
        return std::int32_t(up ? std::ceil(pixels - slack) : std::floor(pixels + slack));
    };
    PageRect area;
    area.x = inward(left, true);
    area.y = inward(top, true);
    area.width = inward(right, false) - area.x;
    area.height = inward(bottom, false) - area.y;
    return area;
}

}  // namespace

// The lock is created on first use and shared by the whole process. Being recursive, it can be
// taken again by a thread that already holds it.
std::recursive_mutex& Gutenprint::libraryLock() {
    static std::recursive_mutex lock;
    return lock;
}

Gutenprint::Gutenprint() {
    std::lock_guard lock(libraryLock());
    auto xml = platform::Paths::resourceFile("xml");
    // The data path has to be in the environment before stp_init, which loads the library's data
    // files. A missing folder is only logged, and start-up goes on.
    std::error_code ec;
    if (std::filesystem::is_directory(xml, ec))
        setenv("STP_DATA_PATH", xml.c_str(), 1);
    else
        platform::log("Gutenprint data folder missing: {}", xml);
    stp_init();
    // The library switches the process locale while it starts; everything
    // else here formats and parses numbers in the C locale.
    std::setlocale(LC_ALL, "C");

    int count = stp_printer_model_count();
    drivers_.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        const stp_printer_t* p = stp_get_printer_by_index(i);
        if (!p) continue;
        drivers_.push_back({text(stp_printer_get_driver(p)), text(stp_printer_get_long_name(p))});
    }
}

Gutenprint::~Gutenprint() = default;

std::optional<std::string> Gutenprint::driverString(const Driver& d) const {
    return Printer::composeDriver(0, d.id, d.longName);
}

void Gutenprint::populateDrivers(std::vector<std::string>& drivers) {
    for (const auto& d : drivers_) drivers.push_back(*driverString(d));
}

// The first pass looks for the model's full name, ignoring ASCII case. Only when no driver matches
// does the second pass settle for the generic one, so an unknown model still gets a driver if the
// library has that entry.
std::optional<std::string> Gutenprint::findDriver(const std::string& model) {
    auto wanted = lowercase(model);
    for (const auto& d : drivers_)
        if (lowercase(d.longName) == wanted) return driverString(d);
    for (const auto& d : drivers_)
        if (d.id == GenericDriver) return driverString(d);
    platform::log("Can't get printer");
    return std::nullopt;
}

std::shared_ptr<const Gutenprint::Details> Gutenprint::detailsFor(const std::string& driverId) {
    {
        std::lock_guard lock(detailsMutex_);
        auto it = details_.find(driverId);
        if (it != details_.end()) return it->second;
    }
    auto details = std::make_shared<Details>();
    {
        std::lock_guard lock(libraryLock());
        const stp_printer_t* printer = stp_get_printer_by_driver(driverId.c_str());
        if (!printer) return nullptr;
        const stp_vars_t* defaults = stp_printer_get_defaults(printer);
        auto describe = [&](const char* name, auto each) {
            stp_parameter_t desc;
            stp_describe_parameter(defaults, name, &desc);
            if (desc.p_type == STP_PARAMETER_TYPE_STRING_LIST && desc.bounds.str) {
                int n = stp_string_list_count(desc.bounds.str);
                for (int i = 0; i < n; ++i) {
                    const stp_param_string_t* s = stp_string_list_param(desc.bounds.str, i);
                    if (s) each(text(s->name), text(s->text));
                }
            }
            stp_parameter_description_destroy(&desc);
        };
        describe("PageSize", [&](const std::string& name, const std::string&) {
            const stp_papersize_t* paper = stp_describe_papersize(defaults, name.c_str());
            if (paper) details->papers.push_back({name, text(paper->text), paper->width, paper->height});
        });
        describe("InputSlot", [&](const std::string& name, const std::string& t) {
            details->bins.push_back({name, t});
        });
        describe("PrintingMode", [&](const std::string& name, const std::string&) {
            if (name == "Color") details->hasColor = true;
            if (name == "BW") details->hasBW = true;
        });
        describe("Quality", [&](const std::string& name, const std::string& t) {
            details->qualities.push_back({name, t});
        });
    }
    std::lock_guard lock(detailsMutex_);
    return details_.emplace(driverId, details).first->second;
}

bool Gutenprint::setDriverDetails(const std::shared_ptr<Printer>& p) {
    if (!p) return false;
    // The profile may force another driver on the printer; without a profile the printer's own
    // driver counts.
    auto driver = profile ? profile->driverForPrinter(p) : p->driver();
    auto code = Printer::driverCode(driver).value_or("");
    auto details = detailsFor(code);
    if (!details) {
        platform::log("Can't get printer");
        return false;
    }
    p->setGeneric(code == GenericDriver);

    // Fresh lists, swapped in whole: a print on the worker may be reading the old ones.
    auto papers = std::make_shared<Printer::PaperList>();
    for (const auto& entry : details->papers) {
        auto paper = std::make_shared<Paper>();
        paper->setServerId(entry.name);
        paper->setTitle(entry.text);
        // Converts points to tenths of a millimetre: a Letter sheet of 612 by 792 points becomes
        // 2159 by 2794. A side the library gives as 0 has no fixed length, which marks the paper
        // as custom.
        paper->setWidth(static_cast<std::int32_t>(entry.width * 254 / 72));
        paper->setHeight(static_cast<std::int32_t>(entry.height * 254 / 72));
        paper->setCustom(paper->width() == 0 || paper->height() == 0);
        papers->push_back(paper);
    }
    p->setPapers(papers);

    auto bins = std::make_shared<Printer::BinList>();
    for (const auto& entry : details->bins) {
        auto bin = std::make_shared<Bin>();
        bin->setServerId(entry.name);
        bin->setTitle(entry.text);
        bins->push_back(bin);
    }
    p->setBins(bins);

    // The flag follows the driver in force: kept from a colour driver, a
    // stored colour choice would ask this one for a mode it rejects.
    p->setHasColor(details->hasColor);

    auto qualities = std::make_shared<Printer::QualityMap>();
    for (const auto& entry : details->qualities) (*qualities)[entry.name] = entry.text;
    p->setQualities(qualities);
    return true;
}

Gutenprint::JobDescription Gutenprint::jobDescription(const Printer& current,
                                                      const std::optional<std::string>& driver) {
    JobDescription none(nullptr, destroyVars);
    auto code = Printer::driverCode(driver).value_or("");
    const stp_printer_t* printer = profile ? stp_get_printer_by_driver(code.c_str()) : nullptr;
    if (!printer) {
        platform::log("Failed to get printer {}", driver.value_or(""));
        return none;
    }

    JobDescription v(stp_vars_create(), destroyVars);
    stp_set_outfunc(v.get(), &Gutenprint::noOutput);
    stp_set_errfunc(v.get(), &Gutenprint::errfunc);
    stp_set_outdata(v.get(), nullptr);
    stp_set_errdata(v.get(), this);
    stp_set_printer_defaults(v.get(), printer);
    // The printer's own tuning (gamma, density); without it the output differs
    // from what the library's own print filters make for the same page.
    stp_merge_printvars(v.get(), stp_printer_get_defaults(printer));

    bool customSize = false;
    if (auto paper = profile->paper(current)) {
        stp_set_string_parameter(v.get(), "PageSize", paper->serverId().value_or("").c_str());
        if (paper->custom()) {
            // Whole points, truncated.
            stp_set_page_width(v.get(), profile->customWidth() * 72 / 254);
            stp_set_page_height(v.get(), profile->customHeight() * 72 / 254);
            customSize = true;
        }
    } else if (auto papers = current.papers()) {
        for (auto it = papers->rbegin(); it != papers->rend(); ++it) {
            if ((*it)->serverId() == "Letter") {
                stp_set_string_parameter(v.get(), "PageSize", "Letter");
                break;
            }
        }
    }
    if (!customSize) {
        // The page's own size goes on the job too, as the library's own
        // filters do: PCL drivers write the page length from it.
        stp_dimension_t width = 0, height = 0;
        stp_get_media_size(v.get(), &width, &height);
        stp_set_page_width(v.get(), width);
        stp_set_page_height(v.get(), height);
    }

    if (auto bin = profile->bin(current))
        if (auto slot = bin->serverId()) stp_set_string_parameter(v.get(), "InputSlot", slot->c_str());

    auto color = profile->color(current);
    if (color == 0) {
        // The driver's own default mode, with rows to match it.
        const char* mode = stp_get_string_parameter(v.get(), "PrintingMode");
        color = mode && std::string_view(mode) == "Color" ? 2 : 1;
    }
    if (color == 2) {
        stp_set_string_parameter(v.get(), "PrintingMode", "Color");
        stp_set_string_parameter(v.get(), "InputImageType", "RGB");
    } else {
        // Dye-sublimation drivers have no black-and-white mode and reject it:
        // they print the grey rows in their colour mode, as the library's own
        // filter does.
        auto details = detailsFor(code);
        if (details && details->hasBW) stp_set_string_parameter(v.get(), "PrintingMode", "BW");
        stp_set_string_parameter(v.get(), "InputImageType", "Grayscale");
    }

    if (auto quality = profile->quality(current))
        stp_set_string_parameter(v.get(), "Quality", quality->c_str());

    stp_dimension_t left, right, bottom, top;
    stp_get_imageable_area(v.get(), &left, &right, &bottom, &top);
    stp_set_left(v.get(), left);
    stp_set_top(v.get(), top);
    stp_set_width(v.get(), right - left);
    stp_set_height(v.get(), bottom - top);
    return v;
}

PageRect Gutenprint::printableArea(const Printer& printer, const std::optional<std::string>& driver) {
    std::lock_guard lock(libraryLock());
    auto v = jobDescription(printer, driver);
    return v ? imageableArea(v.get()) : PageRect{};
}

DriverBridge::PageResult Gutenprint::printPage(PageSource& source, const Printer& printer,
                                               const std::optional<std::string>& driver, PrinterData& out) {
    constexpr const char* failure = "Check printer (error SRD)";
    std::lock_guard lock(libraryLock());
    auto v = jobDescription(printer, driver);
    if (!v) return {false, failure};

    // The library stretches the image it is given over the printable area:
    // the page's own pixels there print at their true size (to the part of a
    // pixel by which the area's edges miss the pixels' grid).
    PrintableRegion page(source, imageableArea(v.get()));

    // The image callbacks find the page source through the image itself.
    stp_image_t image = {
        image_nothing,
        image_nothing,
        &Gutenprint::image_width,
        &Gutenprint::image_height,
        &Gutenprint::image_get_row,
        image_get_appname,
        image_nothing,
        &page,
    };
    stp_set_outfunc(v.get(), &Gutenprint::outfunc);
    stp_set_outdata(v.get(), &out);
    if (stp_verify(v.get()) != 1) {
        platform::log("stp_verify failed");
        return {false, failure};
    }
    stp_start_job(v.get(), &image);
    // A page the library could not print (a quality it finds no resolution
    // for passes verification) must not be reported as printed.
    bool printed = stp_print(v.get(), &image) == 1;
    if (!printed) platform::log("stp_print failed");
    stp_end_job(v.get(), &image);
    if (!printed) return {false, failure};
    return {true, {}};
}

// Called repeatedly while a page is rendered; each piece is appended in the order it arrives.
void Gutenprint::outfunc(void* data, const char* buffer, size_t bytes) {
    if (auto* out = static_cast<PrinterData*>(data))
        out->append(reinterpret_cast<const std::uint8_t*>(buffer), bytes);
}

void Gutenprint::noOutput(void*, const char*, size_t) {}

void Gutenprint::errfunc(void*, const char* buffer, size_t bytes) {
    // The length is passed separately, so the message is built from it and not from a terminating
    // zero.
    std::string message(buffer, bytes);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    platform::log("errfunc {}", message);
}

int Gutenprint::image_width(stp_image_t* image) {
    std::int32_t width = 0, height = 0;
    // Despite its name, pageSource_getWidth fills in both the width and the height; image_height
    // uses the same call.
    static_cast<PageSource*>(image->rep)->pageSource_getWidth(width, height);
    return width;
}

int Gutenprint::image_height(stp_image_t* image) {
    std::int32_t width = 0, height = 0;
    static_cast<PageSource*>(image->rep)->pageSource_getWidth(width, height);
    return height;
}

stp_image_status_t Gutenprint::image_get_row(stp_image_t* image, unsigned char* data, size_t limit, int row) {
    auto* source = static_cast<PageSource*>(image->rep);
    // Checked before each row, so a cancelled job stops in the middle of a page instead of after
    // it.
    if (source->pageSource_cancelled()) return STP_IMAGE_STATUS_ABORT;
    std::int32_t width = 0, height = 0;
    source->pageSource_getWidth(width, height);
    // The room offered for the row reveals its format: for 2400 pixels, 2400 bytes mean one grey
    // byte per pixel, and 7200 bytes mean RGB.
    bool mono = limit == static_cast<size_t>(width);
    source->pageSource_populateData(data, row, mono);
    return STP_IMAGE_STATUS_OK;
}
