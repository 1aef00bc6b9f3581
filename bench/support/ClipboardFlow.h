#pragma once

#include <cairo.h>

#include <memory>
#include <string>

#include "ClipboardController.h"
#include "KestrovaAppDelegate.h"
#include "PrintPreviewController.h"
#include "TempHome.h"
#include "TextPageProvider.h"
#include "platform/foundation/Log.h"
#include "platform/pasteboard/Pasteboard.h"

// The headless application at phone size with a text on the clipboard, driven as a person
// would: the home screen's Clipboard button, Print there, the preview's page turns; each
// step ends with the window's frame drawn. Sets the process's globals for its life.
class ClipboardFlow {
public:
    explicit ClipboardFlow(const std::string& text);
    ~ClipboardFlow();
    ClipboardFlow(const ClipboardFlow&) = delete;
    ClipboardFlow& operator=(const ClipboardFlow&) = delete;

    void setText(const std::string& text);
    // Draws the window as the display shows it.
    void frame();
    // A fresh clipboard screen, shown with the text once it has been read.
    std::shared_ptr<ClipboardController> openClipboard();
    void close();
    // Print on that screen: the preview, showing its first page.
    std::shared_ptr<PrintPreviewController> print(ClipboardController& screen);

private:
    TempHome home_;
    std::shared_ptr<KestrovaAppDelegate> delegate_;
    std::shared_ptr<platform::MemoryPasteboard> pasteboard_;
    std::shared_ptr<platform::NavigationController> nav_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
    platform::LogCapture quiet_;  // a log line per preview drawing
};

// A text provider's whole job, as the sender asks for its pages after one start; answers
// the pages drawn. The provider lays out afresh (its text is changed by a space first).
int32_t textJobPages(TextPageProvider& provider);
