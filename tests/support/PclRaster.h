#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A reader of PCL raster graphics, for checking what the Gutenprint bridge
// sends: it follows the raster commands (resolution, width, height, planes,
// compression, row and plane transfers, blank-row skips, vertical cursor
// moves inside a block, as HP's laser kit places its rows) and turns each
// raster block back into dots. Compression modes 0 (uncompressed), 1 (run
// length), 2 (TIFF PackBits) and 3 (delta row) are understood. Other commands
// are skipped by their syntax.
class PclRaster {
public:
    struct Page {
        int resolution = 75;     // dots per inch
        int width = 0;           // dots per row (the declared raster width, else the widest row's)
        int declaredHeight = 0;  // rows the raster announced (0 when it did not)
        int planes = 1;
        // Each row: one packed bit row ((width + 7) / 8 bytes) per plane, most
        // significant bit first; a set bit is ink.
        std::vector<std::vector<std::vector<std::uint8_t>>> rows;
        std::vector<int> compressionModes;  // the modes this block used

        int height() const { return static_cast<int>(rows.size()); }
        bool dot(int x, int y, int plane = 0) const;
        // The box of every inked dot of a plane, in dots: left, top, right, bottom
        // (exclusive); empty (right <= left) on a blank page.
        struct Box {
            int left = 0, top = 0, right = 0, bottom = 0;
            int width() const { return right - left; }
            int height() const { return bottom - top; }
            bool empty() const { return right <= left || bottom <= top; }
        };
        Box inkBox(int plane = 0) const;
        // Rows the page is measured in: the declared height, or the rows sent.
        int extentRows() const { return declaredHeight > 0 ? declaredHeight : height(); }
    };

    // The raster blocks of a stream, one per start..end raster pair; absent
    // with the reason in error when the stream is malformed.
    static std::optional<std::vector<Page>> decode(const std::vector<std::uint8_t>& data, std::string* error);
    // The one raster block of a one-page job; absent, with the reason in error, for any other.
    static std::optional<Page> decodeOne(const std::vector<std::uint8_t>& data, std::string* error);

    struct Comparison {
        double meanError = 0;  // mean |ink - darkness| over every image pixel, 0..1
        double inkError = 0;   // the same summed, over the image's summed darkness
        double darkness = 0;   // mean darkness of the image, 0..1
        int offsetX = 0;       // the registration (in dots) that gave these figures
        int offsetY = 0;
    };
    // Compares a page with the image it was printed from, the image having been
    // stretched over the raster's whole width and extent: for each image pixel,
    // the share of inked dots in the raster cell under it against the pixel's
    // darkness (0 white .. 255 black). The engine's sampling may sit a dot or so
    // off the cell grid, so the cells are tried at every registration up to
    // maxShift dots each way and the best one answers.
    static Comparison compare(const Page& page, int imageWidth, int imageHeight,
                              const std::function<std::uint8_t(int x, int y)>& darkness, int maxShift = 2);
};
