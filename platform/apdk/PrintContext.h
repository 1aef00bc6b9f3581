#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/apdk/SystemServices.h"
#include "platform/apdk/Types.h"

namespace apdk {

class IjsServer;

// The kit's print settings for one printer family: which family, paper,
// print mode and tray, and the width of the rows the host will send. Each
// answer comes from hpijs: the context runs one hpijs for its queries, and a
// Job takes that server over to print (a new one is started, with the same
// settings, if the context is asked anything afterwards).
class PrintContext {
public:
    PrintContext(SystemServices* services, std::uint32_t inputPixelsPerRow = 0,
                 std::uint32_t outputPixelsPerRow = 0, PAPER_SIZE paper = LETTER,
                 QUALITY_MODE quality = QUALITY_NORMAL, MEDIATYPE media = MEDIA_PLAIN,
                 COLORMODE color = COLOR, bool deviceText = false);
    ~PrintContext();
    PrintContext(const PrintContext&) = delete;
    PrintContext& operator=(const PrintContext&) = delete;

    // Greater than 0 when the context cannot be used (SYSTEM_ERROR: hpijs did not start).
    DRIVER_ERROR constructor_error = NO_ERROR;

    // Chooses a printer family by its exact name or by a device (model) name
    // the kit knows, which is case-sensitive. UNSUPPORTED_PRINTER when the kit
    // knows no family for it, PLUGIN_LIBRARY_MISSING for a family that needs
    // HP's closed plug-in.
    DRIVER_ERROR SelectDevice(const std::string& device);
    // The chosen family's name; empty before a successful SelectDevice.
    std::string PrinterModel() const;
    // The name of printer type 0 to 34; empty for any other value.
    static std::string PrintertypeToString(PRINTER_TYPE type);

    // 0 when set as asked, a negative warning when the kit set something close
    // (WARN_ILLEGAL_PAPERSIZE: it replaced the paper), a positive error when
    // nothing was set.
    DRIVER_ERROR SetPaperSize(PAPER_SIZE size, bool fullBleed);
    // The paper's size in inches, as the kit now holds it.
    float PhysicalPageSizeX();
    float PhysicalPageSizeY();
    // The size of CUSTOM_SIZE, in inches; answers like SetPaperSize when the
    // custom paper is the current one.
    DRIVER_ERROR SetCustomSize(float width, float height);

    void GetPrintModeSettings(QUALITY_MODE& quality, MEDIATYPE& media, COLORMODE& color, bool& deviceText);
    DRIVER_ERROR SelectPrintMode(QUALITY_MODE quality, MEDIATYPE media, COLORMODE color, bool deviceText);
    DRIVER_ERROR SetMediaSource(MEDIA_SOURCE source);

    std::uint32_t InputPixelsPerRow() const { return inputWidth_; }
    // The width of the rows a job on this context takes; the kit scales them
    // to the printable width.
    DRIVER_ERROR SetPixelsPerRow(std::uint32_t inputPixelsPerRow, std::uint32_t outputPixelsPerRow = 0);
    // The printable area in inches: its size, and its top-left corner from
    // that of the paper as the kit holds it (PhysicalPageSizeX/Y, any bleed
    // included); and the kit's resolution as hpijs gives it ("300x300").
    float PrintableWidth();
    float PrintableHeight();
    float PrintableStartX();
    float PrintableStartY();
    std::string Resolution();

    SystemServices* services() const { return services_; }

    // The kit's size of a paper code in inches (CUSTOM_SIZE: absent, it has none of its own).
    struct Size {
        float width;
        float height;
    };
    static std::optional<Size> PaperSizeInches(PAPER_SIZE size);

private:
    friend class Job;
    // The server for queries, started (and given the settings so far) when
    // there is none.
    IjsServer* server();
    // Hands the server to a job; the context starts another when asked again.
    std::unique_ptr<IjsServer> takeServer();
    // Print mode, tray and paper, in the order hpijs needs.
    void sendSettings(IjsServer& server);
    DRIVER_ERROR sendPaper(IjsServer& server, bool report);
    std::optional<Size> readSize(const char* key);
    bool selected() const { return !family_.empty(); }

    SystemServices* services_;
    std::uint32_t inputWidth_;
    std::unique_ptr<IjsServer> server_;

    std::string device_;  // the name that selected the family
    std::string family_;  // the family chosen; empty: none
    PAPER_SIZE paper_;
    bool fullBleed_ = false;
    Size custom_{8.5f, 11.0f};
    QUALITY_MODE quality_;
    MEDIATYPE media_;
    COLORMODE color_;
    bool deviceText_;
    bool modeSelected_ = false;
    std::optional<MEDIA_SOURCE> source_;
};

}  // namespace apdk
