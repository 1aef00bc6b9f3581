/*
 * Keeps the person and the current printer under one mutex and passes preferences straight through
 * to the settings store. Bin, paper, quality, colour and landscape are read against a printer
 * record, so a stored choice counts only where that printer offers it. The constructor restores
 * the last current printer from the settings that setPrinter writes, and a later record of the
 * same kind and id takes its place. The printer list is not covered by the mutex.
 */
#include "Profile.h"

#include <algorithm>
#include <limits>
#include <map>

#include "DriverBridge.h"
#include "Utils.h"
#include "platform/foundation/Keychain.h"

using platform::PlistValue;

// Null until it is assigned, which is why JobSender tests it before asking for a printer.
std::shared_ptr<Profile> profile;

namespace {

// A value stored under the key but not as text counts as absent.
std::optional<std::string> textSetting(const char* key) {
    auto v = Utils::settingForKey(key, std::nullopt);
    if (!v || !v->asString()) return std::nullopt;
    return *v->asString();
}

std::string textSetting(const char* key, const std::string& fallback) {
    return textSetting(key).value_or(fallback);
}

std::int64_t integerSetting(const char* key, std::int64_t fallback) {
    auto v = Utils::settingForKey(key, PlistValue(fallback));
    return v ? v->integerValue() : fallback;
}

// The 32-bit preferences saturate like the records' integer readings, so a
// stored value out of range reads as the nearest limit, not as a wrapped one.
std::int32_t int32Setting(const char* key, std::int32_t fallback) {
    // The clamp runs on 64 bits before the cast: a stored 3000000000 reads as 2147483647.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(integerSetting(key, fallback),
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

double realSetting(const char* key, double fallback) {
    auto v = Utils::settingForKey(key, PlistValue(fallback));
    return v ? v->realValue() : fallback;
}

bool boolSetting(const char* key, bool fallback) {
    auto v = Utils::settingForKey(key, PlistValue(fallback));
    return v ? v->boolValue() : fallback;
}

// An absent value is handed on as nullopt, which is how this class clears a setting.
void writeText(const char* key, const std::optional<std::string>& value) {
    Utils::writeSettingForKey(key, value ? std::optional<PlistValue>(PlistValue(*value)) : std::nullopt);
}

}  // namespace

Profile::Profile() {
    // A token left in the settings file by an earlier installation moves to the credential store.
    // The file keeps it until the Secret Service holds it: without one, the
    // next start tries again rather than losing the token.
    if (auto oldToken = textSetting("token")) {
        if (platform::Keychain::shared()->setToken(*oldToken))
            Utils::writeSettingForKey("token", std::nullopt);
    }
    // The last current printer is rebuilt from its stored texts, offline, so there is a selection
    // before any real record arrives. Its kind and id must match the real record's, or addPrinter
    // would append a second entry instead of replacing this one. A missing kind word reads as
    // "inet".
    if (auto id = textSetting("selected-favorite")) {
        auto placeholder = std::make_shared<Printer>();
        placeholder->setPublicId(*id);
        placeholder->setTitle(textSetting("printer-title", "Default printer"));
        placeholder->setDescription(textSetting("printer-description", ""));
        placeholder->setOnline(false);
        placeholder->setType(kindFromWord(textSetting("printer-type", "")));
        defaultPrinter_ = placeholder;
        printers_.push_back(placeholder);
    }
}

// Unknown kinds are stored as "inet", so 1 comes back as 1 through "wifi", but 7 would come back
// as 0.
const char* Profile::kindWord(std::int32_t kind) {
    switch (kind) {
        case Printer::WiFi:
            return "wifi";
        case Printer::Ptp:
            return "ptp";
        default:
            return "inet";
    }
}

std::int32_t Profile::kindFromWord(const std::string& word) {
    if (word == "wifi") return Printer::WiFi;
    if (word == "ptp") return Printer::Ptp;
    return Printer::Inet;
}

// Null until a person is set, and again after logout.
std::shared_ptr<Person> Profile::person() const {
    std::lock_guard lock(mutex_);
    return person_;
}

void Profile::setPerson(std::shared_ptr<Person> person) {
    std::lock_guard lock(mutex_);
    person_ = std::move(person);
}

std::shared_ptr<Printer> Profile::printer() const {
    std::lock_guard lock(mutex_);
    return defaultPrinter_;
}

void Profile::setPrinter(const std::shared_ptr<Printer>& printer) {
    // Declared outside the locked block so that the old printer, if this was its last reference,
    // is destroyed after the mutex is released.
    std::shared_ptr<Printer> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::move(defaultPrinter_);
        defaultPrinter_ = printer;
    }
    // Clearing the id is enough: the constructor looks at the other three settings only when an id
    // is stored.
    if (!printer) {
        Utils::writeSettingForKey("selected-favorite", std::nullopt);
        return;
    }
    writeText("selected-favorite", printer->publicId());
    writeText("printer-type", std::string(kindWord(printer->type())));
    writeText("printer-title", printer->title());
    writeText("printer-description", printer->description());
}

// Replaces the known record with the same kind and id, or appends. The current printer is
// exchanged too, so that the list and the selection do not drift apart into two records of one
// printer. A record without an id matches nothing and is appended each time.
void Profile::addPrinter(const std::shared_ptr<Printer>& printer) {
    if (!printer) return;
    auto current = this->printer();
    // The pointer test skips four settings writes when the very same record is added again.
    if (current != printer && printer->isEqual(current)) setPrinter(printer);
    for (auto it = printers_.rbegin(); it != printers_.rend(); ++it) {
        // The new record takes over the old one's position, which keeps the list's order.
        if ((*it)->isEqual(printer)) {
            *it = printer;
            return;
        }
    }
    printers_.push_back(printer);
}

void Profile::addPrinters(const PrinterList& records) {
    // Each key (kind, public id) maps to the last list entry that has it, which
    // is the one a search from the end meets first.
    std::map<std::pair<std::int32_t, std::string>, size_t> last;
    // Later entries overwrite earlier ones, so a duplicate key ends up with its last index.
    // Entries without an id get no key and are never replaced.
    for (size_t i = 0; i < printers_.size(); ++i)
        if (auto id = printers_[i]->publicId()) last[{printers_[i]->type(), *id}] = i;
    auto current = this->printer();
    bool currentChanged = false;
    for (const auto& record : records) {
        if (!record) continue;
        // Updating the local current makes the last matching record win, as repeated addPrinter
        // calls would.
        if (current != record && record->isEqual(current)) {
            current = record;
            currentChanged = true;
        }
        auto id = record->publicId();
        if (!id) {
            printers_.push_back(record);
            continue;
        }
        // The size is the index the record gets if it is appended, so it must be taken before
        // push_back. With 3 entries a new key maps to 3, and a second record with that key in the
        // same call replaces entry 3 instead of adding a fifth.
        auto [it, added] = last.try_emplace({record->type(), *id}, printers_.size());
        if (added)
            printers_.push_back(record);
        else
            printers_[it->second] = record;
    }
    // The settings are written once, for the record that ends up current.
    if (currentChanged) setPrinter(current);
}

// Forgets the person, the service's printers and the token, but the selection survives: a current
// service printer stays current, marked offline.
void Profile::logout() {
    setPerson(nullptr);
    // Walking from the end means an erase shifts only entries already visited.
    for (size_t i = printers_.size(); i-- > 0;)
        if (printers_[i]->type() == Printer::Inet) printers_.erase(printers_.begin() + static_cast<long>(i));
    // The loop has just taken the service printers out, so the current one is put back, now at the
    // end of the list.
    if (auto current = printer(); current && current->type() == Printer::Inet) {
        current->setOnline(false);
        printers_.push_back(current);
    }
    setToken(std::nullopt);
}

// With no printer, no stored paper, or one the printer lacks, the answer is 2160 by 2790, the same
// as the default custom size.
std::pair<double, double> Profile::getPaperSize() const {
    auto p = paper();
    if (!p) return {2160, 2790};
    if (p->custom()) return {static_cast<double>(customWidth()), static_cast<double>(customHeight())};
    return {static_cast<double>(p->width()), static_cast<double>(p->height())};
}

bool Profile::hasToken() const {
    return token().has_value();
}

std::optional<std::string> Profile::token() const {
    return platform::Keychain::shared()->token();
}

void Profile::setToken(const std::optional<std::string>& token) {
    // Once the Secret Service holds a newer token (or none), an old one still
    // left in the settings file must not come back at the next start.
    if (platform::Keychain::shared()->setToken(token) && textSetting("token"))
        Utils::writeSettingForKey("token", std::nullopt);
}

std::optional<std::string> Profile::manualDriver() const {
    return textSetting("manual-driver");
}

// The setting is written before the bridges run, because setDriverDetails reads it back through
// driverForPrinter. Passing nothing returns each WiFi printer to its own driver.
void Profile::setManualDriver(const std::optional<std::string>& driver) {
    writeText("manual-driver", driver);
    auto list = printers_;  // a bridge must not disturb the walk
    for (const auto& p : list)
        if (p->type() == Printer::WiFi) setDriverDetails(p);
}

// The manual driver wins over the printer's own, whichever printer is asked about, even a null
// one.
std::optional<std::string> Profile::driverForPrinter(const std::shared_ptr<Printer>& printer) const {
    if (auto manual = manualDriver()) return manual;
    return printer ? printer->driver() : std::nullopt;
}

// A printer with no usable driver string has pack 0 and so goes to gutenprint; "Laser,1,x" goes to
// hplip. The answer is false when the chosen bridge is not set.
bool Profile::setDriverDetails(const std::shared_ptr<Printer>& printer) {
    auto pack = Printer::driverPack(driverForPrinter(printer));
    const auto& bridge = pack == 0 ? gutenprint : hplip;
    return bridge && bridge->setDriverDetails(printer);
}

double Profile::webZoom() const {
    return realSetting("web-zoom", 0.0);
}
void Profile::setWebZoom(double zoom) {
    Utils::writeSettingForKey("web-zoom", PlistValue(zoom));
}

std::optional<std::string> Profile::quality() const {
    auto p = printer();
    return p ? quality(*p) : std::nullopt;
}
// An id this printer does not list reads as no choice, but the setting is kept, so it counts again
// once a printer that lists it is current.
std::optional<std::string> Profile::quality(const Printer& p) const {
    auto id = textSetting("selected-quality");
    if (!id) return std::nullopt;
    auto qualities = p.qualities();
    if (!qualities || !qualities->count(*id)) return std::nullopt;
    return id;
}
void Profile::setQuality(const std::optional<std::string>& quality) {
    writeText("selected-quality", quality);
}

// This default and the height's repeat the numbers in getPaperSize; change them together to keep
// both fallbacks equal.
std::int32_t Profile::customWidth() const {
    return int32Setting("custom-width", 2160);
}
void Profile::setCustomWidth(std::int32_t width) {
    Utils::writeSettingForKey("custom-width", PlistValue(width));
}
std::int32_t Profile::customHeight() const {
    return int32Setting("custom-height", 2790);
}
void Profile::setCustomHeight(std::int32_t height) {
    Utils::writeSettingForKey("custom-height", PlistValue(height));
}

std::pair<double, double> Profile::photoSize() const {
    return {realSetting("photo-width", 1016), realSetting("photo-height", 1524)};
}
void Profile::setPhotoSize(double width, double height) {
    Utils::writeSettingForKey("photo-width", PlistValue(width));
    Utils::writeSettingForKey("photo-height", PlistValue(height));
}

std::int32_t Profile::fontSize() const {
    return int32Setting("font-size", 12);
}
void Profile::setFontSize(std::int32_t size) {
    Utils::writeSettingForKey("font-size", PlistValue(size));
}
std::int32_t Profile::margin() const {
    return int32Setting("selected-margin", 200);
}
void Profile::setMargin(std::int32_t margin) {
    Utils::writeSettingForKey("selected-margin", PlistValue(margin));
}
std::int32_t Profile::jobNumber() const {
    return int32Setting("lpd-job-number", 0);
}
void Profile::setJobNumber(std::int32_t number) {
    Utils::writeSettingForKey("lpd-job-number", PlistValue(number));
}

std::int32_t Profile::color() const {
    auto p = printer();
    return p ? color(*p) : 0;
}
// A printer without colour answers 0 whatever is stored, and the stored choice stays for the next
// printer that has colour.
std::int32_t Profile::color(const Printer& p) const {
    if (!p.hasColor()) return 0;
    return int32Setting("selected-color", 0);
}
void Profile::setColor(std::int32_t color) {
    Utils::writeSettingForKey("selected-color", PlistValue(color));
}

bool Profile::landscape() const {
    auto p = printer();
    return p && landscape(*p);
}
// Filtered like colour: without landscape support the stored setting is not even read.
bool Profile::landscape(const Printer& p) const {
    if (!p.hasLandscape()) return false;
    return boolSetting("selected-landscape", false);
}
void Profile::setLandscape(bool landscape) {
    Utils::writeSettingForKey("selected-landscape", PlistValue(landscape));
}

std::shared_ptr<Bin> Profile::bin() const {
    auto p = printer();
    return p ? bin(*p) : nullptr;
}
// One stored id serves all printers, so it is looked up afresh in the given printer's list. The
// first bin with that id is returned, or null.
std::shared_ptr<Bin> Profile::bin(const Printer& p) const {
    auto id = textSetting("selected-bin");
    if (!id) return nullptr;
    // Held for the walk: the main thread may swap in a fresh list meanwhile.
    auto bins = p.bins();
    if (!bins) return nullptr;
    for (const auto& b : *bins)
        if (b->serverId() == id) return b;
    return nullptr;
}
// A null bin clears the choice.
void Profile::setBin(const std::shared_ptr<Bin>& bin) {
    writeText("selected-bin", bin ? bin->serverId() : std::nullopt);
}

std::shared_ptr<Paper> Profile::paper() const {
    auto p = printer();
    return p ? paper(*p) : nullptr;
}
// The id is certain to be present by the time of the comparison, so a paper without an id never
// matches. The entries are dereferenced unchecked, so the list must hold no null papers.
std::shared_ptr<Paper> Profile::paper(const Printer& p) const {
    auto id = textSetting("selected-paper");
    if (!id) return nullptr;
    // Held for the walk: the main thread may swap in a fresh list meanwhile.
    auto papers = p.papers();
    if (!papers) return nullptr;
    for (const auto& paper : *papers)
        if (paper->serverId() == id) return paper;
    return nullptr;
}
// The id is stored but not the size, so getPaperSize takes the measurements from the current
// printer's own list at each call.
void Profile::setPaper(const std::shared_ptr<Paper>& paper) {
    writeText("selected-paper", paper ? paper->serverId() : std::nullopt);
}
