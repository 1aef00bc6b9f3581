#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::map<std::string, PlistValue>;
using Data = std::vector<std::uint8_t>;

// One property-list value: text, integer, real, boolean, data, array or
// dictionary. Values are plain (copied), like the immutable collections the
// settings store hands out.
class PlistValue {
public:
    using Storage = std::variant<std::string, std::int64_t, double, bool, Data, PlistArray, PlistDictionary>;

    PlistValue() : value_(PlistDictionary{}) {}
    PlistValue(std::string s) : value_(std::move(s)) {}
    PlistValue(const char* s) : value_(std::string(s)) {}
    PlistValue(int v) : value_(std::int64_t{v}) {}
    PlistValue(std::int64_t v) : value_(v) {}
    PlistValue(double v) : value_(v) {}
    PlistValue(bool v) : value_(v) {}
    PlistValue(Data d) : value_(std::move(d)) {}
    PlistValue(PlistArray a) : value_(std::move(a)) {}
    PlistValue(PlistDictionary d) : value_(std::move(d)) {}

    bool isString() const { return std::holds_alternative<std::string>(value_); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(value_); }
    bool isReal() const { return std::holds_alternative<double>(value_); }
    bool isBool() const { return std::holds_alternative<bool>(value_); }
    bool isData() const { return std::holds_alternative<Data>(value_); }
    bool isArray() const { return std::holds_alternative<PlistArray>(value_); }
    bool isDictionary() const { return std::holds_alternative<PlistDictionary>(value_); }

    const std::string* asString() const { return std::get_if<std::string>(&value_); }
    const PlistDictionary* asDictionary() const { return std::get_if<PlistDictionary>(&value_); }
    PlistDictionary* asDictionary() { return std::get_if<PlistDictionary>(&value_); }
    const PlistArray* asArray() const { return std::get_if<PlistArray>(&value_); }
    const Data* asData() const { return std::get_if<Data>(&value_); }

    // Numeric readings in the manner of a number object: integers, reals and
    // booleans convert into one another; texts read their leading number.
    std::int64_t integerValue() const;
    double realValue() const;
    bool boolValue() const;

    const Storage& storage() const { return value_; }
    bool operator==(const PlistValue& other) const { return value_ == other.value_; }

private:
    Storage value_;
};

// Property-list serialisation on libplist.
namespace plist {
// Parses XML or binary property-list bytes; on failure answers nothing and
// puts a readable reason into *error.
std::optional<PlistValue> parse(const Data& bytes, std::string* error);
// The XML form (version 1.0, with declaration and doctype).
std::optional<Data> toXml(const PlistValue& value, std::string* error);
// The binary form; fails (with a reason) for values a property list cannot
// hold, such as text that is not UTF-8.
std::optional<Data> toBinary(const PlistValue& value, std::string* error);
}  // namespace plist

// Whole-file reads and atomic writes: the new content is written to a
// temporary file beside the target, flushed to disk, then renamed over it,
// so a reader sees the old file or the new one, never a part.
namespace files {
std::optional<Data> readAll(const std::string& path);
bool writeAtomically(const std::string& path, const Data& bytes);
// Removes the temporary files that writes of path left beside it when their run was
// killed mid-way; a write in progress (of any run) keeps its own. Answers how many went.
int removeAbandonedCopies(const std::string& path);
}  // namespace files

}  // namespace platform
