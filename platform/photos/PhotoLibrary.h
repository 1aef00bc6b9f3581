#pragma once

#include <string>
#include <vector>

namespace platform {

// One folder of the pictures folder that holds photos.
struct PhotoAlbum {
    // The folder's path below the pictures folder ("Trips/2024"); the pictures folder itself
    // is named after its own folder name.
    std::string title;
    std::string path;
    // The photo files directly in the folder, by name.
    std::vector<std::string> files;
};

// The user's photo library: the pictures folder (the XDG pictures directory) with its folders
// as albums.
class PhotoLibrary {
public:
    // XDG_PICTURES_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (the file xdg-user-dir reads), else
    // ~/Pictures. Read on every call, so tests can move it.
    static std::string picturesFolder();

    // Every folder at or below `root` (not following links to folders, at most `maxDepth`
    // levels down) that holds at least one file starting like a JPEG or PNG, the root first,
    // then the others by path. Any other file is skipped with one log line, once per run.
    // Blocking: call it off the main thread.
    static std::vector<PhotoAlbum> scanAlbums(const std::string& root, int maxDepth = 8);

    // Logs "Photo skipped, <why>: <path>" the first time a path is skipped in this run.
    static void reportSkipped(const std::string& path, const std::string& why);
};

}  // namespace platform
