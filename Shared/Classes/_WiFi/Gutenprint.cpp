#include "Gutenprint.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "Printer.h"
#include "Profile.h"
#include "Utils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace {

// The bridge whose print() is running; the image callbacks reach it here. Set
// and cleared under the library lock, so only one page prints at a time.
Gutenprint* printingBridge = nullptr;

std::string lowercase(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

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

}  // namespace

std::recursive_mutex& Gutenprint::libraryLock() {
    static std::recursive_mutex lock;
    return lock;
}

Gutenprint::Gutenprint() {
    std::lock_guard lock(libraryLock());
    auto xml = platform::Paths::resourceFile("xml");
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

Gutenprint::JobDescription Gutenprint::jobDescription() {
    JobDescription none(nullptr, destroyVars);
    auto current = profile ? profile->printer() : nullptr;
    auto code = Printer::driverCode(profile ? profile->driverForPrinter(current) : std::nullopt).value_or("");
    const stp_printer_t* printer = profile ? stp_get_printer_by_driver(code.c_str()) : nullptr;
    if (!printer) {
        platform::log("Failed to get printer {}", current ? current->driver().value_or("") : "");
        return none;
    }

    JobDescription v(stp_vars_create(), destroyVars);
    stp_set_outfunc(v.get(), &Gutenprint::outfunc);
    stp_set_errfunc(v.get(), &Gutenprint::errfunc);
    stp_set_outdata(v.get(), this);
    stp_set_errdata(v.get(), this);
    stp_set_printer_defaults(v.get(), printer);
    // The printer's own tuning (gamma, density); without it the output differs
    // from what the library's own print filters make for the same page.
    stp_merge_printvars(v.get(), stp_printer_get_defaults(printer));

    if (auto paper = profile->paper()) {
        stp_set_string_parameter(v.get(), "PageSize", paper->serverId().value_or("").c_str());
        if (paper->custom()) {
            // Whole points, truncated.
            stp_set_page_width(v.get(), profile->customWidth() * 72 / 254);
            stp_set_page_height(v.get(), profile->customHeight() * 72 / 254);
        }
    } else if (current) {
        auto papers = current->papers();
        if (papers) {
            for (auto it = papers->rbegin(); it != papers->rend(); ++it) {
                if ((*it)->serverId() == "Letter") {
                    stp_set_string_parameter(v.get(), "PageSize", "Letter");
                    break;
                }
            }
        }
    }

    switch (profile->color()) {
        case 2:
            stp_set_string_parameter(v.get(), "PrintingMode", "Color");
            stp_set_string_parameter(v.get(), "InputImageType", "RGB");
            break;
        case 1:
            stp_set_string_parameter(v.get(), "PrintingMode", "BW");
            stp_set_string_parameter(v.get(), "InputImageType", "Grayscale");
            break;
        default:
            break;  // the driver's defaults apply
    }

    if (auto quality = profile->quality()) stp_set_string_parameter(v.get(), "Quality", quality->c_str());

    stp_dimension_t width, height, left, right, bottom, top;
    stp_get_media_size(v.get(), &width, &height);
    stp_get_imageable_area(v.get(), &left, &right, &bottom, &top);
    stp_set_left(v.get(), left);
    stp_set_top(v.get(), top);
    stp_set_width(v.get(), right - left);
    stp_set_height(v.get(), bottom - top);
    return v;
}

bool Gutenprint::print() {
    static stp_image_t theImage = {
        image_nothing,
        image_nothing,
        &Gutenprint::image_width,
        &Gutenprint::image_height,
        &Gutenprint::image_get_row,
        image_get_appname,
        image_nothing,
        nullptr,
    };

    std::lock_guard lock(libraryLock());
    auto v = jobDescription();
    if (!v) return false;
    if (stp_verify(v.get()) != 1) {
        platform::log("stp_verify failed");
        return false;
    }
    auto out = connection();
    printingBridge = this;
    stp_start_job(v.get(), &theImage);
    // A page the library could not print (a quality it finds no resolution
    // for passes verification) must not be reported as printed.
    bool printed = stp_print(v.get(), &theImage) == 1;
    if (!printed) platform::log("stp_print failed");
    stp_end_job(v.get(), &theImage);
    printingBridge = nullptr;
    if (out) out->flush();
    return printed;
}

std::shared_ptr<PageSource> Gutenprint::pageSource() const {
    std::lock_guard lock(fieldsMutex_);
    return pageSource_.lock();
}

void Gutenprint::setPageSource(std::weak_ptr<PageSource> source) {
    std::lock_guard lock(fieldsMutex_);
    pageSource_ = std::move(source);
}

std::shared_ptr<SocketConnection> Gutenprint::connection() const {
    std::lock_guard lock(fieldsMutex_);
    return connection_;
}

void Gutenprint::setConnection(std::shared_ptr<SocketConnection> connection) {
    std::shared_ptr<SocketConnection> old;
    std::lock_guard lock(fieldsMutex_);
    old = std::move(connection_);
    connection_ = std::move(connection);
}

void Gutenprint::outfunc(void* data, const char* buffer, size_t bytes) {
    auto* bridge = static_cast<Gutenprint*>(data);
    if (!bridge) return;
    if (auto c = bridge->connection()) c->writeBuffered(reinterpret_cast<const std::uint8_t*>(buffer), bytes);
}

void Gutenprint::errfunc(void*, const char* buffer, size_t bytes) {
    std::string message(buffer, bytes);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    platform::log("errfunc {}", message);
}

int Gutenprint::image_width(stp_image_t*) {
    std::int32_t width = 0, height = 0;
    if (printingBridge)
        if (auto source = printingBridge->pageSource()) source->pageSource_getWidth(width, height);
    return width;
}

int Gutenprint::image_height(stp_image_t*) {
    std::int32_t width = 0, height = 0;
    if (printingBridge)
        if (auto source = printingBridge->pageSource()) source->pageSource_getWidth(width, height);
    return height;
}

stp_image_status_t Gutenprint::image_get_row(stp_image_t*, unsigned char* data, size_t limit, int row) {
    auto source = printingBridge ? printingBridge->pageSource() : nullptr;
    if (!source) return STP_IMAGE_STATUS_ABORT;
    std::int32_t width = 0, height = 0;
    source->pageSource_getWidth(width, height);
    bool mono = limit == static_cast<size_t>(width);
    source->pageSource_populateData(data, row, mono);
    return STP_IMAGE_STATUS_OK;
}
