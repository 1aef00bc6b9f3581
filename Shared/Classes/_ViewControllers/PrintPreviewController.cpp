/*
 * Draws one page of the content as a small picture above a settings table, and leads on to
 * printing, the printers list or the page range screen. Loading the view builds the header and its
 * fixed cells, joins the scanner and network listeners and draws once. Page turns and range
 * changes end in drawPreview, which recounts the pages, corrects the page number and redraws,
 * while printer and network news only reload the table. Range text is read and written against the
 * page count of the last drawing, and the chosen pages live in the print manager. Table sections 0
 * and 1 are handled here; later ones go to the base class.
 */
#include "PrintPreviewController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "KestrovaAppDelegate.h"
#include "PrintManager.h"
#include "Profile.h"
#include "TextPageProvider.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/NavigationController.h"
#if __has_include("FavoritesController.h")
#include "FavoritesController.h"
// Set only when the header can be found, so showFavorites compiles without that screen and then
// does nothing.
#define KESTROVA_HAS_FAVORITES 1
#endif
#if __has_include("PhotoPageProvider.h")
#include "PhotoPageProvider.h"
#define KESTROVA_HAS_PHOTO_PROVIDER 1
#endif
#if __has_include("WebPageProvider.h")
#include "WebPageProvider.h"
#define KESTROVA_HAS_WEB_PROVIDER 1
#endif

using platform::IndexPath;
using platform::Rect;
using platform::TableView;
using platform::TableViewCell;

namespace {

// The header's numbers: picture margin, picture side and the gap to the button column.
struct HeaderGeometry {
    // On a phone these are 10, 160 and 10, so the button column starts at x = 180 and the header
    // is 200 high. The 130-wide Print button then ends at 310, inside the fallback window width of
    // 320.
    float m, s, g;
    float c() const { return s + m + g; }
    float height() const { return s + 40; }
};

// Without an app delegate the phone layout is used, which matches the 320 that windowWidth falls
// back to.
HeaderGeometry headerGeometry() {
    bool phone = appDelegate ? appDelegate->deviceIsPhone() : true;
    return phone ? HeaderGeometry{10, 160, 10} : HeaderGeometry{45, 480, 30};
}

float windowWidth() {
    if (appDelegate && appDelegate->window()) return std::floor(appDelegate->window()->frame().width());
    return 320;
}

// A null provider gives false, so a screen without content gets no content section.
template <class T>
bool isA(const std::shared_ptr<PageProvider>& provider) {
    return std::dynamic_pointer_cast<T>(provider) != nullptr;
}

}  // namespace

PrintPreviewController::PrintPreviewController(platform::TableViewStyle style)
    : PrintingPreferencesController(style) {}

// Raw pointers are passed because shared_from_this can no longer give an owner during destruction.
// If the view never loaded, both weak pointers are empty and there is nothing to leave.
PrintPreviewController::~PrintPreviewController() {
    // The lists this screen joined, not the globals: at exit the globals may
    // already be gone while a screen is still held.
    if (auto scanner = subscribedScanner_.lock())
        scanner->unsubscribe(static_cast<WiFiScannerDelegate*>(this));
    if (auto watcher = subscribedReachability_.lock())
        watcher->unsubscribe(static_cast<WiFiReachabilityDelegate*>(this));
}

// A k of 0 means that nothing can be drawn, and callers must test for it before dividing by k.
// Example: a 600 x 800 page in a 160 x 160 picture has 156 x 156 to fill; the height limits it, so
// the width becomes 117, k is 0.195 and the offset is (21.5, 2).
PrintPreviewController::Fit PrintPreviewController::fitPage(platform::Size page, platform::Size view) {
    float aw = view.width - 4, ah = view.height - 4;
    float W = page.width, H = page.height;
    Fit fit;
    if (W <= 0 || H <= 0 || aw <= 0 || ah <= 0) return fit;
    // A page relatively wider than the free area is limited by width and centred vertically;
    // otherwise the height limits it and it is centred horizontally.
    if (W / H > aw / ah) {
        fit.k = aw / W;
        fit.offset = {2, (ah - aw * H / W) / 2 + 2};
    } else {
        float fw = ah * W / H;
        fit.k = fw / W;
        fit.offset = {(aw - fw) / 2 + 2, 2};
    }
    return fit;
}

void PrintPreviewController::viewDidLoad() {
    PrintingPreferencesController::viewDidLoad();
    setTitle(std::string("Preview"));

    bool photo = false, web = false;
#ifdef KESTROVA_HAS_PHOTO_PROVIDER
    photo = isA<PhotoPageProvider>(pageProvider_);
#endif
#ifdef KESTROVA_HAS_WEB_PROVIDER
    web = isA<WebPageProvider>(pageProvider_);
#endif
    bool text = isA<TextPageProvider>(pageProvider_);
    // Must stay equal to the 2 added in numberOfSectionsInTableView and tested in
    // numberOfRowsInSection, as the base class is handed table sections from 2 up.
    firstPreferencesSection_ = 2;
    photoSection_ = photo ? 0 : -1;
    textSection_ = text ? 0 : -1;
    webSection_ = web ? 0 : -1;
    // The general preferences follow the content's own section, or take its place at 0 when the
    // provider is of no known kind; -1 marks a kind that is absent.
    generalSection_ = (photo || text || web) ? 1 : 0;

    // Needs an object already owned by a shared_ptr, so this setup cannot move into the
    // constructor.
    auto self = std::dynamic_pointer_cast<PrintPreviewController>(shared_from_this());
    btnCancel_ = std::make_shared<platform::BarButtonItem>(
        std::string("Cancel"), platform::BarButtonItemStyle::Bordered,
        platform::Action(self, &PrintPreviewController::btnCancel_Touched));
    btnCancel_->setEndsWaits(true);
    navigationItem()->setRightBarButtonItem(btnCancel_);

    pageNumber_ = 1;

    HeaderGeometry hg = headerGeometry();
    float c = hg.c();
    viewPreview_ = std::make_shared<platform::View>(Rect{0, 0, windowWidth(), hg.height()});
    ivPreview_ = std::make_shared<platform::ImageView>(Rect{hg.m, 10, hg.s, hg.s});
    ivPreview_->setBackgroundColor(platform::Color::clear());
    viewPreview_->addSubview(ivPreview_);
    auto button = [&](const char* title, Rect frame, void (PrintPreviewController::*op)()) {
        auto b = std::make_shared<platform::Button>(platform::ButtonType::RoundedRect, frame);
        b->setTitle(std::string(title), platform::ControlStateNormal);
        b->setTitleColor(platform::Color::gray(0.5f), platform::ControlStateDisabled);
        b->addTarget(platform::Action(self, op), platform::ControlEventTouchUpInside);
        viewPreview_->addSubview(b);
        return b;
    };
    btnPrint_ = button("Print", {c, 15, 130, 36}, &PrintPreviewController::btnPrint_Touched);
    lPage_ = std::make_shared<platform::Label>(Rect{c, 75, 130, 20});
    lPage_->setBackgroundColor(platform::Color::gray(0, 0));
    lPage_->setTextAlignment(platform::TextAlignment::Center);
    viewPreview_->addSubview(lPage_);
    btnPrev_ = button("Prev", {c, 100, 60, 36}, &PrintPreviewController::btnPrev_Touched);
    // Prev is 60 wide and a gap of 10 follows, so Next ends at c + 130, level with the right edge
    // of Print.
    btnNext_ = button("Next", {c + 70, 100, 60, 36}, &PrintPreviewController::btnNext_Touched);

    cellPrinter_ = std::make_shared<PrinterCell>(platform::TableViewCellStyle::Default, std::nullopt);
    cellPrinter_->setAccessoryType(platform::TableViewCellAccessory::DisclosureIndicator);
    cellNoPrinter_ = std::make_shared<TableViewCell>(platform::TableViewCellStyle::Default, std::nullopt);
    cellNoPrinter_->textLabel()->setText(std::string("Find printers"));
    cellNoPrinter_->setAccessoryType(platform::TableViewCellAccessory::DisclosureIndicator);
    cellPageRange_ = std::make_shared<TableViewCell>(platform::TableViewCellStyle::Value1, std::nullopt);
    cellPageRange_->textLabel()->setText(std::string("Page Range"));
    cellPageRange_->setAccessoryType(platform::TableViewCellAccessory::DisclosureIndicator);

    if (wifiScanner) wifiScanner->subscribe(self);
    if (wifiReachability) wifiReachability->subscribe(self);
    // Remembered weakly so that the destructor leaves the very objects joined here, even if the
    // globals have been replaced since.
    subscribedScanner_ = wifiScanner;
    subscribedReachability_ = wifiReachability;

    // Comes last because drawing uses the picture, the label and both page buttons without
    // checking each one.
    drawPreview();
}

// Only the table is reloaded, which is enough to show a printer chosen on another screen; the
// picture is left as it was.
void PrintPreviewController::viewWillAppear(bool animated) {
    PrintingPreferencesController::viewWillAppear(animated);
    refreshNonVisual();
}

void PrintPreviewController::drawPreview() {
    platform::log("drawPreview");
    // A refresh can arrive before the view has loaded. Leaving here, ahead of start, also keeps
    // the provider's start and finish calls paired.
    if (!ivPreview_) return;
    platform::Size page = printManager ? printManager->pageSize() : platform::Size{};
    platform::Size area = ivPreview_->frame().size;
    Fit fit = fitPage(page, area);

    // The local copy makes start and finish reach the same provider and keeps it alive in between.
    auto provider = pageProvider_;
    if (provider) {
        provider->start();
        pageCount_ = provider->pageCountInRect(printManager ? printManager->printRect() : Rect{});
    } else {
        pageCount_ = 0;
    }

    // Corrects a number left too high by a shrunken count, or moved out of range by Prev or Next.
    // With 4 pages, 7 becomes 4; with no pages the number becomes 0 and is then put back to 1, and
    // both buttons are disabled.
    pageNumber_ = std::min(pageNumber_, pageCount_);
    if (pageNumber_ <= 0) pageNumber_ = 1;
    btnPrev_->setEnabled(pageNumber_ > 1);
    btnNext_->setEnabled(pageNumber_ < pageCount_);
    lPage_->setText(fmt::format("Page {} of {}", pageNumber_, pageCount_));

    std::shared_ptr<platform::Image> image;
    if (platform::ImageContext::begin(area, 1)) {
        // A page without size (a custom paper of 0 mm) has nothing to show: the picture stays empty.
        if (fit.k > 0 && printManager) {
            auto* ctx = platform::ImageContext::current();
            // Moving comes before scaling because the offset is in picture points; after both
            // steps, drawing is in page pixels. With k = 0.195 and offset (21.5, 2), the corner
            // (600, 800) lands at (138.5, 158).
            ctx->translate(fit.offset.x, fit.offset.y);
            ctx->scale(fit.k, fit.k);
            ctx->setFillColor(platform::Color::gray(0.5f));
            // Dividing by k makes the margin exactly one picture point on each side at any scale,
            // which fits in the 2-point border. The grey goes first so that the page is drawn over
            // it and only a thin frame is left.
            ctx->fillRect({-1 / fit.k, -1 / fit.k, page.width + 2 / fit.k, page.height + 2 / fit.k});
            printManager->drawPage(pageNumber_);
        }
        // The image has to be taken before end closes the context. If begin fails, the image stays
        // null and that is what the picture view receives.
        image = platform::ImageContext::image();
        platform::ImageContext::end();
    }
    ivPreview_->setImage(image);

    if (provider) provider->finish();
}

// The page geometry is recalculated first because drawPreview reads the page size and print
// rectangle from the print manager.
void PrintPreviewController::refresh() {
    if (printManager) printManager->recalcPage();
    drawPreview();
    if (isViewLoaded()) tableView()->reloadData();
}

void PrintPreviewController::refreshNonVisual() {
    if (isViewLoaded()) tableView()->reloadData();
}

void PrintPreviewController::wifiScanner_UpdatedProfile() {
    refreshNonVisual();
}

void PrintPreviewController::wifiReachability_Changed() {
    refreshNonVisual();
}

// No range check is needed here or in btnNext_Touched, since drawPreview corrects the number
// before using it.
void PrintPreviewController::btnPrev_Touched() {
    --pageNumber_;
    drawPreview();
}

void PrintPreviewController::btnNext_Touched() {
    ++pageNumber_;
    drawPreview();
}

void PrintPreviewController::btnPrint_Touched() {
    // Keeps this screen alive until the method returns, as the action may release its last other
    // owner.
    auto keep = shared_from_this();
    if (profile->printer())
        printAction_();
    else
        showFavorites();
}

void PrintPreviewController::btnCancel_Touched() {
    auto keep = shared_from_this();
    if (auto parent = parentViewController()) parent->dismissModalViewControllerAnimated(true);
}

void PrintPreviewController::showFavorites() {
#ifdef KESTROVA_HAS_FAVORITES
    auto favorites = std::make_shared<FavoritesController>(platform::TableViewStyle::Grouped);
    if (auto nav = navigationController()) nav->pushViewController(favorites, true);
#endif
}

void PrintPreviewController::openPageRange() {
    auto range = PrintRangeController::initWithStyle(platform::TableViewStyle::Grouped);
    range->setDelegate(std::dynamic_pointer_cast<PrintPreviewController>(shared_from_this()));
    range->setTitle(std::string("Page Range"));
    // Passing false gives an editable list such as 1,3,5-10, never the words "All pages", which
    // are meant for the table row.
    range->textField()->setText(getRange(false));
    range->textField()->setPlaceholder(std::string("Page Range"));
    if (auto nav = navigationController()) nav->pushViewController(range, true);
}

void PrintPreviewController::printRangeController_Done(PrintRangeController& controller) {
    // The text is applied before drawing, so it is limited by the page count that was on show when
    // the range screen was opened.
    setRange(controller.textField()->text());
    drawPreview();
}

void PrintPreviewController::printRangeController_AllPages() {
    // The choice of every page is stored as an empty map, so it does not depend on the current
    // page count.
    if (printManager) printManager->enabledPages().clear();
    drawPreview();
}

int PrintPreviewController::numberOfSectionsInTableView(TableView& table) {
    return PrintingPreferencesController::numberOfSectionsInTableView(table) + 2;
}

int PrintPreviewController::numberOfRowsInSection(TableView& table, int section) {
    if (section < 2) return 1;
    return PrintingPreferencesController::numberOfRowsInSection(table, section);
}

std::shared_ptr<TableViewCell> PrintPreviewController::cellForRowAtIndexPath(TableView& table,
                                                                             IndexPath path) {
    if (path.section == 0) {
        auto printer = profile->printer();
        if (!printer) return cellNoPrinter_;
        // The shared cells are filled each time they are asked for, so reloading the table is all
        // it takes to show a new printer or range.
        cellPrinter_->setPrinter(printer);
        return cellPrinter_;
    }
    if (path.section == 1) {
        cellPageRange_->detailTextLabel()->setText(getRange(true));
        return cellPageRange_;
    }
    return PrintingPreferencesController::cellForRowAtIndexPath(table, path);
}

void PrintPreviewController::didSelectRowAtIndexPath(TableView& table, IndexPath path) {
    auto keep = shared_from_this();
    if (path.section == 0) {
        showFavorites();
        table.deselectRowAtIndexPath(path, true);
    } else if (path.section == 1) {
        openPageRange();
    } else {
        PrintingPreferencesController::didSelectRowAtIndexPath(table, path);
    }
}

std::optional<float> PrintPreviewController::heightForRowAtIndexPath(TableView&, IndexPath path) {
    if (path.section == 0) return static_cast<float>(PrinterCell::preferredHeight());
    return 44.f;
}

std::optional<float> PrintPreviewController::heightForHeaderInSection(TableView&, int section) {
    // The preview is the header of section 0, so it scrolls with the table, and its height must be
    // that of the view built in viewDidLoad. Before that view exists the height is 0.
    if (section == 0) return viewPreview_ ? viewPreview_->frame().height() : 0.f;
    return 0.f;
}

std::shared_ptr<platform::View> PrintPreviewController::viewForHeaderInSection(TableView&, int section) {
    return section == 0 ? viewPreview_ : nullptr;
}

void PrintPreviewController::setRange(const std::string& text) {
    // Without a print manager there is nowhere to keep the pages, so the text is dropped.
    if (printManager) PrintRangeController::setRange(printManager->enabledPages(), pageCount_, text);
}

std::string PrintPreviewController::getRange(bool allPagesText) {
    if (!printManager) return allPagesText ? "All pages" : "";
    return PrintRangeController::getRange(printManager->enabledPages(), pageCount_, allPagesText);
}
