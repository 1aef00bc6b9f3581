/*
 * Reads the clipboard, shows it as a web page or as plain text, and passes the view shown to the
 * print manager. The read starts in the constructor and may end before or after the view loads;
 * state_ records how far it got, and whichever of pasteboardRead and viewDidLoad comes second puts
 * the content on screen. Web content wins over text, and only one of the two views is made. A
 * failed read leaves Print disabled, and Cancel ends a read still under way.
 */
#include "ClipboardController.h"

#include "PrintManager.h"
#include "Utils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PlistValue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/pasteboard/Pasteboard.h"

namespace {
// What the user is told when the clipboard could not be read.
std::string messageFor(platform::Pasteboard::Failure failure) {
    using Failure = platform::Pasteboard::Failure;
    const std::string notRead = "The clipboard could not be read: ";
    switch (failure) {
        case Failure::Unreachable:
            return notRead + "there is no display to read it from.";
        case Failure::NoAnswer:
            return notRead + fmt::format("the program that holds it did not answer within {} seconds.",
                                         platform::Pasteboard::ReadDeadline);
        case Failure::TooLarge:
            // The shift turns bytes into units of 1048576: a limit of 16777216 bytes would be
            // shown as 16 MB.
            return notRead + fmt::format("it holds more than {} MB.", platform::Pasteboard::MaxBytes >> 20);
        case Failure::TooSlow:
            return notRead +
                   fmt::format("the program that holds it did not send all of it within {} seconds.",
                               platform::Pasteboard::ReadDeadline);
        case Failure::OwnerGone:
            return notRead + "the program that holds it quit while sending it.";
        // Here the clipboard was read but its content is of no use, so the message below does
        // without the "could not be read" opening.
        case Failure::Unconvertible:
            break;
    }
    return "The clipboard holds something that cannot be shown as text or as a web page.";
}
}  // namespace

ClipboardController::ClipboardController() {
    setTitle(std::string("Paste to Print"));
    webPageProvider_ = std::make_shared<WebPageProvider>();
    textPageProvider_ = std::make_shared<TextPageProvider>();
    // The read belongs to the screen and ends with it, so its answer never reaches a
    // screen that is gone.
    read_ = platform::Pasteboard::generalPasteboard().read(
        {platform::Pasteboard::WebArchiveType, platform::Pasteboard::TextType},
        [this](platform::Pasteboard::Contents contents) { pasteboardRead(std::move(contents)); });
}

void ClipboardController::pasteboardRead(platform::Pasteboard::Contents contents) {
    if (contents.failure) return readFailed(*contents.failure, contents.detail);
    // Both kinds are looked up first, because what an unreadable archive leads to depends on
    // whether text came with it: with text the screen falls back to it, without text the read
    // counts as failed.
    auto archive = contents.data.find(platform::Pasteboard::WebArchiveType);
    auto text = contents.data.find(platform::Pasteboard::TextType);
    if (archive != contents.data.end()) {
        html_ = htmlOfWebArchive(archive->second);
        if (!html_ && text == contents.data.end())
            return readFailed(platform::Pasteboard::Failure::Unconvertible,
                              "its web content is not readable and no text comes with it");
        // Web content we cannot read is shown and printed as the plain text offered beside
        // it, rather than as an empty page that looks like success.
        if (!html_) platform::log("Clipboard web content could not be read; showing its text instead");
    }
    // Filled only when there is no HTML; showContent chooses its view by html_ alone.
    if (!html_ && text != contents.data.end()) text_.assign(text->second.begin(), text->second.end());
    // Set whether or not the view is there: if it is not loaded yet, viewDidLoad finds this state
    // and shows the content itself.
    state_ = State::Shown;
    if (isViewLoaded()) showContent();
}

// The detail goes to the log only; the user gets the wording of messageFor. Print is not enabled
// again, since only showContent does that.
void ClipboardController::readFailed(platform::Pasteboard::Failure failure, const std::string& detail) {
    state_ = State::Failed;
    platform::log("Clipboard not read: {}", detail);
    // There is no spinner when the read fails before the view has loaded.
    if (activityIndicator_) activityIndicator_->stopAnimating();
    Utils::alertError(messageFor(failure));
}

// Follows the property list from the top dictionary through WebMainResource to the bytes of
// WebResourceData. A missing key or a value of another type at any step gives an absent result,
// which pasteboardRead answers with the plain text or a failure.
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
    // Only UTF-8 pages are taken. A Latin-1 page ending in a lone byte E9, for example, is refused
    // here, and the text offered beside it is used instead.
    if (!platform::isValidUtf8(html)) return std::nullopt;
    return html;
}

void ClipboardController::viewDidLoad() {
    // shared_from_this needs a shared pointer that already owns the controller, so the buttons are
    // made here and not in the constructor.
    auto self = std::static_pointer_cast<ClipboardController>(shared_from_this());
    btnCancel_ = std::make_shared<platform::BarButtonItem>(
        std::string("Cancel"), platform::BarButtonItemStyle::Bordered,
        platform::Action(self, &ClipboardController::btnCancel_Touched));
    navigationItem()->setRightBarButtonItem(btnCancel_);
    btnPrint_ = std::make_shared<platform::BarButtonItem>(
        std::string("Print"), platform::BarButtonItemStyle::Bordered,
        platform::Action(self, &ClipboardController::btnPrint_Touched));
    navigationItem()->setLeftBarButtonItem(btnPrint_);

    // The content views are made with the frame the view has now, whenever the read ends.
    loadedFrame_ = view()->frame();
    if (state_ == State::Shown) return showContent();
    // A spinner of its own while the clipboard is read, not the application's activity
    // overlay: that one takes every touch, and Cancel must still close the screen.
    // Print waits for the content: until then it would print a blank page.
    btnPrint_->setEnabled(false);
    // After a failed read there is nothing to wait for, and readFailed has already raised the
    // alert: the screen stays empty with only Cancel to use.
    if (state_ != State::Reading) return;
    // Centred by taking half its size of 40 from the middle: in a view 320 wide it starts at 140
    // and leaves 140 on the right.
    activityIndicator_ = std::make_shared<platform::ActivityIndicator>(
        platform::ActivityIndicatorStyle::Gray,
        platform::Rect{loadedFrame_.width() / 2 - 20, loadedFrame_.height() / 2 - 20, 40, 40});
    // With all four margins flexible, the spinner stays in the middle when the view changes size.
    activityIndicator_->setAutoresizingMask(
        platform::AutoresizingFlexibleLeftMargin | platform::AutoresizingFlexibleRightMargin |
        platform::AutoresizingFlexibleTopMargin | platform::AutoresizingFlexibleBottomMargin);
    activityIndicator_->startAnimating();
    view()->addSubview(activityIndicator_);
}

// Relies on btnPrint_ and loadedFrame_, both set in viewDidLoad, so it must not run before the
// view has loaded.
void ClipboardController::showContent() {
    // Absent when the content was ready before the view loaded.
    if (activityIndicator_) {
        activityIndicator_->stopAnimating();
        activityIndicator_->removeFromSuperview();
        activityIndicator_.reset();
    }
    btnPrint_->setEnabled(true);
    platform::Rect frame = loadedFrame_;
    // The view made here also decides what btnPrint_Touched prints, as that method goes by whether
    // textView_ exists.
    if (html_) {
        webView_ = std::make_shared<platform::WebView>(frame);
        webView_->loadHTMLString(*html_, std::nullopt);
        view()->addSubview(webView_);
    } else {
        // Made at load, it would have followed the view's height since.
        frame.size.height = view()->frame().height();
        textView_ = std::make_shared<platform::TextView>(frame);
        textView_->setTextColor(platform::Color::black());
        textView_->setFont(platform::Font::named("Arial", 18));
        textView_->setBackgroundColor(platform::Color::white());
        textView_->setText(text_);
        textView_->setReturnKeyType(platform::ReturnKeyType::Default);
        textView_->setScrollEnabled(true);
        // Read-only, so the text that is printed from this view stays the text that was on the
        // clipboard.
        textView_->setEditable(false);
        textView_->setAutoresizingMask(platform::AutoresizingFlexibleHeight);
        view()->addSubview(textView_);
    }
}

void ClipboardController::btnPrint_Touched() {
    // Until the content is shown neither view exists, and the web branch below would hand over a
    // null view.
    if (state_ != State::Shown) return;
    std::shared_ptr<PageProvider> provider;
    if (textView_) {
        auto blocks = std::make_shared<std::vector<std::string>>();
        // An empty text gives an empty list of blocks, not one block with nothing in it.
        if (!textView_->text().empty()) blocks->push_back(textView_->text());
        textPageProvider_->setStrings(blocks);
        provider = textPageProvider_;
    } else {
        webPageProvider_->setWebView(webView_);
        provider = webPageProvider_;
    }
    // Without a print manager the touch has no effect.
    if (!printManager) return;
    // print() takes no argument, so the provider has to be in place before the call.
    printManager->setPageProvider(provider);
    printManager->print();
}

void ClipboardController::btnCancel_Touched() {
    std::weak_ptr<ClipboardController> weak =
        std::static_pointer_cast<ClipboardController>(shared_from_this());
    // The delay lets the touch handler return before the screen is taken down. The weak pointer
    // does not keep the controller alive for that time; if it is gone by then, nothing happens.
    platform::RunLoop::main().performAfter(0.01, [weak] {
        if (auto self = weak.lock()) self->dismiss();
    });
}

void ClipboardController::dismiss() {
    // A read still under way ends here: its answer would come to a screen no longer shown.
    read_.reset();
    // Without a parent there is nothing to dismiss, and only the read has been ended.
    if (auto parent = parentViewController()) parent->dismissModalViewControllerAnimated(true);
}
