/*
 * Shows the clipboard's content and sends it to the print manager. The constructor reads the
 * pasteboard once, so later clipboard changes do not reach this screen, and it keeps the content
 * as either html_ or text_. viewDidLoad creates a web view or a text view to match, and
 * btnPrint_Touched picks the page provider by which of the two exists.
 */
#include "ClipboardController.h"

#include "PrintManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PlistValue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/pasteboard/Pasteboard.h"

ClipboardController::ClipboardController() {
    setTitle(std::string("Paste to Print"));
    webPageProvider_ = std::make_shared<WebPageProvider>();
    textPageProvider_ = std::make_shared<TextPageProvider>();
    auto& pasteboard = platform::Pasteboard::generalPasteboard();
    auto types = pasteboard.pasteboardTypes();
    bool archive = false;
    for (auto& t : types) archive = archive || t == platform::Pasteboard::WebArchiveType;
    if (archive) {
        if (auto data = pasteboard.dataForPasteboardType(platform::Pasteboard::WebArchiveType))
            html_ = htmlOfWebArchive(*data);
        // Web content we cannot read is shown and printed as the plain text offered beside
        // it (if any), rather than as an empty page that looks like success.
        if (!html_) platform::log("Clipboard web content could not be read; showing its text instead");
    }
    // Decoded web content wins over plain text; with neither on the pasteboard, the text view
    // starts out empty.
    if (!html_) text_ = pasteboard.string().value_or("");
}

// Parses the archive as a property list and takes WebResourceData from the WebMainResource
// dictionary. A missing key, a value of another kind or bytes that are not UTF-8 give an absent
// result, which makes the constructor fall back to plain text.
std::optional<std::string> ClipboardController::htmlOfWebArchive(const std::vector<uint8_t>& archive) {
    std::string error;
    auto value = platform::plist::parse(archive, &error);
    if (!value) return std::nullopt;
    auto* top = value->asDictionary();
    if (!top) return std::nullopt;
    auto main = top->find("WebMainResource");
    if (main == top->end() || !main->second.asDictionary()) return std::nullopt;
    auto* resource = main->second.asDictionary();
    auto bytes = resource->find("WebResourceData");
    if (bytes == resource->end() || !bytes->second.asData()) return std::nullopt;
    const auto& data = *bytes->second.asData();
    std::string html(data.begin(), data.end());
    if (!platform::isValidUtf8(html)) return std::nullopt;
    return html;
}

void ClipboardController::viewDidLoad() {
    // The actions need a shared pointer to this controller, which can be had here but not in the
    // constructor.
    auto self = std::static_pointer_cast<ClipboardController>(shared_from_this());
    btnCancel_ = std::make_shared<platform::BarButtonItem>(
        std::string("Cancel"), platform::BarButtonItemStyle::Bordered,
        platform::Action(self, &ClipboardController::btnCancel_Touched));
    navigationItem()->setRightBarButtonItem(btnCancel_);
    btnPrint_ = std::make_shared<platform::BarButtonItem>(
        std::string("Print"), platform::BarButtonItemStyle::Bordered,
        platform::Action(self, &ClipboardController::btnPrint_Touched));
    navigationItem()->setLeftBarButtonItem(btnPrint_);

    platform::Rect frame = view()->frame();
    if (html_) {
        webView_ = std::make_shared<platform::WebView>(frame);
        webView_->loadHTMLString(*html_, std::nullopt);
        view()->addSubview(webView_);
    } else {
        textView_ = std::make_shared<platform::TextView>(frame);
        textView_->setTextColor(platform::Color::black());
        textView_->setFont(platform::Font::named("Arial", 18));
        textView_->setBackgroundColor(platform::Color::white());
        textView_->setText(text_);
        textView_->setReturnKeyType(platform::ReturnKeyType::Default);
        textView_->setScrollEnabled(true);
        textView_->setEditable(false);
        textView_->setAutoresizingMask(platform::AutoresizingFlexibleHeight);
        view()->addSubview(textView_);
    }
}

void ClipboardController::btnPrint_Touched() {
    std::shared_ptr<PageProvider> provider;
    if (textView_) {
        auto blocks = std::make_shared<std::vector<std::string>>();
        // Empty text gives an empty list rather than one blank block.
        if (!textView_->text().empty()) blocks->push_back(textView_->text());
        textPageProvider_->setStrings(blocks);
        provider = textPageProvider_;
    } else {
        webPageProvider_->setWebView(webView_);
        provider = webPageProvider_;
    }
    // Without a print manager the touch ends here, with the provider prepared but unused.
    if (!printManager) return;
    printManager->setPageProvider(provider);
    printManager->print();
}

void ClipboardController::btnCancel_Touched() {
    // The weak pointer lets the controller go away before the delay is over, in which case the
    // dismissal is skipped.
    std::weak_ptr<ClipboardController> weak =
        std::static_pointer_cast<ClipboardController>(shared_from_this());
    // The dismissal is left to the run loop, 0.01 s later, so that it does not happen inside the
    // button's own touch handler.
    platform::RunLoop::main().performAfter(0.01, [weak] {
        if (auto self = weak.lock()) self->dismiss();
    });
}

void ClipboardController::dismiss() {
    // A controller that no longer has a parent is left as it is.
    if (auto parent = parentViewController()) parent->dismissModalViewControllerAnimated(true);
}
