/*
 * Works out folders and file paths from the environment, the password database and the
 * executable's own location, and keeps the version text. Paths are computed afresh on each call;
 * the version override is the one piece of shared state, guarded by a mutex.
 */
#include "platform/foundation/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace platform {

namespace {
std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    // A variable set to nothing counts as unset, so callers only test for empty.
    return v && *v ? std::string(v) : std::string();
}

std::string homeFolder() {
    auto home = envOr("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}
}  // namespace

std::string Paths::documents() {
    std::string base = envOr("KESTROVA_HOME");
    if (base.empty()) {
        auto data = envOr("XDG_DATA_HOME");
        // With HOME=/home/u and neither variable set, the base is /home/u/.local/share/kestrova.
        base = (data.empty() ? homeFolder() + "/.local/share" : data) + "/kestrova";
    }
    return base + "/Documents";
}

std::string Paths::documentsFile(const std::string& name) {
    return documents() + "/" + name;
}

bool Paths::ensureDocuments() {
    std::error_code ec;
    std::filesystem::create_directories(documents(), ec);
    return !ec;
}

std::string Paths::temporaryFolder() {
    auto folder = envOr("TMPDIR");
    return folder.empty() ? "/tmp" : folder;
}

std::string Paths::resources() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without the link, the answer is relative to the working directory.
    if (ec) return "Resources";
    return (exe.parent_path() / "Resources").string();
}

std::string Paths::resourceFile(const std::string& name) {
    return resources() + "/" + name;
}

namespace {
std::mutex versionMutex;
std::string versionOverride;
}  // namespace

std::string Paths::bundleVersion() {
    std::lock_guard lock(versionMutex);
    // Answers a copy made under the lock, so a later setBundleVersion cannot change it under the
    // caller.
    return versionOverride.empty() ? std::string(KESTROVA_VERSION) : versionOverride;
}

void Paths::setBundleVersion(const std::string& version) {
    std::lock_guard lock(versionMutex);
    versionOverride = version;
}

}  // namespace platform
