/*
 * Runs the home screen: shows the profile's current printer in a single table row and opens the
 * photo, contacts, web and clipboard screens. Loading creates the row and the starters, joins the
 * scanner and the network watcher, then queues the first scan and the login check on the main run
 * loop. Scanner, watcher and login all come back to refresh(), which reads the printer from the
 * profile again. The contacts, web and clipboard screens each get a navigation controller that is
 * registered with the print manager before they are presented; the registration is cleared when
 * the home screen has appeared again.
 */
#include "RootViewController.h"

#include <algorithm>

#include "ClipboardController.h"
#include "ContactController.h"
#include "FavoritesController.h"
#include "Interfaces.h"
#include "KestrovaAppDelegate.h"
#include "LoginController.h"
#include "PrintManager.h"
#include "Profile.h"
#include "RotatingNavigationController.h"
#include "WebController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"

// The view is in the main interface file, with the window and the tabs.
RootViewController::RootViewController() : RotatingViewController(std::string(MainInterfaceName)) {}

// Unsubscribes with the raw pointer, because shared_from_this() can no longer give an owner once
// destruction has begun.
RootViewController::~RootViewController() {
    // The lists it joined, if they are still there (at exit the globals may go first).
    if (auto scanner = scanner_.lock()) scanner->unsubscribe(this);
    if (auto watcher = watcher_.lock()) watcher->unsubscribe(this);
}

void RootViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<RootViewController>(shared_from_this());
    navigationItem()->setTitle(std::string("Kestrova Corvial"));

    cellPrinter_ = std::make_shared<PrinterCell>(platform::TableViewCellStyle::Default, std::nullopt);
    cellPrinter_->setAccessoryType(platform::TableViewCellAccessory::DisclosureIndicator);

    if (outlets_.tableView) outlets_.tableView->setBackgroundView(nullptr);

    photoPrintStarter_ = PhotoPrintStarter::create();
    photoPrintStarter_->setPopoverParent(view());
    photoPrintStarter_->setParentController(navigationController());

    // Called by hand so that the buttons are laid out before any rotation. The argument is
    // ignored; the layout asks for the current orientation itself.
    didRotateFromInterfaceOrientation(platform::InterfaceOrientation::Portrait);

    // One contacts starter for the life of the home screen: the preview and the job
    // always show the latest people it was given.
    contactPrintStarter_ = std::make_shared<ContactPrintStarter>();

    // The weak copy remembers which scanner was joined, so the destructor leaves that same one.
    // Without a scanner it stays empty, and the destructor's lock() then gives null.
    if (wifiScanner) {
        scanner_ = wifiScanner;
        wifiScanner->subscribe(self);
        performAfter(0.1, platform::Action(wifiScanner, &WiFiScanner::beginScan));
    }
    if (wifiReachability) {
        watcher_ = wifiReachability;
        wifiReachability->subscribe(self);
    }
    performAfter(0.1, platform::Action(self, &RootViewController::beginLogin));
}

void RootViewController::performAfter(double seconds, platform::Action action) {
    platform::RunLoop::main().performAfter(seconds, [action] { action(); });
}

void RootViewController::viewWillAppear(bool) {
    refresh();
}

void RootViewController::viewDidAppear(bool) {
    if (printManager) printManager->setNavCtrForPreview(nullptr);
}

// Tolerates being called before loading: the row and the table are each tested first. A missing
// profile is shown like a profile without a printer, as null.
void RootViewController::refresh() {
    if (cellPrinter_) cellPrinter_->setPrinter(profile ? profile->printer() : nullptr);
    if (outlets_.tableView) outlets_.tableView->reloadData();
}

// Goes on to the login only for a printer of type 0; with no profile, no printer or another type
// it ends quietly.
void RootViewController::beginLogin() {
    auto printer = profile ? profile->printer() : nullptr;
    if (!printer || printer->type() != 0) return;
    startLogin(platform::Action(std::static_pointer_cast<RootViewController>(shared_from_this()),
                                &RootViewController::refresh));
}

void RootViewController::startLogin(platform::Action successAction) {
    LoginController::startWithTarget(successAction);
}

void RootViewController::wifiScanner_UpdatedProfile() {
    refresh();
}

void RootViewController::wifiReachability_Changed() {
    refresh();
}

// One section of one row means the path can be ignored, and the same cell is handed out at every
// reload.
std::shared_ptr<platform::TableViewCell> RootViewController::cellForRowAtIndexPath(platform::TableView&,
                                                                                   platform::IndexPath) {
    return cellPrinter_;
}

std::optional<float> RootViewController::heightForRowAtIndexPath(platform::TableView&, platform::IndexPath) {
    return static_cast<float>(PrinterCell::preferredHeight());
}

void RootViewController::didSelectRowAtIndexPath(platform::TableView& tableView, platform::IndexPath path) {
    auto favorites = std::make_shared<FavoritesController>(platform::TableViewStyle::Grouped);
    if (auto nav = navigationController()) nav->pushViewController(favorites, true);
    tableView.deselectRowAtIndexPath(path, true);
}

void RootViewController::btnPhotos_Touched() {
    if (photoPrintStarter_) photoPrintStarter_->start();
}

// The print manager and the caller get the same navigation controller, so the preview is pushed
// onto the stack that is on screen. viewDidAppear() takes the registration back.
std::shared_ptr<platform::NavigationController> RootViewController::wrapForPreview(
    const std::shared_ptr<platform::ViewController>& screen) {
    auto nav = RotatingNavigationController::create(screen);
    if (printManager) printManager->setNavCtrForPreview(nav);
    return nav;
}

void RootViewController::btnContacts_Touched() {
    auto screen = std::make_shared<ContactController>();
    screen->setDelegate(contactPrintStarter_);
    // The home screen presents the contacts screen itself, in a stack of its own that the
    // preview is pushed onto.
    presentModalViewController(wrapForPreview(screen), true);
}

void RootViewController::btnWeb_Touched() {
    auto nav = wrapForPreview(std::make_shared<WebController>());
    if (appDelegate) appDelegate->presentModalViewController(nav, true);
}

void RootViewController::btnClipboard_Touched() {
    auto nav = wrapForPreview(std::make_shared<ClipboardController>());
    if (appDelegate) appDelegate->presentModalViewController(nav, true);
}

void RootViewController::btnHelp_Touched() {
    if (appDelegate) appDelegate->openHelpTopic(0, navigationController());
}

// Places the buttons in two equal columns on devices other than phones; a phone keeps the
// positions it has. Only x and the button widths are changed, and both are worked out from the
// window's width, so running it repeatedly gives the same layout.
void RootViewController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation) {
    if (!appDelegate || appDelegate->deviceIsPhone()) return;
    auto window = appDelegate->window();
    if (!window) return;
    // The screen's width in the current orientation. Our window's frame turns with the screen,
    // so the width is its shorter side in portrait and its longer side in landscape.
    platform::Rect wf = window->frame();
    float shorter = std::min(wf.width(), wf.height()), longer = std::max(wf.width(), wf.height());
    float W = platform::isPortrait(interfaceOrientation()) ? shorter : longer;
    // With W = 768, b = 369 - 36 = 333, x1 = (768 - 10 - 666) / 2 = 46 and x2 = 46 + 333 + 10 =
    // 389. The right column then ends at 722, which leaves 46 on that side too. With W = 1024 the
    // columns grow to 461 and the margins stay 46.
    float b = (W - 30) / 2 - 36;
    float x1 = (W - 10 - 2 * b) / 2, x2 = x1 + b + 10;
    auto place = [b](const std::shared_ptr<platform::View>& v, float x) {
        if (!v) return;
        platform::Rect f = v->frame();
        v->setFrame({x, f.y(), b, f.height()});
    };
    // Images and texts keep their own width and are centred in the column: one 100 wide in a
    // column of 333 starting at 46 goes to 46 + 116.5 = 162.5.
    auto centre = [b](const std::shared_ptr<platform::View>& v, float x) {
        if (!v) return;
        platform::Rect f = v->frame();
        v->setFrame({x + (b - f.width()) / 2, f.y(), f.width(), f.height()});
    };
    const Outlets& o = outlets_;
    place(o.btnPhotos, x1);
    place(o.btnWeb, x1);
    place(o.btnContacts, x2);
    place(o.btnClipboard, x2);
    centre(o.btnPhotosImage, x1);
    centre(o.btnPhotosText, x1);
    centre(o.btnWebImage, x1);
    centre(o.btnWebText, x1);
    centre(o.btnContactsImage, x2);
    centre(o.btnContactsText, x2);
    centre(o.btnClipboardImage, x2);
    centre(o.btnClipboardText, x2);
    centre(o.btnClipboardText2, x2);
    // Aligns by the right edge, so buttons of different widths still end at the same offset from
    // the column. With W = 768 the column ends at 722, and the two help buttons end at 727 and
    // 707.
    auto help = [&](const ButtonRef& v, float dx) {
        if (!v) return;
        platform::Rect f = v->frame();
        v->setFrame({x2 + b - f.width() + dx, f.y(), f.width(), f.height()});
    };
    help(o.btnClipboardHelp1, 5);
    help(o.btnClipboardHelp2, -15);
}
