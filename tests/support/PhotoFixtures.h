#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Photo files made at test time with libjpeg, libexif and cairo, so that every fixture is
// what a camera or an editor would write, never hand-made bytes.
namespace photofixtures {

// A colour per pixel, 0xRRGGBB.
using Pixels = std::function<uint32_t(int x, int y)>;

// Writes a baseline JPEG of the stored bitmap w x h. exifOrientation 1..8 adds an EXIF
// block with that orientation (0: no EXIF at all); thumbnailSide > 0 also embeds an EXIF
// thumbnail of the same shape whose longer side has that many pixels, as cameras do.
bool writeJpeg(const std::string& path, int w, int h, const Pixels& pixels, int exifOrientation = 0,
               int quality = 90, int thumbnailSide = 0);

// A JPEG of a few hundred bytes whose header claims w x h pixels (a decompression bomb).
bool writeBombJpeg(const std::string& path, int w, int h);

bool writePng(const std::string& path, int w, int h, const Pixels& pixels);

// The stored bitmap that a camera writes with EXIF orientation `code` for an upright
// picture `upright` of uw x uh: sets the stored size and answers its pixels.
Pixels storedFor(int code, int uw, int uh, Pixels upright, int& storedW, int& storedH);

// An upright test picture of w x h in four quadrants: red top-left, green top-right, blue
// bottom-left, yellow bottom-right.
Pixels quadrants(int w, int h);

// A pictures folder of the test's own: HOME and XDG_CONFIG_HOME point into `base` for the
// life of the object, with user-dirs.dirs naming base/home/<name> as the pictures directory.
class TempPictures {
public:
    TempPictures(const std::string& base, const std::string& name = "Bilder");
    ~TempPictures();
    TempPictures(const TempPictures&) = delete;
    TempPictures& operator=(const TempPictures&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string oldHome_, oldConfig_;
    bool hadHome_ = false, hadConfig_ = false;
};

// Whether two colours (0xRRGGBB, or cairo's 0xAARRGGBB, alpha ignored) are within `tolerance`
// on every channel.
bool near(uint32_t a, uint32_t b, int tolerance = 40);

}  // namespace photofixtures
