// A clipboard owner that plays the cases a reader must survive, in plain Xlib.
//
//   clipowner --ready FILE [--text TEXT | --bytes N] [--target NAME]... [--incr] [--chunk N]
//             [--delay SECONDS] [--stall-after N] [--exit-after N] [--silent] [--refuse]
//             [--announce N] [--lifetime SECONDS]
//
// It owns CLIPBOARD, then writes FILE. TARGETS lists the targets (UTF8_STRING when none is
// given); each of them gives the content: TEXT, or N bytes of a repeated pattern. Content
// larger than one chunk (or any, with --incr) goes by INCR, one chunk per deletion of the
// property, each --delay seconds after the deletion; --announce gives another size in the INCR
// announcement than the one that follows. --stall-after N sends N chunks and then
// nothing more; --exit-after N quits after N chunks. --silent answers no request, --refuse
// answers every content request with a refusal. Every new request starts afresh; it quits
// after --lifetime seconds (300) or on SIGTERM.
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

struct Options {
    std::string ready, text;
    size_t bytes = 0;
    bool fromText = true;
    std::vector<std::string> targets;
    bool incr = false, silent = false, refuse = false;
    size_t chunk = 256 * 1024;
    long announce = -1;
    double delay = 0, lifetime = 300;
    long stallAfter = -1, exitAfter = -1;
};

// A transfer by INCR under way.
struct Incr {
    Window requestor = 0;
    Atom property = 0, type = 0;
    size_t sent = 0;
    long chunks = 0;
    bool active = false, ended = false;
};

Options options;
Display* display;
Window window;
Incr incr;

size_t contentSize() {
    return options.fromText ? options.text.size() : options.bytes;
}

// Bytes [from, from + n) of the content.
std::vector<unsigned char> contentPart(size_t from, size_t n) {
    std::vector<unsigned char> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] =
            options.fromText ? options.text[from + i] : static_cast<unsigned char>('a' + (from + i) % 26);
    return out;
}

// A requestor that went away mid-transfer makes our next write fail: that transfer is over.
int ignoreErrors(Display*, XErrorEvent*) {
    incr.active = false;
    return 0;
}

void notify(const XSelectionRequestEvent& r, Atom property) {
    XEvent e{};
    e.xselection.type = SelectionNotify;
    e.xselection.requestor = r.requestor;
    e.xselection.selection = r.selection;
    e.xselection.target = r.target;
    e.xselection.property = property;
    e.xselection.time = r.time;
    XSendEvent(display, r.requestor, False, 0, &e);
    XFlush(display);
}

void answer(const XSelectionRequestEvent& r) {
    if (options.silent) return;
    Atom property = r.property ? r.property : r.target;
    if (r.target == XInternAtom(display, "TARGETS", False)) {
        std::vector<Atom> atoms = {XInternAtom(display, "TARGETS", False)};
        for (auto& t : options.targets) atoms.push_back(XInternAtom(display, t.c_str(), False));
        XChangeProperty(display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        return notify(r, property);
    }
    bool offered = false;
    for (auto& t : options.targets) offered = offered || r.target == XInternAtom(display, t.c_str(), False);
    if (!offered || options.refuse) return notify(r, 0);
    size_t size = contentSize();
    if (!options.incr && size <= options.chunk) {
        auto all = contentPart(0, size);
        XChangeProperty(display, r.requestor, property, r.target, 8, PropModeReplace, all.data(),
                        static_cast<int>(all.size()));
        return notify(r, property);
    }
    // INCR: the size first; the chunks follow as the requestor deletes the property.
    incr = Incr{r.requestor, property, r.target, 0, 0, true, false};
    XSelectInput(display, r.requestor, PropertyChangeMask);
    long announced = options.announce >= 0 ? options.announce : static_cast<long>(size);
    XChangeProperty(display, r.requestor, property, XInternAtom(display, "INCR", False), 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&announced), 1);
    notify(r, property);
}

void nextChunk() {
    if (!incr.active || incr.ended) return;
    if (options.stallAfter >= 0 && incr.chunks >= options.stallAfter) return;
    if (options.exitAfter >= 0 && incr.chunks >= options.exitAfter) std::exit(0);
    if (options.delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(options.delay));
    size_t n = std::min(options.chunk, contentSize() - incr.sent);
    auto part = contentPart(incr.sent, n);
    // The last, empty chunk ends the transfer.
    XChangeProperty(display, incr.requestor, incr.property, incr.type, 8, PropModeReplace, part.data(),
                    static_cast<int>(n));
    XFlush(display);
    incr.sent += n;
    ++incr.chunks;
    if (n == 0) incr.ended = true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--ready")
            options.ready = value();
        else if (a == "--text")
            options.text = value();
        else if (a == "--bytes")
            options.bytes = std::stoull(value()), options.fromText = false;
        else if (a == "--target")
            options.targets.push_back(value());
        else if (a == "--incr")
            options.incr = true;
        else if (a == "--chunk")
            options.chunk = std::stoull(value());
        else if (a == "--delay")
            options.delay = std::stod(value());
        else if (a == "--stall-after")
            options.stallAfter = std::stol(value());
        else if (a == "--exit-after")
            options.exitAfter = std::stol(value());
        else if (a == "--silent")
            options.silent = true;
        else if (a == "--refuse")
            options.refuse = true;
        else if (a == "--announce")
            options.announce = std::stol(value());
        else if (a == "--lifetime")
            options.lifetime = std::stod(value());
        else
            return std::fprintf(stderr, "clipowner: unknown argument %s\n", a.c_str()), 2;
    }
    if (options.targets.empty()) options.targets = {"UTF8_STRING"};
    display = XOpenDisplay(nullptr);
    if (!display) return std::fprintf(stderr, "clipowner: no display\n"), 1;
    XSetErrorHandler(ignoreErrors);
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window)
        return std::fprintf(stderr, "clipowner: not owner\n"), 1;
    if (FILE* f = std::fopen(options.ready.c_str(), "w")) std::fclose(f);

    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.lifetime);
    while (std::chrono::steady_clock::now() < end) {
        if (XPending(display) == 0) {
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 200);
            continue;
        }
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == SelectionRequest)
            answer(e.xselectionrequest);
        else if (e.type == SelectionClear)
            return 0;
        else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete &&
                 e.xproperty.window == incr.requestor && e.xproperty.atom == incr.property)
            nextChunk();
    }
    return 0;
}
