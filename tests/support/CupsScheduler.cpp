/*
 * Builds a private CUPS installation in a temporary folder and runs cupsd on it. The constructor
 * makes the folder, writes the configuration and only then starts the daemon, because the files
 * name paths inside that folder. If a precondition fails it returns early, leaving an object that
 * reports not running.
 */
#include "CupsScheduler.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "XvfbDisplay.h"

namespace {

constexpr const char* Scheduler = "/usr/sbin/cupsd";

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

}  // namespace

std::string CupsScheduler::unavailable() {
    if (access(Scheduler, X_OK) != 0) return std::string(Scheduler) + " is not installed";
    if (!getpwnam("lp")) return "no lp user for the scheduler";
    return "";
}

CupsScheduler::CupsScheduler(const std::string& printers, const std::string& config) {
    if (!unavailable().empty()) return;
    struct passwd* lp = getpwnam("lp");
    // mkdtemp replaces the X's in place, so the string itself then holds the real folder name.
    std::string pattern = "/tmp/kestrova-cups-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    ::chmod(folder_.c_str(), 0755);
    for (const char* sub : {"conf", "spool", "cache", "state", "tmp", "log"}) {
        std::string path = folder_ + "/" + sub;
        ::mkdir(path.c_str(), 0755);
        // The folders other than conf go to lp, the user that cups-files.conf names; conf stays
        // with the user running the test.
        if (std::string(sub) != "conf") [[maybe_unused]]
            auto r = ::chown(path.c_str(), lp->pw_uid, lp->pw_gid);
    }
    const std::string& dir = folder_;
    // Nothing is advertised unless the test asks for it; later lines win.
    writeFile(dir + "/conf/cupsd.conf", "Listen " + socket() + "\nBrowsing No\n" + config +
                                            "\nLogLevel debug\n<Location />\n  Order allow,deny\n"
                                            "  Allow all\n</Location>\n");
    writeFile(dir + "/conf/cups-files.conf",
              "ServerRoot " + dir + "/conf\nRequestRoot " + dir + "/spool\nCacheDir " + dir +
                  "/cache\nStateDir " + dir + "/state\nTempDir " + dir + "/tmp\nErrorLog " + dir +
                  "/log/error_log\nAccessLog " + dir + "/log/access_log\nPageLog " + dir +
                  "/log/page_log\nPrintcap " + dir + "/printcap\nUser lp\nGroup lp\n");
    writeFile(dir + "/conf/printers.conf", printers);
    pid_ =
        spawnProgram({Scheduler, "-f", "-c", dir + "/conf/cupsd.conf", "-s", dir + "/conf/cups-files.conf"},
                     {}, dir + "/cupsd.out");
    // At most 100 checks 50 ms apart, about 5 seconds. The socket's file appearing counts as
    // running; no connection is tried.
    for (int i = 0; i < 100 && pid_ > 0 && !running_; ++i) {
        running_ = access(socket().c_str(), F_OK) == 0;
        if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

CupsScheduler::~CupsScheduler() {
    stopProgram(pid_, 5);
    std::error_code ec;
    // The folder name is empty when the constructor returned before creating one. The error code
    // keeps a failed removal from throwing out of the destructor.
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}
