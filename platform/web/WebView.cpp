#include "platform/web/WebView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Wait.h"
#include "platform/ui/Window.h"
#include "platform/web/Browser.h"

namespace platform {

namespace {

constexpr int ErrorCrashed = -1005;
constexpr int ErrorHung = -1001;
constexpr int ErrorNoEngine = -1;
constexpr double FramePumpInterval = 0.04;

// The engine's network error names, as texts for the user.
WebError errorFor(const std::string& name, bool canceled) {
    if (canceled || name == "net::ERR_ABORTED") return {WebErrorCancelled, "The load was cancelled."};
    struct Known {
        const char* name;
        int code;
        const char* text;
    };
    static const Known known[] = {
        {"net::ERR_CONNECTION_REFUSED", -102, "Could not connect to the server: the connection was refused."},
        {"net::ERR_NAME_NOT_RESOLVED", -105, "A server with the specified host name could not be found."},
        {"net::ERR_NAME_RESOLUTION_FAILED", -137,
         "A server with the specified host name could not be found."},
        {"net::ERR_INTERNET_DISCONNECTED", -106, "The Internet connection appears to be offline."},
        {"net::ERR_ADDRESS_UNREACHABLE", -109, "The server could not be reached."},
        {"net::ERR_CONNECTION_TIMED_OUT", -118, "The request timed out."},
        {"net::ERR_TIMED_OUT", -7, "The request timed out."},
        {"net::ERR_CONNECTION_RESET", -101, "The network connection was lost."},
        {"net::ERR_CONNECTION_CLOSED", -100, "The network connection was lost."},
        {"net::ERR_EMPTY_RESPONSE", -324, "The server closed the connection without sending any data."},
        {"net::ERR_UNSAFE_PORT", -312, "The address uses a port that is not allowed."},
        {"net::ERR_INVALID_URL", -300, "The address is not valid."},
        {"net::ERR_UNKNOWN_URL_SCHEME", -302, "The address uses an unsupported scheme."},
        {"net::ERR_CERT_AUTHORITY_INVALID", -202, "The server's certificate is not trusted."},
        {"net::ERR_CERT_COMMON_NAME_INVALID", -200, "The server's certificate does not match its name."},
        {"net::ERR_CERT_DATE_INVALID", -201, "The server's certificate has expired or is not yet valid."},
        {"net::ERR_SSL_PROTOCOL_ERROR", -107, "A secure connection to the server could not be made."},
        {"net::ERR_TOO_MANY_REDIRECTS", -310, "The server redirected too many times."},
    };
    for (auto& k : known)
        if (name == k.name) return {k.code, k.text};
    return {-2, "The page could not be loaded (" + name + ")."};
}

WebViewNavigationType navigationTypeFor(const std::string& reason) {
    if (reason == "anchorClick") return WebViewNavigationType::LinkClicked;
    if (reason == "formSubmissionGet" || reason == "formSubmissionPost")
        return WebViewNavigationType::FormSubmitted;
    if (reason == "reload") return WebViewNavigationType::Reload;
    return WebViewNavigationType::Other;
}

std::vector<uint8_t> base64Decode(const std::string& text) {
    static int8_t table[256];
    static bool made = false;
    if (!made) {
        for (auto& t : table) t = -1;
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
        made = true;
    }
    std::vector<uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : text) {
        int v = table[c];
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

struct PngReader {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(r->bytes->data() + r->at, length, data);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<Image> imageFromPngBase64(const std::string& data) {
    auto bytes = base64Decode(data);
    PngReader reader{&bytes};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &reader);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return std::make_shared<Image>(s);
}

}  // namespace

// The page target behind one web view, and the bookkeeping that turns the
// engine's frame events into the view's load messages.
class WebPage {
public:
    explicit WebPage(WebView& view) : view_(view) {}
    ~WebPage() {
        if (pumpTimer_) RunLoop::main().cancel(pumpTimer_);
        detach();
    }

    bool ensure();
    void detach();
    std::optional<Json> call(const std::string& method, const Json& params);
    void syncSize();
    // A page that crashed or stopped answering (also with the whole engine) stays dead
    // until the next load starts it afresh.
    bool usable() { return !crashed_ && !hung_ && ensure(); }

    void loadRequest(const UrlRequest& request);
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseUrl);
    void stopLoading();
    void reload();
    std::string evaluate(const std::string& script);
    std::shared_ptr<Image> snapshot();
    void setScreencast(bool on);
    void pumpFrame();
    void input(const std::string& method, const Json& params);
    void sendInput();
    void scheduleSizeSync();

    bool loading() const { return !loads_.empty(); }
    const std::optional<UrlRequest>& request() const { return request_; }

private:
    struct Load {
        std::string loaderId;
        bool failed = false;
        WebError error;
    };

    void onEvent(const std::string& method, const Json& params);
    // A new document starts in the frame: the load it replaces ends as cancelled.
    void startNavigation(const std::string& frameId, const std::string& loaderId);
    void startLoad(const std::string& frameId, const std::string& loaderId);
    // The page asks to go somewhere: the delegate is asked, and the document's request is held
    // until it answers.
    void askDelegate(const std::string& frameId, const std::string& url, WebViewNavigationType type);
    void answered(const std::string& frameId, int serial, bool allowed);
    void releaseRequest(const std::string& frameId);
    void forgetAsked();
    void finishLoad(const std::string& frameId);
    // Every load in progress ends with this error (a newer load, stop, a crash).
    void failAll(const WebError& error);
    void lostPage(const WebError& error);
    // A page that stopped answering, or that the user left while we waited for it.
    void giveUp(const WebError& error);
    void navigate(const std::string& url);
    // Sends a navigation command; its answer may carry the load's failure.
    void send(const std::string& method, const Json& params);

    void post(std::function<void(WebView&)> message);
    void flush();

    WebView& view_;
    std::string session_, target_, mainFrame_;
    unsigned generation_ = 0;
    int appliedW_ = -1, appliedH_ = -1;
    bool crashed_ = false, hung_ = false, screencast_ = false, sizeSyncPosted_ = false;
    // The frame pump of a view in a window.
    RunLoop::Id pumpTimer_ = 0;
    bool pumping_ = false, damaged_ = false;
    std::deque<std::pair<std::string, Json>> inputs_;
    bool inputInFlight_ = false, drawnSinceChange_ = false;
    // The navigation to an empty document before an HTML text is put in: not a load of its own.
    bool muted_ = false;
    // From our own navigation command until the engine starts it: events of the load it
    // replaced may still come in, and belong to that one.
    bool awaiting_ = false;
    int navigationSerial_ = 0;
    std::map<std::string, Load> loads_;
    // A navigation the page started itself, from the question to the delegate until its
    // document's request goes on or is given up; by frame.
    struct Asked {
        int serial = 0;
        std::string url;                      // without its fragment
        std::optional<bool> allowed;          // the delegate's answer, once given
        std::string held;                     // the paused request of the document, once it came
        std::optional<std::string> loaderId;  // the navigation's start, kept back until allowed
        bool refused = false;                 // the request was given up; its load events are not ours
    };
    std::map<std::string, Asked> asked_;
    int askSerial_ = 0;
    std::optional<UrlRequest> request_;
    // The address of the document the main frame shows.
    std::string committed_;
    std::deque<std::function<void(WebView&)>> queue_;
    bool flushPosted_ = false;
};

bool WebPage::ensure() {
    // Given up on the way (the user left while the engine or the page was being made): no
    // page to use until the next load asks for one again.
    unsigned giveUps = Wait::giveUps();
    auto givenUp = [&] {
        if (Wait::giveUps() == giveUps) return false;
        detach();
        hung_ = true;
        return true;
    };
    Browser* b = Browser::shared();
    if (!b) {
        givenUp();
        return false;
    }
    if (!session_.empty() && generation_ == Browser::generation() && !hung_) return true;
    detach();
    double timeout = view_.callTimeout();
    // Windows that pages open become navigations of the view that opened them.
    b->setHandler("", [](const std::string& method, const Json& params) {
        if (method != "Target.targetCreated") return;
        const Json& info = params.value("targetInfo", Json::object());
        if (info.value("type", "") == "page" && info.contains("openerId"))
            if (Browser* br = Browser::running())
                br->send("Target.closeTarget", {{"targetId", info.value("targetId", "")}});
    });
    auto created = b->call("Target.createTarget", {{"url", "about:blank"}, {"enableBeginFrameControl", true}},
                           "", timeout);
    if (!created || !created->contains("targetId")) return false;
    target_ = (*created)["targetId"].get<std::string>();
    auto attached = b->call("Target.attachToTarget", {{"targetId", target_}, {"flatten", true}}, "", timeout);
    if (!attached || !attached->contains("sessionId")) {
        b->send("Target.closeTarget", {{"targetId", target_}});
        target_.clear();
        return false;
    }
    session_ = (*attached)["sessionId"].get<std::string>();
    generation_ = Browser::generation();
    b->setHandler(session_,
                  [this](const std::string& method, const Json& params) { onEvent(method, params); });
    for (const char* domain : {"Page.enable", "Network.enable", "Runtime.enable"})
        b->call(domain, Json::object(), session_, timeout);
    // Documents are held before they are asked for, so that a navigation the page starts itself
    // (a link, a form, a script) can be given up when the delegate says no.
    b->call(
        "Fetch.enable",
        {{"patterns",
          Json::array({{{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}}})}},
        session_, timeout);
    // Every page behaves as the focused one: fields take the focus a click gives them
    // whichever page the engine thinks is in front.
    b->call("Emulation.setFocusEmulationEnabled", {{"enabled", true}}, session_, timeout);
    // A view shows pages and takes no files: the engine tells of each download it refuses.
    b->call("Browser.setDownloadBehavior", {{"behavior", "deny"}, {"eventsEnabled", true}}, session_,
            timeout);
    if (auto tree = b->call("Page.getFrameTree", Json::object(), session_, timeout))
        mainFrame_ = (*tree)["frameTree"]["frame"].value("id", target_);
    if (givenUp()) return false;
    appliedW_ = appliedH_ = -1;
    crashed_ = hung_ = false;
    syncSize();
    return true;
}

void WebPage::detach() {
    if (session_.empty()) return;
    if (Browser* b = Browser::running(); b && generation_ == Browser::generation()) {
        b->removeHandler(session_);
        b->failCalls(session_, "the page was closed");
        b->send("Target.closeTarget", {{"targetId", target_}});
    }
    session_.clear();
    target_.clear();
    loads_.clear();
    asked_.clear();
    // What was on its way to the page that went is never answered (the engine drops it with
    // the target): the next page's frames and input must not wait for it.
    pumping_ = inputInFlight_ = false;
    inputs_.clear();
}

std::optional<Json> WebPage::call(const std::string& method, const Json& params) {
    Browser* b = Browser::running();
    if (!b || session_.empty()) return std::nullopt;
    std::string error;
    auto result = b->call(method, params, session_, view_.callTimeout(), &error);
    if (result || crashed_ || hung_) return result;
    if (error == Browser::NoAnswerInTime) {
        platform::log("Web page gave no answer to {} in time", method);
        giveUp({ErrorHung, "The page stopped responding."});
    } else if (error == Browser::GivenUp) {
        // The user left while we waited (Cancel, Back, Stop): the page may never answer again.
        platform::log("Web page given up while waiting for {}", method);
        giveUp(errorFor("net::ERR_ABORTED", true));
    }
    return result;
}

void WebPage::giveUp(const WebError& error) {
    hung_ = true;
    lostPage(error);
    // Closed at once: a page that loops keeps its renderer busy until its target goes, and
    // the browser answers a close even then. The next load starts a page afresh.
    detach();
}

void WebPage::syncSize() {
    Size s = view_.bounds().size;
    int w = std::max(1, static_cast<int>(std::lround(s.width)));
    int h = std::max(1, static_cast<int>(std::lround(s.height)));
    if (w == appliedW_ && h == appliedH_) return;
    if (call("Emulation.setDeviceMetricsOverride",
             {{"width", w}, {"height", h}, {"deviceScaleFactor", 1}, {"mobile", false}})) {
        appliedW_ = w;
        appliedH_ = h;
    }
}

void WebPage::scheduleSizeSync() {
    if (sizeSyncPosted_ || session_.empty()) return;
    Size s = view_.bounds().size;
    int w = std::max(1, static_cast<int>(std::lround(s.width)));
    int h = std::max(1, static_cast<int>(std::lround(s.height)));
    if (w == appliedW_ && h == appliedH_) return;
    sizeSyncPosted_ = true;
    std::weak_ptr<Object> weak = view_.weak_from_this();
    RunLoop::main().perform([weak] {
        auto v = weak.lock();
        if (!v) return;
        auto& page = static_cast<WebView&>(*v).page();
        page.sizeSyncPosted_ = false;
        if (page.usable()) page.syncSize();
    });
}

void WebPage::post(std::function<void(WebView&)> message) {
    queue_.push_back(std::move(message));
    if (flushPosted_) return;
    flushPosted_ = true;
    std::weak_ptr<Object> weak = view_.weak_from_this();
    RunLoop::main().perform([weak] {
        if (auto v = weak.lock()) static_cast<WebView&>(*v).page().flush();
    });
}

void WebPage::flush() {
    flushPosted_ = false;
    // Never from inside a call that is waiting for its answer: the delegate would see the
    // view change under the caller.
    if (Browser::waitingCalls() > 0) {
        flushPosted_ = true;
        std::weak_ptr<Object> weak = view_.weak_from_this();
        RunLoop::main().performAfter(0.005, [weak] {
            if (auto v = weak.lock()) static_cast<WebView&>(*v).page().flush();
        });
        return;
    }
    auto keep = view_.shared_from_this();
    while (!queue_.empty()) {
        auto message = std::move(queue_.front());
        queue_.pop_front();
        message(view_);
    }
}

void WebPage::startLoad(const std::string& frameId, const std::string& loaderId) {
    loads_[frameId] = Load{loaderId, false, {}};
    post([](WebView& v) {
        if (auto d = v.delegate()) d->webViewDidStartLoad(v);
    });
}

void WebPage::finishLoad(const std::string& frameId) {
    auto it = loads_.find(frameId);
    if (it == loads_.end()) return;
    Load load = it->second;
    loads_.erase(it);
    if (load.failed)
        post([error = load.error](WebView& v) {
            if (auto d = v.delegate()) d->didFailLoadWithError(v, error);
        });
    else
        post([](WebView& v) {
            if (auto d = v.delegate()) d->webViewDidFinishLoad(v);
        });
}

void WebPage::failAll(const WebError& error) {
    for (auto& [frame, load] : loads_)
        if (!load.failed) {
            load.failed = true;
            load.error = error;
        }
    while (!loads_.empty()) finishLoad(loads_.begin()->first);
}

void WebPage::lostPage(const WebError& error) {
    if (auto* b = Browser::running()) b->failCalls(session_, error.localizedDescription);
    if (loads_.empty()) {
        post([error](WebView& v) {
            if (auto d = v.delegate()) d->didFailLoadWithError(v, error);
        });
        return;
    }
    failAll(error);
}

void WebPage::onEvent(const std::string& method, const Json& params) {
    auto frameOf = [&] { return params.value("frameId", std::string()); };
    if (method == "Page.frameStartedNavigating") {
        std::string type = params.value("navigationType", "");
        if (type.rfind("sameDocument", 0) == 0) return;
        std::string frame = frameOf();
        if (muted_ && frame == mainFrame_) return;
        if (auto it = asked_.find(frame); it != asked_.end() && it->second.allowed != true) {
            // Not started unless the delegate lets it.
            it->second.loaderId = params.value("loaderId", "");
            return;
        }
        startNavigation(frame, params.value("loaderId", ""));
    } else if (method == "Page.frameStartedLoading") {
        std::string frame = frameOf();
        if ((muted_ || awaiting_) && frame == mainFrame_) return;
        if (auto it = asked_.find(frame); it != asked_.end() && it->second.allowed != true) return;
        if (!loads_.count(frame)) startLoad(frame, "");
    } else if (method == "Page.frameStoppedLoading") {
        std::string frame = frameOf();
        drawnSinceChange_ = false;
        if (auto it = asked_.find(frame); it != asked_.end() && it->second.refused) {
            // The end of a navigation the delegate refused: the document shown stays.
            asked_.erase(it);
            if (!loads_.count(frame)) return;
        }
        if (muted_ && frame == mainFrame_) {
            muted_ = false;
            return;
        }
        if (awaiting_ && frame == mainFrame_) return;
        finishLoad(frame);
    } else if (method == "Network.loadingFailed") {
        std::string id = params.value("requestId", "");
        for (auto& [frame, load] : loads_)
            if (!load.loaderId.empty() && load.loaderId == id && !load.failed) {
                load.failed = true;
                load.error = errorFor(params.value("errorText", ""), params.value("canceled", false));
            }
    } else if (method == "Page.frameRequestedNavigation") {
        // Other dispositions open a window, which comes as Page.windowOpen.
        if (params.value("disposition", "currentTab") != "currentTab") return;
        askDelegate(frameOf(), params.value("url", ""), navigationTypeFor(params.value("reason", "")));
    } else if (method == "Fetch.requestPaused") {
        std::string id = params.value("requestId", "");
        std::string frame = frameOf();
        std::string url = params.value("request", Json::object()).value("url", "");
        auto it = asked_.find(frame);
        bool same = it != asked_.end() &&
                    (it->second.url == url ||
                     (it->second.loaderId && *it->second.loaderId == params.value("networkId", "")));
        if (same && it->second.held.empty() && !it->second.refused) {
            it->second.held = id;
            if (it->second.allowed) releaseRequest(frame);
            return;
        }
        // Our own loads (asked before they were sent), redirects, frames' first documents.
        if (auto* b = Browser::running()) b->send("Fetch.continueRequest", {{"requestId", id}}, session_);
    } else if (method == "Page.frameNavigated") {
        const Json& frame = params.value("frame", Json::object());
        // A document came in: whatever was asked for that frame before is over.
        if (auto it = asked_.find(frame.value("id", "")); it != asked_.end() && !it->second.refused)
            asked_.erase(it);
        if (frame.contains("parentId")) return;
        mainFrame_ = frame.value("id", mainFrame_);
        std::string url = frame.value("unreachableUrl", frame.value("url", ""));
        if (muted_ || url.rfind("chrome-error:", 0) == 0) return;
        request_ = UrlRequest(url);
        committed_ = url;
        drawnSinceChange_ = false;
    } else if (method == "Page.navigatedWithinDocument") {
        if (frameOf() == mainFrame_) {
            request_ = UrlRequest(params.value("url", ""));
            committed_ = request_->url();
        }
    } else if (method == "Browser.downloadWillBegin") {
        // A link to a file: the navigation has ended as cancelled and the document shown stays.
        if (params.value("frameId", "") != mainFrame_) return;
        if (!committed_.empty()) request_ = UrlRequest(committed_);
        UrlRequest request(params.value("url", ""));
        platform::log("Web page: download of {} not taken", request.url());
        post([request](WebView& v) {
            if (auto d = v.delegate()) d->webViewDidRefuseDownload(v, request);
        });
    } else if (method == "Page.javascriptDialogOpening") {
        // Nobody is there to answer a page's alert, confirm or prompt: accept it at once, or
        // the page (and every script call into it) would wait forever.
        if (auto* b = Browser::running())
            b->send("Page.handleJavaScriptDialog",
                    {{"accept", true}, {"promptText", params.value("defaultPrompt", "")}}, session_);
    } else if (method == "Page.windowOpen") {
        std::string url = params.value("url", "");
        if (url.empty()) return;
        // The window is not opened (it was closed as it appeared): the view goes there
        // itself, if the delegate lets it.
        UrlRequest request(url);
        post([request](WebView& v) {
            auto d = v.delegate();
            if (d && !d->shouldStartLoadWithRequest(v, request, WebViewNavigationType::Other)) return;
            auto& page = v.page();
            if (page.usable()) page.navigate(request.url());
        });
    } else if (method == "Inspector.targetCrashed") {
        platform::log("Web page renderer has crashed");
        crashed_ = true;
        lostPage({ErrorCrashed, "The web page stopped unexpectedly."});
    } else if (method == Browser::StoppedEvent) {
        // Stopped on purpose: loads in progress end as cancelled, and the next load starts a
        // page afresh.
        crashed_ = true;
        asked_.clear();
        failAll(errorFor("net::ERR_ABORTED", true));
    }
}

void WebPage::startNavigation(const std::string& frame, const std::string& loaderId) {
    if (frame == mainFrame_) awaiting_ = false;
    if (loads_.count(frame)) {
        loads_[frame].failed = true;
        loads_[frame].error = errorFor("net::ERR_ABORTED", true);
        finishLoad(frame);
    }
    startLoad(frame, loaderId);
}

void WebPage::askDelegate(const std::string& frame, const std::string& url, WebViewNavigationType type) {
    Asked& asked = asked_[frame];
    // A newer navigation of the frame replaces the one asked about before.
    if (!asked.held.empty())
        if (auto* b = Browser::running())
            b->send("Fetch.failRequest", {{"requestId", asked.held}, {"errorReason", "Aborted"}}, session_);
    asked = Asked{};
    asked.serial = ++askSerial_;
    asked.url = url.substr(0, url.find('#'));
    UrlRequest request(url);
    post([frame, serial = asked.serial, request, type](WebView& v) {
        auto d = v.delegate();
        bool allowed = !d || d->shouldStartLoadWithRequest(v, request, type);
        v.page().answered(frame, serial, allowed);
    });
}

void WebPage::answered(const std::string& frame, int serial, bool allowed) {
    auto it = asked_.find(frame);
    if (it == asked_.end() || it->second.serial != serial) return;
    it->second.allowed = allowed;
    if (allowed && it->second.loaderId) startNavigation(frame, *it->second.loaderId);
    if (!it->second.held.empty()) releaseRequest(frame);
}

void WebPage::releaseRequest(const std::string& frame) {
    auto it = asked_.find(frame);
    if (it == asked_.end() || it->second.held.empty() || !it->second.allowed) return;
    Browser* b = Browser::running();
    if (*it->second.allowed) {
        if (b) b->send("Fetch.continueRequest", {{"requestId", it->second.held}}, session_);
        asked_.erase(it);
        return;
    }
    if (b)
        b->send("Fetch.failRequest", {{"requestId", it->second.held}, {"errorReason", "Aborted"}}, session_);
    it->second.held.clear();
    it->second.refused = true;
}

// Our own navigation replaces whatever the page asked for.
void WebPage::forgetAsked() {
    Browser* b = Browser::running();
    for (auto& [frame, asked] : asked_)
        if (!asked.held.empty() && b)
            b->send("Fetch.failRequest", {{"requestId", asked.held}, {"errorReason", "Aborted"}}, session_);
    asked_.clear();
}

void WebPage::navigate(const std::string& url) {
    send("Page.navigate", {{"url", url}});
}

void WebPage::send(const std::string& method, const Json& params) {
    Browser* b = Browser::running();
    if (!b) return;
    int serial = ++navigationSerial_;
    awaiting_ = true;
    std::weak_ptr<Object> weak = view_.weak_from_this();
    b->send(method, params, session_, [weak, serial](const Json& reply) {
        auto v = weak.lock();
        if (!v) return;
        auto& page = static_cast<WebView&>(*v).page();
        // The answer to a navigation that a newer one has replaced tells nothing.
        if (serial != page.navigationSerial_) return;
        page.awaiting_ = false;
        std::string errorText;
        if (reply.contains("error"))
            errorText = "net::ERR_INVALID_URL";
        else if (reply.contains("result"))
            errorText = reply["result"].value("errorText", "");
        if (errorText.empty()) return;
        WebError error = errorFor(errorText, false);
        std::string loader = reply.contains("result") ? reply["result"].value("loaderId", "") : "";
        auto it = page.loads_.find(page.mainFrame_);
        if (it != page.loads_.end()) {
            if (!it->second.failed &&
                (it->second.loaderId.empty() || loader.empty() || it->second.loaderId == loader)) {
                it->second.failed = true;
                it->second.error = error;
            }
            return;
        }
        // A navigation the engine refused outright (an address it cannot parse) started no load.
        if (reply.contains("error"))
            page.post([error](WebView& view) {
                if (auto d = view.delegate()) d->didFailLoadWithError(view, error);
            });
    });
}

void WebPage::loadRequest(const UrlRequest& request) {
    unsigned giveUps = Wait::giveUps();
    if (!ensure()) {
        // Given up while the engine started (the user left): cancelled, not failed.
        WebError error = Wait::giveUps() != giveUps
                             ? errorFor("net::ERR_ABORTED", true)
                             : WebError{ErrorNoEngine, "The web engine could not be started."};
        post([error](WebView& v) {
            if (auto d = v.delegate()) d->didFailLoadWithError(v, error);
        });
        return;
    }
    // A page that crashed is loaded again by its next navigation; one that stopped
    // answering was replaced by ensure().
    crashed_ = false;
    syncSize();
    forgetAsked();
    failAll(errorFor("net::ERR_ABORTED", true));
    request_ = request;
    navigate(request.url());
}

void WebPage::loadHTMLString(const std::string& html, const std::optional<std::string>& baseUrl) {
    if (!ensure()) return;
    crashed_ = false;
    syncSize();
    forgetAsked();
    failAll(errorFor("net::ERR_ABORTED", true));
    // An empty document of no origin first, so that the text gets none of the previous page's.
    muted_ = true;
    call("Page.navigate", {{"url", "about:blank"}});
    auto until = RunLoop::Clock::now() + RunLoop::toDuration(std::min(2.0, view_.callTimeout()));
    auto waited = Wait::until([this] { return !muted_ || hung_; }, until);
    muted_ = false;
    if (hung_) return;
    if (waited == Wait::Result::GivenUp) {
        giveUp(errorFor("net::ERR_ABORTED", true));
        return;
    }
    std::string document = html;
    if (baseUrl && !baseUrl->empty()) {
        std::string escaped;
        for (char c : *baseUrl) escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
        document = "<base href=\"" + escaped + "\">" + html;
    }
    request_ = UrlRequest(baseUrl && !baseUrl->empty() ? *baseUrl : std::string("about:blank"));
    committed_ = request_->url();
    // Putting a text in makes no load events of its own: the view reports one load.
    std::string frame = mainFrame_;
    startLoad(frame, "");
    auto done = call("Page.setDocumentContent", {{"frameId", mainFrame_}, {"html", document}});
    if (!done && loads_.count(frame)) {
        loads_[frame].failed = true;
        loads_[frame].error = {-2, "The text could not be shown."};
    }
    finishLoad(frame);
}

void WebPage::stopLoading() {
    if (session_.empty() || generation_ != Browser::generation() || crashed_ || hung_) return;
    for (auto& [frame, load] : loads_)
        if (!load.failed) {
            load.failed = true;
            load.error = errorFor("net::ERR_ABORTED", true);
        }
    call("Page.stopLoading", Json::object());
    failAll(errorFor("net::ERR_ABORTED", true));
}

void WebPage::reload() {
    if (!request_) return;
    // A page that crashed or was given up is gone (ensure makes an empty one in its place); a
    // load stopped before its document came in left the previous document in place: either way
    // reloading means asking for the address again.
    bool gone = crashed_ || hung_;
    if (!ensure()) return;
    if (gone || committed_ != request_->url()) {
        loadRequest(*request_);
        return;
    }
    syncSize();
    forgetAsked();
    failAll(errorFor("net::ERR_ABORTED", true));
    send("Page.reload", Json::object());
}

std::string WebPage::evaluate(const std::string& script) {
    if (!usable()) return "";
    syncSize();
    auto r = call("Runtime.evaluate", {{"expression", script}, {"returnByValue", true}});
    if (!r || r->contains("exceptionDetails") || !r->contains("result")) return "";
    const Json& result = (*r)["result"];
    std::string type = result.value("type", "");
    if (type == "string") return result.value("value", "");
    if (type == "number") {
        if (result.contains("description")) return result["description"].get<std::string>();
        return result.contains("value") ? result["value"].dump() : "";
    }
    if (type == "boolean") return result.value("value", false) ? "true" : "false";
    return "";
}

std::shared_ptr<Image> WebPage::snapshot() {
    if (!usable()) return nullptr;
    syncSize();
    // One frame takes in every change made so far (scrolling, a new size), the next one
    // is drawn from it and captured.
    call("HeadlessExperimental.beginFrame", Json::object());
    // On a loaded machine the engine now and then answers a frame with damage but without
    // its picture: the next frame has it. A strip left out would print blank.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!usable()) return nullptr;
        auto r = call("HeadlessExperimental.beginFrame",
                      {{"screenshot", {{"format", "png"}, {"optimizeForSpeed", true}}}});
        if (!r) return nullptr;
        if (r->contains("screenshotData")) return imageFromPngBase64((*r)["screenshotData"].get<std::string>());
    }
    platform::log("Web page gave no picture of its frame");
    return nullptr;
}

void WebPage::setScreencast(bool on) {
    if (on == screencast_) return;
    screencast_ = on;
    if (!on) {
        RunLoop::main().cancel(pumpTimer_);
        pumpTimer_ = 0;
        return;
    }
    std::weak_ptr<Object> weak = view_.weak_from_this();
    pumpTimer_ = RunLoop::main().addRepeatingTimer(FramePumpInterval, [weak] {
        if (auto v = weak.lock()) static_cast<WebView&>(*v).page().pumpFrame();
    });
}

// While the view is in a window, a frame every pump interval; a picture of it only when
// a frame has changed something.
void WebPage::pumpFrame() {
    if (pumping_ || Browser::waitingCalls() > 0 || session_.empty() || crashed_ || hung_) return;
    Browser* b = Browser::running();
    if (!b || generation_ != Browser::generation()) return;
    pumping_ = true;
    std::weak_ptr<Object> weak = view_.weak_from_this();
    bool wantPicture = !view_.displayedFrame() || damaged_;
    damaged_ = false;
    Json params = Json::object();
    if (wantPicture) params["screenshot"] = {{"format", "png"}, {"optimizeForSpeed", true}};
    b->send("HeadlessExperimental.beginFrame", params, session_, [weak](const Json& reply) {
        auto v = weak.lock();
        if (!v) return;
        auto& page = static_cast<WebView&>(*v).page();
        page.pumping_ = false;
        const Json& result = reply.value("result", Json::object());
        if (result.value("hasDamage", false)) page.damaged_ = true;
        if (result.contains("screenshotData")) {
            page.damaged_ = false;
            if (auto image = imageFromPngBase64(result["screenshotData"].get<std::string>()))
                page.view_.setDisplayedFrame(std::move(image));
        }
    });
}

// Input goes one event at a time, each after the page has taken the one before: typing
// must not reach the page ahead of the click that chose the field.
void WebPage::input(const std::string& method, const Json& params) {
    if (!usable()) return;
    // The engine finds the target of an event in the last drawn frame: after a new
    // document there may be none yet.
    if (!drawnSinceChange_) {
        call("HeadlessExperimental.beginFrame", Json::object());
        drawnSinceChange_ = true;
    }
    inputs_.emplace_back(method, params);
    sendInput();
}

void WebPage::sendInput() {
    Browser* b = Browser::running();
    if (inputInFlight_ || inputs_.empty() || !b || session_.empty()) return;
    auto [method, params] = std::move(inputs_.front());
    inputs_.pop_front();
    inputInFlight_ = true;
    std::weak_ptr<Object> weak = view_.weak_from_this();
    b->send(method, params, session_, [weak, method = method](const Json& reply) {
        if (reply.contains("error")) platform::log("Web page refused {}: {}", method, reply["error"].dump());
        auto v = weak.lock();
        if (!v) return;
        auto& page = static_cast<WebView&>(*v).page();
        page.inputInFlight_ = false;
        page.sendInput();
    });
}

WebView::WebView() : page_(std::make_unique<WebPage>(*this)) {}
WebView::WebView(Rect frame) : View(frame), page_(std::make_unique<WebPage>(*this)) {}
WebView::~WebView() = default;

WebPage& WebView::page() {
    return *page_;
}

void WebView::loadRequest(const UrlRequest& request) {
    if (auto d = delegate();
        d && !d->shouldStartLoadWithRequest(*this, request, WebViewNavigationType::Other))
        return;
    page_->loadRequest(request);
}

void WebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseUrl) {
    UrlRequest request(baseUrl && !baseUrl->empty() ? *baseUrl : std::string("about:blank"));
    if (auto d = delegate();
        d && !d->shouldStartLoadWithRequest(*this, request, WebViewNavigationType::Other))
        return;
    page_->loadHTMLString(html, baseUrl);
}

void WebView::stopLoading() {
    page_->stopLoading();
}

void WebView::reload() {
    auto request = page_->request();
    if (!request) return;
    if (auto d = delegate();
        d && !d->shouldStartLoadWithRequest(*this, *request, WebViewNavigationType::Reload))
        return;
    page_->reload();
}

bool WebView::isLoading() const {
    return page_->loading();
}

std::optional<UrlRequest> WebView::request() const {
    return page_->request();
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    return page_->evaluate(script);
}

std::shared_ptr<Image> WebView::snapshot() {
    return page_->snapshot();
}

void WebView::drawSelf(cairo_t* cr) {
    page_->scheduleSizeSync();
    if (!displayed_) return;
    Rect b = bounds();
    cairo_save(cr);
    cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
    cairo_clip(cr);
    cairo_set_source_surface(cr, displayed_->surface(), b.x(), b.y());
    cairo_paint(cr);
    cairo_restore(cr);
}

void WebView::didMoveToWindow() {
    page_->setScreencast(window() != nullptr);
}

namespace {
// A mouse event of the left button; `buttons` is the set held down after it.
Json mouse(const char* type, Point p, int buttons) {
    return {{"type", type},     {"x", p.x},           {"y", p.y},
            {"button", "left"}, {"buttons", buttons}, {"clickCount", 1}};
}
}  // namespace

void WebView::touchBegan(Point p) {
    becomeFirstResponder();
    page_->input("Input.dispatchMouseEvent", mouse("mousePressed", p, 1));
}

void WebView::touchMoved(Point p) {
    page_->input("Input.dispatchMouseEvent", mouse("mouseMoved", p, 1));
}

void WebView::touchEnded(Point p) {
    page_->input("Input.dispatchMouseEvent", mouse("mouseReleased", p, 0));
}

bool WebView::scrollWheel(float dy) {
    Rect b = bounds();
    page_->input(
        "Input.dispatchMouseEvent",
        {{"type", "mouseWheel"}, {"x", b.width() / 2}, {"y", b.height() / 2}, {"deltaX", 0}, {"deltaY", dy}});
    return true;
}

void WebView::insertText(const std::string& text) {
    page_->input("Input.insertText", {{"text", text}});
}

void WebView::deleteBackward() {
    for (const char* type : {"rawKeyDown", "keyUp"})
        page_->input(
            "Input.dispatchKeyEvent",
            {{"type", type}, {"key", "Backspace"}, {"code", "Backspace"}, {"windowsVirtualKeyCode", 8}});
}

void WebView::pressReturn() {
    page_->input("Input.dispatchKeyEvent", {{"type", "keyDown"},
                                            {"key", "Enter"},
                                            {"code", "Enter"},
                                            {"text", "\r"},
                                            {"windowsVirtualKeyCode", 13}});
    page_->input("Input.dispatchKeyEvent",
                 {{"type", "keyUp"}, {"key", "Enter"}, {"code", "Enter"}, {"windowsVirtualKeyCode", 13}});
}

void WebView::stopBrowser() {
    Browser::stop();
}

int WebView::browserPid() {
    Browser* b = Browser::running();
    return b ? static_cast<int>(b->pid()) : 0;
}

}  // namespace platform
