#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// An Xvfb server on the first free display number, stopped by its PID when the
// object goes. name is empty when none could be started.
class XvfbDisplay {
public:
    explicit XvfbDisplay(int width = 1024, int height = 768, int depth = 24);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& name() const { return name_; }
    pid_t pid() const { return pid_; }

private:
    std::string name_;
    pid_t pid_ = -1;
};

// Starts a program with extra environment entries ("NAME=value" replaces, "NAME" alone
// removes), its output to `output`; answers its PID or -1.
pid_t spawnProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                   const std::string& output = "/dev/null");
// Waits for the program to end (at most `seconds`, then kills it); answers its wait status or -1.
int waitProgram(pid_t pid, double seconds);
// Ends a program that runs until told: SIGTERM, then SIGKILL after `seconds`.
void stopProgram(pid_t pid, double seconds = 3);
