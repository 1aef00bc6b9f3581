#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/apdk/PrintContext.h"

namespace apdk {

class IjsServer;

// One print job on a context's settings: rows of the context's input width,
// 3 bytes each (red, green, blue), top to bottom, page by page. The printer
// data reaches the context's services through ToDevice, on the thread that
// calls the job, after each SendRasters and NewPage and when the job is
// destroyed, which finishes the page and the job.
//
// hpijs needs each page's height before the page starts: a page has as many
// rows as fill the printable height at the scale that fits the row to the
// printable width. Rows beyond that are cut, as is the part of a row beyond
// the printable width; a page that ends early is filled with white rows.
class Job {
public:
    explicit Job(PrintContext* context);
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Greater than 0 when the job cannot print: NO_PRINTER_SELECTED,
    // BAD_INPUT_WIDTH, SYSTEM_ERROR (no hpijs), ALLOCMEM_ERROR.
    DRIVER_ERROR constructor_error = NO_ERROR;

    // One row; nullptr is a white row.
    DRIVER_ERROR SendRasters(const std::uint8_t* rgb = nullptr);
    DRIVER_ERROR NewPage();

    // Rows of each page, as declared to hpijs.
    std::int32_t RowsPerPage() const { return pageRows_; }

private:
    DRIVER_ERROR beginPage();
    DRIVER_ERROR sendChunk();
    DRIVER_ERROR finishPage();
    DRIVER_ERROR handOver();

    SystemServices* services_ = nullptr;
    std::unique_ptr<IjsServer> server_;
    std::uint32_t width_ = 0;
    std::string resolution_;
    std::int32_t pageRows_ = 0;
    std::int32_t pageRowsTaken_ = 0;  // rows of the current page, sent or in the chunk
    bool pageOpen_ = false;
    std::uint8_t* chunk_ = nullptr;  // rows gathered for one IJS send
    std::int32_t chunkRows_ = 0;
    std::int32_t chunkCapacity_ = 0;
    DRIVER_ERROR failure_ = NO_ERROR;
};

}  // namespace apdk
