/*
 * Drives a progress overlay through one instance held in a file-level pointer. showText makes the
 * instance, puts its view on the application window and fills it; setProgress moves the bar; hide
 * removes the view and drops the instance. The stop action is kept outside the instance, so it can
 * be set before the overlay exists and outlasts hide().
 */
#include "PrintingController.h"

#include <cmath>

#include "KestrovaAppDelegate.h"
#include "platform/graphics/Image.h"

namespace {
std::shared_ptr<PrintingController> printingController;
platform::Action stopAction;  // its target is not owned

bool inAppWindow(const std::shared_ptr<platform::View>& view) {
    return appDelegate && appDelegate->window() && view &&
           view->superviewPtr() == appDelegate->window().get();
}
}  // namespace

std::shared_ptr<PrintingController> PrintingController::shared() {
    return printingController;
}

void PrintingController::setTarget(platform::Action action) {
    stopAction = std::move(action);
}

void PrintingController::showText(const std::string& text, const std::string& image, bool stopped) {
    if (!printingController) printingController = std::make_shared<PrintingController>();
    auto c = printingController;
    // Asking for the view comes first because it loads the interface, and the null tests below
    // allow for parts that it did not supply.
    auto view = c->view();
    // A view already in the window is not added again, so repeated calls just update the text and
    // picture.
    if (!inAppWindow(view) && appDelegate && appDelegate->window()) {
        appDelegate->window()->addSubview(view);
        appDelegate->window()->bringSubviewToFront(view);
    }
    if (c->stopButton_) c->stopButton_->setHidden(stopped);
    c->setMultilineText(text);
    if (c->activityIndicator_) c->activityIndicator_->setHidden(stopped);
    if (c->imageView_) c->imageView_->setImage(platform::Image::named(image));
}

void PrintingController::setProgress(float progress) {
    if (!printingController) printingController = std::make_shared<PrintingController>();
    // Before the view is loaded there is no bar yet, and nothing to show.
    if (printingController->progressView_) printingController->progressView_->setProgress(progress);
}

void PrintingController::hide() {
    if (!printingController) return;
    // isViewLoaded is asked first, so that hiding does not load a view merely to remove it.
    if (printingController->isViewLoaded() && inAppWindow(printingController->view()))
        printingController->view()->removeFromSuperview();
    printingController.reset();
}

void PrintingController::btnStop_Touched() {
    stopAction(this);
}

// Fits the label to the text at its present width, measuring at most 100 in height. With a line
// height of 18 and a wrapped height of 54 it gets 3 lines and a height of 54; a single line of 18
// gets the minimum height of 21.
void PrintingController::setMultilineText(const std::string& text) {
    if (!label_) return;
    const platform::Font& font = label_->font();
    float lineHeight = font.measureLine(text).height;
    platform::Rect frame = label_->frame();
    float wrapped = font.measureWrapped(text, {frame.width(), 100}).height;
    // An empty text measures no line at all: it takes one line.
    label_->setNumberOfLines(lineHeight > 0 ? static_cast<int>(wrapped / lineHeight) : 1);
    label_->setFrame({frame.x(), frame.y(), frame.width(), std::max(wrapped, 21.f)});
    label_->setText(text);
}

void PrintingController::viewDidLoad() {
    platform::Rect w = appDelegate && appDelegate->window() ? appDelegate->window()->frame()
                                                            : platform::Rect{0, 0, 320, 480};
    view()->setFrame({w.x(), w.y() + 20, w.width(), w.height() - 20});
    // Centres the fixed 320 x 460 content, truncated to whole coordinates. A 768 x 1024 window
    // puts it at x = 224, y = 272; a 320 x 480 one at 0, 0.
    if (contentView_)
        contentView_->setFrame(
            {std::trunc((w.width() - 320) / 2), std::trunc((w.height() - 20 - 460) / 2), 320, 460});
}
