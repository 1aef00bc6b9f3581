/*
 * Keeps the print settings in members and mirrors them into an hpijs server, which answers the
 * questions about paper, printable area and resolution. Each operation obtains its server through
 * server(), which replaces one that has finished or broken and replays the settings into the new
 * one. Until SelectDevice succeeds, settings are merely stored; after that, changes to them are
 * sent on. Paper goes last in each replay, and the kit's verdict on it is read from the server's
 * stderr.
 */
#include "platform/apdk/PrintContext.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/apdk/IjsServer.h"
#include "platform/foundation/Log.h"

namespace apdk {

namespace {

// The kit's families in its own order of printer types.
constexpr std::array<const char*, MAX_PRINTER_TYPE> kPrinterTypes = {
    "DJ400",      "DJ540",        "DJ600",      "DJ6xx",      "DJ6xxPhoto", "DJ8xx",        "DJ850",
    "DJ890",      "DJ9xx",        "DJ9xxVIP",   "DJ630",      "AP2xxx",     "AP21xx",       "AP2560",
    "DJ350",      "DJ8x5",        "PS100",      "PS470",      "DJ3320",     "GenericVIP",   "DJ55xx",
    "OJProKx50",  "Mono Laser",   "ColorLaser", "PostScript", "DJ3600",     "DJ4100",       "DJD2600",
    "LJJetReady", "LJFastRaster", "LJZjsMono",  "LJM1005",    "LJP1XXX",    "QuickConnect", "LJZjsColor"};

// The kit's paper sizes in inches, by code, as hpijs reads them back; hpijs
// picks the code whose size lies within 0.05 inch of the size it is given.
// Codes 5 and 10 have the sizes of 3 and 4 (hpijs reports those codes), and
// the kit's 4 x 8 entry never matches (hpijs takes 4 x 8 as a custom size).
struct PaperEntry {
    PAPER_SIZE code;
    float width;
    float height;
};
// Looked up by code, not by position. CUSTOM_SIZE has no row because its size lives in custom_;
// any other code without a row is refused by SetPaperSize.
constexpr PaperEntry kPapers[] = {
    {LETTER, 8.5f, 11.0f},
    {A4, 8.27f, 11.69f},
    {LEGAL, 8.5f, 14.0f},
    {PHOTO_SIZE, 4.0f, 6.0f},
    {A6, 4.13f, 5.83f},
    {CARD_4x6, 4.0f, 6.0f},
    {B4, 10.126f, 14.342f},
    {B5, 7.17f, 10.126f},
    {OUFUKU, 5.83f, 7.87f},
    {HAGAKI, 3.94f, 5.83f},
    {A6_WITH_TEAR_OFF_TAB, 4.13f, 5.83f},
    {A3, 11.69f, 16.53f},
    {A5, 5.83f, 8.27f},
    {LEDGER, 11.0f, 17.0f},
    {SUPERB_SIZE, 13.0f, 19.0f},
    {EXECUTIVE, 7.25f, 10.5f},
    {FLSA, 8.5f, 13.0f},
    {ENVELOPE_NO_10, 4.12f, 9.5f},
    {ENVELOPE_A2, 4.37f, 5.75f},
    {ENVELOPE_C6, 4.49f, 6.38f},
    {ENVELOPE_DL, 4.33f, 8.66f},
    {ENVELOPE_JPN3, 4.72f, 9.25f},
    {ENVELOPE_JPN4, 3.54f, 8.07f},
    {PHOTO_5x7, 5.0f, 7.0f},
    {CDDVD_80, 3.3f, 3.3f},
    {CDDVD_120, 5.0f, 5.0f},
    {PHOTO_4x8, 4.0f, 8.0f},
    {PHOTO_4x12, 4.0f, 12.0f},
    {L, 3.5f, 5.0f},
};

std::optional<PrintContext::Size> parseSize(const std::string& text) {
    float w = 0, h = 0;
    char tail = 0;
    // The trailing %c catches leftovers: "8.5x11" converts two fields and passes, "8.5x11in"
    // converts three and is rejected, and "8.5" converts just one.
    if (std::sscanf(text.c_str(), "%fx%f%c", &w, &h, &tail) != 2) return std::nullopt;
    return PrintContext::Size{w, h};
}

std::string inches(PrintContext::Size s) {
    // Four decimals keep the table's sizes far inside hpijs's 0.05 inch tolerance: LETTER becomes
    // "8.5000x11.0000".
    return fmt::format("{:.4f}x{:.4f}", s.width, s.height);
}

// The kit's verdict on a paper size, which hpijs writes to its stderr before
// it answers: "warning setting paper size=%d, err=%d" or "unable to set paper
// size=%d, err=%d". No such line means the paper was set as asked.
DRIVER_ERROR paperVerdict(const std::vector<std::string>& lines, bool report) {
    // If several lines match, the last one decides. For "warning setting paper size=1, err=-8" the
    // scan starts at "1, err=-8" and the answer is -8, WARN_ILLEGAL_PAPERSIZE.
    DRIVER_ERROR answer = NO_ERROR;
    for (const auto& line : lines) {
        for (const char* key : {"warning setting paper size=", "unable to set paper size="}) {
            auto at = line.find(key);
            if (at == std::string::npos) continue;
            int size = 0, err = 0;
            if (std::sscanf(line.c_str() + at + std::strlen(key), "%d, err=%d", &size, &err) == 2) {
                answer = DRIVER_ERROR(err);
                if (report) platform::log("{}", line.substr(at));
            }
        }
    }
    return answer;
}

}  // namespace

// The unnamed third parameter, the output width, is ignored. Starting the server here shows at
// once whether hpijs can run; no family is chosen yet, so no settings are sent to it.
PrintContext::PrintContext(SystemServices* services, std::uint32_t inputPixelsPerRow, std::uint32_t,
                           PAPER_SIZE paper, QUALITY_MODE quality, MEDIATYPE media, COLORMODE color,
                           bool deviceText)
    : services_(services),
      inputWidth_(inputPixelsPerRow),
      paper_(paper),
      quality_(quality),
      media_(media),
      color_(color),
      deviceText_(deviceText) {
    if (!services_ || services_->constructor_error > 0) {
        constructor_error = SYSTEM_ERROR;
        return;
    }
    if (!server()) constructor_error = SYSTEM_ERROR;
}

PrintContext::~PrintContext() = default;

IjsServer* PrintContext::server() {
    // The pointer returned stays owned by the context and is good only until the server is
    // replaced or handed to a job, so callers fetch it anew for each operation.
    if (server_ && !server_->finished() && !server_->broken()) return server_.get();
    server_ = IjsServer::start();
    if (!server_) return nullptr;
    // A fresh server knows nothing yet: give it what this context holds.
    if (selected()) {
        server_->setParam("DeviceModel", device_);
        sendSettings(*server_);
    }
    // Messages caused by the replay are dropped, so that a later paper verdict does not pick them
    // up. A server that broke during the replay is discarded and the caller gets null.
    server_->takeStderrLines();
    if (server_->broken()) server_.reset();
    return server_.get();
}

std::unique_ptr<IjsServer> PrintContext::takeServer() {
    // Makes sure a live, configured server exists before giving it away. The move leaves server_
    // empty, which is what makes the next query start a new one; if none could be started, the job
    // receives null.
    server();
    return std::move(server_);
}

DRIVER_ERROR PrintContext::SelectDevice(const std::string& device) {
    IjsServer* s = server();
    if (!s) return SYSTEM_ERROR;
    // hpijs refuses a name it cannot place, but the read-back tells why.
    s->setParam("DeviceModel", device);
    if (s->broken()) return SYSTEM_ERROR;
    auto chosen = s->getParam("DeviceModel");
    if (!chosen) return SYSTEM_ERROR;
    // Cleared before the verdict is examined, so an unsupported name leaves the context with no
    // printer selected. The SYSTEM_ERROR returns above come earlier and keep the previous family.
    family_.clear();
    if (*chosen == "(null)") return UNSUPPORTED_PRINTER;
    if (chosen->empty()) return PLUGIN_LIBRARY_MISSING;
    // The name as asked for is kept beside the family, because server() must send that same name
    // again to a new hpijs.
    device_ = device;
    family_ = *chosen;
    // The family starts on the context's paper and print settings.
    sendSettings(*s);
    return NO_ERROR;
}

std::string PrintContext::PrinterModel() const {
    return family_;
}

std::string PrintContext::PrintertypeToString(PRINTER_TYPE type) {
    if (type < 0 || type >= MAX_PRINTER_TYPE) return {};
    return kPrinterTypes[std::size_t(type)];
}

std::optional<PrintContext::Size> PrintContext::PaperSizeInches(PAPER_SIZE size) {
    for (const auto& p : kPapers)
        if (p.code == size) return Size{p.width, p.height};
    return std::nullopt;
}

void PrintContext::sendSettings(IjsServer& s) {
    // Until SelectPrintMode has been called, the mode values given to the constructor are not
    // sent, and hpijs stays on its own defaults.
    if (modeSelected_) {
        s.setParam("Quality:Quality", std::to_string(quality_));
        s.setParam("Quality:MediaType", std::to_string(media_));
        s.setParam("Quality:ColorMode", std::to_string(color_));
    }
    if (source_) s.setParam("PS:MediaPosition", std::to_string(*source_));
    // hpijs applies print mode and tray only when it is given the paper.
    sendPaper(s, false);
    // sendPaper returns without reading stderr when a parameter is refused; this drops whatever it
    // left behind.
    s.takeStderrLines();
}

DRIVER_ERROR PrintContext::sendPaper(IjsServer& s, bool report) {
    Size size = custom_;
    if (paper_ != CUSTOM_SIZE) size = *PaperSizeInches(paper_);
    // Empties the backlog first, so the verdict below rests on lines written in answer to this
    // paper alone.
    s.takeStderrLines();
    if (!s.setParam("Quality:FullBleed", fullBleed_ ? "1" : "0") || !s.setParam("PaperSize", inches(size)))
        return SYSTEM_ERROR;
    return paperVerdict(s.takeStderrLines(), report);
}

DRIVER_ERROR PrintContext::SetPaperSize(PAPER_SIZE size, bool fullBleed) {
    if (size != CUSTOM_SIZE && !PaperSizeInches(size)) return ILLEGAL_PAPERSIZE;
    if (!selected()) return NO_PRINTER_SELECTED;
    // Fetched before paper_ changes: a server started here is replayed with the old paper, and the
    // new one then goes through sendPaper, where its verdict is seen.
    IjsServer* s = server();
    if (!s) return SYSTEM_ERROR;
    PAPER_SIZE previous = paper_;
    bool previousBleed = fullBleed_;
    paper_ = size;
    fullBleed_ = fullBleed;
    DRIVER_ERROR answer = sendPaper(*s, true);
    // Errors are positive and warnings negative. With -8 the requested paper stays recorded here,
    // while PhysicalPageSizeX and PhysicalPageSizeY read back the size the kit really holds.
    if (answer > 0) {
        // Nothing was set: keep the paper the kit had.
        paper_ = previous;
        fullBleed_ = previousBleed;
    }
    return answer;
}

DRIVER_ERROR PrintContext::SetCustomSize(float width, float height) {
    custom_ = {width, height};
    // When custom paper is not current or no printer is selected, the size is just stored. It is
    // sent once SetPaperSize picks CUSTOM_SIZE, or with the settings that follow SelectDevice.
    if (paper_ != CUSTOM_SIZE || !selected()) return NO_ERROR;
    IjsServer* s = server();
    if (!s) return SYSTEM_ERROR;
    return sendPaper(*s, true);
}

// Each call is a fresh exchange with hpijs. A dead server or an unreadable answer gives nothing,
// which the accessors below turn into 0; Job's constructor refuses a printable area of 0.
std::optional<PrintContext::Size> PrintContext::readSize(const char* key) {
    IjsServer* s = server();
    if (!s) return std::nullopt;
    auto text = s->getParam(key);
    return text ? parseSize(*text) : std::nullopt;
}

float PrintContext::PhysicalPageSizeX() {
    return readSize("PaperSize").value_or(Size{0, 0}).width;
}

float PrintContext::PhysicalPageSizeY() {
    return readSize("PaperSize").value_or(Size{0, 0}).height;
}

float PrintContext::PrintableWidth() {
    return readSize("PrintableArea").value_or(Size{0, 0}).width;
}

float PrintContext::PrintableHeight() {
    return readSize("PrintableArea").value_or(Size{0, 0}).height;
}

float PrintContext::PrintableStartX() {
    // The corner arrives in the same two-number form as a size, so width carries the x offset and
    // height the y offset: "0.125x0.5" means 0.125 inch from the left and 0.5 from the top.
    return readSize("PrintableTopLeft").value_or(Size{0, 0}).width;
}

float PrintContext::PrintableStartY() {
    return readSize("PrintableTopLeft").value_or(Size{0, 0}).height;
}

DRIVER_ERROR PrintContext::SetPixelsPerRow(std::uint32_t inputPixelsPerRow, std::uint32_t) {
    // Zero is stored as well as reported, and a Job made afterwards fails with BAD_INPUT_WIDTH. A
    // job copies the width when it is constructed, so a change here does not reach one already
    // running.
    inputWidth_ = inputPixelsPerRow;
    return inputWidth_ == 0 ? BAD_INPUT_WIDTH : NO_ERROR;
}

std::string PrintContext::Resolution() {
    IjsServer* s = server();
    auto text = s ? s->getParam("Dpi") : std::nullopt;
    return text.value_or("300x300");
}

void PrintContext::GetPrintModeSettings(QUALITY_MODE& quality, MEDIATYPE& media, COLORMODE& color,
                                        bool& deviceText) {
    // The stored values go out first and remain wherever the server gives no plain number.
    // deviceText comes from the context alone; it is not exchanged with hpijs.
    quality = quality_;
    media = media_;
    color = color_;
    deviceText = deviceText_;
    IjsServer* s = server();
    if (!s) return;
    auto read = [&](const char* key, auto& value) {
        auto text = s->getParam(key);
        int number = 0;
        char tail = 0;
        // As in parseSize, the extra %c rejects trailing text. The reference is stripped from the
        // type because an int cannot be cast to a reference to an enum.
        if (text && std::sscanf(text->c_str(), "%d%c", &number, &tail) == 1)
            value = static_cast<std::remove_reference_t<decltype(value)>>(number);
    };
    read("Quality:Quality", quality);
    read("Quality:MediaType", media);
    read("Quality:ColorMode", color);
}

DRIVER_ERROR PrintContext::SelectPrintMode(QUALITY_MODE quality, MEDIATYPE media, COLORMODE color,
                                           bool deviceText) {
    // Stored before server() is called, so that a server started by that call already receives the
    // new mode. The answer reports only a missing or broken server; a refused value does not show
    // in it.
    quality_ = quality;
    media_ = media;
    color_ = color;
    deviceText_ = deviceText;
    modeSelected_ = true;
    IjsServer* s = server();
    if (!s) return SYSTEM_ERROR;
    if (selected()) sendSettings(*s);
    return s->broken() ? SYSTEM_ERROR : NO_ERROR;
}

DRIVER_ERROR PrintContext::SetMediaSource(MEDIA_SOURCE source) {
    // Until this is first called source_ is empty and no tray is sent, leaving the choice to
    // hpijs. The whole set of settings is sent again because the tray takes effect only with the
    // paper.
    source_ = source;
    IjsServer* s = server();
    if (!s) return SYSTEM_ERROR;
    if (selected()) sendSettings(*s);
    return s->broken() ? SYSTEM_ERROR : NO_ERROR;
}

}  // namespace apdk
