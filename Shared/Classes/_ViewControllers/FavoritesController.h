#pragma once

#include <memory>
#include <optional>
#include <string>

#include "FoundPrintersController.h"
#include "InetProvider.h"
#include "Printer.h"
#include "RotatingTableViewController.h"
#include "WiFiReachability.h"
#include "WiFiScanner.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

// The "Printers" screen: where the user chooses the current printer among the
// nearby printers (found on the network or shared by a peer) and the remote
// favourites kept on the print service, and where favourites are added (through
// the printer search) and removed (in edit mode). It follows the scanner and the
// network watcher while it lives; neither keeps it alive.
class FavoritesController : public RotatingTableViewController,
                            public WiFiScannerDelegate,
                            public WiFiReachabilityDelegate,
                            public FoundPrintersControllerDelegate,
                            public ChangePrintersRequestClient,
                            public RequestFailedClient {
public:
    // Openers pass the grouped style.
    explicit FavoritesController(platform::TableViewStyle style = platform::TableViewStyle::Grouped);
    ~FavoritesController() override;

    // Reloads the rows, the edit button and the network indicator; also the
    // success action of a login started here.
    void refresh();

    void wifiScanner_UpdatedProfile() override;
    void wifiReachability_Changed() override;
    // A printer picked in the search results: asks the service to keep it.
    void foundPrintersController_PrinterSelected(const std::shared_ptr<Printer>& printer) override;
    void changePrintersRequestFinished(const std::shared_ptr<Printer>& printer) override;
    void requestFailedWithError(const std::string& error) override;

    std::shared_ptr<Printer> printerAtIndexPath(platform::IndexPath indexPath);
    std::optional<platform::IndexPath> indexPathForPrinter(const std::shared_ptr<Printer>& printer);
    void findInetPrinters();
    void dislikePrinter(const std::shared_ptr<Printer>& printer);
    std::shared_ptr<platform::View> createHeader(const std::string& text);
    std::shared_ptr<platform::View> createFooter(std::shared_ptr<platform::Label>& label);

    void btnEdit_Touched();
    void btnDone_Touched();
    void btnHelp_Touched();
    void btnGeneric_Touched();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(platform::TableView&) override;
    int numberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath) override;
    bool canEditRowAtIndexPath(platform::TableView&, platform::IndexPath) override;
    void commitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle,
                            platform::IndexPath) override;
    std::optional<float> heightForRowAtIndexPath(platform::TableView&, platform::IndexPath) override;
    std::optional<float> heightForHeaderInSection(platform::TableView&, int section) override;
    std::optional<float> heightForFooterInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> viewForFooterInSection(platform::TableView&, int section) override;
    void didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath) override;
    platform::TableViewCellEditingStyle editingStyleForRowAtIndexPath(platform::TableView&,
                                                                      platform::IndexPath) override;

    // The caption look of this screen's headers and footers (and of the search
    // form's help line): grey-blue text over a white shadow one point down.
    static void applyEngravedStyle(platform::Label& label);

    // The views, for tests and renders.
    const std::shared_ptr<platform::BarButtonItem>& btnEdit() const { return btnEdit_; }
    const std::shared_ptr<platform::BarButtonItem>& btnDone() const { return btnDone_; }
    const std::shared_ptr<platform::TableViewCell>& cellFind() const { return cellFind_; }
    const std::shared_ptr<platform::View>& headerWifi() const { return headerWifi_; }
    const std::shared_ptr<platform::View>& headerInet() const { return headerInet_; }
    const std::shared_ptr<platform::ImageView>& wifiIndicator() const { return wifiIndicator_; }
    const std::shared_ptr<platform::Label>& wifiLabel() const { return wifiLabel_; }
    const std::shared_ptr<platform::View>& footerWifi() const { return footerWifi_; }
    const std::shared_ptr<platform::Label>& lFooterWifi() const { return lFooterWifi_; }
    const std::shared_ptr<platform::ImageView>& imgGeneric() const { return imgGeneric_; }
    const std::shared_ptr<platform::Label>& lGeneric() const { return lGeneric_; }
    const std::shared_ptr<platform::Button>& btnGeneric() const { return btnGeneric_; }
    const std::shared_ptr<platform::View>& footerInet() const { return footerInet_; }
    const std::shared_ptr<platform::Label>& lHelp() const { return lHelp_; }
    const std::shared_ptr<platform::Button>& btnHelp() const { return btnHelp_; }
    int rowToDelete() const { return rowToDelete_; }

private:
    std::shared_ptr<FavoritesController> self() {
        return std::static_pointer_cast<FavoritesController>(shared_from_this());
    }
    // Check mark on the visible row of current, none on the other printer rows.
    void markCurrent(const std::shared_ptr<Printer>& current);
    int countOfKind(bool nearby) const;

    std::shared_ptr<platform::BarButtonItem> btnEdit_, btnDone_;
    std::shared_ptr<platform::TableViewCell> cellFind_;
    std::shared_ptr<platform::View> headerWifi_, headerInet_;
    std::shared_ptr<platform::ImageView> wifiIndicator_;
    std::shared_ptr<platform::Label> wifiLabel_;
    std::shared_ptr<platform::View> footerWifi_;
    std::shared_ptr<platform::Label> lFooterWifi_;
    std::shared_ptr<platform::ImageView> imgGeneric_;
    std::shared_ptr<platform::Label> lGeneric_;
    std::shared_ptr<platform::Button> btnGeneric_;
    std::shared_ptr<platform::View> footerInet_;
    std::shared_ptr<platform::Label> lHelp_;
    std::shared_ptr<platform::Button> btnHelp_;
    int rowToDelete_ = -1;
    std::weak_ptr<WiFiScanner> subscribedScanner_;
    std::weak_ptr<WiFiReachability> subscribedReachability_;
};
