#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"

namespace platform {

class Application;
class Window;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
};

struct LaunchOptions {
    // The window's size in points at start.
    Size windowSize{320, 480};
    // false: no display at all (tests); the run loop still runs.
    bool display = true;
};

// The running application: it loads the main interface file (which supplies the
// window and the delegate), tells the delegate that launching has finished, and
// runs the main run loop with the window on the display until it is closed.
class Application : public Object {
public:
    static std::shared_ptr<Application> shared();

    // Launch and run; answers the exit status.
    static int main(const std::string& mainInterface, LaunchOptions options);

    // Loads the main interface file with the application as its owner and sends
    // applicationDidFinishLaunching; answers false when there is no such file.
    bool launch(const std::string& mainInterface, LaunchOptions options);
    // Runs the main run loop (with the window on the display when asked) until
    // terminate(); answers the exit status.
    int run();
    void terminate();

    const LaunchOptions& launchOptions() const { return options_; }
    // The main interface file's delegate object; the application keeps it.
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<Window> keyWindow() const;

    // Opens the address in the system browser (xdg-open, started directly, no
    // shell); answers whether the opener could be started.
    bool openURL(const std::string& url);

    // Drops the delegate and the window (tests start afresh).
    void reset();

private:
    LaunchOptions options_;
    std::shared_ptr<ApplicationDelegate> delegate_;
    bool running_ = false;
};

}  // namespace platform
