/*
 * Reads and resets the kernel's memory figures for this process.
 */
#include "ProcessMemory.h"

#include <fstream>
#include <string>

double statusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    // With the colon, a key cannot match a longer name; stod skips the padding and stops at the
    // unit.
    const std::string prefix = std::string(key) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size()));
    return 0;
}

void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
