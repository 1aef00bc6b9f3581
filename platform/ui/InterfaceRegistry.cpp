/*
 * Keeps one table of builder functions by name for the whole process; load() looks a builder up
 * and runs it on the owner.
 */
#include "platform/ui/InterfaceRegistry.h"

#include <map>
#include <mutex>

namespace platform {

namespace {
std::map<std::string, InterfaceRegistry::Builder>& builders() {
    // Created at first use, so static initialisers elsewhere can register before main() starts.
    static std::map<std::string, InterfaceRegistry::Builder> table;
    return table;
}
}  // namespace

void InterfaceRegistry::registerInterface(const std::string& name, Builder builder) {
    // A second registration under the same name replaces the first.
    builders()[name] = std::move(builder);
}

bool InterfaceRegistry::has(const std::string& name) {
    return builders().count(name) > 0;
}

bool InterfaceRegistry::load(const std::string& name, const std::shared_ptr<Object>& owner) {
    auto it = builders().find(name);
    if (it == builders().end()) return false;
    auto builder = it->second;  // a builder may register others
    builder(owner);
    return true;
}

// The names come out sorted, as the map keeps its keys in order.
std::vector<std::string> InterfaceRegistry::names() {
    std::vector<std::string> all;
    for (auto& [name, b] : builders()) all.push_back(name);
    return all;
}

}  // namespace platform
