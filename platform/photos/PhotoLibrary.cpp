/*
 * Finds the user's pictures folder and turns its tree into a list of albums. picturesFolder()
 * reads the configured path or falls back to the home folder, and scanAlbums() walks a root with
 * the recursive scanFolder(), which tests each file's content through PhotoDecoder. File system
 * errors end or skip a part of the walk instead of throwing. The set of paths already reported is
 * shared by the whole process and guarded by a mutex.
 */
#include "platform/photos/PhotoLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "platform/foundation/Log.h"
#include "platform/photos/PhotoDecoder.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// An unset and an empty HOME are treated alike.
std::string home() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : "/";
}

// The value of XDG_PICTURES_DIR in user-dirs.dirs: a quoted absolute path or one that starts
// with $HOME.
std::string configuredPictures() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string file = (config && *config ? std::string(config) : home() + "/.config") + "/user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // Cuts the five characters of $HOME: with HOME=/home/u, "$HOME/Photos" becomes
        // /home/u/Photos.
        if (value.rfind("$HOME", 0) == 0) value = home() + value.substr(5);
        // A relative or empty value counts as not configured, so the caller takes its default.
        if (value.empty() || value.front() != '/') return {};
        return value;
    }
    return {};
}

bool hidden(const fs::path& p) {
    std::string name = p.filename().string();
    return !name.empty() && name.front() == '.';
}

// Adds the folder's own album before going into its subfolders, so a root with photos comes first.
// The root has depth 0; a maxDepth of 0 scans it alone.
void scanFolder(const fs::path& root, const fs::path& folder, int depth, int maxDepth,
                std::vector<PhotoAlbum>& albums) {
    std::error_code ec;
    std::vector<fs::path> files, folders;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (hidden(p)) continue;
        std::error_code kind;
        // Links to folders could lead back up the tree and repeat albums. Links to files still
        // pass, because is_regular_file() follows them.
        if (it->is_symlink(kind) && it->is_directory(kind)) continue;
        if (it->is_directory(kind))
            folders.push_back(p);
        else if (it->is_regular_file(kind))
            files.push_back(p);
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    PhotoAlbum album;
    album.path = folder.string();
    std::string relative = folder.lexically_relative(root).string();
    album.title = relative == "." ? root.filename().string() : relative;
    for (auto& f : files) {
        if (PhotoDecoder::looksLikePhoto(f.string()))
            album.files.push_back(f.string());
        else
            PhotoLibrary::reportSkipped(f.string(), "not a JPEG or PNG file");
    }
    if (!album.files.empty()) albums.push_back(std::move(album));
    if (depth >= maxDepth) return;
    for (auto& sub : folders) scanFolder(root, sub, depth + 1, maxDepth, albums);
}

}  // namespace

std::string PhotoLibrary::picturesFolder() {
    std::string configured = configuredPictures();
    return configured.empty() ? home() + "/Pictures" : configured;
}

std::vector<PhotoAlbum> PhotoLibrary::scanAlbums(const std::string& root, int maxDepth) {
    std::vector<PhotoAlbum> albums;
    fs::path top = fs::path(root).lexically_normal();
    // A trailing slash leaves an empty file name, which would give the root album no title:
    // "/home/u/Pictures/" becomes "/home/u/Pictures".
    if (top.has_filename() == false) top = top.parent_path();
    std::error_code ec;
    if (!fs::is_directory(top, ec)) return albums;
    scanFolder(top, top, 0, maxDepth, albums);
    // The root first (it is found first), the rest by path.
    if (albums.size() > 1 && albums.front().path == top.string())
        std::sort(albums.begin() + 1, albums.end(),
                  [](const PhotoAlbum& a, const PhotoAlbum& b) { return a.path < b.path; });
    else
        std::sort(albums.begin(), albums.end(),
                  [](const PhotoAlbum& a, const PhotoAlbum& b) { return a.path < b.path; });
    return albums;
}

void PhotoLibrary::reportSkipped(const std::string& path, const std::string& why) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    {
        std::lock_guard lock(mutex);
        // insert() tells whether the path is new, so test and record are one step under the lock;
        // the logging itself runs outside it.
        if (!reported.insert(path).second) return;
    }
    log("Photo skipped, {}: {}", why, path);
}

}  // namespace platform
