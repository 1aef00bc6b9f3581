#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace platform {

// Interface files: builders registered by name that make the views of an owner
// (a screen, or the application for the main file) and connect its outlets and
// actions.
class InterfaceRegistry {
public:
    using Builder = std::function<void(const std::shared_ptr<Object>& owner)>;

    static void registerInterface(const std::string& name, Builder builder);
    static bool has(const std::string& name);
    // Runs the builder for owner; answers false when no file has that name.
    static bool load(const std::string& name, const std::shared_ptr<Object>& owner);
    static std::vector<std::string> names();
};

}  // namespace platform
