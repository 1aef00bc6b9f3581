#include "PtpJobSender.h"

#include <fmt/format.h>

#include "JobSender.h"
#include "Profile.h"
#include "platform/foundation/RunLoop.h"

void PtpJobSender::startPages(std::int32_t pages) {
    pageCount_ = pages;
    currentPage_ = 1;
    stopped_ = false;
    ended_ = false;
    ++job_;
    if (!profile || !profile->printer()) {
        // Nothing can be sent, so no answer would ever end the job: it fails,
        // on the next pass so that the caller has finished starting it.
        std::weak_ptr<PtpJobSender> weak = self();
        platform::RunLoop::main().perform([weak, job = job_] {
            if (auto s = weak.lock(); s && s->job_ == job) s->failedWithError(JobSender::NoPrinterError);
        });
        return;
    }
    inetProvider->startPtpNewJob(self());
}

void PtpJobSender::inetProvider_endPtpNewJob(const std::string& jobId) {
    jobId_ = jobId;
    pageStep();
}

void PtpJobSender::pageStep() {
    if (stopped_ || ended_) return;
    auto delegate = delegate_.lock();
    if (currentPage_ > pageCount_) {
        ended_ = true;
        if (delegate) delegate->jobSender_Finished();
        return;
    }
    auto printer = profile ? profile->printer() : nullptr;
    std::string url = fmt::format("http://{}/post", printer ? printer->ptpAddress().value_or("") : "");
    auto image = delegate ? delegate->jobSender_ImageForPage(currentPage_) : nullptr;
    if (image)
        inetProvider->startPostImage(*image, jobId_, currentPage_, pageCount_, url, true, self());
    else
        failedWithError("No image");
    ++currentPage_;
}

void PtpJobSender::postImageRequestFinished() {
    pageStep();
}

void PtpJobSender::requestFailedWithError(const std::string& error) {
    failedWithError(error);
}

void PtpJobSender::stop() {
    // A job that has already reported is over: nothing to cancel, nothing more to say.
    if (stopped_ || ended_) return;
    // Only this job's requests: the scanner's peer requests carry on.
    inetProvider->stopRequestsOf(self());
    stopped_ = true;
    failedWithError("Stopped");
}

void PtpJobSender::failedWithError(const std::string& error) {
    if (ended_) return;
    ended_ = true;
    if (auto d = delegate_.lock()) d->jobSender_FailedWithError(error);
}
