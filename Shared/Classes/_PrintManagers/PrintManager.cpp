#include "PrintManager.h"

#include <cmath>

#include "JobSender.h"
#include "KestrovaAppDelegate.h"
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
    return error;
}

std::string overlayImage(Moment moment, bool nearby) {
    const char* state = moment == Moment::Finished ? "done" : moment == Moment::Failed ? "error" : "send";
    return std::string("splash-") + (nearby ? "wifi-" : "inet-") + state + ".png";
}

}  // namespace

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
    if (profile && !profile->person() && printer && printer->type() == Printer::Inet)
        startLogin(platform::Action(self(), &PrintManager::print_LoggedIn));
    else
        print_LoggedIn();
}

void PrintManager::print_LoggedIn() {
    recalcPage();
    enabledPages_.clear();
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
    auto printer = profile ? profile->printer() : nullptr;
    if (!printer) {
        Utils::alertError("No printer");
        return;
    }
    int32_t kind = printer->type();
    if ((kind == Printer::WiFi || kind == Printer::Ptp) && !printer->online()) {
        Utils::alertError("Printer is offline");
        return;
    }
    print_PassedFinalVerification();
}

void PrintManager::print_PassedFinalVerification() {
    init();
    auto provider = pageProvider();
    if (!provider) {
        platform::log("No pages enabled");
        return;
    }
    provider->start();
    int32_t count = 0;
    // The page count is asked again before each page, as a provider may lay out lazily.
    for (int32_t p = 1; p <= provider->pageCountInRect(printRect_); ++p) {
        auto it = enabledPages_.find(p);
        if (it == enabledPages_.end() || it->second) ++count;
    }
    if (count == 0) {
        platform::log("No pages enabled");
        return;
    }
    jobKind_ = currentKind();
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
    bool nearby = currentKind() == Printer::WiFi;
    PrintingController::showText(overlayText(Moment::Finished, nearby, {}),
                                 overlayImage(Moment::Finished, nearby), true);
    setProgress(1.0f);
    performAfter(FinishDelay, platform::Action(self(), &PrintManager::print_Finished));
}

void PrintManager::jobSender_FailedWithError(const std::string& error) {
    bool nearby = currentKind() == Printer::WiFi;
    PrintingController::showText(overlayText(Moment::Failed, nearby, error),
                                 overlayImage(Moment::Failed, nearby), true);
    performAfter(FinishDelay, platform::Action(self(), &PrintManager::print_Finished));
}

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

void PrintManager::print_Finished() {
    if (auto provider = pageProvider()) provider->finish();
    PrintingController::hide();
    if (closePreviewAfterPrint_ && navCtrForPreview_ && isPreview(navCtrForPreview_->topViewController()))
        navCtrForPreview_->popViewControllerAnimated(true);
}

void PrintManager::startLogin(platform::Action) {
    // The shared login screen is not part of this build yet.
    platform::log("No login screen: the request ends here");
}

std::shared_ptr<platform::ViewController> PrintManager::makePreview() {
    // The preview screen is not part of this build yet.
    platform::log("No preview screen: the request ends here");
    return nullptr;
}

bool PrintManager::isPreview(const std::shared_ptr<platform::ViewController>&) const {
    return false;
}

void PrintManager::performAfter(double seconds, platform::Action action) {
    platform::RunLoop::main().performAfter(seconds, [action] { action(); });
}

void PrintManager::recalcPage() {
    float scale = dpi() / 254;
    auto [w, h] = profile ? profile->getPaperSize() : std::pair<double, double>{2160, 2790};
    if (profile && profile->landscape()) std::swap(w, h);
    pageSize_ = {std::round(scale * static_cast<float>(w)), std::round(scale * static_cast<float>(h))};
    auto provider = pageProvider();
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
        ctx->save();
        provider->drawPage(page, printRect_);
        ctx->restore();
    }
}

std::shared_ptr<platform::Image> PrintManager::jobSender_ImageForPage(int32_t n) {
    auto provider = pageProvider();
    if (!provider) return nullptr;
    int32_t count = provider->pageCountInRect(printRect_);
    int32_t page = 0, enabled = 0;
    for (int32_t p = 1; p <= count && enabled < n; ++p) {
        auto it = enabledPages_.find(p);
        if (it == enabledPages_.end() || it->second) {
            ++enabled;
            page = p;
        }
    }
    if (n < 1 || enabled < n) return nullptr;
    setProgress(static_cast<float>(n - 1) / static_cast<float>(count));
    if (!platform::ImageContext::begin(pageSize_, 1)) return nullptr;
    drawPage(page);
    auto image = platform::ImageContext::image();
    platform::ImageContext::end();
    return image;
}

void PrintManager::setProgress(float progress) {
    PrintingController::setProgress(progress);
}
