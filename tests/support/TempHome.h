#pragma once

#include <string>

// Points KESTROVA_HOME at a fresh temporary folder for the life of the object,
// so that the documents folder (and the settings file in it) is the test's own.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return path_; }
    std::string documents() const { return path_ + "/Documents"; }

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};
