#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Printer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// The row that shows one printer (or that none is chosen) in two lines with a
// kind-and-availability icon and a badge for the generic driver.
class PrinterCell : public platform::TableViewCell {
public:
    explicit PrinterCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                         std::optional<std::string> reuseIdentifier = std::nullopt);
    PrinterCell(platform::Rect, std::optional<std::string> reuseIdentifier)
        : PrinterCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}

    static int preferredHeight() { return 48; }
    void setPrinter(const std::shared_ptr<Printer>& printer);
    void layoutSubviews() override;

    const std::shared_ptr<platform::ImageView>& ivType() const { return ivType_; }
    const std::shared_ptr<platform::ImageView>& ivGeneric() const { return ivGeneric_; }
    const std::shared_ptr<platform::Label>& lName() const { return lName_; }
    const std::shared_ptr<platform::Label>& lOwner() const { return lOwner_; }
    bool filled() const { return filled_; }

    // Whether the wireless network is up: the reachability watcher's answer
    // unless another is put here (tests set the network's state with it).
    using WiFiState = std::function<bool()>;
    static void setWiFiState(WiFiState state);
    // That answer, for screens that show the network's state beside the rows.
    static bool wifiConnected();

private:
    std::shared_ptr<platform::ImageView> ivType_, ivGeneric_;
    std::shared_ptr<platform::Label> lName_, lOwner_;
    bool filled_ = false;
};
