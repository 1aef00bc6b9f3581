#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

// What a job sender asks of the print manager and tells it, always on the
// main thread: the image of the n-th page to send (from 1; null when there is
// none), and the end of the job, successful or with the first failure's text.
class JobSenderDelegate {
public:
    virtual ~JobSenderDelegate() = default;
    virtual std::shared_ptr<platform::Image> jobSender_ImageForPage(std::int32_t page) = 0;
    // Where the page images keep their content, in their pixels; empty when
    // that is not known (all of the image may be content).
    virtual platform::Rect jobSender_PrintRect() { return {}; }
    virtual void jobSender_Finished() = 0;
    virtual void jobSender_FailedWithError(const std::string& error) = 0;
};
