#include "PtpJobSender.h"

#include <fmt/format.h>

#include "Profile.h"

void PtpJobSender::startPages(std::int32_t pages) {
    pageCount_ = pages;
    currentPage_ = 1;
    stopped_ = false;
    inetProvider->startPtpNewJob(self());
}

void PtpJobSender::inetProvider_endPtpNewJob(const std::string& jobId) {
    jobId_ = jobId;
    pageStep();
}

void PtpJobSender::pageStep() {
    if (stopped_) return;
    auto delegate = delegate_.lock();
    if (currentPage_ > pageCount_) {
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
    if (stopped_) return;
    inetProvider->stop();
    stopped_ = true;
    failedWithError("Stopped");
}

void PtpJobSender::failedWithError(const std::string& error) {
    if (auto d = delegate_.lock()) d->jobSender_FailedWithError(error);
}
