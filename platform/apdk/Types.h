#pragma once

#include <cstdint>

// Values of HP's printer-driver kit as the application passes and reads them.
// The kit itself runs inside Debian's hpijs server (see IjsServer.h).
namespace apdk {

// Answers of the kit's operations: 0 is success, a positive value an error, a
// negative value a warning (the operation did something close to what was
// asked). Callers print them in hexadecimal.
enum DRIVER_ERROR : std::int32_t {
    NO_ERROR = 0x00,
    JOB_CANCELED = 0x01,
    // hpijs could not be started, died, or broke the IJS exchange.
    SYSTEM_ERROR = 0x02,
    ALLOCMEM_ERROR = 0x03,
    // A job or page needs a printer family, and none has been selected.
    NO_PRINTER_SELECTED = 0x04,
    // A paper code the kit has no size for.
    ILLEGAL_PAPERSIZE = 0x0B,
    // A job on a context made without an input row width.
    BAD_INPUT_WIDTH = 0x0C,
    // The output channel failed (also what ReadDeviceID answers without a device link).
    IO_ERROR = 0x20,
    // hpijs knows no family for the device name (it reads the model back as "(null)").
    UNSUPPORTED_PRINTER = 0x30,
    // The family needs HP's closed plug-in, which hpijs does not have (model reads back "").
    PLUGIN_LIBRARY_MISSING = 0x31,

    // Warnings of SetPaperSize, as hpijs reports them.
    WARN_FULL_BLEED_UNSUPPORTED = -6,
    WARN_FULL_BLEED_3SIDES = -7,
    WARN_ILLEGAL_PAPERSIZE = -8,  // the kit replaced the paper by a size it requires
};

// The kit's paper-size codes.
enum PAPER_SIZE : std::int32_t {
    LETTER = 0,
    A4 = 1,
    LEGAL = 2,
    PHOTO_SIZE = 3,
    A6 = 4,
    CARD_4x6 = 5,
    B4 = 6,
    B5 = 7,
    OUFUKU = 8,
    HAGAKI = 9,
    A6_WITH_TEAR_OFF_TAB = 10,
    A3 = 11,
    A5 = 12,
    LEDGER = 13,
    SUPERB_SIZE = 14,
    EXECUTIVE = 15,
    FLSA = 16,
    CUSTOM_SIZE = 17,
    ENVELOPE_NO_10 = 18,
    ENVELOPE_A2 = 19,
    ENVELOPE_C6 = 20,
    ENVELOPE_DL = 21,
    ENVELOPE_JPN3 = 22,
    ENVELOPE_JPN4 = 23,
    PHOTO_5x7 = 24,
    CDDVD_80 = 25,
    CDDVD_120 = 26,
    PHOTO_4x8 = 27,
    PHOTO_4x12 = 28,
    L = 29,
};

enum QUALITY_MODE : std::int32_t {
    QUALITY_NORMAL = 0,
    QUALITY_DRAFT = 1,
    QUALITY_BEST = 2,
    QUALITY_HIGHRES_PHOTO = 3,
    QUALITY_FASTDRAFT = 4,
    QUALITY_AUTO = 5,
    QUALITY_FASTNORMAL = 6,
};

enum MEDIATYPE : std::int32_t { MEDIA_PLAIN = 0 };

enum COLORMODE : std::int32_t { GREY_K = 0, GREY_CMY = 1, COLOR = 2 };

enum MEDIA_SOURCE : std::int32_t {
    sourceTrayUpper = 1,
    sourceTrayManual = 2,
    sourceTrayEnvelope = 3,
    sourceTrayLower = 4,
    sourceTrayLargeCapacity = 5,
    sourceTrayPhoto = 6,
    sourceTrayAuto = 7,
    sourceTrayCDDVD = 14,
};

enum DISPLAY_STATUS : std::int32_t {
    DISPLAY_PRINTING = 0,
    DISPLAY_PRINTING_COMPLETE = 1,
    DISPLAY_PRINTING_CANCELED = 2,
    DISPLAY_ERROR_TRAP = 3,
};

// Printer families, 0 to 34, in the kit's order (PrintContext::PrintertypeToString).
using PRINTER_TYPE = std::int32_t;
inline constexpr PRINTER_TYPE MAX_PRINTER_TYPE = 35;

}  // namespace apdk
