/*
 * Fills a printer row with an icon, a title and a status line, and positions them. Filling reads
 * the printer's type and online flag and, for types 1 and 2, the wireless state, so a row shows
 * what was true at its last fill. The wireless answer comes from one function shared by all cells,
 * or from the global reachability object when none is set.
 */
#include "PrinterCell.h"

#include <fmt/format.h>

#include "Profile.h"
#include "WiFiReachability.h"
#include "platform/graphics/Image.h"

namespace {
// Assigning an empty function brings back the reachability object's answer.
PrinterCell::WiFiState wifiState;

// Asked at each fill, as the network may have come or gone since the last one.
bool connectedToWiFi() {
    if (wifiState) return wifiState();
    // Without a reachability object the network counts as down.
    return wifiReachability && wifiReachability->connectedToWiFi();
}
}  // namespace

void PrinterCell::setWiFiState(WiFiState state) {
    wifiState = std::move(state);
}

bool PrinterCell::wifiConnected() {
    return connectedToWiFi();
}

PrinterCell::PrinterCell(platform::TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    ivType_ = std::make_shared<platform::ImageView>();
    ivGeneric_ = std::make_shared<platform::ImageView>(platform::Image::named("warning.png"));
    lName_ = std::make_shared<platform::Label>();
    lName_->setFont(platform::Font::boldSystemFont(16));
    lName_->setTextColor(platform::Color::black());
    lName_->setBackgroundColor(platform::Color::clear());
    lOwner_ = std::make_shared<platform::Label>();
    lOwner_->setFont(platform::Font::systemFont(14));
    lOwner_->setTextColor(platform::Color::gray(1.f / 3));
    lOwner_->setBackgroundColor(platform::Color::clear());
    for (auto& v :
         std::initializer_list<std::shared_ptr<platform::View>>{ivType_, ivGeneric_, lName_, lOwner_})
        contentView()->addSubview(v);
}

void PrinterCell::setPrinter(const std::shared_ptr<Printer>& printer) {
    // A reused row may still show another printer, so its icons are hidden and its second line is
    // emptied.
    if (!printer) {
        lName_->setText(std::string("No printer selected"));
        lOwner_->setText(std::string());
        ivType_->setHidden(true);
        ivGeneric_->setHidden(true);
        filled_ = false;
        setNeedsLayout();
        return;
    }
    ivType_->setHidden(false);
    ivGeneric_->setHidden(!printer->generic());
    lName_->setText(printer->title());
    std::string icon;
    std::string second;
    int kind = printer->type();
    if (kind == 1 || kind == 2) {
        // The network is checked before the printer, so with WiFi down the row names the network
        // as the cause, whatever the printer's own flag says.
        if (!connectedToWiFi()) {
            icon = "wifi-offline.png";
            second = "WiFi network is offline";
        } else if (!printer->online()) {
            icon = "wifi-offline.png";
            second = "Not available in WiFi network";
        } else {
            icon = "wifi-online.png";
            // A description wins over the generated text; type 2 without one leaves the second
            // line empty.
            if (auto d = printer->description())
                second = *d;
            else if (kind == 1)
                second = fmt::format(
                    "WiFi printer ({})",
                    Printer::driverCode(profile ? profile->driverForPrinter(printer) : printer->driver())
                        .value_or(""));
        }
    } else {
        icon = printer->online() ? "inet-online.png" : "inet-offline.png";
        second = printer->description().value_or("");
    }
    ivType_->setImage(platform::Image::named(icon));
    lOwner_->setText(second);
    filled_ = true;
    setNeedsLayout();
}

void PrinterCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    float W = contentView()->bounds().width();
    ivType_->setFrame({8, 8, 16, 16});
    ivGeneric_->setFrame({16, 18, 12, 12});
    // With a printer the title starts at x 30, clear of the icon that ends at x 24; without one it
    // moves left and down, as there is no second line to make room for.
    lName_->setFrame(filled_ ? platform::Rect{30, 6, W - 34, 20} : platform::Rect{10, 14, W - 34, 20});
    lOwner_->setFrame({30, 26, W - 34, 20});
}
