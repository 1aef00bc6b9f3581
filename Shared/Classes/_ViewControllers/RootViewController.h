#pragma once

#include <functional>
#include <memory>

#include "ContactPrintStarter.h"
#include "PhotoPrintStarter.h"
#include "PrinterCell.h"
#include "RotatingViewController.h"
#include "WiFiReachability.h"
#include "WiFiScanner.h"
#include "platform/foundation/Action.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

// The home screen, the root of the first tab: the current printer in a one-row table and the
// four content buttons (Photos, Contacts, Web, Clipboard) with help beside the Clipboard
// button. Its view comes from the main interface file. When loaded it starts the first scan
// for nearby printers and the login check; it stays subscribed to the scanner and the
// wireless-network watcher (neither keeps it alive) until it goes.
class RootViewController : public RotatingViewController,
                           public WiFiScannerDelegate,
                           public WiFiReachabilityDelegate,
                           public platform::TableViewDataSource,
                           public platform::TableViewDelegate {
public:
    RootViewController();
    ~RootViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    void refresh();
    void beginLogin();
    void wifiScanner_UpdatedProfile() override;
    void wifiReachability_Changed() override;

    int numberOfSectionsInTableView(platform::TableView&) override { return 1; }
    int numberOfRowsInSection(platform::TableView&, int) override { return 1; }
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath) override;
    std::optional<float> heightForRowAtIndexPath(platform::TableView&, platform::IndexPath) override;
    void didSelectRowAtIndexPath(platform::TableView& tableView, platform::IndexPath path) override;

    void btnPhotos_Touched();
    void btnContacts_Touched();
    void btnWeb_Touched();
    void btnClipboard_Touched();
    void btnHelp_Touched();

    const std::shared_ptr<PrinterCell>& cellPrinter() const { return cellPrinter_; }
    const std::shared_ptr<PhotoPrintStarter>& photoPrintStarter() const { return photoPrintStarter_; }
    const std::shared_ptr<ContactPrintStarter>& contactPrintStarter() const { return contactPrintStarter_; }

    // Outlets of the main interface file.
    using LabelRef = std::shared_ptr<platform::Label>;
    using ButtonRef = std::shared_ptr<platform::Button>;
    using ImageRef = std::shared_ptr<platform::ImageView>;
    struct Outlets {
        LabelRef lPhoto, lContact, lWeb, lClipboard;
        std::shared_ptr<platform::TableView> tableView;
        ButtonRef btnPhotos;
        LabelRef btnPhotosText;
        ImageRef btnPhotosImage;
        ButtonRef btnContacts;
        LabelRef btnContactsText;
        ImageRef btnContactsImage;
        ButtonRef btnWeb;
        LabelRef btnWebText;
        ImageRef btnWebImage;
        ButtonRef btnClipboard;
        LabelRef btnClipboardText, btnClipboardText2;
        ImageRef btnClipboardImage;
        ButtonRef btnClipboardHelp1, btnClipboardHelp2;
    };
    const Outlets& outlets() const { return outlets_; }
    void setOutlets(Outlets outlets) { outlets_ = std::move(outlets); }

protected:
    // The delayed messages of loading go through here (the main run loop by default).
    virtual void performAfter(double seconds, platform::Action action);
    // The shared login, with this screen's refresh as its success action.
    virtual void startLogin(platform::Action successAction);

private:
    // Wraps a content screen in its own navigation controller, which the preview is pushed
    // onto, and answers it.
    std::shared_ptr<platform::NavigationController> wrapForPreview(
        const std::shared_ptr<platform::ViewController>& screen);

    Outlets outlets_;
    std::shared_ptr<PrinterCell> cellPrinter_;
    std::shared_ptr<PhotoPrintStarter> photoPrintStarter_;
    std::shared_ptr<ContactPrintStarter> contactPrintStarter_;
    std::weak_ptr<WiFiScanner> scanner_;
    std::weak_ptr<WiFiReachability> watcher_;
};
