#pragma once

#include <string>

namespace platform {

// Files and folders that a run keeps beside other runs' (a settings file's temporary
// copy, the web engine's profile folder) are held by a lock on an open descriptor for as
// long as the run uses them. The kernel lets go of the lock when the run ends, however it
// ends, so a later start tells what an ended run left behind from what a live one uses.
class Leftovers {
public:
    // Locks fd, just opened on path, for this run. False when another start holds it (it
    // is removing it as a leftover) or path no longer names that file: the caller closes fd
    // and makes another.
    static bool hold(int fd, const std::string& path);
    // Removes every entry of folder whose name starts with prefix, is ours, and that no
    // live run holds; answers how many went.
    static int removeUnheld(const std::string& folder, const std::string& prefix);
};

}  // namespace platform
