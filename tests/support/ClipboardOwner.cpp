/*
 * Starts the clipboard helper program on one display and waits until the helper's ready file
 * exists, the helper has ended or ten seconds have passed, so a constructed object already knows
 * whether the clipboard was taken.
 */
#include "ClipboardOwner.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "XvfbDisplay.h"

ClipboardOwner::ClipboardOwner(const std::string& display, const std::vector<std::string>& options) {
    static int count = 0;
    // The process ID separates test processes running in parallel, and the counter separates
    // several owners within one process.
    ready_ = "/tmp/clipowner-" + std::to_string(getpid()) + "-" + std::to_string(++count) + ".ready";
    // A file left by an earlier process with the same ID would end the wait below at once.
    std::remove(ready_.c_str());
    std::vector<std::string> args = {KESTROVA_CLIPOWNER, "--ready", ready_};
    args.insert(args.end(), options.begin(), options.end());
    pid_ = spawnProgram(args, {"DISPLAY=" + display});
    if (pid_ <= 0) return;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat st;
    while (!(owns_ = stat(ready_.c_str(), &st) == 0) && running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

ClipboardOwner::~ClipboardOwner() {
    if (pid_ > 0) stopProgram(pid_);
    std::remove(ready_.c_str());
}

bool ClipboardOwner::running() {
    // Reaped once it has ended, so that its PID is never signalled afterwards.
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
}
