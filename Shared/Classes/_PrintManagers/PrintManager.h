#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "JobSenderDelegate.h"
#include "PageProvider.h"
#include "platform/foundation/Action.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

class JobSender;
class PtpJobSender;
class WiFiJobSender;
namespace platform {
class NavigationController;
class ViewController;
}  // namespace platform

// Runs every print request, from the page provider a content screen hands over to the
// job's outcome on the progress overlay: the login that service printers need, the
// preview, the last checks, the sender of the current printer's kind and the end of the
// job. It also keeps the page space every document is laid out in (the selected paper
// turned for landscape, at 120 pixels per inch, with one margin on all sides), the set of
// enabled pages and the page images the job senders ask for. Main thread only.
class PrintManager : public platform::Object, public JobSenderDelegate {
public:
    // Makes the three senders; init() connects them and the overlay's stop button.
    PrintManager();
    ~PrintManager() override;
    // A manager made and initialised: what start-up and the tests use.
    template <class T = PrintManager>
    static std::shared_ptr<T> create() {
        auto manager = std::make_shared<T>();
        manager->init();
        return manager;
    }
    // Becomes the delegate of the three senders and the overlay's stop target. Needs the
    // manager to be owned by a shared_ptr already; a second call changes nothing.
    void init();

    // The flow, stage by stage. The caller has set the page provider before print().
    void print();
    void print_LoggedIn();
    // The preview's print action.
    void print_PassedPreview();
    void print_PassedFinalVerification();
    void print_Finished();

    void jobSender_Finished() override;
    void jobSender_FailedWithError(const std::string& error) override;
    // The overlay's stop action.
    void stopButton_Touched();

    // The stack the preview is pushed onto; nullptr presents the preview on its own.
    const std::shared_ptr<platform::NavigationController>& navCtrForPreview() const {
        return navCtrForPreview_;
    }
    void setNavCtrForPreview(std::shared_ptr<platform::NavigationController> navCtr) {
        navCtrForPreview_ = std::move(navCtr);
    }
    bool closePreviewAfterPrint() const { return closePreviewAfterPrint_; }
    void setClosePreviewAfterPrint(bool close) { closePreviewAfterPrint_ = close; }

    const std::shared_ptr<JobSender>& jobSender() const { return jobSender_; }
    const std::shared_ptr<WiFiJobSender>& wifiJobSender() const { return wifiJobSender_; }
    const std::shared_ptr<PtpJobSender>& ptpJobSender() const { return ptpJobSender_; }

    // Seconds between a job's outcome and print_Finished.
    static constexpr double FinishDelay = 5.0;

    // Page pixels per inch.
    float dpi() const { return 120.0f; }
    // The values of the last recalcPage(); zero before the first.
    platform::Size pageSize() const { return pageSize_; }
    platform::Rect printRect() const { return printRect_; }

    // Not owned: the screen or starter that made the provider keeps it alive.
    std::shared_ptr<PageProvider> pageProvider() const { return pageProvider_.lock(); }
    void setPageProvider(const std::shared_ptr<PageProvider>& provider) { pageProvider_ = provider; }

    // Page number (from 1) to enabled; a page without an entry is enabled. The map itself,
    // shared with the page range and the preview, which write into it.
    std::map<int32_t, bool>& enabledPages() { return enabledPages_; }
    void setEnabledPages(std::map<int32_t, bool> pages) { enabledPages_ = std::move(pages); }

    // Recomputes pageSize and printRect from the profile's paper, orientation and the
    // provider's margin.
    void recalcPage();
    // One whole page into the current graphics context: white, then the provider's drawing
    // inside printRect.
    void drawPage(int32_t page);
    // The image of the n-th enabled page (n from 1), composed at scale 1, or nullptr when
    // fewer than n pages are enabled (or the page has no size). Moves the progress bar to
    // (n - 1) / the document's page count first.
    std::shared_ptr<platform::Image> jobSender_ImageForPage(int32_t n) override;
    // printRect: the providers draw inside it.
    platform::Rect jobSender_PrintRect() override { return printRect_; }

protected:
    // The progress overlay's bar.
    virtual void setProgress(float progress);
    // The shared login for a service printer; calls print_LoggedIn only after a
    // successful login.
    virtual void startLogin(platform::Action successAction);
    // A new preview screen for the current provider, printing through print_PassedPreview.
    virtual std::shared_ptr<platform::ViewController> makePreview();
    // Whether a screen is a preview screen (one that print_Finished may pop).
    virtual bool isPreview(const std::shared_ptr<platform::ViewController>& controller) const;
    // Runs the action once, `seconds` from now, on the main run loop.
    virtual void performAfter(double seconds, platform::Action action);

private:
    std::shared_ptr<PrintManager> self() {
        return std::static_pointer_cast<PrintManager>(shared_from_this());
    }
    // The current printer's kind, or the kind of the job in progress when there is none.
    int32_t currentKind() const;
    // The page number of the n-th enabled page of 1..count, or 0 when there is none.
    int32_t enabledPage(int32_t n, int32_t count) const;
    std::shared_ptr<platform::Image> renderPage(int32_t page);
    void endSending();
    // Finishes the provider the job started; another job may start.
    void endJob();

    std::shared_ptr<platform::NavigationController> navCtrForPreview_;
    std::shared_ptr<JobSender> jobSender_;
    std::shared_ptr<WiFiJobSender> wifiJobSender_;
    std::shared_ptr<PtpJobSender> ptpJobSender_;
    bool closePreviewAfterPrint_ = false;
    bool initialised_ = false;
    int32_t jobKind_ = 0;
    // The job being sent: its enabled-page and document page counts, and the next page's
    // image drawn ahead.
    struct Prefetched {
        int32_t n, page;
        std::shared_ptr<platform::Image> image;
    };
    bool sending_ = false, jobUnderWay_ = false;
    std::weak_ptr<PageProvider> jobProvider_;
    int32_t jobPages_ = 0, jobDocumentPages_ = 0;
    uint64_t jobSerial_ = 0;
    std::optional<Prefetched> prefetched_;
    std::weak_ptr<PageProvider> pageProvider_;
    std::map<int32_t, bool> enabledPages_;
    platform::Size pageSize_;
    platform::Rect printRect_;
};

extern std::shared_ptr<PrintManager> printManager;
