#pragma once

#include <memory>
#include <optional>
#include <string>

#include "RotatingViewController.h"
#include "TextPageProvider.h"
#include "WebPageProvider.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextView.h"
#include "platform/web/WebView.h"

// "Paste to Print": shows what the general pasteboard holds and prints it. Web
// content (a web archive) is shown in a web view and printed through the web
// provider; anything else is the pasteboard's plain text, printed as one block.
// The pasteboard is read once, from when the screen is made, without waiting: a
// spinner shows until it has been read, and a read that fails is told in an alert.
class ClipboardController : public RotatingViewController {
public:
    ClipboardController();

    void viewDidLoad() override;

    void btnPrint_Touched();
    void btnCancel_Touched();
    void dismiss();

    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    void setWebView(std::shared_ptr<platform::WebView> v) { webView_ = std::move(v); }
    const std::shared_ptr<platform::TextView>& textView() const { return textView_; }
    void setTextView(std::shared_ptr<platform::TextView> v) { textView_ = std::move(v); }

    // Turns while the pasteboard is read; gone once its content is shown.
    const std::shared_ptr<platform::ActivityIndicator>& activityIndicator() const {
        return activityIndicator_;
    }
    const std::shared_ptr<platform::BarButtonItem>& btnPrint() const { return btnPrint_; }
    const std::shared_ptr<platform::BarButtonItem>& btnCancel() const { return btnCancel_; }
    const std::shared_ptr<TextPageProvider>& textPageProvider() const { return textPageProvider_; }
    const std::shared_ptr<WebPageProvider>& webPageProvider() const { return webPageProvider_; }

    // The HTML document of a web archive, or nothing when the archive is not a
    // property list, lacks either key or its bytes are not UTF-8.
    static std::optional<std::string> htmlOfWebArchive(const std::vector<uint8_t>& archive);

private:
    void pasteboardRead(platform::Pasteboard::Contents contents);
    void readFailed(platform::Pasteboard::Failure failure, const std::string& detail);
    void showContent();

    enum class State { Reading, Shown, Failed };
    State state_ = State::Reading;
    std::unique_ptr<platform::Pasteboard::Read> read_;
    std::shared_ptr<platform::ActivityIndicator> activityIndicator_;
    platform::Rect loadedFrame_;
    std::shared_ptr<platform::BarButtonItem> btnPrint_, btnCancel_;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::TextView> textView_;
    std::shared_ptr<TextPageProvider> textPageProvider_;
    std::shared_ptr<WebPageProvider> webPageProvider_;
    // What the pasteboard held when it was read.
    std::optional<std::string> html_;
    std::string text_;
};
