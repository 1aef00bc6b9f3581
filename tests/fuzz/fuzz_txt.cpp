// TXT records as a discovery daemon hands them over, and what the scanner
// reads from the table: the model name and a peer's description.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "NetServices.h"
#include "WiFiScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> record(data, data + size);
    auto table = NetServices::parseTxtRecordData(record);
    for (auto& [key, value] : table) {
        // Only entries of the form key=value with one "=" make it into the table.
        if (key.find('=') != std::string::npos || value.find('=') != std::string::npos) __builtin_trap();
        if (key.size() + value.size() + 1 > 255) __builtin_trap();
    }
    auto get = [&](const char* key) -> std::optional<std::string> {
        auto it = table.find(key);
        if (it == table.end()) return std::nullopt;
        return it->second;
    };
    auto model = WiFiScanner::modelName(get("product"), get("ty").value_or(""));
    if (model.size() > 255 + 3) __builtin_trap();
    (void)WiFiScanner::peerDescription(get("client"));
    return 0;
}
