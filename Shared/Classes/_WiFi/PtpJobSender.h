#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "InetProvider.h"
#include "JobSenderDelegate.h"
#include "platform/foundation/Object.h"

// Sends a job to a printer that a peer computer shares: opens it ("/newjob")
// and posts its pages one at a time ("/post"). The peer hears nothing when the
// job ends, fails or is stopped. The print manager makes one and reuses it for
// every peer job. Main thread only.
class PtpJobSender : public platform::Object,
                     public PtpNewJobClient,
                     public PostImageRequestClient,
                     public RequestFailedClient {
public:
    // The receiver of the page requests and of the outcome. Not owned.
    void setDelegate(std::weak_ptr<JobSenderDelegate> delegate) { delegate_ = std::move(delegate); }

    void startPages(std::int32_t pages);
    // Stops the running job; after the job has reported it does nothing.
    void stop();
    bool stopped() const { return stopped_; }

    void inetProvider_endPtpNewJob(const std::string& jobId) override;
    void postImageRequestFinished() override;
    void requestFailedWithError(const std::string& error) override;

private:
    void pageStep();
    void failedWithError(const std::string& error);
    std::shared_ptr<PtpJobSender> self() {
        return std::static_pointer_cast<PtpJobSender>(shared_from_this());
    }

    std::weak_ptr<JobSenderDelegate> delegate_;
    std::string jobId_;
    std::int32_t pageCount_ = 0;
    std::int32_t currentPage_ = 1;
    bool stopped_ = false;
    // The job has reported its outcome; every job reports exactly once.
    bool ended_ = false;
    std::uint64_t job_ = 0;
};
