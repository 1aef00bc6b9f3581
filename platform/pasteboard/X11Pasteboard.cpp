#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/PlistValue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/pasteboard/Pasteboard.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

using Failure = Pasteboard::Failure;
constexpr size_t MaxBytes = Pasteboard::MaxBytes;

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

// The web-archive form of an HTML document as the clipboard gave it.
std::optional<std::vector<uint8_t>> webArchiveOf(std::vector<uint8_t> html, std::string* error) {
    if (html.size() >= 2 && ((html[0] == 0xFF && html[1] == 0xFE) || (html[0] == 0xFE && html[1] == 0xFF))) {
        std::string utf8 = utf16ToUtf8(html);
        html.assign(utf8.begin(), utf8.end());
    }
    while (!html.empty() && html.back() == 0) html.pop_back();
    PlistDictionary resource{{"WebResourceData", PlistValue(Data(std::move(html)))},
                             {"WebResourceMIMEType", PlistValue("text/html")},
                             {"WebResourceTextEncodingName", PlistValue("UTF-8")},
                             {"WebResourceURL", PlistValue("")}};
    PlistDictionary archive{{"WebMainResource", PlistValue(resource)}};
    return plist::toBinary(PlistValue(archive), error);
}

// The targets that give each type, best first; STRING and text/plain are Latin-1.
const std::vector<std::string> TextTargets = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING",
                                              "text/plain"};
const std::vector<std::string> WebTargets = {"text/html"};
// Targets every owner answers that say nothing about what it holds.
const std::vector<std::string> MetaTargets = {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE"};

bool contains(const std::vector<std::string>& list, const std::string& name) {
    for (auto& n : list)
        if (n == name) return true;
    return false;
}

// Xlib hands every protocol error of the process to one handler, and the window's
// own ends the program on any: asking about a window or an atom of another program,
// which may be gone or made up, must not.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) {
        display_ = display;
        failed_ = false;
        previous_ = XSetErrorHandler(&note);
    }
    // An error came while it was set (requests that answer nothing need an XSync first).
    bool failed() const { return failed_; }
    ~ErrorTrap() {
        XSetErrorHandler(previous_);
        display_ = nullptr;
    }

private:
    static int note(Display* d, XErrorEvent* e) {
        if (d == display_) {
            failed_ = true;
            return 0;
        }
        return previous_ ? previous_(d, e) : 0;
    }
    static inline Display* display_ = nullptr;
    static inline XErrorHandler previous_ = nullptr;
    static inline bool failed_ = false;
};

// One read of the CLIPBOARD selection on a connection of its own (the window's event
// stream is never touched): TARGETS, then each type asked for, whole or in INCR pieces.
// It never waits; whoever drives it feeds it the connection's events and the deadline.
class Transfer {
public:
    explicit Transfer(std::vector<std::string> types) : asked_(std::move(types)) {}
    ~Transfer() { close(); }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Opens the connection and asks for TARGETS; may end at once (no display, no owner).
    void begin() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) {
            const char* name = std::getenv("DISPLAY");
            return fail(Failure::Unreachable,
                        fmt::format("cannot open the display \"{}\"", name ? name : ""));
        }
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
        clipboard_ = atom("CLIPBOARD");
        property_ = atom("KESTROVA_CLIPBOARD");
        incrType_ = atom("INCR");
        owner_ = XGetSelectionOwner(display_, clipboard_);
        if (owner_ == 0) return end();
        // The owner's end is heard at once (its window goes with it), rather than found at the deadline.
        {
            ErrorTrap trap(display_);
            XSelectInput(display_, owner_, StructureNotifyMask);
            XSync(display_, False);
            // Gone already: the clipboard is empty now.
            if (trap.failed()) return end();
        }
        ask("TARGETS");
        // The round trips above may have queued events that the connection's descriptor no longer shows.
        handleEvents();
    }

    // Takes every event the connection holds.
    void handleEvents() {
        while (display_ && !finished_ && XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == SelectionNotify)
                selectionNotified(e.xselection);
            else if (e.type == PropertyNotify)
                propertyChanged(e.xproperty);
            else if (e.type == DestroyNotify && e.xdestroywindow.window == owner_)
                fail(Failure::OwnerGone,
                     fmt::format("the owner quit while sending {} ({} bytes had come)", target_, received_));
        }
    }

    // The read's deadline has passed.
    void expire() {
        if (finished_) return;
        if (inPieces_)
            fail(Failure::TooSlow, fmt::format("{} bytes of {} had come in pieces after {} s, and no end",
                                               received_, target_, Pasteboard::ReadDeadline));
        else
            fail(Failure::NoAnswer, fmt::format("the owner did not answer a request for {} within {} s",
                                                target_, Pasteboard::ReadDeadline));
    }

    bool finished() const { return finished_; }
    int fd() const { return display_ ? ConnectionNumber(display_) : -1; }
    Pasteboard::Contents takeResult() { return std::move(result_); }

    // Destroys the window, which also tells an owner in the middle of a transfer to stop.
    void close() {
        if (!display_) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
        display_ = nullptr;
    }

private:
    // One type asked for and offered, with the targets left to try for it.
    struct Piece {
        std::string type;
        std::vector<std::string> targets;
    };
    // What the property holds now.
    struct Property {
        Atom type = 0;
        int format = 0;
        size_t size = 0;  // bytes
    };

    Atom atom(const std::string& name) { return XInternAtom(display_, name.c_str(), False); }

    void ask(const std::string& target) {
        target_ = target;
        inPieces_ = false;
        received_ = 0;
        gathered_.clear();
        XDeleteProperty(display_, window_, property_);
        XConvertSelection(display_, clipboard_, atom(target), property_, window_, CurrentTime);
        XFlush(display_);
    }

    Property peek() {
        Property p;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, property_, 0, 0, False, AnyPropertyType, &p.type, &p.format,
                               &items, &after, &data) == Success) {
            p.size = after;
            if (data) XFree(data);
        }
        return p;
    }

    // The whole value, deleted as it is read (which asks an INCR owner for the next piece).
    // Format 32 items come as longs; they are kept as 32-bit values.
    std::vector<uint8_t> take(const Property& p) {
        std::vector<uint8_t> out;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        long length = static_cast<long>((p.size + 3) / 4);
        if (XGetWindowProperty(display_, window_, property_, 0, length, True, AnyPropertyType, &type, &format,
                               &items, &after, &data) != Success)
            return out;
        if (data) {
            if (format == 32) {
                for (unsigned long i = 0; i < items; ++i) {
                    uint32_t v = static_cast<uint32_t>(reinterpret_cast<long*>(data)[i]);
                    out.insert(out.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
                }
            } else {
                out.assign(data, data + items * static_cast<size_t>(format / 8));
            }
            XFree(data);
        }
        return out;
    }

    void selectionNotified(const XSelectionEvent& e) {
        if (e.requestor != window_ || e.selection != clipboard_ || inPieces_) return;
        Property p = e.property == 0 ? Property{} : peek();
        if (p.type == 0) return refused();
        if (p.type == incrType_) {
            // Taking the announcement starts the transfer; its value is at least the size to come.
            auto announced = take(p);
            uint32_t size = 0;
            if (announced.size() >= 4) std::memcpy(&size, announced.data(), 4);
            if (size > MaxBytes)
                return fail(Failure::TooLarge,
                            fmt::format("the owner offers {} bytes of {} in pieces, over {}", size, target_,
                                        MaxBytes));
            inPieces_ = true;
            return;
        }
        if (p.size > MaxBytes)
            return fail(Failure::TooLarge, fmt::format("{} bytes of {}, over {}", p.size, target_, MaxBytes));
        received_ = p.size;
        arrived(take(p), p.format);
    }

    void propertyChanged(const XPropertyEvent& e) {
        if (!inPieces_ || e.window != window_ || e.atom != property_ || e.state != PropertyNewValue) return;
        Property p = peek();
        if (received_ + p.size > MaxBytes)
            return fail(Failure::TooLarge,
                        fmt::format("more than {} bytes of {} came in pieces", MaxBytes, target_));
        auto piece = take(p);
        if (!piece.empty()) {
            received_ += piece.size();
            if (pieceFormat_ == 0) pieceFormat_ = p.format;
            gathered_.insert(gathered_.end(), piece.begin(), piece.end());
            return;
        }
        // An empty piece is the end.
        inPieces_ = false;
        int format = pieceFormat_;
        pieceFormat_ = 0;
        arrived(std::exchange(gathered_, {}), format);
    }

    // What one request brought.
    void arrived(std::vector<uint8_t> bytes, int format) {
        if (target_ == "TARGETS") return targetsArrived(bytes, format);
        auto& piece = pieces_.front();
        if (piece.type == Pasteboard::TextType) {
            if (target_ == "STRING" || target_ == "text/plain") {
                std::string utf8 = latin1ToUtf8(bytes);
                bytes.assign(utf8.begin(), utf8.end());
            }
            result_.data[piece.type] = std::move(bytes);
        } else {
            std::string error;
            auto archive = webArchiveOf(std::move(bytes), &error);
            if (!archive)
                return fail(Failure::Unconvertible, "the web content could not be wrapped: " + error);
            result_.data[piece.type] = std::move(*archive);
        }
        pieces_.erase(pieces_.begin());
        next();
    }

    void targetsArrived(const std::vector<uint8_t>& bytes, int format) {
        if (format != 32)
            return fail(Failure::Unconvertible, fmt::format("TARGETS came as format {}", format));
        std::vector<Atom> atoms;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            uint32_t a;
            std::memcpy(&a, bytes.data() + i, 4);
            atoms.push_back(a);
        }
        std::vector<std::string> names = namesOf(atoms);
        auto offered = [&](const std::vector<std::string>& targets) {
            std::vector<std::string> out;
            for (auto& t : targets)
                if (contains(names, t)) out.push_back(t);
            return out;
        };
        std::vector<Piece> pieces;
        for (auto& [type, targets] : {std::pair{std::string(Pasteboard::WebArchiveType), offered(WebTargets)},
                                      std::pair{std::string(Pasteboard::TextType), offered(TextTargets)}}) {
            if (targets.empty()) continue;
            result_.types.push_back(type);
            if (contains(asked_, type)) pieces.push_back({type, targets});
        }
        if (pieces.empty() && !asked_.empty()) {
            std::string others;
            for (auto& n : names)
                if (!contains(MetaTargets, n)) others += (others.empty() ? "" : ", ") + n;
            // Nothing but the targets every owner answers: an owner that holds nothing.
            if (!others.empty()) return fail(Failure::Unconvertible, "the owner offers only " + others);
        }
        // Some owners answer any target with whatever they hold: ask only for what they offer.
        pieces_ = std::move(pieces);
        next();
    }

    // Names of atoms the owner sent; one that does not exist has none.
    std::vector<std::string> namesOf(std::vector<Atom>& atoms) {
        std::vector<std::string> names;
        if (atoms.empty()) return names;
        std::vector<char*> got(atoms.size(), nullptr);
        {
            ErrorTrap trap(display_);
            XGetAtomNames(display_, atoms.data(), static_cast<int>(atoms.size()), got.data());
        }
        for (char* n : got) {
            names.push_back(n ? n : "");
            if (n) XFree(n);
        }
        return names;
    }

    // The owner said no to the target: the next one for the same type, else the next type.
    void refused() {
        if (target_ == "TARGETS") return fail(Failure::Unconvertible, "the owner refused TARGETS");
        refusals_ += (refusals_.empty() ? "" : ", ") + target_;
        auto& piece = pieces_.front();
        piece.targets.erase(piece.targets.begin());
        if (piece.targets.empty()) pieces_.erase(pieces_.begin());
        next();
    }

    // Asks for the next type, or ends.
    void next() {
        if (!pieces_.empty()) return ask(pieces_.front().targets.front());
        if (result_.data.empty() && !refusals_.empty())
            return fail(Failure::Unconvertible, "the owner refused " + refusals_);
        end();
    }

    void fail(Failure failure, std::string detail) {
        result_ = Pasteboard::Contents{};
        result_.failure = failure;
        result_.detail = std::move(detail);
        finished_ = true;
    }
    void end() { finished_ = true; }

    std::vector<std::string> asked_;
    Display* display_ = nullptr;
    Window window_ = 0;
    Window owner_ = 0;
    Atom clipboard_ = 0, property_ = 0, incrType_ = 0;
    // The request under way: its target, whether it comes in pieces and what has come.
    std::string target_;
    bool inPieces_ = false;
    size_t received_ = 0;
    int pieceFormat_ = 0;
    std::vector<uint8_t> gathered_;
    // The types still to ask for (the front one is under way), and what was refused.
    std::vector<Piece> pieces_;
    std::string refusals_;
    Pasteboard::Contents result_;
    bool finished_ = false;
};

// A read driven by the main run loop: the connection is one of its sources, the
// deadline one of its timers.
class LoopRead : public std::enable_shared_from_this<LoopRead> {
public:
    LoopRead(std::vector<std::string> types, Pasteboard::ReadCallback done)
        : transfer_(std::make_unique<Transfer>(std::move(types))), done_(std::move(done)) {}
    ~LoopRead() { detach(); }

    void start() {
        std::weak_ptr<LoopRead> weak = weak_from_this();
        auto& loop = RunLoop::main();
        transfer_->begin();
        if (transfer_->finished()) {
            // Known at once (no display, no owner): still answered from the loop.
            loop.perform([weak] {
                if (auto self = weak.lock()) self->finish();
            });
            return;
        }
        source_ = loop.addSource(transfer_->fd(), POLLIN, [weak](short) {
            if (auto self = weak.lock()) self->pump();
        });
        timer_ = loop.performAfter(Pasteboard::ReadDeadline, [weak] {
            if (auto self = weak.lock()) {
                self->timer_ = 0;
                if (self->transfer_) self->transfer_->expire();
                self->finish();
            }
        });
    }

    // Its owner has let go: nothing more is done and nothing reported.
    void cancel() {
        detach();
        done_ = nullptr;
    }

private:
    void pump() {
        if (!transfer_) return;
        transfer_->handleEvents();
        if (transfer_->finished()) finish();
    }
    void finish() {
        if (!transfer_) return;
        auto contents = transfer_->takeResult();
        detach();
        if (auto done = std::exchange(done_, nullptr)) done(std::move(contents));
    }
    // Out of the loop before the connection closes, so that the loop never polls a closed descriptor.
    void detach() {
        auto& loop = RunLoop::main();
        if (source_) loop.removeSource(source_);
        if (timer_) loop.cancel(timer_);
        source_ = timer_ = 0;
        transfer_.reset();
    }

    std::unique_ptr<Transfer> transfer_;
    Pasteboard::ReadCallback done_;
    RunLoop::Id source_ = 0, timer_ = 0;
};

class LoopReadHandle : public Pasteboard::Read {
public:
    explicit LoopReadHandle(std::shared_ptr<LoopRead> read) : read_(std::move(read)) {}
    ~LoopReadHandle() override { read_->cancel(); }

private:
    std::shared_ptr<LoopRead> read_;
};

// The same read, waited for on the calling thread.
Pasteboard::Contents readNow(std::vector<std::string> types) {
    Transfer transfer(std::move(types));
    transfer.begin();
    auto deadline = RunLoop::Clock::now() + RunLoop::toDuration(Pasteboard::ReadDeadline);
    while (!transfer.finished()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - RunLoop::Clock::now()).count();
        if (left <= 0) {
            transfer.expire();
            break;
        }
        pollfd p{transfer.fd(), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
        transfer.handleEvents();
    }
    return transfer.takeResult();
}

std::optional<std::vector<uint8_t>> dataOf(Pasteboard::Contents contents, const std::string& type) {
    auto it = contents.data.find(type);
    if (it == contents.data.end()) return std::nullopt;
    return std::move(it->second);
}

}  // namespace

std::unique_ptr<Pasteboard::Read> X11Pasteboard::read(std::vector<std::string> types, ReadCallback done) {
    auto read = std::make_shared<LoopRead>(std::move(types), std::move(done));
    read->start();
    return std::make_unique<LoopReadHandle>(std::move(read));
}

std::vector<std::string> X11Pasteboard::pasteboardTypes() {
    return readNow({}).types;
}

std::optional<std::vector<uint8_t>> X11Pasteboard::dataForPasteboardType(const std::string& type) {
    return dataOf(readNow({type}), type);
}

std::optional<std::string> X11Pasteboard::string() {
    auto text = dataOf(readNow({TextType}), TextType);
    if (!text) return std::nullopt;
    return std::string(text->begin(), text->end());
}

}  // namespace platform
