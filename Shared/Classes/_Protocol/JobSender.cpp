#include "JobSender.h"

#include "Profile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

void JobSender::startPages(std::int32_t pages) {
    pageCount_ = pages;
    currentPage_ = 1;
    stopped_ = false;
    ended_ = false;
    ++job_;
    jobId_.reset();
    postAddress_.reset();
    if (!profile || !profile->printer()) {
        // Nothing can be sent, so no answer would ever end the job: it fails,
        // on the next pass so that the caller has finished starting it.
        std::weak_ptr<JobSender> weak = self();
        platform::RunLoop::main().perform([weak, job = job_] {
            if (auto s = weak.lock(); s && s->job_ == job) s->failedWithError(NoPrinterError);
        });
        return;
    }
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
    if (stopped_ || ended_) return;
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
    // A job that has already reported is over: nothing to cancel, nothing more to say.
    if (stopped_ || ended_) return;
    // Only this job's requests: the scanner's and the screens' carry on.
    inetProvider->stopRequestsOf(self());
    stopped_ = true;
    if (jobId_)
        inetProvider->startUpdateJob(*jobId_, 1, pageCount_, self());
    else
        failedWithError("Stopped");
}

void JobSender::finished() {
    if (ended_) return;
    ended_ = true;
    if (auto d = delegate_.lock()) d->jobSender_Finished();
}

void JobSender::failedWithError(const std::string& error) {
    if (ended_) return;
    ended_ = true;
    if (auto d = delegate_.lock()) d->jobSender_FailedWithError(error);
}
