// The kit layer against Debian's hpijs: device selection, the kit's paper
// answers, and whole pages with their framing and row counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/apdk/Job.h"
#include "platform/apdk/PrintContext.h"
#include "platform/apdk/SystemServices.h"
#include "platform/foundation/Log.h"

using namespace apdk;

namespace {

// Services that keep every byte the kit sends, and the threads it came on.
class RecordingServices : public SystemServices {
public:
    std::vector<std::uint8_t> data;
    std::vector<std::thread::id> threads;
    int allocations = 0;

    void DisplayPrinterStatus(DISPLAY_STATUS) override {}
    DRIVER_ERROR BusyWait(std::uint32_t) override { return NO_ERROR; }
    DRIVER_ERROR ReadDeviceID(std::uint8_t*, int) override { return IO_ERROR; }
    std::uint8_t* AllocMem(int size) override {
        ++allocations;
        return new (std::nothrow) std::uint8_t[std::size_t(size)];
    }
    void FreeMem(std::uint8_t* buffer) override {
        --allocations;
        delete[] buffer;
    }
    bool GetStatusInfo(std::uint8_t*) override { return false; }
    DRIVER_ERROR ToDevice(const std::uint8_t* buffer, std::uint32_t* count) override {
        data.insert(data.end(), buffer, buffer + *count);
        threads.push_back(std::this_thread::get_id());
        *count = 0;
        return NO_ERROR;
    }
    DRIVER_ERROR FromDevice(std::uint8_t*, std::uint32_t* count) override {
        *count = 0;
        return NO_ERROR;
    }
    std::uint32_t GetSystemTickCount() override { return 0; }
    float power(float x, float y) override { return float(std::pow(double(x), double(y))); }
};

std::string text(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t length) {
    from = std::min(from, bytes.size());
    return std::string(bytes.begin() + long(from),
                       bytes.begin() + long(std::min(bytes.size(), from + length)));
}

bool endsWith(const std::vector<std::uint8_t>& bytes, const std::string& tail) {
    return bytes.size() >= tail.size() && text(bytes, bytes.size() - tail.size(), tail.size()) == tail;
}

// PCL raster rows: ESC * b <n> W transfers.
std::size_t pclRasterRows(const std::vector<std::uint8_t>& bytes) {
    std::size_t rows = 0;
    for (std::size_t i = 0; i + 3 < bytes.size(); ++i) {
        if (bytes[i] != 0x1b || bytes[i + 1] != '*' || bytes[i + 2] != 'b') continue;
        std::size_t j = i + 3;
        while (j < bytes.size() && std::isdigit(bytes[j])) ++j;
        if (j > i + 3 && j < bytes.size() && bytes[j] == 'W') ++rows;
    }
    return rows;
}

// A page of black and white squares, row by row.
std::vector<std::uint8_t> checkerRow(std::uint32_t width, int y) {
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    for (std::uint32_t x = 0; x < width; ++x) {
        std::uint8_t v = ((x / 60 + std::uint32_t(y) / 60) % 2) ? 0 : 255;
        std::memset(&row[std::size_t(x) * 3], v, 3);
    }
    return row;
}

}  // namespace

TEST(HpKit, DeviceSelectionByFamilyOrModelAndItsFailureCodes) {
    struct Case {
        const char* device;
        DRIVER_ERROR answer;
        const char* family;
    } cases[] = {
        {"DJ9xx", NO_ERROR, "DJ9xx"},
        {"Mono Laser", NO_ERROR, "Mono Laser"},
        {"DESKJET 990", NO_ERROR, "DJ9xxVIP"},      // a model name the kit knows
        {"deskjet 990c", UNSUPPORTED_PRINTER, ""},  // model names are case-sensitive
        {"PostScript", UNSUPPORTED_PRINTER, ""},    // listed, but never selectable
        {"Some Other Printer", UNSUPPORTED_PRINTER, ""},
        {"LJZjsMono", PLUGIN_LIBRARY_MISSING, ""},  // needs HP's closed plug-in
        {"HP LaserJet P1005", PLUGIN_LIBRARY_MISSING, ""},
    };
    for (const auto& c : cases) {
        RecordingServices services;
        PrintContext context(&services, 0);
        ASSERT_EQ(context.constructor_error, NO_ERROR);
        EXPECT_EQ(context.SelectDevice(c.device), c.answer) << c.device;
        EXPECT_EQ(context.PrinterModel(), c.family) << c.device;
    }
}

TEST(HpKit, PrinterTypesAreTheKitsThirtyFiveFamilies) {
    EXPECT_EQ(PrintContext::PrintertypeToString(0), "DJ400");
    EXPECT_EQ(PrintContext::PrintertypeToString(22), "Mono Laser");
    EXPECT_EQ(PrintContext::PrintertypeToString(34), "LJZjsColor");
    EXPECT_EQ(PrintContext::PrintertypeToString(35), "");
    EXPECT_EQ(PrintContext::PrintertypeToString(-1), "");
}

TEST(HpKit, PaperAnswersAndSizesComeFromTheKit) {
    struct Case {
        const char* family;
        PAPER_SIZE paper;
        bool fullBleed;
        DRIVER_ERROR answer;
        float width, height;  // what the kit then holds
    } cases[] = {
        {"DJ9xx", A4, false, NO_ERROR, 8.27f, 11.69f},
        {"DJ9xx", A4, true, WARN_FULL_BLEED_UNSUPPORTED, 8.27f, 11.69f},  // A4 kept, with margins
        {"DJ9xx", B4, false, NO_ERROR, 10.126f, 14.342f},
        {"DJ55xx", LETTER, true, NO_ERROR, 8.6f, 11.1f},  // full bleed: the paper plus the bleed
        {"DJ55xx", A6, true, WARN_FULL_BLEED_3SIDES, 4.25f, 5.89f},
        {"PS100", LETTER, false, WARN_ILLEGAL_PAPERSIZE, 4.13f, 5.83f},  // replaced by a size it needs
        {"QuickConnect", A4, false, WARN_ILLEGAL_PAPERSIZE, 5.0f, 7.0f},
        {"PS100", PHOTO_SIZE, false, NO_ERROR, 4.0f, 6.0f},
    };
    for (const auto& c : cases) {
        RecordingServices services;
        PrintContext context(&services, 0);
        ASSERT_EQ(context.SelectDevice(c.family), NO_ERROR);
        EXPECT_EQ(context.SetPaperSize(c.paper, c.fullBleed), c.answer) << c.family << " " << c.paper;
        EXPECT_NEAR(context.PhysicalPageSizeX(), c.width, 0.001) << c.family << " " << c.paper;
        EXPECT_NEAR(context.PhysicalPageSizeY(), c.height, 0.001) << c.family << " " << c.paper;
    }
}

TEST(HpKit, UnknownPaperCodeIsRefusedAndTheKitKeepsItsPaper) {
    RecordingServices services;
    PrintContext context(&services, 0);
    EXPECT_EQ(context.SetPaperSize(A4, false), NO_PRINTER_SELECTED);
    ASSERT_EQ(context.SelectDevice("DJ9xx"), NO_ERROR);
    ASSERT_EQ(context.SetPaperSize(LEGAL, false), NO_ERROR);
    EXPECT_EQ(context.SetPaperSize(PAPER_SIZE(99), false), ILLEGAL_PAPERSIZE);
    EXPECT_GT(ILLEGAL_PAPERSIZE, 0);
    EXPECT_NEAR(context.PhysicalPageSizeY(), 14.0f, 0.001);
}

TEST(HpKit, CustomSizeAndPrintModeReadBack) {
    RecordingServices services;
    PrintContext context(&services, 0);
    ASSERT_EQ(context.SelectDevice("DJ9xx"), NO_ERROR);
    context.SetPaperSize(CUSTOM_SIZE, false);
    EXPECT_EQ(context.SetCustomSize(5.9055f, 7.874f), NO_ERROR);
    EXPECT_NEAR(context.PhysicalPageSizeX(), 5.9055f, 0.0001);
    EXPECT_NEAR(context.PhysicalPageSizeY(), 7.874f, 0.0001);

    QUALITY_MODE q;
    MEDIATYPE m;
    COLORMODE c;
    bool text = true;
    context.GetPrintModeSettings(q, m, c, text);
    EXPECT_EQ(q, QUALITY_NORMAL);
    EXPECT_EQ(c, COLOR);
    EXPECT_FALSE(text);
    context.SelectPrintMode(QUALITY_BEST, MEDIA_PLAIN, COLOR, false);
    context.GetPrintModeSettings(q, m, c, text);
    EXPECT_EQ(q, QUALITY_BEST);
    EXPECT_EQ(c, COLOR);
    // The kit takes the mode that fits best: this family has grey from
    // colour inks in draft only.
    context.SelectPrintMode(QUALITY_BEST, MEDIA_PLAIN, GREY_CMY, false);
    context.GetPrintModeSettings(q, m, c, text);
    EXPECT_EQ(q, QUALITY_DRAFT);
    EXPECT_EQ(c, GREY_CMY);
}

TEST(HpKit, JobNeedsAFamilyAndARowWidth) {
    RecordingServices services;
    PrintContext noFamily(&services, 100);
    Job a(&noFamily);
    EXPECT_EQ(a.constructor_error, NO_PRINTER_SELECTED);

    PrintContext noWidth(&services, 0);
    ASSERT_EQ(noWidth.SelectDevice("DJ9xx"), NO_ERROR);
    Job b(&noWidth);
    EXPECT_EQ(b.constructor_error, BAD_INPUT_WIDTH);
    EXPECT_EQ(b.SendRasters(nullptr), BAD_INPUT_WIDTH);
}

// One letter page of checkers through each kind of family: the data carries
// the kit's job framing and reaches the services on this thread, and the
// declared rows fill the printable height (counted where the data is PCL
// raster rows).
TEST(HpKit, LetterPageThroughDeskJetAndLaserJetFamilies) {
    // hpijs would try to talk to this device if it saw it.
    setenv("DEVICE_URI", "hp:/net/Officejet?ip=127.0.0.1", 1);
    struct Case {
        const char* family;
        std::string start;     // what the data starts with, after leading NULs
        std::string language;  // the PJL language switch, if any
        int rasterDpi;         // vertical resolution of its PCL raster rows; 0: not counted
    } cases[] = {
        {"DJ9xxVIP",
         "\x1b"
         "E\x1b%-12345X@PJL",
         "@PJL ENTER LANGUAGE=PCL3GUI", 0},
        {"DJ9xx",
         "\x1b"
         "E",
         "", 0},
        {"Mono Laser", "\x1b%-12345X@PJL", "@PJL ENTER LANGUAGE=PCL\r\n", 600},
        {"LJJetReady", "\x1b%-12345X@PJL", "@PJL ENTER LANGUAGE=PCLXL", 0},
    };
    const std::uint32_t width = 1020;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        RecordingServices services;
        float printableHeight = 0;
        std::size_t handedDuringPage = 0;
        {
            PrintContext context(&services, width);
            ASSERT_EQ(context.SelectDevice(c.family), NO_ERROR);
            ASSERT_LE(context.SetPaperSize(LETTER, false), NO_ERROR);
            printableHeight = context.PrintableHeight();
            Job job(&context);
            ASSERT_EQ(job.constructor_error, NO_ERROR);
            int rows = job.RowsPerPage();
            EXPECT_EQ(rows, int(printableHeight * float(width) / context.PrintableWidth()));
            for (int y = 0; y < rows; ++y) ASSERT_EQ(job.SendRasters(checkerRow(width, y).data()), NO_ERROR);
            ASSERT_EQ(job.NewPage(), NO_ERROR);
            handedDuringPage = services.data.size();
        }
        ASSERT_GT(services.data.size(), 1000u);
        EXPECT_GT(services.threads.size(), 1u);
        EXPECT_GT(handedDuringPage, 0u) << "nothing handed over before the job ended";
        auto first =
            std::find_if(services.data.begin(), services.data.end(), [](std::uint8_t b) { return b != 0; });
        std::size_t at = std::size_t(first - services.data.begin());
        EXPECT_EQ(text(services.data, at, c.start.size()), c.start);
        std::string all(services.data.begin(), services.data.end());
        if (!c.language.empty()) {
            EXPECT_NE(all.find(c.language), std::string::npos);
        }
        EXPECT_TRUE(endsWith(services.data, "\x1b%-12345X")) << "the job is not closed";
        if (c.rasterDpi) {
            double expected = double(printableHeight) * c.rasterDpi;
            EXPECT_NEAR(double(pclRasterRows(services.data)), expected, expected * 0.01);
        }
        for (auto id : services.threads) {
            EXPECT_EQ(id, std::this_thread::get_id());
        }
        EXPECT_EQ(services.allocations, 0);
    }
    unsetenv("DEVICE_URI");
}

// A job that ends after a few rows still ejects a whole page: hpijs was told
// the page's height, and the layer fills the rest with white, exactly as if
// the white rows had been sent.
TEST(HpKit, JobEndingEarlyIsPaddedToAWholePage) {
    const std::uint32_t width = 1020;
    std::vector<std::uint8_t> padded, sent;
    int pageRows = 0;
    for (bool sendWhite : {false, true}) {
        RecordingServices services;
        {
            PrintContext context(&services, width);
            ASSERT_EQ(context.SelectDevice("Mono Laser"), NO_ERROR);
            Job job(&context);
            ASSERT_EQ(job.constructor_error, NO_ERROR);
            pageRows = job.RowsPerPage();
            for (int y = 0; y < 10; ++y) ASSERT_EQ(job.SendRasters(checkerRow(width, y).data()), NO_ERROR);
            if (sendWhite) {
                for (int y = 10; y < pageRows; ++y) ASSERT_EQ(job.SendRasters(nullptr), NO_ERROR);
                // Rows below the page are cut, not carried to a second page.
                for (int y = 0; y < 20; ++y)
                    ASSERT_EQ(job.SendRasters(checkerRow(width, y).data()), NO_ERROR);
            }
        }
        (sendWhite ? sent : padded) = services.data;
    }
    EXPECT_GT(pageRows, 1000);
    EXPECT_TRUE(endsWith(padded, "\x1b%-12345X"));
    EXPECT_EQ(pclRasterRows(padded), pclRasterRows(sent));
    EXPECT_EQ(padded, sent);
}

// The kit's answers on paper come from hpijs's stderr; only those lines reach
// the log, never the rest of what hpijs writes there.
TEST(HpKit, OnlyTheKitsPaperAnswersReachTheLog) {
    platform::LogCapture log;
    RecordingServices services;
    PrintContext context(&services, 0);
    ASSERT_EQ(context.SelectDevice("DJ9xx"), NO_ERROR);
    EXPECT_EQ(context.SetPaperSize(A4, true), WARN_FULL_BLEED_UNSUPPORTED);
    EXPECT_TRUE(log.contains("warning setting paper size=1, err=-6"));
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("STATE:"), std::string::npos) << line;
    }
}
