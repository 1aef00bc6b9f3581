#pragma once

#include <sys/types.h>

#include <string>

// CUPS's own scheduler (cupsd), private to a test: its configuration, spool
// and logs in a fresh folder under /tmp, run as the "lp" user's daemon in the
// foreground, listening on a local socket in that folder and stopped by its
// PID when the object goes (the folder is removed then too).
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
    std::string spool() const { return folder_ + "/spool"; }
    std::string errorLog() const { return folder_ + "/log/error_log"; }

private:
    std::string folder_;
    pid_t pid_ = -1;
    bool running_ = false;
};
