/*
 * Carries a print request through a chain of stages, each started by the previous one or by a
 * callback: login if needed, preview, checks, sending, delayed clean-up. From startPages on, the
 * sender drives: it pulls page images by calling back with n = 1, 2 and so on, then reports one
 * outcome, and print_Finished follows after FinishDelay. Two flags share the state: sending_
 * covers the time in which pages are asked for, while jobUnderWay_ lasts from the provider's start
 * to its finish and keeps a second job out. recalcPage must run before pages are counted or drawn,
 * since both use its sizes.
 */
#include "PrintManager.h"

#include <algorithm>
#include <cmath>

#include "JobSender.h"
#include "KestrovaAppDelegate.h"
#include "LoginController.h"
#include "PrintPreviewController.h"
#include "PrintingController.h"
#include "Profile.h"
#include "PtpJobSender.h"
#include "RotatingNavigationController.h"
#include "Utils.h"
#include "WiFiJobSender.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/NavigationController.h"

std::shared_ptr<PrintManager> printManager;

namespace {

enum class Moment { Started, Stopping, Finished, Failed };

// What the overlay shows at each moment of a job, by printer kind: the nearby printer's
// pictures and texts, or those of the service and the peer computers.
std::string overlayText(Moment moment, bool nearby, const std::string& error) {
    switch (moment) {
        case Moment::Started:
            return nearby ? "Printing..." : "Sending print job...";
        case Moment::Stopping:
            return nearby ? "Stopping..." : "Cancelling print job...";
        case Moment::Finished:
            return nearby ? "Printing complete" : "Job sent to print service";
        case Moment::Failed:
            return error;
    }
    // The four moments return inside the switch; this line only gives a defined result for a value
    // outside the enumeration.
    return error;
}

// Builds the file name from kind and state: a failed job on a nearby printer gives
// splash-wifi-error.png. Started and Stopping share the "send" picture.
std::string overlayImage(Moment moment, bool nearby) {
    const char* state = moment == Moment::Finished ? "done" : moment == Moment::Failed ? "error" : "send";
    return std::string("splash-") + (nearby ? "wifi-" : "inet-") + state + ".png";
}

}  // namespace

// The senders get no delegate yet: self() needs shared_from_this, which cannot work during
// construction.
PrintManager::PrintManager()
    : jobSender_(std::make_shared<JobSender>()),
      wifiJobSender_(std::make_shared<WiFiJobSender>()),
      ptpJobSender_(std::make_shared<PtpJobSender>()) {}

PrintManager::~PrintManager() = default;

void PrintManager::init() {
    if (initialised_) return;
    initialised_ = true;
    std::weak_ptr<JobSenderDelegate> delegate = self();
    jobSender_->setDelegate(delegate);
    wifiJobSender_->setDelegate(delegate);
    ptpJobSender_->setDelegate(delegate);
    PrintingController::setTarget(self(), &PrintManager::stopButton_Touched);
}

int32_t PrintManager::currentKind() const {
    auto printer = profile ? profile->printer() : nullptr;
    return printer ? printer->type() : jobKind_;
}

void PrintManager::print() {
    auto printer = profile ? profile->printer() : nullptr;
    // A missing profile or printer does not stop the preview; print_PassedPreview reports it when
    // the user prints.
    if (profile && !profile->person() && printer && printer->type() == Printer::Inet)
        startLogin(platform::Action(self(), &PrintManager::print_LoggedIn));
    else
        print_LoggedIn();
}

void PrintManager::print_LoggedIn() {
    recalcPage();
    // Page choices made for the previous document would otherwise switch off the same page numbers
    // in this one.
    enabledPages_.clear();
    // Set anew for each preview, so a caller who wants the preview to stay open must clear it
    // after this point.
    closePreviewAfterPrint_ = true;
    auto preview = makePreview();
    if (!preview) return;
    if (navCtrForPreview_) {
        navCtrForPreview_->pushViewController(preview, true);
    } else {
        navCtrForPreview_ = RotatingNavigationController::create(preview);
        if (appDelegate) appDelegate->presentModalViewController(navCtrForPreview_, true);
    }
}

void PrintManager::print_PassedPreview() {
    // One job at a time: a second Print while one is started or sent does nothing.
    if (jobUnderWay_) return;
    auto printer = profile ? profile->printer() : nullptr;
    if (!printer) {
        Utils::alertError("No printer");
        return;
    }
    int32_t kind = printer->type();
    // An Inet printer goes on whatever online() says; only these two kinds are held to it.
    if ((kind == Printer::WiFi || kind == Printer::Ptp) && !printer->online()) {
        Utils::alertError("Printer is offline");
        return;
    }
    print_PassedFinalVerification();
}

void PrintManager::print_PassedFinalVerification() {
    // Covers a manager made without create(); otherwise it returns at once.
    init();
    if (jobUnderWay_) return;
    auto provider = pageProvider();
    if (!provider) {
        platform::log("No pages enabled");
        return;
    }
    // Under way from the start of the provider to its finish: the provider's saved state (a web
    // view's frame) is this job's until then.
    jobUnderWay_ = true;
    // Remembers the provider that is started here, so that endJob finishes the same one even if
    // setPageProvider has put another in its place.
    jobProvider_ = provider;
    // Must come before the page count: the text provider makes its fonts in start(), and the web
    // provider sizes the view it measures.
    provider->start();
    // The page count is asked once per job: laying a document out costs time in proportion
    // to its length, and the content cannot change while the overlay covers the screens.
    int32_t documentPages = provider->pageCountInRect(printRect_);
    // Every page of the document is enabled but those with a NO entry: counted over the
    // entries, so that a document of very many pages costs nothing here.
    int32_t count = std::max(documentPages, 0);
    // With 5 pages and the entries 2 = NO, 4 = YES, 9 = NO, the count goes from 5 to 4: entry 9
    // lies beyond the document and ends the loop.
    for (auto it = enabledPages_.lower_bound(1); it != enabledPages_.end() && it->first <= documentPages;
         ++it)
        if (!it->second) --count;
    if (count == 0) {
        platform::log("No pages enabled");
        // The provider has been started, so it must be finished here too; no sender runs that
        // would lead to print_Finished.
        endJob();
        return;
    }
    jobKind_ = currentKind();
    jobPages_ = count;
    jobDocumentPages_ = documentPages;
    // The job's state is complete before startPages, so a page asked for during that call already
    // finds the stored counts.
    sending_ = true;
    ++jobSerial_;
    prefetched_.reset();
    bool nearby = jobKind_ == Printer::WiFi;
    PrintingController::showText(overlayText(Moment::Started, nearby, {}),
                                 overlayImage(Moment::Started, nearby), false);
    if (jobKind_ == Printer::WiFi)
        wifiJobSender_->startPages(count);
    else if (jobKind_ == Printer::Ptp)
        ptpJobSender_->startPages(count);
    else
        jobSender_->startPages(count);
}

void PrintManager::jobSender_Finished() {
    // Page images drawn ahead are dropped now, but jobUnderWay_ stays set until print_Finished, so
    // Print does nothing while the outcome is shown.
    endSending();
    bool nearby = currentKind() == Printer::WiFi;
    PrintingController::showText(overlayText(Moment::Finished, nearby, {}),
                                 overlayImage(Moment::Finished, nearby), true);
    // Page requests alone never fill the bar: the last of 5 enabled pages leaves it at 4/5.
    setProgress(1.0f);
    performAfter(FinishDelay, platform::Action(self(), &PrintManager::print_Finished));
}

// Ends by the same delayed print_Finished as a success, so the preview may be popped here as well;
// the bar stays where it was.
void PrintManager::jobSender_FailedWithError(const std::string& error) {
    endSending();
    bool nearby = currentKind() == Printer::WiFi;
    PrintingController::showText(overlayText(Moment::Failed, nearby, error),
                                 overlayImage(Moment::Failed, nearby), true);
    performAfter(FinishDelay, platform::Action(self(), &PrintManager::print_Finished));
}

void PrintManager::endSending() {
    sending_ = false;
    prefetched_.reset();
}

// Only passes the request on: the job's flags stay as they are until the sender reports an
// outcome.
void PrintManager::stopButton_Touched() {
    int32_t kind = currentKind();
    bool nearby = kind == Printer::WiFi;
    PrintingController::showText(overlayText(Moment::Stopping, nearby, {}),
                                 overlayImage(Moment::Stopping, nearby), false);
    if (kind == Printer::WiFi)
        wifiJobSender_->stop();
    else if (kind == Printer::Ptp)
        ptpJobSender_->stop();
    else
        jobSender_->stop();
}

void PrintManager::endJob() {
    // The reference is weak, so a provider whose owner has let it go is skipped.
    if (auto provider = jobProvider_.lock()) provider->finish();
    jobProvider_.reset();
    jobUnderWay_ = false;
}

void PrintManager::print_Finished() {
    // The job's use of the provider ends while the overlay still covers the screens.
    endJob();
    PrintingController::hide();
    // The type check keeps a different screen, if one is on top by now, from being popped in the
    // preview's place.
    if (closePreviewAfterPrint_ && navCtrForPreview_ && isPreview(navCtrForPreview_->topViewController()))
        navCtrForPreview_->popViewControllerAnimated(true);
}

void PrintManager::startLogin(platform::Action successAction) {
    LoginController::startWithTarget(successAction);
}

std::shared_ptr<platform::ViewController> PrintManager::makePreview() {
    auto preview = PrintPreviewController::initWithStyle(platform::TableViewStyle::Grouped);
    preview->setPageProvider(pageProvider());
    preview->setPrintAction(platform::Action(self(), &PrintManager::print_PassedPreview));
    return preview;
}

bool PrintManager::isPreview(const std::shared_ptr<platform::ViewController>& controller) const {
    return std::dynamic_pointer_cast<PrintPreviewController>(controller) != nullptr;
}

void PrintManager::performAfter(double seconds, platform::Action action) {
    platform::RunLoop::main().performAfter(seconds, [action] { action(); });
}

void PrintManager::recalcPage() {
    // Paper sizes and margins are in tenths of a millimetre, 254 to the inch. The default 2160 x
    // 2790 becomes 1020 x 1318 pixels; a margin of 200 becomes 94, which leaves a printRect of 832
    // x 1130.
    float scale = dpi() / 254;
    auto [w, h] = profile ? profile->getPaperSize() : std::pair<double, double>{2160, 2790};
    if (profile && profile->landscape()) std::swap(w, h);
    pageSize_ = {std::round(scale * static_cast<float>(w)), std::round(scale * static_cast<float>(h))};
    auto provider = pageProvider();
    // Asked after pageSize_ is set, because the margin may depend on it; without a provider the
    // whole page is printable.
    int32_t margin = provider ? provider->marginForPageSize(pageSize_) : 0;
    float m = std::round(static_cast<float>(margin) * scale);
    printRect_ = {m, m, pageSize_.width - 2 * m, pageSize_.height - 2 * m};
}

void PrintManager::drawPage(int32_t page) {
    platform::Context* ctx = platform::ImageContext::current();
    if (!ctx) return;
    ctx->setFillColor(platform::Color::white());
    ctx->fillRect({{0, 0}, pageSize_});
    if (auto provider = pageProvider()) {
        // Keeps the provider's colour and clip changes from outlasting its drawing.
        ctx->save();
        provider->drawPage(page, printRect_);
        ctx->restore();
    }
}

int32_t PrintManager::enabledPage(int32_t n, int32_t count) const {
    int32_t enabled = 0;
    for (int32_t p = 1; p <= count; ++p) {
        auto it = enabledPages_.find(p);
        // The counter moves only for enabled pages: with page 2 off, n = 2 gives page 3.
        if ((it == enabledPages_.end() || it->second) && ++enabled == n) return p;
    }
    return 0;
}

std::shared_ptr<platform::Image> PrintManager::renderPage(int32_t page) {
    if (!platform::ImageContext::begin(pageSize_, 1)) return nullptr;
    drawPage(page);
    // The image has to be taken before end() closes the context it is read from.
    auto image = platform::ImageContext::image();
    platform::ImageContext::end();
    return image;
}

std::shared_ptr<platform::Image> PrintManager::jobSender_ImageForPage(int32_t n) {
    auto provider = pageProvider();
    if (!provider) return nullptr;
    // Outside a job, no count is stored for the current document, so the provider is asked.
    int32_t count = sending_ ? jobDocumentPages_ : provider->pageCountInRect(printRect_);
    int32_t page = n >= 1 ? enabledPage(n, count) : 0;
    if (page == 0) return nullptr;
    setProgress(static_cast<float>(n - 1) / static_cast<float>(count));
    std::shared_ptr<platform::Image> image;
    // The page number is compared as well as n: the enabled pages can be edited from outside, and
    // n may then mean another page than the one drawn ahead.
    if (prefetched_ && prefetched_->n == n && prefetched_->page == page) image = prefetched_->image;
    // At most one image is held ahead, and it serves one request; asking for the same n again
    // draws it afresh.
    prefetched_.reset();
    if (!image) image = renderPage(page);
    // While the sender prints or uploads this page, the main thread draws the next one, so
    // that the sender does not wait for it: drawing a page costs a good share of printing it.
    if (sending_ && n < jobPages_) {
        // A weak reference, so that the queued work does not keep the manager alive.
        std::weak_ptr<PrintManager> weak = self();
        platform::RunLoop::main().perform([weak, serial = jobSerial_, next = n + 1] {
            auto manager = weak.lock();
            // The work may run after the job has ended or another has begun; the serial number
            // tells the jobs apart, so no image from an old job lands in a new one.
            if (!manager || !manager->sending_ || manager->jobSerial_ != serial) return;
            int32_t page = manager->enabledPage(next, manager->jobDocumentPages_);
            if (page) manager->prefetched_ = Prefetched{next, page, manager->renderPage(page)};
        });
    }
    return image;
}

void PrintManager::setProgress(float progress) {
    PrintingController::setProgress(progress);
}
