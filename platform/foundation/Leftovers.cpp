/*
 * Tells entries in use from abandoned ones by an flock on an open descriptor, and deletes the
 * abandoned ones. removeUnheld takes that same lock through hold before it deletes, so a user and
 * a cleaner of one entry shut each other out until the descriptor is closed.
 */
#include "platform/foundation/Leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {

bool Leftovers::hold(int fd, const std::string& path) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    struct stat mine = {};
    struct stat named = {};
    // Between the open and the lock the path may have been removed or replaced; equal device and
    // inode show that the locked file is still the named one.
    return fstat(fd, &mine) == 0 && lstat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
           mine.st_ino == named.st_ino;
}

int Leftovers::removeUnheld(const std::string& folder, const std::string& prefix) {
    // Names are gathered first, so the folder is not changed while readdir walks it.
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
                names.push_back(name);
        }
        closedir(d);
    }
    int removed = 0;
    for (auto& name : names) {
        std::string path = folder + "/" + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || st.st_uid != geteuid() ||
            !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
            continue;
        // O_NOFOLLOW makes the open fail if a symbolic link has taken the entry's place since
        // lstat.
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        // Held while it goes, so that no start takes it up meanwhile.
        if (hold(fd, path)) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
            if (!ec) ++removed;
        }
        close(fd);
    }
    return removed;
}

}  // namespace platform
