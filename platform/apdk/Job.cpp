/*
 * Feeds rows of RGB pixels to an hpijs server taken over from a PrintContext and passes the
 * server's output on to the host. The constructor fixes row width and page height and allocates
 * one buffer; rows gather there and go out in chunks. A page opens with its first row and is
 * padded to its declared height when it ends. The first failure sticks in failure_, and later
 * SendRasters and NewPage calls just return it.
 */
#include "platform/apdk/Job.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/apdk/IjsServer.h"

namespace apdk {

namespace {
// hpijs answers every IJS block: one row per block costs about 0.3 s a page
// more than blocks of many rows.
constexpr std::size_t kChunkBytes = 256 * 1024;
}  // namespace

Job::Job(PrintContext* context) {
    if (!context || context->constructor_error > 0) {
        constructor_error = SYSTEM_ERROR;
        return;
    }
    services_ = context->services();
    width_ = context->InputPixelsPerRow();
    if (width_ == 0) {
        constructor_error = BAD_INPUT_WIDTH;
        return;
    }
    if (!context->selected()) {
        constructor_error = NO_PRINTER_SELECTED;
        return;
    }
    float printableWidth = context->PrintableWidth();
    float printableHeight = context->PrintableHeight();
    resolution_ = context->Resolution();
    int dpiY = 300;
    if (auto x = resolution_.find('x'); x != std::string::npos)
        dpiY = std::max(1, std::atoi(resolution_.c_str() + x + 1));
    int dpiX = std::max(1, std::atoi(resolution_.c_str()));
    // The kit scales a row up to the printable width and the page's rows by
    // the same factor; a row wider than the printable width is cut, not
    // scaled down.
    double scale = double(printableWidth) * dpiX / width_;
    // A 1200-pixel row on 8 x 10.5 inches at 300 dpi has scale 2, so the page takes 10.5 * 1200 /
    // 8 = 1575 rows; a 3000-pixel row has scale 0.8 and gets 10.5 * 300 = 3150. A printable width
    // of 0 gives scale 0, so the division is not reached and the check below refuses the job.
    double rows =
        scale >= 1.0 ? double(printableHeight) * width_ / printableWidth : double(printableHeight) * dpiY;
    // hpijs's sizes are single-precision: 11.1 x 1032 / 8.6 comes to 1331.9999.
    pageRows_ = std::int32_t(std::floor(rows + 1e-3));
    if (pageRows_ <= 0 || printableWidth <= 0) {
        constructor_error = SYSTEM_ERROR;
        return;
    }
    // Taken last: the size and resolution queries above run on the context's own server, and a
    // query after this point would start another hpijs.
    server_ = context->takeServer();
    if (!server_) {
        constructor_error = SYSTEM_ERROR;
        return;
    }
    std::size_t rowBytes = std::size_t(width_) * 3;
    // At 1200 pixels a row is 3600 bytes, so 262144 / 3600 gives 72 rows. A row longer than the
    // chunk size still gets a capacity of one.
    chunkCapacity_ = std::int32_t(std::max<std::size_t>(1, kChunkBytes / rowBytes));
    chunk_ = services_->AllocMem(int(std::size_t(chunkCapacity_) * rowBytes));
    if (!chunk_) {
        constructor_error = ALLOCMEM_ERROR;
        return;
    }
}

Job::~Job() {
    if (server_) {
        // A page still open is padded first, because the server was told its full height. After a
        // failure the server is only told to finish, and its output is not passed on.
        if (failure_ == NO_ERROR && pageOpen_) finishPage();
        server_->finish();
        if (failure_ == NO_ERROR) handOver();
        server_.reset();
    }
    if (chunk_) services_->FreeMem(chunk_);
}

DRIVER_ERROR Job::beginPage() {
    // The height goes out before the page starts and binds finishPage to deliver exactly that many
    // rows. The chain stops at the first refused parameter.
    bool ok = server_->setParam("NumChan", "3") && server_->setParam("BitsPerSample", "8") &&
              server_->setParam("ColorSpace", "sRGB") && server_->setParam("Width", std::to_string(width_)) &&
              server_->setParam("Height", std::to_string(pageRows_)) &&
              server_->setParam("Dpi", resolution_) && server_->beginPage();
    if (!ok) return failure_ = SYSTEM_ERROR;
    pageOpen_ = true;
    pageRowsTaken_ = 0;
    return NO_ERROR;
}

DRIVER_ERROR Job::sendChunk() {
    if (chunkRows_ == 0) return NO_ERROR;
    bool ok = server_->sendData(chunk_, std::size_t(chunkRows_) * width_ * 3);
    chunkRows_ = 0;
    if (!ok) return failure_ = SYSTEM_ERROR;
    return NO_ERROR;
}

DRIVER_ERROR Job::SendRasters(const std::uint8_t* rgb) {
    if (constructor_error > 0) return constructor_error;
    if (failure_ != NO_ERROR) return failure_;
    if (!pageOpen_ && beginPage() != NO_ERROR) return failure_;
    if (pageRowsTaken_ >= pageRows_) return handOver();  // below the printable area: cut
    // There is room for this row because a chunk is sent as soon as it is full, so chunkRows_ is
    // below chunkCapacity_ here.
    std::uint8_t* row = chunk_ + std::size_t(chunkRows_) * width_ * 3;
    if (rgb)
        std::memcpy(row, rgb, std::size_t(width_) * 3);
    else
        std::memset(row, 255, std::size_t(width_) * 3);
    ++chunkRows_;
    ++pageRowsTaken_;
    if (chunkRows_ == chunkCapacity_ && sendChunk() != NO_ERROR) return failure_;
    return handOver();
}

DRIVER_ERROR Job::finishPage() {
    while (pageRowsTaken_ < pageRows_) {
        // With 1575 rows, 1000 taken and a capacity of 72, the chunk holds 64 rows: the first pass
        // adds 8 white ones and sends, seven full chunks follow, and the last 63 go out after the
        // loop.
        std::int32_t n = std::min(pageRows_ - pageRowsTaken_, chunkCapacity_ - chunkRows_);
        std::memset(chunk_ + std::size_t(chunkRows_) * width_ * 3, 255, std::size_t(n) * width_ * 3);
        chunkRows_ += n;
        pageRowsTaken_ += n;
        if (chunkRows_ == chunkCapacity_ && sendChunk() != NO_ERROR) return failure_;
    }
    if (sendChunk() != NO_ERROR) return failure_;
    pageOpen_ = false;
    if (!server_->endPage()) return failure_ = SYSTEM_ERROR;
    return NO_ERROR;
}

DRIVER_ERROR Job::NewPage() {
    if (constructor_error > 0) return constructor_error;
    if (failure_ != NO_ERROR) return failure_;
    // A page without rows still comes out, blank.
    if (!pageOpen_ && beginPage() != NO_ERROR) return failure_;
    if (finishPage() != NO_ERROR) return failure_;
    return handOver();
}

DRIVER_ERROR Job::handOver() {
    std::vector<std::uint8_t> data = server_->takeOutput();
    const std::uint8_t* at = data.data();
    std::uint32_t left = std::uint32_t(data.size());
    while (left > 0) {
        // ToDevice overwrites count with the bytes it left: of 1000 bytes with 400 left, the
        // pointer moves on by 600 and the loop offers the remaining 400.
        std::uint32_t count = left;
        DRIVER_ERROR e = services_->ToDevice(at, &count);
        if (e > 0) return failure_ = IO_ERROR;
        if (count >= left) return failure_ = IO_ERROR;  // nothing taken: the host's channel is stuck
        at += left - count;
        left = count;
    }
    return NO_ERROR;
}

}  // namespace apdk
