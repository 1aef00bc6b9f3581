/*
 * Lists the profile's printers in a nearby and a remote group and lets the user choose the current
 * one, remove a remote one or search for more. Both groups are views of one mixed list in the
 * profile, so row numbers are turned into printers by counting through it. Scanner, reachability
 * and login changes all end in a refresh. Liking and disliking a printer go to the remote provider
 * first, and the list changes only when its answer arrives; a pending removal is remembered by its
 * row until then.
 */
#include "FavoritesController.h"

#include <algorithm>

#include "KestrovaAppDelegate.h"
#include "LoginController.h"
#include "PrinterCell.h"
#include "PrinterSearchController.h"
#include "Profile.h"
#include "Utils.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"

namespace {
// The table's section numbers. The last section has no rows, no views and zero heights.
enum Group { Nearby = 0, Remote = 1, Empty = 2 };

// Every other type is listed in the remote group.
bool isNearby(const Printer& p) {
    return p.type() == Printer::WiFi || p.type() == Printer::Ptp;
}

// Without an app delegate the phone layout is assumed.
bool isPhone() {
    return !appDelegate || appDelegate->deviceIsPhone();
}

// Takes the app's own window, else the key window, else a width of 320.
float windowWidth() {
    if (appDelegate && appDelegate->window()) return appDelegate->window()->frame().width();
    if (auto w = platform::Window::keyWindow()) return w->frame().width();
    return 320;
}

bool loggedIn() {
    return profile && profile->person();
}

// Margins that give way equally on both sides keep a footer's views in the middle when its width
// changes.
const unsigned sideMargins =
    platform::AutoresizingFlexibleLeftMargin | platform::AutoresizingFlexibleRightMargin;
}  // namespace

// A white shadow one point below the darker text makes it look pressed into the background.
void FavoritesController::applyEngravedStyle(platform::Label& label) {
    label.setTextColor(platform::Color{0.296875f, 0.3359375f, 0.421875f, 1});
    label.setShadowColor(platform::Color::white());
    label.setShadowOffset({0, 1});
    label.setBackgroundColor(platform::Color::clear());
}

FavoritesController::FavoritesController(platform::TableViewStyle style)
    : RotatingTableViewController(style) {}

// Leaves the lists by raw pointer, because a shared pointer to this object can no longer be had
// during its destruction.
FavoritesController::~FavoritesController() {
    // The lists this screen joined, not the globals: at exit the globals may
    // already be gone while a screen is still held.
    if (auto scanner = subscribedScanner_.lock())
        scanner->unsubscribe(static_cast<WiFiScannerDelegate*>(this));
    if (auto watcher = subscribedReachability_.lock())
        watcher->unsubscribe(static_cast<WiFiReachabilityDelegate*>(this));
}

std::shared_ptr<platform::View> FavoritesController::createHeader(const std::string& text) {
    auto header = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 46});
    auto label = std::make_shared<platform::Label>(platform::Rect{isPhone() ? 20.f : 60.f, 12, 300, 30});
    label->setText(text);
    label->setFont(platform::Font::boldSystemFont(16));
    applyEngravedStyle(*label);
    header->addSubview(label);
    return header;
}

// Hands the label back through the reference, so that viewForFooterInSection() can change its text
// or hide it later.
std::shared_ptr<platform::View> FavoritesController::createFooter(std::shared_ptr<platform::Label>& label) {
    auto footer = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 30});
    label = std::make_shared<platform::Label>(platform::Rect{0, 0, windowWidth(), 20});
    label->setText(std::string("None found"));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setFont(platform::Font::systemFont(15));
    applyEngravedStyle(*label);
    footer->addSubview(label);
    return footer;
}

void FavoritesController::viewDidLoad() {
    // The button actions and both subscriptions below need a shared pointer to this screen.
    auto me = self();
    setTitle(std::string("Printers"));
    btnDone_ = std::make_shared<platform::BarButtonItem>(
        std::string("Done"), platform::BarButtonItemStyle::Bordered,
        platform::Action(me, &FavoritesController::btnDone_Touched));
    btnEdit_ = std::make_shared<platform::BarButtonItem>(
        std::string("Edit"), platform::BarButtonItemStyle::Bordered,
        platform::Action(me, &FavoritesController::btnEdit_Touched));
    btnEdit_->setEnabled(loggedIn());
    navigationItem()->setRightBarButtonItem(btnEdit_);

    headerWifi_ = createHeader("Nearby printers");
    headerInet_ = createHeader("Remote printers");

    bool phone = isPhone();
    // Puts the WiFi state at the right edge of the header. On a phone 320 wide, X is 320 - 20 - 64
    // = 236, so the indicator starts at 236 and the label runs from 250 to 320.
    float X = windowWidth() - (phone ? 20 : 60) - 64;
    wifiIndicator_ = std::make_shared<platform::ImageView>(platform::Rect{X, 24, 10, 10});
    wifiIndicator_->setImage(platform::Image::named("offline.png"));
    headerWifi_->addSubview(wifiIndicator_);
    wifiLabel_ = std::make_shared<platform::Label>(platform::Rect{X + 14, 18, 70, 20});
    wifiLabel_->setText(std::string("WiFi is off"));
    wifiLabel_->setFont(platform::Font::boldSystemFont(12));
    applyEngravedStyle(*wifiLabel_);
    headerWifi_->addSubview(wifiLabel_);

    footerWifi_ = createFooter(lFooterWifi_);
    footerInet_ = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 60});

    // Left edge of the generic driver warning: on a phone the icon is at 120, the text at 136 and
    // the info button at 280.
    float G = phone ? 120 : 80;
    imgGeneric_ = std::make_shared<platform::ImageView>(platform::Rect{G, 13, 12, 12});
    imgGeneric_->setImage(platform::Image::named("warning.png"));
    lGeneric_ = std::make_shared<platform::Label>(platform::Rect{G + 16, 8, 160, 20});
    lGeneric_->setText(std::string("Using generic driver"));
    lGeneric_->setFont(platform::Font::systemFont(15));
    applyEngravedStyle(*lGeneric_);
    btnGeneric_ = platform::Button::buttonWithType(platform::ButtonType::InfoDark);
    btnGeneric_->setFrame({G + 160, 9, 20, 20});
    btnGeneric_->addTarget(platform::Action(me, &FavoritesController::btnGeneric_Touched),
                           platform::ControlEventTouchUpInside);
    for (auto v :
         std::initializer_list<std::shared_ptr<platform::View>>{imgGeneric_, lGeneric_, btnGeneric_}) {
        v->setAutoresizingMask(sideMargins);
        footerWifi_->addSubview(v);
    }

    // Chosen so that both info buttons line up: 75 + 205 and 120 + 160 are both 280 on a phone,
    // and 35 + 205 and 80 + 160 are both 240 elsewhere.
    float K = phone ? 75 : 35;
    lHelp_ = std::make_shared<platform::Label>(platform::Rect{K + 16, 14, 205, 20});
    lHelp_->setText(std::string("Help me to find my printers"));
    lHelp_->setFont(platform::Font::systemFont(15));
    applyEngravedStyle(*lHelp_);
    btnHelp_ = platform::Button::buttonWithType(platform::ButtonType::InfoDark);
    btnHelp_->setFrame({K + 205, 15, 20, 20});
    btnHelp_->addTarget(platform::Action(me, &FavoritesController::btnHelp_Touched),
                        platform::ControlEventTouchUpInside);
    for (auto v : std::initializer_list<std::shared_ptr<platform::View>>{lHelp_, btnHelp_}) {
        v->setAutoresizingMask(sideMargins);
        footerInet_->addSubview(v);
    }

    // This one cell serves the find row and is not taken from the reuse queue;
    // cellForRowAtIndexPath() sets its text and accessory by the login state.
    cellFind_ = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default);
    cellFind_->setAccessoryType(platform::TableViewCellAccessory::DisclosureIndicator);
    cellFind_->setEditingAccessoryType(platform::TableViewCellAccessory::DisclosureIndicator);

    // The lists hold the screen weakly; the destructor leaves them.
    if (wifiScanner) wifiScanner->subscribe(std::static_pointer_cast<WiFiScannerDelegate>(me));
    if (wifiReachability) wifiReachability->subscribe(std::static_pointer_cast<WiFiReachabilityDelegate>(me));
    // Remembered weakly for the destructor, so the screen does not prolong the life of either.
    subscribedScanner_ = wifiScanner;
    subscribedReachability_ = wifiReachability;
    // Rows can be tapped in editing mode too; didSelectRowAtIndexPath() then changes the current
    // printer but leaves the screen open.
    tableView()->setAllowsSelectionDuringEditing(true);
    refresh();
}

// Login, WiFi state or the printer list may have changed while another screen was on top.
void FavoritesController::viewWillAppear(bool animated) {
    RotatingTableViewController::viewWillAppear(animated);
    refresh();
}

void FavoritesController::refresh() {
    // The scanner, the reachability watcher and the login can all call this; the button, label and
    // indicator used below exist only once the view is loaded.
    if (!isViewLoaded()) return;
    btnEdit_->setEnabled(loggedIn());
    bool wifi = PrinterCell::wifiConnected();
    wifiLabel_->setText(std::string(wifi ? "WiFi is on" : "WiFi is off"));
    wifiIndicator_->setImage(platform::Image::named(wifi ? "online.png" : "offline.png"));
    tableView()->reloadData();
}

void FavoritesController::wifiScanner_UpdatedProfile() {
    refresh();
}

void FavoritesController::wifiReachability_Changed() {
    refresh();
}

// Null entries count in neither group, just as printerAtIndexPath() skips them; the two must
// agree, or rows and printers would drift apart.
int FavoritesController::countOfKind(bool nearby) const {
    if (!profile) return 0;
    auto& list = profile->printers();
    return static_cast<int>(
        std::count_if(list.begin(), list.end(),
                      [nearby](const std::shared_ptr<Printer>& p) { return p && isNearby(*p) == nearby; }));
}

// Counts only printers of the section's kind. If the profile holds WiFi a, Inet b, Ptp c and Inet
// d, nearby row 1 is c and remote row 1 is d. A row past the last printer gives null, which is how
// the other methods recognise the find row.
std::shared_ptr<Printer> FavoritesController::printerAtIndexPath(platform::IndexPath indexPath) {
    if (!profile || (indexPath.section != Nearby && indexPath.section != Remote)) return nullptr;
    bool nearby = indexPath.section == Nearby;
    int count = 0;
    for (auto& p : profile->printers()) {
        if (!p || isNearby(*p) != nearby) continue;
        if (count == indexPath.row) return p;
        ++count;
    }
    return nullptr;
}

// The reverse of printerAtIndexPath(), keeping one row counter per group: in a list of WiFi a,
// Inet b and Ptp c, c is found at nearby row 1. The match is by pointer, so an equal but separate
// printer object is not found.
std::optional<platform::IndexPath> FavoritesController::indexPathForPrinter(
    const std::shared_ptr<Printer>& printer) {
    if (!profile || !printer) return std::nullopt;
    int nearbyRow = 0, remoteRow = 0;
    for (auto& p : profile->printers()) {
        if (!p) continue;
        bool remote = p->type() == Printer::Inet;
        if (p == printer)
            return platform::IndexPath{remote ? Remote : Nearby, remote ? remoteRow : nearbyRow};
        ++(remote ? remoteRow : nearbyRow);
    }
    return std::nullopt;
}

int FavoritesController::numberOfSectionsInTableView(platform::TableView&) {
    return 3;
}

int FavoritesController::numberOfRowsInSection(platform::TableView&, int section) {
    if (section == Nearby) return countOfKind(true);
    // The extra row is the find row, present even without a profile or any remote printer.
    if (section == Remote) return countOfKind(false) + 1;
    return 0;
}

std::optional<float> FavoritesController::heightForRowAtIndexPath(platform::TableView&, platform::IndexPath) {
    return static_cast<float>(PrinterCell::preferredHeight());
}

std::optional<float> FavoritesController::heightForHeaderInSection(platform::TableView&, int section) {
    return section == Empty ? 0.f : 46.f;
}

// These heights match those of the footer views built in viewDidLoad().
std::optional<float> FavoritesController::heightForFooterInSection(platform::TableView&, int section) {
    if (section == Nearby) return 30.f;
    if (section == Remote) return 60.f;
    return 0.f;
}

std::shared_ptr<platform::View> FavoritesController::viewForHeaderInSection(platform::TableView&,
                                                                            int section) {
    if (section == Nearby) return headerWifi_;
    if (section == Remote) return headerInet_;
    return nullptr;
}

// The nearby footer has three states: a text when there are no nearby printers, the warning when
// at least one of them uses a generic driver, and no view otherwise. The first two share one view,
// so each state hides what belongs to the other.
std::shared_ptr<platform::View> FavoritesController::viewForFooterInSection(platform::TableView&,
                                                                            int section) {
    if (section == Remote) return footerInet_;
    if (section != Nearby) return nullptr;
    bool any = false, generic = false;
    if (profile)
        for (auto& p : profile->printers())
            if (p && isNearby(*p)) {
                any = true;
                generic = generic || p->generic();
            }
    if (!any) {
        lFooterWifi_->setText(
            std::string(PrinterCell::wifiConnected() ? "None found" : "This feature requires WiFi network"));
        lFooterWifi_->setHidden(false);
        for (auto v :
             std::initializer_list<std::shared_ptr<platform::View>>{imgGeneric_, lGeneric_, btnGeneric_})
            v->setHidden(true);
        return footerWifi_;
    }
    if (generic) {
        lFooterWifi_->setHidden(true);
        for (auto v :
             std::initializer_list<std::shared_ptr<platform::View>>{imgGeneric_, lGeneric_, btnGeneric_})
            v->setHidden(false);
        return footerWifi_;
    }
    return nullptr;
}

std::shared_ptr<platform::TableViewCell> FavoritesController::cellForRowAtIndexPath(
    platform::TableView& tableView, platform::IndexPath indexPath) {
    auto printer = printerAtIndexPath(indexPath);
    if (!printer) {
        // The find row (the last of the remote group).
        bool person = loggedIn();
        auto label = cellFind_->textLabel();
        label->setText(std::string(person ? "Find more remote printers" : "Login to view"));
        label->setTextAlignment(person ? platform::TextAlignment::Left : platform::TextAlignment::Center);
        auto accessory = person ? platform::TableViewCellAccessory::DisclosureIndicator
                                : platform::TableViewCellAccessory::None;
        // Set for both modes, so the arrow does not come or go when editing starts.
        cellFind_->setAccessoryType(accessory);
        cellFind_->setEditingAccessoryType(accessory);
        return cellFind_;
    }
    auto cell = std::dynamic_pointer_cast<PrinterCell>(tableView.dequeueReusableCellWithIdentifier("cell"));
    if (!cell)
        cell = std::make_shared<PrinterCell>(platform::TableViewCellStyle::Default, std::string("cell"));
    cell->setPrinter(printer);
    // The check mark goes to the very object the profile holds as current. It is set for every
    // row, since a reused cell may still show one.
    auto accessory = profile && profile->printer() == printer ? platform::TableViewCellAccessory::Checkmark
                                                              : platform::TableViewCellAccessory::None;
    cell->setAccessoryType(accessory);
    cell->setEditingAccessoryType(accessory);
    return cell;
}

// Includes the find row, which gets an insert control in editing mode.
bool FavoritesController::canEditRowAtIndexPath(platform::TableView&, platform::IndexPath indexPath) {
    return indexPath.section == Remote;
}

platform::TableViewCellEditingStyle FavoritesController::editingStyleForRowAtIndexPath(
    platform::TableView&, platform::IndexPath indexPath) {
    if (indexPath.section != Remote) return platform::TableViewCellEditingStyle::None;
    return printerAtIndexPath(indexPath) ? platform::TableViewCellEditingStyle::Delete
                                         : platform::TableViewCellEditingStyle::Insert;
}

// Removes nothing yet. The row is noted, the provider is asked, and
// changePrintersRequestFinished() deletes the row once the answer is in.
void FavoritesController::commitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle style,
                                             platform::IndexPath indexPath) {
    if (indexPath.section != Remote) return;
    if (style == platform::TableViewCellEditingStyle::Delete) {
        auto printer = printerAtIndexPath(indexPath);
        if (!printer) return;
        // Must be noted before the request, because the answer to a dislike arrives without a
        // printer.
        rowToDelete_ = indexPath.row;
        dislikePrinter(printer);
    } else if (style == platform::TableViewCellEditingStyle::Insert) {
        findInetPrinters();
    }
}

// Moves the check mark without a reload. Visible rows are enough, as the others get theirs from
// cellForRowAtIndexPath() when they scroll in. Passing null clears every visible mark.
void FavoritesController::markCurrent(const std::shared_ptr<Printer>& current) {
    auto table = tableView();
    for (auto& path : table->indexPathsForVisibleRows()) {
        auto printer = printerAtIndexPath(path);
        auto cell = table->cellForRowAtIndexPath(path);
        if (!printer || !cell) continue;
        auto accessory = printer == current ? platform::TableViewCellAccessory::Checkmark
                                            : platform::TableViewCellAccessory::None;
        cell->setAccessoryType(accessory);
        cell->setEditingAccessoryType(accessory);
    }
}

void FavoritesController::didSelectRowAtIndexPath(platform::TableView& tableView,
                                                  platform::IndexPath indexPath) {
    // Keeps the screen alive through the pop, and serves as the target of the login action.
    auto keep = self();
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (auto printer = printerAtIndexPath(indexPath)) {
        if (profile) profile->setPrinter(printer);
        markCurrent(printer);
        if (!tableView.editing())
            if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
        return;
    }
    // Only the find row gets past this point; its action depends on the login.
    if (indexPath.section != Remote) return;
    if (loggedIn())
        findInetPrinters();
    else
        LoginController::startWithTarget(platform::Action(keep, &FavoritesController::refresh));
}

void FavoritesController::btnEdit_Touched() {
    setEditing(true, true);
    // Edit and Done share the right-hand place and replace each other as the mode changes.
    navigationItem()->setRightBarButtonItem(btnDone_);
}

void FavoritesController::btnDone_Touched() {
    setEditing(false, true);
    navigationItem()->setRightBarButtonItem(btnEdit_);
}

void FavoritesController::btnHelp_Touched() {
    if (appDelegate) appDelegate->openHelpTopic(3, navigationController());
}

void FavoritesController::btnGeneric_Touched() {
    if (appDelegate) appDelegate->openHelpTopic(2, navigationController());
}

void FavoritesController::findInetPrinters() {
    auto search = std::make_shared<PrinterSearchController>(platform::TableViewStyle::Grouped);
    // The printer chosen there comes back through foundPrintersController_PrinterSelected().
    search->setDelegate(std::static_pointer_cast<FoundPrintersControllerDelegate>(self()));
    if (auto nav = navigationController()) nav->pushViewController(search, true);
}

void FavoritesController::foundPrintersController_PrinterSelected(const std::shared_ptr<Printer>& printer) {
    if (!printer) return;
    // A like is no dislike: its answer must never take a row away.
    rowToDelete_ = -1;
    // Stays up while the request runs; both answer methods, for success and for failure, take it
    // down.
    if (appDelegate) appDelegate->showActivityView(true);
    if (inetProvider) inetProvider->startChangePrinters(printer, "like", true, self());
}

// Only sends the request, so a failed one leaves the printer in the list.
void FavoritesController::dislikePrinter(const std::shared_ptr<Printer>& printer) {
    if (!printer) return;
    if (appDelegate) appDelegate->showActivityView(true);
    if (inetProvider) inetProvider->startChangePrinters(printer, "dislike", false, self());
}

// Answers both kinds of request: with a printer it was a like, and the printer is added and made
// current. Without one it is a dislike if a row was noted, and that row's printer is removed.
void FavoritesController::changePrintersRequestFinished(const std::shared_ptr<Printer>& printer) {
    if (appDelegate) appDelegate->showActivityView(false);
    if (!profile) return;
    if (printer) {
        // The echo of a like.
        profile->addPrinter(printer);
        profile->setPrinter(printer);
        if (isViewLoaded()) tableView()->reloadData();
        return;
    }
    int row = rowToDelete_;
    // Cleared as soon as it is read, so one noted row can serve only one answer.
    rowToDelete_ = -1;
    auto disliked = row >= 0 ? printerAtIndexPath({Remote, row}) : nullptr;
    if (!disliked) {
        // A like answered without its printer: nothing to add, nothing to remove.
        if (isViewLoaded()) tableView()->reloadData();
        return;
    }
    // A reference to the profile's own list, so the erase below changes the profile itself.
    auto& list = profile->printers();
    // When the current printer goes, the first remaining one takes its place: from a, b, c,
    // removing a picks b and removing c picks a. With a single printer there is no successor and
    // the current one becomes null. This runs before the erase, while list positions and table
    // rows still agree.
    if (profile->printer() == disliked) {
        std::shared_ptr<Printer> next;
        if (list.size() >= 2) next = list[0] == disliked ? list[1] : list[0];
        profile->setPrinter(next);
        if (isViewLoaded()) markCurrent(next);
    }
    // The list has to shrink before the table is told, because the table checks its new row count
    // against the data source when rows are deleted.
    list.erase(std::remove(list.begin(), list.end(), disliked), list.end());
    if (isViewLoaded())
        tableView()->deleteRowsAtIndexPaths({{Remote, row}}, platform::TableViewRowAnimation::Right);
}

void FavoritesController::requestFailedWithError(const std::string& error) {
    if (appDelegate) appDelegate->showActivityView(false);
    // Forgets the noted row, so a later answer cannot remove it after this failure.
    rowToDelete_ = -1;
    Utils::alertError(error);
}
