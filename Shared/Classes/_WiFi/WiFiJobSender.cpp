#include "WiFiJobSender.h"

#include <fmt/format.h>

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
constexpr std::string_view ControlFile =
    "HANDROID\nPANDROID\nJFROMANDROID\nldfA001ANDROID\nUdfA001ANDROID\nNFROMANDROID\n";
static_assert(ControlFile.size() == 74);

Bytes command(std::uint8_t code, std::string_view text) {
    std::string line(1, static_cast<char>(code));
    line += text;
    return Bytes(line.begin(), line.end());
}

}  // namespace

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
        if (!image) {
            setError("No image");
            break;
        }

        // The current printer is read anew for every page.
        auto printer = profile ? profile->printer() : nullptr;
        auto connection = std::make_shared<SocketConnection>();
        connection->connectToAddress(printer ? printer->address().value_or(Bytes{}) : Bytes{});
        bool lpd = printer && printer->protocol().value_or("").starts_with("_printer.");
        bool sent = lpd ? sendUsingLPD(image, connection) : sendRawData(image, connection);
        connection->close();
        currentImage.reset();
        image.reset();
        if (!sent) {
            if (!error()) setError("Printing error");
            break;
        }
    }

    auto self = std::static_pointer_cast<WiFiJobSender>(shared_from_this());
    if (auto failure = error())
        platform::RunLoop::main().perform([self, text = *failure] { self->failedWithError(text); });
    else
        platform::RunLoop::main().perform([self] { self->finished(); });
}

void WiFiJobSender::imageForPage(std::int32_t page) {
    std::shared_ptr<JobSenderDelegate> d;
    {
        std::lock_guard lock(mutex_);
        d = delegate_.lock();
    }
    currentImage = d ? d->jobSender_ImageForPage(page) : nullptr;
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

bool WiFiJobSender::sendUsingLPD(const std::shared_ptr<platform::Image>& image,
                                 const std::shared_ptr<SocketConnection>& c) {
    auto printer = profile ? profile->printer() : nullptr;
    auto queue = printer ? printer->queue().value_or("") : std::string();
    if (queue.empty()) queue = DefaultQueue;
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

    if (!lpdWriteAndCheck(command(0x02, queue + "\n"), *c)) {
        setError("Check printer (error LPD 5.2)");
        return false;
    }
    if (!lpdWriteAndCheck(command(0x02, fmt::format("{} cfA001ANDROID\n", ControlFile.size())), *c)) {
        setError("Check printer (error LPD 6.2)");
        return false;
    }
    Bytes control(ControlFile.begin(), ControlFile.end());
    control.push_back(0x00);
    if (!lpdWriteAndCheck(control, *c)) {
        setError("Check printer (error LPD 6.2d)");
        return false;
    }
    // Length 0: the data file runs until the connection closes.
    if (!lpdWriteAndCheck(command(0x03, "0 dfA001ANDROID\n"), *c)) {
        setError("Check printer (error LPD 6.3)");
        return false;
    }
    return sendRawData(image, c);
}

bool WiFiJobSender::lpdWriteAndCheck(const std::vector<std::uint8_t>& bytes, SocketConnection& c) {
    c.write(bytes);
    auto answer = c.read();
    return answer && answer->size() == 1 && (*answer)[0] == 0x00;
}

bool WiFiJobSender::sendRawData(const std::shared_ptr<platform::Image>& image,
                                const std::shared_ptr<SocketConnection>& c) {
    // Rendering for a printer that cannot be reached would report a page
    // that never arrived as printed.
    if (!c->connected()) return false;

    auto printer = profile ? profile->printer() : nullptr;
    pixels = std::make_unique<ImagePixels>(image, profile ? profile->landscape() : false);
    auto self = std::static_pointer_cast<WiFiJobSender>(shared_from_this());
    std::weak_ptr<PageSource> source = std::static_pointer_cast<PageSource>(self);
    auto pack = Printer::driverPack(profile ? profile->driverForPrinter(printer) : std::nullopt);

    bool result = false;
    if (pack != 0) {
        if (auto bridge = std::dynamic_pointer_cast<Hplip>(hplip)) {
            // The HP bridge holds its page source by plain pointer for the length of this print.
            bridge->setPageSource(this);
            bridge->setConnection(c);
            result = bridge->printPages(1);
            bridge->setPageSource(nullptr);
            if (!result) setError(bridge->error());
        }
    } else if (auto bridge = std::dynamic_pointer_cast<Gutenprint>(gutenprint)) {
        bridge->setPageSource(source);
        bridge->setConnection(c);
        result = bridge->print();
        if (!result) setError("Check printer (error SRD)");
    } else {
        setError("Check printer (error SRD)");
    }
    pixels.reset();

    // The bridges do not look at the sends; a printer that went away mid-page
    // must not count as printed.
    if (result && c->sendFailed()) return false;
    return result;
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
