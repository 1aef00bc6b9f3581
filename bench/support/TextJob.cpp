/*
 * Builds a fixed text document and prints it either through the whole application or through the
 * manager's drawing and the bare Gutenprint loop alone. Both ways share the printer choice and the
 * text setup, which work on the global profile and bridge, so these must exist first. The document
 * is started before pages are counted or drawn and finished afterwards. In the full flow the job
 * runs on the main run loop, and a counter in the manager tells when it has ended.
 */
#include "TextJob.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "BareGutenprint.h"
#include "Gutenprint.h"
#include "PrintManager.h"
#include "Printer.h"
#include "Profile.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageContext.h"

// The manager as the application runs it, except that the end of a job follows its outcome
// at once instead of 5 s later, and is counted.
class JobManager : public PrintManager {
public:
    // Only grows; run() notes the value before a job and waits for it to change.
    int ends = 0;
    bool failed = false;
    void jobSender_FailedWithError(const std::string& error) override {
        failed = true;
        PrintManager::jobSender_FailedWithError(error);
    }
    void countEnd() {
        ++ends;
        print_Finished();
    }

protected:
    // Both the delay and the action asked for are dropped: whatever the base class schedules here
    // becomes countEnd, which calls print_Finished itself. shared_from_this needs the manager to
    // be owned by a shared_ptr.
    void performAfter(double, platform::Action) override {
        PrintManager::performAfter(0,
                                   platform::Action(std::static_pointer_cast<JobManager>(shared_from_this()),
                                                    &JobManager::countEnd));
    }
};

std::string textJobBlock(int page) {
    std::string block;
    for (int line = 1; line <= 34; ++line)
        block += fmt::format("{}Page {} line {}: the quick brown fox jumps over the lazy dog {}",
                             line > 1 ? "\n" : "", page, line, (page * 31 + line * 7) % 1000);
    return block;
}

namespace {

// The nearby printer of the job made current on the process's profile and bridge:
// generic PCL, Letter, Standard; without an address when nothing is sent to it.
void choosePrinter(const std::optional<Printer::Address>& address) {
    auto p = std::make_shared<Printer>();
    p->setType(Printer::WiFi);
    p->setPublicId("bench");
    p->setOnline(true);
    p->setDriver(Printer::composeDriver(0, "pcl-g_5e", "Generic PCL 5e Printer"));
    p->setProtocol("_pdl-datastream._tcp.");
    p->setAddress(address);
    // Needs the driver set above, and runs before the papers are searched for Letter.
    gutenprint->setDriverDetails(p);
    profile->setPrinter(p);
    for (const auto& paper : *p->papers())
        if (paper->serverId() == "Letter") profile->setPaper(paper);
    profile->setQuality("Standard");
}

// The job's text on the manager, which then has exactly its pages.
void setText(PrintManager& manager, const std::shared_ptr<TextPageProvider>& document) {
    // Appends to the document's strings, so the document must come in empty; a second call on it
    // would double the text and fail the page count below.
    for (int page = 1; page <= TextJob::Pages; ++page) document->strings()->push_back(textJobBlock(page));
    manager.setPageProvider(document);
    manager.recalcPage();
    document->start();
    // Any other page count would make the results of the two ways incomparable, so the process
    // stops here.
    if (document->pageCountInRect(manager.printRect()) != TextJob::Pages) std::abort();
    document->finish();
}

}  // namespace

TextJob::TextJob()
    : app_(KestrovaAppDelegate::startHeadless()),
      manager_(PrintManager::create<JobManager>()),
      document_(std::make_shared<TextPageProvider>()) {
    // startHeadless has already run in the initialiser list, so the globals exist; this puts the
    // counting manager in the global's place before the printer is chosen.
    printManager = manager_;
    choosePrinter(printer_.rawAddress());
    setText(*manager_, document_);
}

std::size_t bareTextJobAlone() {
    TempHome home;
    platform::Keychain::setShared(
        std::make_shared<platform::Keychain>(platform::Keychain::Backend::MemoryOnly));
    profile = std::make_shared<Profile>();
    gutenprint = std::make_shared<Gutenprint>();
    choosePrinter(std::nullopt);
    std::size_t bytes = 0;
    {
        // The inner scope destroys the manager and document before the globals below are reset.
        PrintManager manager;
        auto document = std::make_shared<TextPageProvider>();
        setText(manager, document);
        document->start();
        for (int page = 1; page <= TextJob::Pages; ++page) {
            platform::ImageContext::begin(manager.pageSize(), 1);
            manager.drawPage(page);
            // The image is fetched while the context is still open, then outlives it until the end
            // of this pass.
            auto image = platform::ImageContext::image();
            platform::ImageContext::end();
            std::size_t n = image ? bareGutenprintPage(*image) : 0;
            // One failed page makes the whole result 0, not a partial sum.
            if (n == 0) {
                bytes = 0;
                break;
            }
            bytes += n;
        }
        document->finish();
    }
    gutenprint.reset();
    profile.reset();
    platform::Keychain::setShared(nullptr);
    return bytes;
}

TextJob::~TextJob() {
    // Runs before the members are destroyed, so the application stops while the manager, document
    // and test printer still exist.
    KestrovaAppDelegate::stopHeadless();
}

const std::vector<std::shared_ptr<platform::Image>>& TextJob::images() {
    if (!images_.empty()) return images_;
    document_->start();
    for (int page = 1; page <= Pages; ++page) {
        platform::ImageContext::begin(manager_->pageSize(), 1);
        manager_->drawPage(page);
        images_.push_back(platform::ImageContext::image());
        platform::ImageContext::end();
    }
    document_->finish();
    return images_;
}

std::size_t TextJob::run() {
    using Clock = std::chrono::steady_clock;
    printer_.clearJobs();
    int ends = manager_->ends;
    manager_->failed = false;
    manager_->print_PassedFinalVerification();
    auto deadline = Clock::now() + std::chrono::seconds(300);
    while (manager_->ends == ends && Clock::now() < deadline) platform::RunLoop::main().runFor(0.5, true);
    // Each page reaches the printer as a job of its own, so 20 ended jobs are awaited and their
    // sizes added up.
    if (manager_->failed || !printer_.waitForEndedJobs(Pages, 5.0)) return 0;
    std::size_t bytes = 0;
    for (const auto& j : printer_.jobs()) bytes += j.data.size();
    return bytes;
}

// Calls the sender's delegate method directly, with nothing sent. Each image is released before
// the next is asked for.
void TextJob::pageImages() {
    document_->start();
    for (int n = 1; n <= Pages; ++n) {
        auto image = manager_->jobSender_ImageForPage(n);
        if (!image) std::abort();
    }
    document_->finish();
}

std::size_t TextJob::bareRun() {
    std::size_t bytes = 0;
    // The first call also draws the pages; call images() beforehand to measure the loop alone.
    for (const auto& image : images()) bytes += bareGutenprintPage(*image);
    return bytes;
}
