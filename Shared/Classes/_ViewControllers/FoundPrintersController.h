#pragma once

#include <memory>
#include <vector>

#include "Printer.h"
#include "RotatingTableViewController.h"

// What the printers list hears when the user picks a found printer.
class FoundPrintersControllerDelegate {
public:
    virtual ~FoundPrintersControllerDelegate() = default;
    virtual void foundPrintersController_PrinterSelected(const std::shared_ptr<Printer>& printer) = 0;
};

// "Found Printers": the printers of one search answer, in the answer's order.
// Picking one hands it to the delegate and returns straight to the delegate's
// screen, past the search form.
class FoundPrintersController : public RotatingTableViewController {
public:
    explicit FoundPrintersController(platform::TableViewStyle style = platform::TableViewStyle::Grouped)
        : RotatingTableViewController(style) {}

    const std::vector<std::shared_ptr<Printer>>& printers() const { return printers_; }
    void setPrinters(std::vector<std::shared_ptr<Printer>> printers) { printers_ = std::move(printers); }
    // Not owned: the printers list below on the same navigation stack.
    std::shared_ptr<FoundPrintersControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<FoundPrintersControllerDelegate> d) { delegate_ = std::move(d); }

    void viewDidLoad() override;
    int numberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath) override;
    std::optional<std::string> titleForHeaderInSection(platform::TableView&, int section) override;
    std::optional<float> heightForRowAtIndexPath(platform::TableView&, platform::IndexPath) override;
    void didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath) override;

private:
    std::weak_ptr<FoundPrintersControllerDelegate> delegate_;
    std::vector<std::shared_ptr<Printer>> printers_;
};
