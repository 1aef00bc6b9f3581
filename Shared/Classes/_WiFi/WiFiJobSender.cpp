#include "WiFiJobSender.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>
#include <thread>

#include "DriverBridge.h"
#include "Gutenprint.h"
#include "Hplip.h"
#include "Printer.h"
#include "Profile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One LPD job per page: host and user "ANDROID", job "FROMANDROID", the data
// file printed as it is (control characters kept) and unlinked afterwards.
// The job number keeps the file names the same length whatever it is.
std::string controlFile(std::int32_t job) {
    return fmt::format(
        "HANDROID\nPANDROID\nJFROMANDROID\nldfA{0:03}ANDROID\nUdfA{0:03}ANDROID\nNFROMANDROID\n", job);
}

Bytes command(std::uint8_t code, std::string_view text) {
    std::string line(1, static_cast<char>(code));
    line += text;
    return Bytes(line.begin(), line.end());
}

}  // namespace

std::int32_t WiFiJobSender::nextJobNumber() {
    if (!profile) return 1;
    auto last = profile->jobNumber();
    auto next = last >= 1 && last < 999 ? last + 1 : 1;
    profile->setJobNumber(next);
    return next;
}

void WiFiJobSender::setDelegate(std::weak_ptr<JobSenderDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::optional<std::string> WiFiJobSender::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void WiFiJobSender::setError(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

void WiFiJobSender::startPages(std::int32_t pages) {
    stopped = false;
    setError(std::nullopt);
    pageCount = pages;
    auto self = std::static_pointer_cast<WiFiJobSender>(shared_from_this());
    std::thread([self] { self->sendPages(); }).detach();
}

void WiFiJobSender::stop() {
    stopped = true;
    std::shared_ptr<SocketConnection> c;
    {
        std::lock_guard lock(mutex_);
        c = connection_;
    }
    if (c) c->abort();
}

void WiFiJobSender::sendPages() {
    for (std::int32_t i = 1; i <= pageCount; ++i) {
        if (stopped) {
            setError("Stopped");
            break;
        }
        currentImage.reset();
        auto self = std::static_pointer_cast<WiFiJobSender>(shared_from_this());
        platform::RunLoop::main().performAndWait([self, i] { self->imageForPage(i); });
        auto image = currentImage;
        currentImage.reset();
        if (!image) {
            setError("No image");
            break;
        }
        // The current printer is read once per page, and that one record
        // serves the whole page: its driver, queue, protocol and address.
        bool sent = sendPage(image, currentPrintRect, profile ? profile->printer() : nullptr);
        image.reset();
        if (!sent) {
            if (stopped)
                setError("Stopped");
            else if (!error())
                setError("Printing error");
            break;
        }
    }

    auto self = std::static_pointer_cast<WiFiJobSender>(shared_from_this());
    if (auto failure = error())
        platform::RunLoop::main().perform([self, text = *failure] { self->failedWithError(text); });
    else
        platform::RunLoop::main().perform([self] { self->finished(); });
}

bool WiFiJobSender::sendPage(const std::shared_ptr<platform::Image>& image, const platform::Rect& printRect,
                             const std::shared_ptr<Printer>& printer) {
    if (!printer) return false;
    bool lpd = printer->protocol().value_or("").starts_with("_printer.");
    auto queue = printer->queue().value_or("");
    if (queue.empty()) queue = DefaultQueue;
    if (lpd) {
        // A cut name would print on another queue: refuse the page before sending anything.
        if (queue.size() > MaxQueueLength) {
            setError("Check printer (queue name too long)");
            return false;
        }
        // The name comes from the network: a line end or other control byte in it
        // would end the command early and send the rest as commands of its own.
        for (unsigned char ch : queue) {
            if (ch < 0x20 || ch == 0x7f) {
                setError("Check printer (bad queue name)");
                return false;
            }
        }
    }

    // The whole page first: the data file's count must be known before it is
    // announced, and the engines are done (and their lock free) before any
    // byte waits on the network.
    if (stopped) return false;
    PrinterData data;
    if (!render(image, printRect, printer, data)) return false;

    auto connection = std::make_shared<SocketConnection>();
    {
        std::lock_guard lock(mutex_);
        connection_ = connection;
    }
    // Registered first, checked after: a stop either sees this connection or
    // is seen here.
    if (stopped) connection->abort();
    connection->connectToAddress(printer->address().value_or(Bytes{}));
    bool sent = lpd ? sendUsingLPD(data, queue, *connection) : sendRawData(data, *connection);
    connection->close();
    {
        std::lock_guard lock(mutex_);
        connection_.reset();
    }
    return sent;
}

bool WiFiJobSender::render(const std::shared_ptr<platform::Image>& image, const platform::Rect& printRect,
                           const std::shared_ptr<Printer>& record, PrinterData& data) {
    const Printer& printer = *record;
    auto driver = profile ? profile->driverForPrinter(record) : printer.driver();
    bool hp = Printer::driverPack(driver) != 0;
    const auto& bridge = hp ? hplip : gutenprint;
    const char* fallback = hp ? "Printing error" : "Check printer (error SRD)";
    if (!bridge) {
        setError(fallback);
        return false;
    }
    pixels = std::make_unique<ImagePixels>(image, profile ? profile->landscape(printer) : false);
    contentRect = pixels->printedRect(printRect);
    auto result = bridge->printPage(*this, printer, driver, data);
    pixels.reset();
    if (!result.printed) {
        setError(result.failure.empty() ? std::string(fallback) : result.failure);
        return false;
    }
    // A page whose data could not be kept whole, or that has none, is not a page.
    if (data.failed() || data.size() == 0) {
        setError("Printing error");
        return false;
    }
    return true;
}

void WiFiJobSender::imageForPage(std::int32_t page) {
    std::shared_ptr<JobSenderDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = delegate_.lock();
    }
    currentImage = d ? d->jobSender_ImageForPage(page) : nullptr;
    currentPrintRect = d ? d->jobSender_PrintRect() : platform::Rect{};
}

void WiFiJobSender::finished() {
    std::shared_ptr<JobSenderDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = delegate_.lock();
    }
    if (d) d->jobSender_Finished();
}

void WiFiJobSender::failedWithError(const std::string& error) {
    std::shared_ptr<JobSenderDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = delegate_.lock();
    }
    if (d) d->jobSender_FailedWithError(error);
}

bool WiFiJobSender::sendUsingLPD(PrinterData& data, const std::string& queue, SocketConnection& c) {
    // The settings file is written on the main thread only.
    std::int32_t job = 0;
    platform::RunLoop::main().performAndWait([&job] { job = nextJobNumber(); });
    auto control = controlFile(job);

    if (!lpdWriteAndCheck(command(0x02, queue + "\n"), c)) {
        setError("Check printer (error LPD 5.2)");
        return false;
    }
    if (!lpdWriteAndCheck(command(0x02, fmt::format("{} cfA{:03}ANDROID\n", control.size(), job)), c)) {
        setError("Check printer (error LPD 6.2)");
        return false;
    }
    Bytes controlBytes(control.begin(), control.end());
    controlBytes.push_back(0x00);
    if (!lpdWriteAndCheck(controlBytes, c)) {
        setError("Check printer (error LPD 6.2d)");
        return false;
    }
    if (!lpdWriteAndCheck(command(0x03, fmt::format("{} dfA{:03}ANDROID\n", data.size(), job)), c)) {
        setError("Check printer (error LPD 6.3)");
        return false;
    }
    // The data, its closing zero byte, and the printer's word that it has the
    // whole file: only then is the page printed.
    bool sent =
        data.forEach([&](const std::uint8_t* bytes, std::size_t length) { return c.write(bytes, length); });
    if (!sent || !lpdWriteAndCheck(Bytes{0x00}, c)) {
        setError("Check printer (error LPD 6.3d)");
        return false;
    }
    return true;
}

bool WiFiJobSender::lpdWriteAndCheck(const std::vector<std::uint8_t>& bytes, SocketConnection& c) {
    c.write(bytes);
    auto answer = c.read();
    return answer && answer->size() == 1 && (*answer)[0] == 0x00;
}

bool WiFiJobSender::sendRawData(PrinterData& data, SocketConnection& c) {
    // A printer that cannot be reached, or went away mid-page, has not printed it.
    if (!c.connected()) return false;
    bool sent =
        data.forEach([&](const std::uint8_t* bytes, std::size_t length) { return c.write(bytes, length); });
    // The stream has no acknowledgement: a printer that reset the connection
    // after the last send dropped part of the page.
    return sent && c.finishSending();
}

void WiFiJobSender::pageSource_getWidth(std::int32_t& width, std::int32_t& height) {
    if (!pixels) {
        width = height = 0;
        return;
    }
    auto size = pixels->size();
    width = static_cast<std::int32_t>(size.width);
    height = static_cast<std::int32_t>(size.height);
}

PageRect WiFiJobSender::pageSource_contentRect() {
    // Without a print rectangle all of the page is content.
    if (contentRect.width() <= 0 || contentRect.height() <= 0) return PageSource::pageSource_contentRect();
    return {static_cast<std::int32_t>(std::floor(contentRect.minX())),
            static_cast<std::int32_t>(std::floor(contentRect.minY())),
            static_cast<std::int32_t>(std::ceil(contentRect.maxX()) - std::floor(contentRect.minX())),
            static_cast<std::int32_t>(std::ceil(contentRect.maxY()) - std::floor(contentRect.minY()))};
}

void WiFiJobSender::pageSource_populateData(std::uint8_t* data, std::int32_t forRow, bool mono) {
    if (!pixels) return;
    std::int32_t width, height;
    pageSource_getWidth(width, height);
    pixels->captureRow(forRow);
    for (std::int32_t i = 0; i < width; ++i) {
        std::uint32_t argb = pixels->argb(i);
        std::uint32_t red = (argb >> 8) & 0xff, green = (argb >> 16) & 0xff, blue = (argb >> 24) & 0xff;
        if (mono) {
            data[i] = static_cast<std::uint8_t>(255 - (red + green + blue) / 3);
        } else {
            data[3 * i] = static_cast<std::uint8_t>(red);
            data[3 * i + 1] = static_cast<std::uint8_t>(green);
            data[3 * i + 2] = static_cast<std::uint8_t>(blue);
        }
    }
}
