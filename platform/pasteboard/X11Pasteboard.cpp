/*
 * Answers pasteboard calls by holding a short conversation with the owner of the X11 clipboard. A
 * call opens a Selection, asks for the TARGETS list, converts to a target from that list and
 * closes the connection, so nothing is remembered between calls. A conversion is asynchronous: the
 * owner stores its answer in a property of a hidden window and an event reports it, and large
 * answers arrive piece by piece through that same property. Text ends up as UTF-8, HTML as a
 * binary property list.
 */
#include <poll.h>

#include <chrono>
#include <cstring>

#include "platform/foundation/Log.h"
#include "platform/foundation/PlistValue.h"
#include "platform/pasteboard/Pasteboard.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

// Seconds, for one wait rather than one pasteboard call: the TARGETS request, each later
// conversion and each piece of a large transfer start a fresh deadline.
constexpr double ReplyDeadline = 2.0;
// 64 << 20 is 67,108,864 bytes. A transfer in pieces that grows past this yields nothing.
constexpr size_t MaxClipboardBytes = 64u << 20;

// UTF-16 with a byte order mark (some programs offer text/html that way) as UTF-8.
std::string utf16ToUtf8(const std::vector<uint8_t>& in) {
    // The caller has already checked that the two bytes of the mark are there; FE first means the
    // high byte leads. Decoding starts after the mark, at index 2, and an odd byte at the end is
    // ignored.
    bool big = in[0] == 0xFE;
    std::string out;
    for (size_t i = 2; i + 1 < in.size(); i += 2) {
        uint32_t u = big ? (in[i] << 8 | in[i + 1]) : (in[i + 1] << 8 | in[i]);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < in.size()) {
            uint32_t lo = big ? (in[i + 2] << 8 | in[i + 3]) : (in[i + 3] << 8 | in[i + 2]);
            if (lo >= 0xDC00 && lo < 0xE000) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600, written below as F0 9F 98 80. The extra step of i passes the low half,
                // which would otherwise be decoded again on its own.
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Latin-1 bytes equal the first 256 code points, so those from 0x80 up need exactly two UTF-8
// bytes: E9 becomes C3 A9.
std::string latin1ToUtf8(const std::vector<uint8_t>& in) {
    std::string out;
    for (uint8_t c : in) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// One conversation with the X server about the CLIPBOARD selection, on a private
// connection, so that the window's own event stream is never touched.
class Selection {
public:
    // Without a display the other members stay zero. convert() and the destructor check for that;
    // atom() and name() need a connection, so callers test open() first.
    Selection() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        // SelectionNotify comes without being selected for, but the PropertyNotify events that
        // announce the pieces of a large transfer need this mask.
        XSelectInput(display_, window_, PropertyChangeMask);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        property_ = XInternAtom(display_, "KESTROVA_CLIPBOARD", False);
        incr_ = XInternAtom(display_, "INCR", False);
    }
    ~Selection() {
        if (!display_) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    bool open() const { return display_ != nullptr; }
    Atom atom(const char* name) { return XInternAtom(display_, name, False); }
    std::string name(Atom a) {
        char* n = XGetAtomName(display_, a);
        std::string s = n ? n : "";
        if (n) XFree(n);
        return s;
    }

    // The selection converted to `target`, or nothing when nobody owns it or the owner
    // refuses or does not answer in time.
    std::optional<std::vector<uint8_t>> convert(Atom target, Atom* type = nullptr) {
        if (!display_ || XGetSelectionOwner(display_, clipboard_) == 0) return std::nullopt;
        // A value left by an earlier conversion must not be read as the answer to this one.
        XDeleteProperty(display_, window_, property_);
        XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
        XFlush(display_);
        XEvent e;
        // Events that do not match are discarded, including the PropertyNotify from the owner
        // storing an INCR marker, which readIncrementally() would otherwise take for the first
        // piece.
        if (!waitFor(e, [&](XEvent& ev) {
                return ev.type == SelectionNotify && ev.xselection.requestor == window_;
            }))
            return std::nullopt;
        if (e.xselection.property == 0) return std::nullopt;
        Atom actual = 0;
        auto data = readProperty(&actual);
        if (!data) return std::nullopt;
        // The INCR type means the property held just an announcement. readProperty() has already
        // deleted it, which is the owner's signal to start sending pieces.
        if (actual == incr_) data = readIncrementally(&actual);
        if (type) *type = actual;
        return data;
    }

private:
    template <class Match>
    bool waitFor(XEvent& e, Match match) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ReplyDeadline);
        while (true) {
            // Drain Xlib's own queue before polling: events it has already read from the socket
            // would not make the socket readable again, and poll() would sleep past them.
            while (XPending(display_)) {
                XNextEvent(display_, &e);
                if (match(e)) return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, static_cast<int>(left.count()));
        }
    }

    std::optional<std::vector<uint8_t>> readProperty(Atom* type) {
        std::vector<uint8_t> out;
        // Xlib counts offset and length in units of four bytes, so one request asks for at most 4
        // MiB.
        long offset = 0;
        while (true) {
            Atom actual = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, window_, property_, offset, 1 << 20, False, AnyPropertyType,
                                   &actual, &format, &items, &after, &data) != Success)
                return std::nullopt;
            size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
            if (data) {
                if (format == 32) {
                    // Format 32 items come as longs; keep them as 32-bit values.
                    for (unsigned long i = 0; i < items; ++i) {
                        uint32_t v = static_cast<uint32_t>(reinterpret_cast<long*>(data)[i]);
                        out.insert(out.end(), reinterpret_cast<uint8_t*>(&v),
                                   reinterpret_cast<uint8_t*>(&v) + 4);
                    }
                } else {
                    out.insert(out.end(), data, data + items * unit);
                }
                XFree(data);
            }
            *type = actual;
            if (after == 0 || out.size() > MaxClipboardBytes) break;
            offset += static_cast<long>(items * (format == 32 ? 1 : unit) / 4);
        }
        // In a transfer by pieces the owner writes the next one after it sees this deletion, so it
        // has to follow the last read of the value.
        XDeleteProperty(display_, window_, property_);
        XFlush(display_);
        return out;
    }

    // Large data comes in pieces: each new value of the property is the next piece, an
    // empty one the end.
    std::optional<std::vector<uint8_t>> readIncrementally(Atom* type) {
        std::vector<uint8_t> out;
        while (out.size() <= MaxClipboardBytes) {
            XEvent e;
            // Deleting the property raises PropertyNotify as well; the state test keeps those
            // events from being counted as pieces.
            if (!waitFor(e, [&](XEvent& ev) {
                    return ev.type == PropertyNotify && ev.xproperty.atom == property_ &&
                           ev.xproperty.state == PropertyNewValue;
                }))
                return std::nullopt;
            auto piece = readProperty(type);
            if (!piece) return std::nullopt;
            if (piece->empty()) return out;
            out.insert(out.end(), piece->begin(), piece->end());
        }
        return std::nullopt;
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = 0, property_ = 0, incr_ = 0;
};

// Asks the owner what it can convert to. readProperty() packs format 32 items into four bytes,
// hence the step of 4. No answer gives an empty list, which callers treat as nothing on offer.
std::vector<std::string> targetsOf(Selection& s) {
    std::vector<std::string> names;
    Atom type = 0;
    auto data = s.convert(s.atom("TARGETS"), &type);
    if (!data) return names;
    for (size_t i = 0; i + 4 <= data->size(); i += 4) {
        uint32_t a;
        std::memcpy(&a, data->data() + i, 4);
        names.push_back(s.name(a));
    }
    return names;
}

bool has(const std::vector<std::string>& list, const std::string& name) {
    for (auto& n : list)
        if (n == name) return true;
    return false;
}

}  // namespace

std::vector<std::string> X11Pasteboard::pasteboardTypes() {
    Selection s;
    std::vector<std::string> types;
    if (!s.open()) return types;
    auto targets = targetsOf(s);
    if (has(targets, "text/html")) types.push_back(WebArchiveType);
    if (has(targets, "UTF8_STRING") || has(targets, "STRING") || has(targets, "text/plain;charset=utf-8") ||
        has(targets, "text/plain"))
        types.push_back(TextType);
    return types;
}

// Text goes through string(), which opens its own Selection. HTML is normalised before wrapping:
// UTF-16 with a mark is turned into UTF-8 to match the encoding name stored beside it, and zero
// bytes at the end are dropped.
std::optional<std::vector<uint8_t>> X11Pasteboard::dataForPasteboardType(const std::string& type) {
    if (type == TextType) {
        auto text = string();
        if (!text) return std::nullopt;
        return std::vector<uint8_t>(text->begin(), text->end());
    }
    if (type != WebArchiveType) return std::nullopt;
    Selection s;
    // Some owners answer any target with whatever they hold: ask only for what they offer.
    if (!s.open() || !has(targetsOf(s), "text/html")) return std::nullopt;
    auto html = s.convert(s.atom("text/html"));
    if (!html) return std::nullopt;
    if (html->size() >= 2 &&
        (((*html)[0] == 0xFF && (*html)[1] == 0xFE) || ((*html)[0] == 0xFE && (*html)[1] == 0xFF))) {
        std::string utf8 = utf16ToUtf8(*html);
        html->assign(utf8.begin(), utf8.end());
    }
    while (!html->empty() && html->back() == 0) html->pop_back();
    PlistDictionary resource{{"WebResourceData", PlistValue(Data(*html))},
                             {"WebResourceMIMEType", PlistValue("text/html")},
                             {"WebResourceTextEncodingName", PlistValue("UTF-8")},
                             {"WebResourceURL", PlistValue("")}};
    PlistDictionary archive{{"WebMainResource", PlistValue(resource)}};
    std::string error;
    auto bytes = plist::toBinary(PlistValue(archive), &error);
    if (!bytes) platform::log("Clipboard web content could not be wrapped: {}", error);
    return bytes;
}

// Tries UTF-8 targets before Latin-1 ones, which cannot hold text outside their 256 characters. A
// target that is listed but then refused or left unanswered falls through to the next one.
std::optional<std::string> X11Pasteboard::string() {
    Selection s;
    if (!s.open()) return std::nullopt;
    auto targets = targetsOf(s);
    for (const char* utf8Target : {"UTF8_STRING", "text/plain;charset=utf-8"})
        if (has(targets, utf8Target))
            if (auto utf8 = s.convert(s.atom(utf8Target))) return std::string(utf8->begin(), utf8->end());
    for (const char* latinTarget : {"STRING", "text/plain"})
        if (has(targets, latinTarget))
            if (auto latin = s.convert(s.atom(latinTarget))) return latin1ToUtf8(*latin);
    return std::nullopt;
}

}  // namespace platform
