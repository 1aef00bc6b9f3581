/*
 * Prints one prepared text page through the WiFi sender and measures what reaches a test printer.
 * The constructor builds the global profile, bridge and printer that the job relies on, and the
 * sender's delegate supplies the page and records the result. Each send clears the earlier state,
 * so one object can be measured repeatedly.
 */
#include "NearbyPage.h"

#include <chrono>

#include "Printer.h"
#include "Profile.h"
#include "TestPages.h"
#include "platform/foundation/RunLoop.h"

class NearbyPage::Server : public platform::Object, public JobSenderDelegate {
public:
    std::shared_ptr<platform::Image> page;
    bool reported = false, ok = false;
    std::shared_ptr<platform::Image> jobSender_ImageForPage(std::int32_t) override { return page; }
    platform::Rect jobSender_PrintRect() override {
        auto r = TestPages::printRect(page->pixelWidth(), page->pixelHeight());
        return {float(r.x), float(r.y), float(r.width), float(r.height)};
    }
    // Success sets both flags, while a failure sets only reported, so the wait ends either way and
    // ok tells them apart.
    void jobSender_Finished() override { reported = ok = true; }
    void jobSender_FailedWithError(const std::string&) override { reported = true; }
};

NearbyPage::NearbyPage(int width, int height)
    : sender_(std::make_shared<WiFiJobSender>()),
      server_(std::make_shared<Server>()),
      page_(TestPages::text(width, height)) {
    profile = std::make_shared<Profile>();
    bridge_ = std::make_shared<Gutenprint>();
    gutenprint = bridge_;
    auto p = std::make_shared<Printer>();
    p->setType(Printer::WiFi);
    p->setPublicId("bench");
    p->setDriver(Printer::composeDriver(0, "pcl-g_5e", "Generic PCL 5e Printer"));
    p->setProtocol("_pdl-datastream._tcp.");
    p->setAddress(printer_.rawAddress());
    bridge_->setDriverDetails(p);
    profile->setPrinter(p);
    for (const auto& paper : *p->papers())
        if (paper->serverId() == "Letter") profile->setPaper(paper);
    profile->setQuality("Standard");
    server_->page = page_;
    sender_->setDelegate(server_);
}

NearbyPage::~NearbyPage() {
    gutenprint.reset();
    profile.reset();
}

std::size_t NearbyPage::send() {
    using Clock = std::chrono::steady_clock;
    printer_.clearJobs();
    // Cleared before the start; a result left from the previous send would end the loop below at
    // once.
    server_->reported = server_->ok = false;
    sender_->startPages(1);
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!server_->reported && Clock::now() < deadline) platform::RunLoop::main().runFor(0.5, true);
    // The sender's report and the printer's end of job are separate events, so the printer gets up
    // to 5 s more before its jobs are read.
    printer_.waitForEndedJobs(1, 5.0);
    auto jobs = printer_.jobs();
    return server_->ok && !jobs.empty() ? jobs.back().data.size() : 0;
}
