#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ImagePixels.h"
#include "JobSenderDelegate.h"
#include "PageSource.h"
#include "PrinterData.h"
#include "SocketConnection.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Image.h"

class Printer;

// Prints a job on the current nearby printer, one page at a time, on a worker
// thread of its own: each page's image comes from the delegate on the main
// thread and is rendered whole into printer data by the driver bridge of the
// pack in force, which pulls the rows from this sender; then the data goes out
// over a fresh connection as one LPD job with its real byte count (printers
// found as LPD services) or as a raw stream. The outcome goes back to the
// delegate on the main thread. A stop ends the page in progress at once.
class WiFiJobSender : public platform::Object, public PageSource {
public:
    // Command texts, queue name included, fit in 62 bytes.
    static constexpr std::size_t MaxQueueLength = 61;
    // Sent when the printer record names no queue.
    static constexpr const char* DefaultQueue = "lp";

    WiFiJobSender() = default;

    // The receiver of the sender's requests and reports (the print manager). Not owned.
    void setDelegate(std::weak_ptr<JobSenderDelegate> delegate);

    // Main thread: starts a job of `pages` pages on a new detached thread and returns at once.
    void startPages(std::int32_t pages);
    // Main thread: the job stops, the page in progress is given up at once
    // (its connection is shut down) and the job reports "Stopped".
    void stop();

    // The failure text of the running or last job; absent while nothing failed.
    std::optional<std::string> error() const;
    void setError(std::optional<std::string> error);

    void pageSource_getWidth(std::int32_t& width, std::int32_t& height) override;
    void pageSource_populateData(std::uint8_t* data, std::int32_t forRow, bool mono) override;
    bool pageSource_cancelled() override { return stopped; }
    // The print manager's printRect, turned with the page.
    PageRect pageSource_contentRect() override;

    // Main thread: the LPD job number of the next page, 1 to 999 and then 1
    // again, counted on from the last run's in the settings, so that a
    // printer still holding a page of this run or of an earlier one never
    // sees the next under the same name.
    static std::int32_t nextJobNumber();

private:
    void sendPages();
    void imageForPage(std::int32_t page);
    void finished();
    void failedWithError(const std::string& error);
    bool sendPage(const std::shared_ptr<platform::Image>& image, const platform::Rect& printRect,
                  const std::shared_ptr<Printer>& printer);
    bool render(const std::shared_ptr<platform::Image>& image, const platform::Rect& printRect,
                const std::shared_ptr<Printer>& printer, PrinterData& data);
    bool sendUsingLPD(PrinterData& data, const std::string& queue, SocketConnection& c);
    bool lpdWriteAndCheck(const std::vector<std::uint8_t>& bytes, SocketConnection& c);
    bool sendRawData(PrinterData& data, SocketConnection& c);

    mutable std::mutex mutex_;
    std::optional<std::string> error_;
    // The page's connection while it is in use, for stop() to shut down.
    std::shared_ptr<SocketConnection> connection_;
    std::atomic<bool> stopped{false};
    std::unique_ptr<ImagePixels> pixels;
    platform::Rect contentRect;  // of the page being rendered, on the printed page
    std::int32_t pageCount = 0;
    std::shared_ptr<platform::Image> currentImage;
    platform::Rect currentPrintRect;
    std::weak_ptr<JobSenderDelegate> delegate_;
};
