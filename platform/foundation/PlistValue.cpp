/*
 * Converts PlistValue trees to and from property-list bytes through libplist, and reads and
 * replaces whole files. Parsing builds a libplist tree, checks its texts and then copies it with
 * fromNode; writing builds a tree with toNode and hands it to the XML or binary writer. A libplist
 * tree lives only within one call, and what comes out is a copy that owns its memory. Conversion
 * and file access meet only in Data, which the caller carries from one to the other. Writing and
 * cleaning up share a name pattern and the Leftovers lock, so that cleaning spares copies still
 * being written.
 */
#include "platform/foundation/PlistValue.h"

#include "platform/foundation/Leftovers.h"
#include "platform/foundation/Text.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>

namespace platform {

namespace {

// plist_t is a plain void pointer, hence the unique_ptr<void>. plist_free takes a node with
// everything beneath it, so only a root may be guarded.
struct PlistDeleter {
    void operator()(void* p) const {
        if (p) plist_free(static_cast<plist_t>(p));
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Our value -> a libplist node; nothing on a value a property list cannot hold.
plist_t toNode(const PlistValue& v, std::string* error) {
    // The returned node belongs to the caller. On failure each level frees its own half-built node
    // while null travels up, and the reason is set where the bad text or key is found.
    const auto& s = v.storage();
    if (auto* str = std::get_if<std::string>(&s)) {
        if (!isValidUtf8(*str)) {
            if (error) *error = "Property list invalid for format: text is not valid UTF-8";
            return nullptr;
        }
        return plist_new_string(str->c_str());
    }
    if (auto* i = std::get_if<std::int64_t>(&s)) return plist_new_uint(static_cast<uint64_t>(*i));
    if (auto* d = std::get_if<double>(&s)) return plist_new_real(*d);
    if (auto* b = std::get_if<bool>(&s)) return plist_new_bool(*b ? 1 : 0);
    if (auto* data = std::get_if<Data>(&s))
        return plist_new_data(reinterpret_cast<const char*>(data->data()), data->size());
    if (auto* arr = std::get_if<PlistArray>(&s)) {
        plist_t node = plist_new_array();
        for (const auto& item : *arr) {
            plist_t child = toNode(item, error);
            if (!child) {
                // The failed child was never attached, so this frees just the array and the items
                // appended before it.
                plist_free(node);
                return nullptr;
            }
            // The array owns the child from here on; it must not be freed separately.
            plist_array_append_item(node, child);
        }
        return node;
    }
    // The dictionary is the one alternative left; a new one in Storage needs its own test above,
    // or std::get throws.
    const auto& dict = std::get<PlistDictionary>(s);
    plist_t node = plist_new_dict();
    for (const auto& [key, item] : dict) {
        // Checked before the child is built, so there is only the dictionary to free.
        if (!isValidUtf8(key)) {
            if (error) *error = "Property list invalid for format: key is not valid UTF-8";
            plist_free(node);
            return nullptr;
        }
        plist_t child = toNode(item, error);
        if (!child) {
            plist_free(node);
            return nullptr;
        }
        plist_dict_set_item(node, key.c_str(), child);
    }
    return node;
}

// Copies a node and all beneath it, leaving the node with its owner. One item of an unsupported
// type fails the whole tree, because nullopt is passed up through every level.
std::optional<PlistValue> fromNode(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return PlistValue(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return PlistValue(static_cast<std::int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return PlistValue(d);
        }
        case PLIST_STRING: {
            // By pointer and length: libplist's copying reader asserts on an embedded NUL.
            uint64_t len = 0;
            const char* str = plist_get_string_ptr(node, &len);
            return PlistValue(str ? std::string(str, len) : std::string());
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t len = 0;
            plist_get_data_val(node, &bytes, &len);
            Data d(bytes, bytes + len);
            // libplist allocated this buffer for the caller; Data has its own copy by now.
            std::free(bytes);
            return PlistValue(std::move(d));
        }
        case PLIST_DATE: {
            // Dates are not used by the settings; keep them as seconds since 2001.
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // 10 seconds and 500000 microseconds give 10.5. The result is an ordinary real, so
            // writing it back yields a real and not a date.
            return PlistValue(sec + usec / 1e6);
        }
        case PLIST_ARRAY: {
            PlistArray arr;
            uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i) {
                auto item = fromNode(plist_array_get_item(node, i));
                if (!item) return std::nullopt;
                arr.push_back(std::move(*item));
            }
            return PlistValue(std::move(arr));
        }
        case PLIST_DICT: {
            PlistDictionary dict;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                // A null item marks the end of the dictionary. The item is borrowed from the tree,
                // while the key is a copy to be freed on each pass.
                if (!item) {
                    std::free(key);
                    break;
                }
                auto value = fromNode(item);
                std::string k(key ? key : "");
                std::free(key);
                if (!value) {
                    // The iterator is ours to free on this early exit as well as after the loop.
                    std::free(it);
                    return std::nullopt;
                }
                dict.emplace(std::move(k), std::move(*value));
            }
            std::free(it);
            return PlistValue(std::move(dict));
        }
        default:
            return std::nullopt;
    }
}

// A real read as an integer saturates at the 64-bit limits; NaN reads as 0.
std::int64_t saturatedInteger(double d) {
    // NaN compares false with both limits, so it would otherwise reach the cast, which is
    // undefined for it.
    if (std::isnan(d)) return 0;
    // 2^63 is exact as a double; anything at or past it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (d >= limit) return std::numeric_limits<std::int64_t>::max();
    // Exactly -2^63 still fits, hence < here and >= above. What remains is cut towards zero: -2.7
    // gives -2.
    if (d < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// libplist keeps texts and keys with their length, but its readers of keys
// assert that a text holds no NUL, and an embedded NUL or a byte sequence
// that is not UTF-8 can never be written back. The XML form writes every text
// and key as it is stored (everything else in it is ASCII), so one look at it
// tells whether the whole tree is clean.
bool holdsOnlyCleanText(plist_t node, const char** why) {
    // Has to run before fromNode reads any key. *why is set only when the answer is false, and
    // points to a literal, so it stays valid after the return.
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(node, &xml, &len);
    if (!xml) {
        *why = "The data is not in the correct format: not a property list";
        return false;
    }
    // Built with the explicit length, since a view made from the bare pointer would end at the
    // very NUL being looked for.
    std::string_view text(xml, len);
    bool clean = true;
    if (text.find('\0') != std::string_view::npos) {
        *why = "The data is not in the correct format: text holds a NUL character";
        clean = false;
    } else if (!isValidUtf8(text)) {
        *why = "The data is not in the correct format: text is not valid UTF-8";
        clean = false;
    }
    // text looks into this buffer, so it goes only after both checks.
    plist_to_xml_free(xml);
    return clean;
}

}  // namespace

// A real goes through saturatedInteger, so 2.9 reads as 2 and 1e300 as the largest 64-bit integer.
// Data, arrays and dictionaries read as 0.
std::int64_t PlistValue::integerValue() const {
    if (auto* i = std::get_if<std::int64_t>(&value_)) return *i;
    if (auto* d = std::get_if<double>(&value_)) return saturatedInteger(*d);
    if (auto* b = std::get_if<bool>(&value_)) return *b ? 1 : 0;
    if (auto* s = std::get_if<std::string>(&value_)) return leadingInteger(*s);
    return 0;
}

// Integers past 2^53 may round: 2^53 + 1 reads as 2^53. A text with no number at its start gives
// 0, as do data and collections.
double PlistValue::realValue() const {
    if (auto* d = std::get_if<double>(&value_)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*i);
    if (auto* b = std::get_if<bool>(&value_)) return *b ? 1.0 : 0.0;
    if (auto* s = std::get_if<std::string>(&value_)) return std::strtod(s->c_str(), nullptr);
    return 0;
}

// Tests a real itself and not its integer reading, so 0.5 is true although integerValue answers 0
// for it.
bool PlistValue::boolValue() const {
    if (auto* b = std::get_if<bool>(&value_)) return *b;
    if (auto* i = std::get_if<std::int64_t>(&value_)) return *i != 0;
    if (auto* d = std::get_if<double>(&value_)) return *d != 0;
    if (auto* s = std::get_if<std::string>(&value_)) return leadingFlag(*s);
    return false;
}

namespace plist {

std::optional<PlistValue> parse(const Data& bytes, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<PlistValue> {
        // Callers that do not want the reason may pass null.
        if (error) *error = why;
        return std::nullopt;
    };
    if (bytes.empty()) return fail("The data is empty: not a property list");
    plist_t node = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                      &node);
    if (!node) return fail("The data is not in the correct format: not a property list");
    // From here on every return, failed or not, frees the tree.
    PlistPtr guard(node);
    const char* why = nullptr;
    if (!holdsOnlyCleanText(node, &why)) return fail(why);
    auto value = fromNode(node);
    if (!value) return fail("The property list holds a value of an unknown type");
    return value;
}

std::optional<Data> toXml(const PlistValue& value, std::string* error) {
    plist_t node = toNode(value, error);
    // toNode has already put the reason into *error.
    if (!node) return std::nullopt;
    PlistPtr guard(node);
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(node, &xml, &len);
    if (!xml) {
        if (error) *error = "Property list could not be written as XML";
        return std::nullopt;
    }
    // Copied out because libplist's buffer must go back through libplist's own free function.
    Data out(xml, xml + len);
    plist_to_xml_free(xml);
    return out;
}

std::optional<Data> toBinary(const PlistValue& value, std::string* error) {
    plist_t node = toNode(value, error);
    if (!node) return std::nullopt;
    PlistPtr guard(node);
    char* bin = nullptr;
    uint32_t len = 0;
    plist_to_bin(node, &bin, &len);
    if (!bin) {
        if (error) *error = "Property list invalid for format: binary serialisation failed";
        return std::nullopt;
    }
    Data out(bin, bin + len);
    plist_to_bin_free(bin);
    return out;
}

}  // namespace plist

namespace files {

// Reads until read answers 0, without relying on a size asked beforehand. An empty file gives
// empty Data, while nullopt means failure; what was read before an error is dropped.
std::optional<Data> readAll(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    Data out;
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal interrupted the call before any data came, so it is simply repeated.
            if (errno == EINTR) continue;
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    close(fd);
    return out;
}

namespace {
// The temporary copies of a file are named after it: ".name.XXXXXX" beside it.
std::string copyPrefix(const std::filesystem::path& target) {
    // For settings.plist this gives ".settings.plist."; the closing dot keeps copies of a file
    // such as settings.plist2 from matching.
    return "." + target.filename().string() + ".";
}
}  // namespace

bool writeAtomically(const std::string& path, const Data& bytes) {
    std::filesystem::path target(path);
    std::string tmpl;
    int fd = -1;
    // The copy is held while it is written, so that a start meanwhile leaves it alone; one
    // that a start is taking away as a leftover is given up for another.
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        // Beside the target, because rename cannot cross file systems. Rebuilt on each attempt,
        // since mkostemp overwrites the X's in place.
        tmpl = (target.parent_path() / (copyPrefix(target) + "XXXXXX")).string();
        fd = mkostemp(tmpl.data(), O_CLOEXEC);
        // Only a lost hold is worth another attempt; failing to create the file ends the write.
        if (fd < 0) return false;
        if (!Leftovers::hold(fd, tmpl)) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return false;
    bool ok = true;
    size_t off = 0;
    while (ok && off < bytes.size()) {
        // write may take fewer bytes than offered: if 4 of 10 go, the next pass offers the
        // remaining 6 from offset 4.
        ssize_t n = write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, otherwise the loop could spin without moving on.
        if (n <= 0)
            ok = false;
        else
            off += static_cast<size_t>(n);
    }
    // mkostemp creates the file readable by its owner alone, so the mode is widened here. The
    // fsync must precede the rename, or a crash could leave the target's name on content that
    // never reached the disk.
    if (ok) ok = fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    // Renamed while still held: closing lets go of the copy.
    if (ok) ok = rename(tmpl.c_str(), path.c_str()) == 0;
    if (close(fd) != 0) ok = false;
    if (!ok) {
        // If a step before the rename failed, the target still has its old content and only the
        // copy has to go.
        unlink(tmpl.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dir = open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here does not change the answer, as the new content is already in place under its
    // name.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// Takes its prefix from copyPrefix, as writeAtomically does; if the two named copies differently,
// abandoned ones would no longer be found.
int removeAbandonedCopies(const std::string& path) {
    std::filesystem::path target(path);
    return Leftovers::removeUnheld(target.parent_path().string(), copyPrefix(target));
}

}  // namespace files

}  // namespace platform
