#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "InetProvider.h"
#include "JobSenderDelegate.h"
#include "platform/foundation/Object.h"

// Sends a job to a printer of the print service: opens it (PrePostJob2),
// uploads its pages one at a time to the address the service named, and
// closes it with the page count, or cancels it when stopped. The print manager
// makes one and reuses it for every service job. Main thread only.
class JobSender : public platform::Object,
                  public PrePostRequestClient,
                  public PostImageRequestClient,
                  public UpdateJobRequestClient,
                  public RequestFailedClient {
public:
    // The receiver of the page requests and of the outcome. Not owned.
    void setDelegate(std::weak_ptr<JobSenderDelegate> delegate) { delegate_ = std::move(delegate); }

    // The failure of a job started without a current printer.
    static constexpr const char* NoPrinterError = "No printer selected";

    void startPages(std::int32_t pages);
    // Stops the running job; after the job has reported it does nothing.
    void stop();
    bool stopped() const { return stopped_; }

    void prePostRequestFinished(const std::string& jobId,
                                const std::optional<std::string>& postAddress) override;
    void postImageRequestFinished() override;
    void updateJobRequestFinished() override;
    void requestFailedWithError(const std::string& error) override;

private:
    void pageStep();
    void finished();
    void failedWithError(const std::string& error);
    std::shared_ptr<JobSender> self() { return std::static_pointer_cast<JobSender>(shared_from_this()); }

    std::weak_ptr<JobSenderDelegate> delegate_;
    std::optional<std::string> jobId_;
    std::optional<std::string> postAddress_;
    std::int32_t pageCount_ = 0;
    std::int32_t currentPage_ = 1;
    bool stopped_ = false;
    // The job has reported its outcome; every job reports exactly once.
    bool ended_ = false;
    std::uint64_t job_ = 0;
};
