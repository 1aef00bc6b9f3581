/*
 * Swaps KESTROVA_HOME for a new folder and restores the old value, or its absence, before deleting
 * the folder.
 */
#include "TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

TempHome::TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-test.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (const char* old = std::getenv("KESTROVA_HOME")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("KESTROVA_HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
    if (hadPrevious_)
        setenv("KESTROVA_HOME", previous_.c_str(), 1);
    else
        unsetenv("KESTROVA_HOME");
    // With an error code, remove_all() reports failure without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}
