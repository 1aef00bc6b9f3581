#include "XvfbDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

pid_t spawnProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                   const std::string& output) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool replaced = false;
        // Names are compared up to '='. An entry "LANG=C" replaces the inherited LANG; a bare
        // "LANG" drops it here and is not added below, so the child has none.
        for (auto& x : extraEnv) replaced = replaced || v.substr(0, v.find('=')) == x.substr(0, x.find('='));
        if (!replaced) envStrings.push_back(v);
    }
    for (auto& e : extraEnv)
        if (e.find('=') != std::string::npos) envStrings.push_back(e);
    // Pointers are taken only once envStrings is complete, as growing it could move the strings.
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open of descriptor 1, so that stderr shares the output file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitProgram(pid_t pid, double seconds) {
    // Returns the raw wait status, not the exit code: on Linux exit(3) gives 768, to be read with
    // WEXITSTATUS. At the deadline the child is killed and reaped, and the result is -1; with
    // seconds at 0 that happens without a first look.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

void stopProgram(pid_t pid, double seconds) {
    // kill() with 0 would signal the caller's own process group, and with -1 every process it may
    // signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitProgram(pid, seconds);
}

namespace {

// The PID an X server wrote into its lock file, or -1.
pid_t lockHolder(const std::string& lock) {
    std::ifstream in(lock);
    long pid = -1;
    // A missing, empty or unreadable lock gives -1, which matches no started server.
    return in >> pid ? static_cast<pid_t>(pid) : -1;
}

}  // namespace

XvfbDisplay::XvfbDisplay(int width, int height, int depth) {
    // The first display number whose lock file is free; another test may take it first.
    for (int n = 150; n < 220 && pid_ < 0; ++n) {
        std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        struct stat st;
        if (stat(lock.c_str(), &st) == 0) continue;
        std::string name = ":" + std::to_string(n);
        // No reset when the last client leaves: while it resets, the server refuses new
        // clients, and a test whose only client comes and goes (each clipboard read) meets that.
        pid_t pid =
            spawnProgram({"Xvfb", name, "-screen", "0",
                          std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth),
                          "-nolisten", "tcp", "-noreset"});
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        for (int i = 0; i < 100 && pid > 0; ++i) {
            // Two tests may start a server on the same free number at once: the
            // socket is then the other one's. Ours is the one whose PID the lock holds.
            if (stat(socket.c_str(), &st) == 0 && lockHolder(lock) == pid) {
                pid_ = pid;
                name_ = name;
                return;
            }
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pid > 0) stopProgram(pid, 5);
    }
}

XvfbDisplay::~XvfbDisplay() {
    stopProgram(pid_, 5);
}
