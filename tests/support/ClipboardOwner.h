#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The clipboard of a display owned by a program of the test's own (tests/support/clipowner,
// whose options say how it answers), stopped by its PID when the object goes.
class ClipboardOwner {
public:
    ClipboardOwner(const std::string& display, const std::vector<std::string>& options);
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // It has taken the clipboard (waited for, at most 10 s, when it was started).
    bool owns() const { return owns_; }
    // It is still running (an owner told to quit mid-transfer is not).
    bool running();

private:
    pid_t pid_ = -1;
    std::string ready_;
    bool owns_ = false;
};
