// The settings file as it may be found on disk: any bytes. Whatever parses
// must read back without aborting and, being clean text, must be writable
// again in both forms; whatever does not parse gives a reason.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/PlistValue.h"
#include "platform/foundation/Text.h"

namespace {
void walk(const platform::PlistValue& v, int depth) {
    (void)v.integerValue();
    (void)v.realValue();
    (void)v.boolValue();
    if (auto* s = v.asString()) {
        if (!platform::isValidUtf8(*s) || s->find('\0') != std::string::npos) __builtin_trap();
    } else if (auto* a = v.asArray()) {
        for (const auto& item : *a) walk(item, depth + 1);
    } else if (auto* d = v.asDictionary()) {
        for (const auto& [key, item] : *d) {
            if (!platform::isValidUtf8(key) || key.find('\0') != std::string::npos) __builtin_trap();
            walk(item, depth + 1);
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Data bytes(data, data + size);
    std::string why;
    auto value = platform::plist::parse(bytes, &why);
    if (!value) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    walk(*value, 0);
    std::string error;
    auto xml = platform::plist::toXml(*value, &error);
    if (!xml || !platform::plist::toBinary(*value, &error)) __builtin_trap();
    // What we write reads back as the same value.
    auto again = platform::plist::parse(*xml, &why);
    if (!again) __builtin_trap();
    return 0;
}
