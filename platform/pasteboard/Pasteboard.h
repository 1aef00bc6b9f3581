#pragma once

#include <cstdint>
#include <functional>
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
    // One read, every piece of it, ends within this many seconds.
    static constexpr double ReadDeadline = 5.0;
    // More than this is refused, whatever the owner says it will send.
    static constexpr size_t MaxBytes = 64u << 20;

    // Why a read did not bring what the pasteboard holds.
    enum class Failure {
        Unreachable,    // no display to read a clipboard from
        NoAnswer,       // the owner did not answer a request before the deadline
        TooLarge,       // it holds more than MaxBytes
        TooSlow,        // a transfer had begun but had not ended at the deadline (stalled or dripping)
        OwnerGone,      // the owner quit in the middle of the read
        Unconvertible,  // it holds none of the types asked for, or the owner refused to give them
    };

    // What one read found: an empty `types` without a failure is an empty pasteboard.
    struct Contents {
        std::vector<std::string> types;                    // offered, most specific first
        std::map<std::string, std::vector<uint8_t>> data;  // each type asked for that came
        std::optional<Failure> failure;
        std::string detail;  // what went wrong, in a few words for the log
    };
    using ReadCallback = std::function<void(Contents)>;
    // A read under way. It belongs to whoever started it: dropping it ends the read,
    // and its callback is then never called.
    class Read {
    public:
        virtual ~Read() = default;
    };

    virtual ~Pasteboard() = default;

    // The pasteboard every screen reads: the X11 clipboard, unless a test has
    // put another in its place.
    static Pasteboard& generalPasteboard();
    // Replaces the general pasteboard (tests: an in-memory one); nullptr puts
    // the X11 clipboard back.
    static void setGeneralPasteboard(std::shared_ptr<Pasteboard> pasteboard);

    // Reads the types offered and the data of those of `types` that are offered, without
    // waiting: `done` is called on the main run loop (never inside this call) when the
    // read has ended, well or not. Main thread only.
    virtual std::unique_ptr<Read> read(std::vector<std::string> types, ReadCallback done) = 0;

    // The calls below wait for their answer (up to ReadDeadline each): for tools and tests,
    // not screens. A read that fails answers as if nothing were offered.
    // The types offered now, most specific first.
    virtual std::vector<std::string> pasteboardTypes() = 0;
    // The data of one type, or nothing when it is not offered.
    virtual std::optional<std::vector<uint8_t>> dataForPasteboardType(const std::string& type) = 0;
    // The plain text, or nothing when there is none.
    virtual std::optional<std::string> string() = 0;
};

// The X11 clipboard (the CLIPBOARD selection of the display in DISPLAY), asked afresh
// by every read on a private connection of its own; empty without an owner.
class X11Pasteboard : public Pasteboard {
public:
    std::unique_ptr<Read> read(std::vector<std::string> types, ReadCallback done) override;
    std::vector<std::string> pasteboardTypes() override;
    std::optional<std::vector<uint8_t>> dataForPasteboardType(const std::string& type) override;
    std::optional<std::string> string() override;
};

// A pasteboard held in memory, for tests. Its reads answer on the run loop's next pass.
class MemoryPasteboard : public Pasteboard {
public:
    void setData(const std::string& type, std::vector<uint8_t> data);
    void setString(const std::string& text);
    void clear() { items_.clear(); }
    // Reads end with this failure (nothing: they succeed).
    void setFailure(std::optional<Failure> failure, std::string detail = {}) {
        failure_ = failure;
        failureDetail_ = std::move(detail);
    }

    std::unique_ptr<Read> read(std::vector<std::string> types, ReadCallback done) override;
    std::vector<std::string> pasteboardTypes() override;
    std::optional<std::vector<uint8_t>> dataForPasteboardType(const std::string& type) override;
    std::optional<std::string> string() override;

private:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> items_;
    std::optional<Failure> failure_;
    std::string failureDetail_;
};

}  // namespace platform
