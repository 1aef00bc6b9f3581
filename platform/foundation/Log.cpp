#include "platform/foundation/Log.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex logMutex;
int captureDepth = 0;
std::vector<std::string> captured;
}  // namespace

void logLine(std::string_view line) {
    std::lock_guard lock(logMutex);
    if (captureDepth > 0) {
        captured.emplace_back(line);
        return;
    }
    std::string out(line);
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stderr);
}

LogCapture::LogCapture() {
    std::lock_guard lock(logMutex);
    if (captureDepth++ == 0) captured.clear();
}

LogCapture::~LogCapture() {
    std::lock_guard lock(logMutex);
    if (--captureDepth == 0) captured.clear();
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(logMutex);
    return captured;
}

bool LogCapture::contains(std::string_view fragment) const {
    std::lock_guard lock(logMutex);
    for (const auto& l : captured)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(logMutex);
    captured.clear();
}

}  // namespace platform

#if defined(__SANITIZE_ADDRESS__)
// Libraries that keep caches and connections for the life of the process, not
// ours to free: fontconfig's configuration and patterns (filled by pango from
// its own helper thread), and the contact store's shared bus objects. Here,
// because every program links the log.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\nleak:libedataserver-1.2.so\n"
           "leak:libedata-book-1.2.so\nleak:libebook-1.2.so\n";
}
#endif
