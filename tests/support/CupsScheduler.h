#pragma once

#include <sys/types.h>

#include <string>

// CUPS's own scheduler (cupsd), private to a test: its configuration, spool,
// logs and printcap in a fresh folder under /tmp, its helpers run as the "lp"
// user, listening on a local socket in that folder, in the foreground, and
// stopped by its PID when the object goes (the folder is removed then too).
class CupsScheduler {
public:
    // printers: the text of printers.conf; config: lines added to cupsd.conf
    // (more listeners, browsing).
    CupsScheduler(const std::string& printers, const std::string& config = "");
    ~CupsScheduler();
    CupsScheduler(const CupsScheduler&) = delete;
    CupsScheduler& operator=(const CupsScheduler&) = delete;

    // Why no scheduler can run here (not installed, no "lp" user); empty when one can.
    static std::string unavailable();

    // Listening on its socket.
    bool running() const { return running_; }
    const std::string& folder() const { return folder_; }
    std::string socket() const { return folder_ + "/cups.sock"; }

private:
    std::string folder_;
    pid_t pid_ = -1;
    bool running_ = false;
};
