#include "JobSender.h"

#include "platform/foundation/Log.h"

void JobSender::startPages(std::int32_t pages) {
    pageCount_ = pages;
    currentPage_ = 1;
    stopped_ = false;
    jobId_.reset();
    postAddress_.reset();
    inetProvider->startPrePost(self());
}

void JobSender::prePostRequestFinished(const std::string& jobId,
                                       const std::optional<std::string>& postAddress) {
    jobId_ = jobId;
    postAddress_ = postAddress;
    platform::log("job id: {} post-address: {}", jobId, postAddress.value_or("(null)"));
    // Without an address there is nowhere to post the pages; the job stays
    // open at the service, as after any other failure while sending.
    if (!postAddress) {
        failedWithError("No job info in response");
        return;
    }
    pageStep();
}

void JobSender::pageStep() {
    if (stopped_) return;
    if (currentPage_ > pageCount_) {
        platform::log("finalize");
        inetProvider->startUpdateJob(*jobId_, 0, pageCount_, self());
        return;
    }
    platform::log("page: {}/{}", currentPage_, pageCount_);
    auto delegate = delegate_.lock();
    auto image = delegate ? delegate->jobSender_ImageForPage(currentPage_) : nullptr;
    if (image)
        inetProvider->startPostImage(*image, *jobId_, currentPage_, pageCount_, *postAddress_, false, self());
    else
        failedWithError("No image");
    ++currentPage_;
}

void JobSender::postImageRequestFinished() {
    pageStep();
}

void JobSender::updateJobRequestFinished() {
    if (stopped_)
        failedWithError("Stopped");
    else
        finished();
}

void JobSender::requestFailedWithError(const std::string& error) {
    failedWithError(error);
}

void JobSender::stop() {
    if (stopped_) return;
    inetProvider->stop();
    stopped_ = true;
    if (jobId_)
        inetProvider->startUpdateJob(*jobId_, 1, pageCount_, self());
    else
        failedWithError("Stopped");
}

void JobSender::finished() {
    if (auto d = delegate_.lock()) d->jobSender_Finished();
}

void JobSender::failedWithError(const std::string& error) {
    if (auto d = delegate_.lock()) d->jobSender_FailedWithError(error);
}
