#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Bin.h"
#include "Paper.h"
#include "Person.h"
#include "platform/foundation/Object.h"

class XMLElement;

// The one record for every printer the system knows, whatever its kind.
//
// The object fields are read by a nearby job's worker thread while the main
// thread may set them, so each getter hands out a whole value (a copy of the
// text, or a counted reference to the object) under the record's lock. Kind
// and flags are relaxed atomics. The collections themselves are not locked: they
// are changed on the main thread only.
class Printer : public platform::Object {
public:
    // Printer kinds.
    enum Kind : std::int32_t { Inet = 0, WiFi = 1, Ptp = 2 };

    using PaperList = std::vector<std::shared_ptr<Paper>>;
    using BinList = std::vector<std::shared_ptr<Bin>>;
    using QualityMap = std::map<std::string, std::string>;  // quality id -> display title
    using Address = std::vector<std::uint8_t>;

    Printer();
    // A record read from a "printer" element (or from nothing).
    explicit Printer(const XMLElement* xml);
    static std::shared_ptr<Printer> initWithXml(const XMLElement* xml) {
        return std::make_shared<Printer>(xml);
    }

    // Same kind and same publicId; a record without publicId equals nothing.
    bool isEqual(const Printer* other) const;
    bool isEqual(const std::shared_ptr<Printer>& other) const { return isEqual(other.get()); }

    std::optional<std::string> publicId() const { return get(publicId_); }
    void setPublicId(std::optional<std::string> v) { set(publicId_, std::move(v)); }
    std::optional<std::string> title() const { return get(title_); }
    void setTitle(std::optional<std::string> v) { set(title_, std::move(v)); }
    std::optional<std::string> location() const { return get(location_); }
    void setLocation(std::optional<std::string> v) { set(location_, std::move(v)); }
    std::optional<std::string> description() const { return get(description_); }
    void setDescription(std::optional<std::string> v) { set(description_, std::move(v)); }
    std::optional<std::string> driver() const { return get(driver_); }
    void setDriver(std::optional<std::string> v) { set(driver_, std::move(v)); }
    std::optional<std::string> queue() const { return get(queue_); }
    void setQueue(std::optional<std::string> v) { set(queue_, std::move(v)); }
    std::optional<std::string> protocol() const { return get(protocol_); }
    void setProtocol(std::optional<std::string> v) { set(protocol_, std::move(v)); }
    std::optional<std::string> ptpAddress() const { return get(ptpAddress_); }
    void setPtpAddress(std::optional<std::string> v) { set(ptpAddress_, std::move(v)); }
    // The resolved socket address: a sockaddr_storage copy as discovery fills
    // it and the nearby sender connects to it (platform/net/Socket.h).
    std::optional<Address> address() const { return get(address_); }
    void setAddress(std::optional<Address> v) { set(address_, std::move(v)); }

    // Kind and flags are single values, but a nearby job's worker reads the
    // colour and landscape flags while the bridges and the scanner set them on
    // the main thread, so they are relaxed atomics rather than plain fields.
    std::int32_t type() const { return type_.load(std::memory_order_relaxed); }
    void setType(std::int32_t t) { type_.store(t, std::memory_order_relaxed); }
    bool online() const { return online_.load(std::memory_order_relaxed); }
    void setOnline(bool v) { online_.store(v, std::memory_order_relaxed); }
    bool hasLandscape() const { return hasLandscape_.load(std::memory_order_relaxed); }
    void setHasLandscape(bool v) { hasLandscape_.store(v, std::memory_order_relaxed); }
    bool hasColor() const { return hasColor_.load(std::memory_order_relaxed); }
    void setHasColor(bool v) { hasColor_.store(v, std::memory_order_relaxed); }
    bool generic() const { return generic_.load(std::memory_order_relaxed); }
    void setGeneric(bool v) { generic_.store(v, std::memory_order_relaxed); }

    std::shared_ptr<Person> owner() const { return get(owner_); }
    void setOwner(std::shared_ptr<Person> v) { set(owner_, std::move(v)); }
    // The live lists. The driver bridges build fresh lists and set them whole,
    // so that a worker still reading the old ones keeps them alive.
    std::shared_ptr<PaperList> papers() const { return get(papers_); }
    void setPapers(std::shared_ptr<PaperList> v) { set(papers_, std::move(v)); }
    std::shared_ptr<BinList> bins() const { return get(bins_); }
    void setBins(std::shared_ptr<BinList> v) { set(bins_, std::move(v)); }
    std::shared_ptr<QualityMap> qualities() const { return get(qualities_); }
    void setQualities(std::shared_ptr<QualityMap> v) { set(qualities_, std::move(v)); }

    // Driver strings: "title,pack,code". Pack 0 selects Gutenprint, any other
    // the HP kit.
    static std::string composeDriver(std::int32_t pack, const std::string& code, const std::string& title);
    static std::optional<std::string> driverTitle(const std::optional<std::string>& driver);
    static std::int32_t driverPack(const std::optional<std::string>& driver);
    static std::optional<std::string> driverCode(const std::optional<std::string>& driver);

private:
    template <class T>
    T get(const T& field) const {
        std::lock_guard lock(mutex_);
        return field;
    }
    template <class T>
    void set(T& field, T value) {
        T old;
        {
            std::lock_guard lock(mutex_);
            old = std::move(field);
            field = std::move(value);
        }
        // The old value is released outside the lock.
    }

    mutable std::mutex mutex_;
    std::optional<std::string> publicId_, title_, location_, description_, driver_, queue_;
    std::optional<Address> address_;
    std::optional<std::string> protocol_, ptpAddress_;
    std::atomic<std::int32_t> type_{0};
    std::atomic<bool> online_{false}, hasLandscape_{false}, hasColor_{false}, generic_{false};
    std::shared_ptr<Person> owner_;
    std::shared_ptr<PaperList> papers_;
    std::shared_ptr<BinList> bins_;
    std::shared_ptr<QualityMap> qualities_;
};
