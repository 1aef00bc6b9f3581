#include "platform/ui/Application.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowHost.h"

extern char** environ;

namespace platform {

std::shared_ptr<Application> Application::shared() {
    static auto app = std::make_shared<Application>();
    return app;
}

std::shared_ptr<Window> Application::keyWindow() const {
    return Window::keyWindow();
}

bool Application::launch(const std::string& mainInterface, LaunchOptions options) {
    options_ = options;
    if (!InterfaceRegistry::load(mainInterface, shared_from_this())) {
        platform::log("Could not load interface file \"{}\"", mainInterface);
        return false;
    }
    if (delegate_) delegate_->applicationDidFinishLaunching(*this);
    return true;
}

int Application::main(const std::string& mainInterface, LaunchOptions options) {
    // Signals become a source of the main run loop; block them before any thread
    // starts so that none of them takes a signal instead.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    int sfd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    auto app = shared();
    std::unique_ptr<WindowHost> host;
    if (options.display) {
        host = WindowHost::open(options.windowSize);
        if (!host) return 1;
    }
    if (!app->launch(mainInterface, options)) return 1;
    if (host) host->attach(Window::keyWindow());
    RunLoop::Id source = 0;
    if (sfd >= 0)
        source = RunLoop::main().addSource(sfd, POLLIN, [sfd, app](short) {
            signalfd_siginfo info;
            while (read(sfd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) app->terminate();
        });
    int status = app->run();
    if (source) RunLoop::main().removeSource(source);
    if (sfd >= 0) close(sfd);
    host.reset();
    return status;
}

int Application::run() {
    running_ = true;
    RunLoop::main().run();
    running_ = false;
    if (delegate_) delegate_->applicationWillTerminate(*this);
    return 0;
}

void Application::terminate() {
    // Every run, not only the innermost: it may be a call waiting for the web engine.
    RunLoop::main().quit();
}

bool Application::openURL(const std::string& url) {
    // The address is one argument of xdg-open, never a shell word.
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        platform::log("xdg-open could not be started: {}", strerror(rc));
        return false;
    }
    // Reap the opener when it ends; the browser it starts lives on its own.
    std::thread([pid] {
        int status;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

void Application::reset() {
    AlertView::dismissAll();
    Responder::setFirstResponder(nullptr);
    delegate_.reset();
}

}  // namespace platform
