/*
 * Runs avahi-publish as a child process and reads what it prints through a pipe. The constructor
 * forks the child, waitEstablished collects its output until the wanted word turns up, and stop,
 * which the destructor also calls, ends and reaps it. The members pid_ and out_ go back to -1 once
 * released, so calling stop again does nothing.
 */
#include "AvahiPublisher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

AvahiPublisher::AvahiPublisher(const std::string& name, const std::string& type, int port,
                               const std::vector<std::string>& txt, const std::string& host) {
    std::vector<std::string> args = {"avahi-publish", "-s"};
    if (!host.empty()) {
        args.push_back("-H");
        args.push_back(host);
    }
    args.push_back(name);
    args.push_back(type);
    args.push_back(std::to_string(port));
    args.insert(args.end(), txt.begin(), txt.end());
    int fds[2];
    // The close-on-exec flag keeps the raw pipe ends out of the new program; the dup2 copies at 1
    // and 2 do not inherit it.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held a write end, read could not report end of file after the child's exit.
    close(fds[1]);
    out_ = fds[0];
}

AvahiPublisher::~AvahiPublisher() {
    stop();
}

bool AvahiPublisher::waitEstablished(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Output is kept in seen_ across reads and calls, so a word split between two reads is still
    // found.
    while (seen_.find("Established") == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) return false;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[512];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        seen_.append(buf, static_cast<size_t>(n));
    }
    return true;
}

void AvahiPublisher::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (out_ >= 0) close(out_);
    out_ = -1;
}
