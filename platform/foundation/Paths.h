#pragma once

#include <string>

namespace platform {

// Where the application keeps and finds its files.
class Paths {
public:
    // The documents folder: $KESTROVA_HOME/Documents, else
    // $XDG_DATA_HOME/kestrova/Documents, else ~/.local/share/kestrova/Documents.
    // Read from the environment on every call, so tests can move it.
    static std::string documents();
    // The documents folder joined with a bare file name.
    static std::string documentsFile(const std::string& name);
    // Makes the documents folder (and its parents) when missing; answers success.
    static bool ensureDocuments();
    // The temporary folder: $TMPDIR, else /tmp.
    static std::string temporaryFolder();
    // The Resources folder next to the running executable.
    static std::string resources();
    static std::string resourceFile(const std::string& name);
    // The application's version, shown by the about screen and sent in the User-Agent.
    static std::string bundleVersion();
    // Replaces the version for this run (tests of what is built from it);
    // empty: the build's own again.
    static void setBundleVersion(const std::string& version);
};

}  // namespace platform
