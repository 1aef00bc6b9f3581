/*
 * Drives the headless application through its clipboard screens and draws the window into an
 * offscreen cairo surface. The constructor starts the application and installs an in-memory
 * pasteboard; openClipboard presents a screen that shows its text, print presses that screen's
 * button, and close takes the screen down again. The delegate's window and the global printManager
 * carry the state between these steps.
 */
#include "ClipboardFlow.h"

#include "PrintManager.h"
#include "RotatingNavigationController.h"
#include "RunLoopUntil.h"
#include "platform/ui/Renderer.h"

ClipboardFlow::ClipboardFlow(const std::string& text)
    : delegate_(KestrovaAppDelegate::startHeadless({320, 480})),
      pasteboard_(std::make_shared<platform::MemoryPasteboard>()),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 320, 480)),
      cr_(cairo_create(surface_)) {
    setText(text);
    platform::Pasteboard::setGeneralPasteboard(pasteboard_);
    frame();  // the first frame loads the fonts
}

ClipboardFlow::~ClipboardFlow() {
    // Comes first because close draws one more frame, which needs the window and the surface.
    close();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    platform::Pasteboard::setGeneralPasteboard(nullptr);
    KestrovaAppDelegate::stopHeadless();
}

void ClipboardFlow::setText(const std::string& text) {
    pasteboard_->setString(text);
}

void ClipboardFlow::frame() {
    delegate_->window()->layoutIfNeeded();
    platform::Renderer::drawWindow(cr_, *delegate_->window());
    cairo_surface_flush(surface_);
}

std::shared_ptr<ClipboardController> ClipboardFlow::openClipboard() {
    auto screen = std::make_shared<ClipboardController>();
    nav_ = RotatingNavigationController::create(screen);
    printManager->setNavCtrForPreview(nav_);
    delegate_->presentModalViewController(nav_, false);
    // The pasteboard is read without waiting: the screen shows its text once it is in.
    runLoopUntil([&] { return screen->textView() != nullptr; }, 10);
    frame();
    return screen;
}

void ClipboardFlow::close() {
    // With nothing open this does nothing, so the destructor can call it after an explicit close.
    if (!nav_) return;
    nav_->dismissModalViewControllerAnimated(false);
    nav_.reset();
    printManager->setNavCtrForPreview(nullptr);
    frame();
    quiet_.clear();
}

std::shared_ptr<PrintPreviewController> ClipboardFlow::print(ClipboardController& screen) {
    screen.btnPrint_Touched();
    frame();
    auto nav = printManager->navCtrForPreview();
    // Null when there is no navigation controller for the preview or its top screen is of another
    // type.
    return nav ? std::dynamic_pointer_cast<PrintPreviewController>(nav->topViewController()) : nullptr;
}

int32_t textJobPages(TextPageProvider& provider) {
    // The change is made on a copy, not in the list the provider holds; an empty list gets no
    // space.
    auto text = std::make_shared<std::vector<std::string>>(*provider.strings());
    if (!text->empty()) text->front() += " ";
    provider.setStrings(text);
    provider.start();
    int32_t pages = provider.pageCountInRect(printManager->printRect());
    for (int32_t n = 1; n <= pages; ++n)
        if (!printManager->jobSender_ImageForPage(n)) return 0;
    provider.finish();
    return pages;
}
