#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PageProvider.h"
#include "PrintRangeController.h"
#include "PrinterCell.h"
#include "PrintingPreferencesController.h"
#include "WiFiReachability.h"
#include "WiFiScanner.h"
#include "platform/foundation/Action.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// "Preview": a picture of one page as it will be printed, with Prev, Next and Print, then the
// current printer, the page range and the preferences of the content's kind. The print flow
// makes it with the grouped style and sets the page provider and the print action before the
// view loads.
//
// It listens to the printer scanner and the network watcher; neither list keeps it alive, and
// it leaves both when it goes.
class PrintPreviewController : public PrintingPreferencesController,
                               public WiFiScannerDelegate,
                               public WiFiReachabilityDelegate,
                               public PrintRangeControllerDelegate {
public:
    static std::shared_ptr<PrintPreviewController> initWithStyle(platform::TableViewStyle style) {
        return std::make_shared<PrintPreviewController>(style);
    }
    explicit PrintPreviewController(platform::TableViewStyle style);
    ~PrintPreviewController() override;

    // The content shown (owned).
    std::shared_ptr<PageProvider> pageProvider() const { return pageProvider_; }
    void setPageProvider(std::shared_ptr<PageProvider> provider) { pageProvider_ = std::move(provider); }
    // What Print performs: the print flow's next step on the print manager.
    const platform::Action& printAction() const { return printAction_; }
    void setPrintAction(platform::Action action) { printAction_ = std::move(action); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Lays out the page number and draws the current page into the picture.
    void drawPreview();
    // After a layout-changing preference: new page geometry, new picture, table reloaded.
    void refresh() override;
    void refreshNonVisual() override;

    void wifiScanner_UpdatedProfile() override;
    void wifiReachability_Changed() override;

    void btnPrev_Touched();
    void btnNext_Touched();
    void btnPrint_Touched();
    void btnCancel_Touched();
    // Opens the printers list.
    void showFavorites();

    // Callbacks of the page range screen.
    void printRangeController_Done(PrintRangeController& controller) override;
    void printRangeController_AllPages() override;
    // Page-range text into the print manager's enabled pages, and back, over the pages of the
    // last drawing (pageCount).
    void setRange(const std::string& text);
    std::string getRange(bool allPagesText);

    int numberOfSectionsInTableView(platform::TableView& table) override;
    std::optional<std::string> titleForHeaderInSection(platform::TableView&, int) override {
        return std::nullopt;
    }
    int numberOfRowsInSection(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                   platform::IndexPath path) override;
    void didSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath path) override;
    std::optional<float> heightForRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;
    std::optional<float> heightForHeaderInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView&, int section) override;

    int pageNumber() const { return pageNumber_; }
    int pageCount() const { return pageCount_; }

    const std::shared_ptr<platform::View>& viewPreview() const { return viewPreview_; }
    const std::shared_ptr<platform::ImageView>& ivPreview() const { return ivPreview_; }
    const std::shared_ptr<platform::Button>& btnPrint() const { return btnPrint_; }
    const std::shared_ptr<platform::Label>& lPage() const { return lPage_; }
    const std::shared_ptr<platform::Button>& btnPrev() const { return btnPrev_; }
    const std::shared_ptr<platform::Button>& btnNext() const { return btnNext_; }
    const std::shared_ptr<platform::BarButtonItem>& btnCancel() const { return btnCancel_; }
    const std::shared_ptr<PrinterCell>& cellPrinter() const { return cellPrinter_; }
    const std::shared_ptr<platform::TableViewCell>& cellNoPrinter() const { return cellNoPrinter_; }
    const std::shared_ptr<platform::TableViewCell>& cellPageRange() const { return cellPageRange_; }

    // Where the page goes in the picture: the page of `page` pixels fitted, keeping its
    // aspect, into a picture of `view` points with a 2-point border.
    struct Fit {
        float k = 0;  // points per page pixel
        platform::Point offset;
    };
    static Fit fitPage(platform::Size page, platform::Size view);

private:
    void openPageRange();

    std::shared_ptr<platform::View> viewPreview_;
    std::shared_ptr<platform::ImageView> ivPreview_;
    std::shared_ptr<platform::Button> btnPrint_;
    std::shared_ptr<platform::Label> lPage_;
    std::shared_ptr<platform::Button> btnPrev_, btnNext_;
    std::shared_ptr<platform::BarButtonItem> btnCancel_;
    std::shared_ptr<PrinterCell> cellPrinter_;
    std::shared_ptr<platform::TableViewCell> cellNoPrinter_;
    std::shared_ptr<platform::TableViewCell> cellPageRange_;
    std::shared_ptr<PageProvider> pageProvider_;
    int pageNumber_ = 1;
    int pageCount_ = 0;
    platform::Action printAction_;
    std::weak_ptr<WiFiScanner> subscribedScanner_;
    std::weak_ptr<WiFiReachability> subscribedReachability_;
};
