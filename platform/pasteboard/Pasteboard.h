#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The general pasteboard: what another program put on the clipboard, by type.
// Plain text is offered as TextType. HTML (text/html on the X11 clipboard) is
// offered as WebArchiveType: a binary property list whose "WebMainResource"
// dictionary holds the document's bytes under "WebResourceData".
class Pasteboard {
public:
    static constexpr const char* TextType = "public.utf8-plain-text";
    static constexpr const char* WebArchiveType = "Apple Web Archive pasteboard type";

    virtual ~Pasteboard() = default;

    // The pasteboard every screen reads: the X11 clipboard, unless a test has
    // put another in its place.
    static Pasteboard& generalPasteboard();
    // Replaces the general pasteboard (tests: an in-memory one); nullptr puts
    // the X11 clipboard back.
    static void setGeneralPasteboard(std::shared_ptr<Pasteboard> pasteboard);

    // The types offered now, most specific first.
    virtual std::vector<std::string> pasteboardTypes() = 0;
    // The data of one type, or nothing when it is not offered.
    virtual std::optional<std::vector<uint8_t>> dataForPasteboardType(const std::string& type) = 0;
    // The plain text, or nothing when there is none.
    virtual std::optional<std::string> string() = 0;
};

// The X11 clipboard (the CLIPBOARD selection of the display in DISPLAY), asked afresh
// by every call on a private connection of its own; empty without a display or an owner.
class X11Pasteboard : public Pasteboard {
public:
    std::vector<std::string> pasteboardTypes() override;
    std::optional<std::vector<uint8_t>> dataForPasteboardType(const std::string& type) override;
    std::optional<std::string> string() override;
};

// A pasteboard held in memory, for tests.
class MemoryPasteboard : public Pasteboard {
public:
    void setData(const std::string& type, std::vector<uint8_t> data);
    void setString(const std::string& text);
    void clear() { items_.clear(); }

    std::vector<std::string> pasteboardTypes() override;
    std::optional<std::vector<uint8_t>> dataForPasteboardType(const std::string& type) override;
    std::optional<std::string> string() override;

private:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> items_;
};

}  // namespace platform
