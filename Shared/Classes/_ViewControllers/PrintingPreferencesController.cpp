/*
 * Shows the print preferences as table sections and carries each change back into the profile.
 * Drawing goes from cellForRowAtIndexPath to one of the kept cells, whose detail text is filled
 * from the profile at that moment. A tap goes through didSelectRowAtIndexPath to a pushed list or
 * editor, and the answer returns through a delegate callback that compares it with the stored
 * value, writes it and asks for a redraw. A list is tied to its answer by its tag and row order,
 * so the code that builds a list and the matching case in storePick must change together.
 * viewDidLoad has to run before any row is drawn, since it makes the cells and value lists.
 */
#include "PrintingPreferencesController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Profile.h"
#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"

using platform::IndexPath;
using platform::TableView;
using platform::TableViewCell;
using platform::TableViewCellAccessory;

namespace {

// Must equal the number of row cases, 0 to 6, in both generalCell and selectGeneralRow. A larger
// count would make the table ask generalCell for a row it answers with null.
constexpr int generalRows = 7;
// The largest margin the editor stores, in tenths of a millimetre.
constexpr int maxMargin = 999;

// The disclosure indicator set here stays for good on rows that never go through showAvailable,
// such as Bin and Page Margins, because those can always be opened.
std::shared_ptr<TableViewCell> makeRow(const char* caption) {
    auto cell = std::make_shared<TableViewCell>(platform::TableViewCellStyle::Value1, std::nullopt);
    cell->textLabel()->setText(std::string(caption));
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    return cell;
}

// Black with the disclosure indicator when the row leads somewhere, grey without it otherwise.
void showAvailable(TableViewCell& cell, bool available) {
    // Both properties are set on every call because the same cell object is drawn again and again.
    // Setting them only for the grey case would leave a row grey after a change to a printer that
    // has the feature.
    cell.textLabel()->setTextColor(available ? platform::Color::black() : platform::Color::gray(0.5f));
    cell.setAccessoryType(available ? TableViewCellAccessory::DisclosureIndicator
                                    : TableViewCellAccessory::None);
}

template <class T>
bool sameServerId(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
    // Two nulls count as the same choice and one null does not, so picking the default while the
    // default is stored changes nothing. Past this line both pointers can be dereferenced.
    if (!a || !b) return !a && !b;
    return a->serverId() == b->serverId();
}

// Covers three cases with one answer: no printer, a printer without a quality table, and an empty
// table. Callers may dereference both the printer and its table once this is true.
bool hasQualities(const std::shared_ptr<Printer>& printer) {
    auto q = printer ? printer->qualities() : nullptr;
    return q && !q->empty();
}

// The quality keys in the one order the list is built in and read back in: the table's own.
std::vector<std::string> qualityKeys(const std::shared_ptr<Printer>& printer) {
    // Stays empty without a printer or a table, so callers can test the size without a null check.
    std::vector<std::string> keys;
    if (auto q = printer ? printer->qualities() : nullptr)
        for (const auto& [key, title] : *q) keys.push_back(key);
    return keys;
}

}  // namespace

PrintingPreferencesController::PrintingPreferencesController(platform::TableViewStyle style)
    : RotatingTableViewController(style) {}

// Sizes are in tenths of a millimetre, 254 to the inch. Code 406 splits into 4 and 6 and gives
// 1016 by 1524. Code 0 gives 0 by 0, and 9999 gives 25146 by 25146, a marker for fitting the page
// and not a real size.
std::pair<double, double> PrintingPreferencesController::photoSizeForCode(std::int32_t code) {
    return {static_cast<double>(code / 100) * 254, static_cast<double>(code % 100) * 254};
}

// Reverses photoSizeForCode: 1016 by 1524 gives 4 * 100 + 6 = 406, and 25146 by 25146 gives 9999
// again. A size that isn't whole inches gives a number that need not be in the list of codes.
std::int32_t PrintingPreferencesController::codeForPhotoSize(double width, double height) {
    double code = (width / 254) * 100 + height / 254;
    // A stored size far outside any code (a hand-edited settings file) must not overflow.
    if (!(code > INT32_MIN && code < INT32_MAX)) return -1;
    // The cast is defined only for values inside the 32-bit range. The test above is written as a
    // negated "inside" check so that NaN, which fails both comparisons, also ends as -1, a code
    // the photo list does not contain.
    return static_cast<std::int32_t>(code);
}

// The two special codes are caught first, because the general split would print them as "0 x 0 in"
// and "99 x 99 in".
std::string PrintingPreferencesController::photoSizeText(std::int32_t code) {
    if (code == 0) return "Original size";
    if (code == 9999) return "Fit to page";
    return fmt::format("{} x {} in", code / 100, code % 100);
}

std::string PrintingPreferencesController::webZoomText(double zoom) {
    if (zoom == 0) return "Fit to page";
    // Whole factors lose their decimals, so 2.0 reads "2x" and 0.5 reads "0.5x". The magnitude
    // check keeps the cast within range; a huge whole factor falls through to the one-decimal
    // format.
    if (zoom == std::trunc(zoom) && std::fabs(zoom) < INT32_MAX)
        return fmt::format("{}x", static_cast<std::int32_t>(zoom));
    return fmt::format("{:.1f}x", zoom);
}

void PrintingPreferencesController::viewDidLoad() {
    RotatingTableViewController::viewDidLoad();
    setTitle(std::string("Printing Preferences"));
    // Puts the sections in their standalone order: Photo 0, Contacts 1, Web Pages 2, General 3.
    // Positions set before the view loads are overwritten here, so a subclass or owner with
    // another layout has to set them afterwards.
    firstPreferencesSection_ = 0;
    photoSection_ = 0;
    textSection_ = 1;
    webSection_ = 2;
    generalSection_ = 3;
    // The font sizes and web zooms must stay in ascending order, since the tap handler searches
    // for the last entry not above the stored value. Photo sizes are matched by equality, so their
    // order only decides how the list looks.
    fontSizes_ = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
    photoSizes_ = {0, 9999, 406, 507, 810, 1013, 1114, 1020, 1620, 2024, 2030};
    webZooms_ = {0.0f, 0.5f, 1.0f, 2.0f, 4.0f};
    // The cells are made once and kept as fields; the drawing code dereferences them without a
    // check, so it relies on this step.
    cellPaper_ = makeRow("Paper");
    cellPaperSize_ = makeRow("Paper Size");
    cellOrientation_ = makeRow("Orientation");
    cellBin_ = makeRow("Bin");
    cellColor_ = makeRow("Color");
    cellQuality_ = makeRow("Quality");
    cellMargin_ = makeRow("Page Margins");
    cellFontSize_ = makeRow("Font Size");
    cellPhotoSize_ = makeRow("Photo Size");
    cellZoom_ = makeRow("Web Content Zoom");
}

int PrintingPreferencesController::numberOfSectionsInTableView(TableView&) {
    // General is always counted and the others only when their position is not -1. Sections placed
    // in front through firstPreferencesSection are not part of this count.
    return 1 + (photoSection_ >= 0) + (textSection_ >= 0) + (webSection_ >= 0);
}

std::optional<std::string> PrintingPreferencesController::titleForHeaderInSection(TableView&, int section) {
    int p = section - firstPreferencesSection_;
    if (p == generalSection_) return std::string("General");
    if (p == photoSection_) return std::string("Photo");
    if (p == textSection_) return std::string("Contacts");
    if (p == webSection_) return std::string("Web Pages");
    return std::nullopt;
}

int PrintingPreferencesController::numberOfRowsInSection(TableView&, int section) {
    int p = section - firstPreferencesSection_;
    // A section in front of the preferences gives a negative p. Without this exit it could match a
    // hidden section's -1: with the first preference section at 2 and Photo hidden, table section
    // 1 gives p = -1 and would be taken for Photo.
    if (p < 0) return 0;
    if (p == generalSection_) return generalRows;
    if (p == photoSection_ || p == textSection_ || p == webSection_) return 1;
    return 0;
}

// Refills the cell of one General row from the profile and the current printer. Features the
// printer lacks show "N/A" in grey, and selectGeneralRow repeats the same tests so that a tap on
// such a row opens nothing.
std::shared_ptr<TableViewCell> PrintingPreferencesController::generalCell(int row) {
    auto printer = profile->printer();
    switch (row) {
        case 0: {
            auto paper = profile->paper();
            cellPaper_->detailTextLabel()->setText(paper ? paper->title().value_or("")
                                                         : std::string("Letter"));
            showAvailable(*cellPaper_, true);
            return cellPaper_;
        }
        case 1: {
            // The size is in tenths of a millimetre and the integer division drops the remainder:
            // 2159 by 2794 reads "215 x 279 mm".
            auto [w, h] = profile->getPaperSize();
            cellPaperSize_->detailTextLabel()->setText(fmt::format(
                "{} x {} mm", static_cast<std::int64_t>(w) / 10, static_cast<std::int64_t>(h) / 10));
            auto paper = profile->paper();
            // Only a custom paper has sides that can be edited; for other papers the row just
            // reports the size.
            showAvailable(*cellPaperSize_, paper && paper->custom());
            return cellPaperSize_;
        }
        case 2: {
            bool available = printer && printer->hasLandscape();
            cellOrientation_->detailTextLabel()->setText(!available             ? "N/A"
                                                         : profile->landscape() ? "Landscape"
                                                                                : "Portrait");
            showAvailable(*cellOrientation_, available);
            return cellOrientation_;
        }
        case 3: {
            auto bin = profile->bin();
            cellBin_->detailTextLabel()->setText(bin ? bin->title().value_or("")
                                                     : std::string("Printer default"));
            return cellBin_;
        }
        case 4: {
            bool available = printer && printer->hasColor();
            int color = profile->color();
            // Stored values are the row numbers of the Color list: 1 monochrome, 2 colour.
            // Anything else reads as the printer's default.
            cellColor_->detailTextLabel()->setText(!available   ? "N/A"
                                                   : color == 2 ? "Color"
                                                   : color == 1 ? "Monochrome"
                                                                : "Printer default");
            showAvailable(*cellColor_, available);
            return cellColor_;
        }
        case 5: {
            bool available = hasQualities(printer);
            std::string text = "N/A";
            if (available) {
                text = "Printer default";
                auto q = printer->qualities();
                if (auto stored = profile->quality()) {
                    // The stored quality is a key that may come from another printer. Using find
                    // leaves the default text in place when this printer's table lacks the key,
                    // where at would throw.
                    auto it = q->find(*stored);
                    if (it != q->end()) text = it->second;
                }
            }
            cellQuality_->detailTextLabel()->setText(text);
            showAvailable(*cellQuality_, available);
            return cellQuality_;
        }
        case 6: {
            int margin = profile->margin();
            // Zero is tested on the stored tenths, not on the shown millimetres, so a margin of 5
            // tenths reads "0 mm" and not "None".
            cellMargin_->detailTextLabel()->setText(margin == 0 ? std::string("None")
                                                                : fmt::format("{} mm", margin / 10));
            return cellMargin_;
        }
        default:
            return nullptr;
    }
}

std::shared_ptr<TableViewCell> PrintingPreferencesController::cellForRowAtIndexPath(TableView&,
                                                                                    IndexPath path) {
    int p = path.section - firstPreferencesSection_;
    if (p < 0) return nullptr;
    if (p == generalSection_) return generalCell(path.row);
    if (p == photoSection_) {
        // Fit to page is recognised by the width alone: 25146 is 99 * 254, the width that code
        // 9999 turns into. Other sizes are divided back to inches, so 1016 by 1524 reads "4 x 6
        // in".
        auto [w, h] = profile->photoSize();
        std::string text;
        if (w == 0)
            text = "Original size";
        else if (w == 25146)
            text = "Fit to page";
        else
            text = fmt::format("{} x {} in", static_cast<std::int64_t>(w / 254),
                               static_cast<std::int64_t>(h / 254));
        cellPhotoSize_->detailTextLabel()->setText(text);
        return cellPhotoSize_;
    }
    if (p == textSection_) {
        cellFontSize_->detailTextLabel()->setText(fmt::format("{} pt", profile->fontSize()));
        return cellFontSize_;
    }
    if (p == webSection_) {
        double zoom = profile->webZoom();
        platform::log("zoom {:f}", zoom);
        cellZoom_->detailTextLabel()->setText(webZoomText(zoom));
        return cellZoom_;
    }
    return nullptr;
}

void PrintingPreferencesController::showGenericList(std::vector<std::string> items, int selected,
                                                    const std::string& title, int tag) {
    auto list = GenericListController::initWithStyle(platform::TableViewStyle::Grouped);
    // shared_from_this needs this screen to be owned by a shared_ptr already, which initWithStyle
    // provides.
    list->setDelegate(std::dynamic_pointer_cast<PrintingPreferencesController>(shared_from_this()));
    // The tag comes back with the pick and is all that tells storePick which preference the list
    // was for.
    list->setTag(tag);
    list->setTitle(title);
    list->setItems(std::move(items));
    list->setSelectedIndex(selected);
    if (auto nav = navigationController()) nav->pushViewController(list, true);
}

void PrintingPreferencesController::selectGeneralRow(int row) {
    auto printer = profile->printer();
    auto nav = navigationController();
    auto self = std::dynamic_pointer_cast<PrintingPreferencesController>(shared_from_this());
    switch (row) {
        case 0: {
            std::vector<std::string> items;
            int selected = 0;
            auto papers = printer ? printer->papers() : nullptr;
            if (papers && !papers->empty()) {
                auto stored = profile->paper();
                // Row i is paper i with no default row in front, unlike the Bin and Quality lists.
                // If the stored paper is not among this printer's papers, row 0 stays marked.
                for (std::size_t i = 0; i < papers->size(); ++i) {
                    items.push_back((*papers)[i]->title().value_or(""));
                    if (stored && (*papers)[i]->serverId() == stored->serverId())
                        selected = static_cast<int>(i);
                }
            } else {
                // With no papers to offer, the list holds this one row. Its row count differs from
                // the empty paper list, so storePick turns a pick of it into a null paper, which
                // the Paper row again shows as "Letter".
                items = {"Letter"};
            }
            showGenericList(std::move(items), selected, "Paper", TagPaper);
            break;
        }
        case 1: {
            auto paper = profile->paper();
            if (!paper || !paper->custom()) break;
            auto editor = SizeEditController::initWithStyle(platform::TableViewStyle::Grouped);
            editor->setDelegate(self);
            editor->setTitle(std::string("Paper Size, mm"));
            // The editor works in whole millimetres and the profile in tenths;
            // sizeEditController_Done multiplies by 10 on the way back.
            editor->setWidth(profile->customWidth() / 10);
            editor->setHeight(profile->customHeight() / 10);
            if (nav) nav->pushViewController(editor, true);
            break;
        }
        case 2:
            if (!printer || !printer->hasLandscape()) break;
            showGenericList({"Portrait", "Landscape"}, profile->landscape() ? 1 : 0, "Orientation",
                            TagOrientation);
            break;
        case 3: {
            std::vector<std::string> items = {"Printer default"};
            int selected = 0;
            auto stored = profile->bin();
            if (auto bins = printer ? printer->bins() : nullptr)
                for (std::size_t i = 0; i < bins->size(); ++i) {
                    items.push_back((*bins)[i]->title().value_or(""));
                    // Row 0 is the printer's default, so bin i sits in row i + 1; storePick
                    // subtracts the 1 again.
                    if (stored && (*bins)[i]->serverId() == stored->serverId())
                        selected = static_cast<int>(i) + 1;
                }
            showGenericList(std::move(items), selected, "Bin", TagBin);
            break;
        }
        case 4:
            if (!printer || !printer->hasColor()) break;
            // The order of these texts is the stored encoding, since storePick saves the row
            // number itself as the colour value. Reordering them would change the meaning of saved
            // settings.
            showGenericList({"Printer default", "Monochrome", "Color"}, profile->color(), "Color", TagColor);
            break;
        case 5: {
            if (!hasQualities(printer)) break;
            auto q = printer->qualities();
            std::vector<std::string> items = {"Printer default"};
            int selected = 0;
            auto stored = profile->quality();
            for (const auto& key : qualityKeys(printer)) {
                // The size before the push is the row this key is about to get: 1 for the first
                // key, because the default already holds row 0.
                if (stored && key == *stored) selected = static_cast<int>(items.size());
                items.push_back(q->at(key));
            }
            showGenericList(std::move(items), selected, "Quality", TagQuality);
            break;
        }
        case 6: {
            auto editor = EditingViewController::initWithStyle(platform::TableViewStyle::Grouped);
            editor->setDelegate(self);
            editor->setTitle(std::string("Page Margins, mm"));
            editor->textField()->setText(fmt::format("{}", profile->margin() / 10));
            editor->textField()->setPlaceholder(std::string("Margin"));
            editor->textField()->setKeyboardType(platform::KeyboardType::NumberPad);
            if (nav) nav->pushViewController(editor, true);
            break;
        }
        default:
            break;
    }
}

void PrintingPreferencesController::didSelectRowAtIndexPath(TableView& table, IndexPath path) {
    // Holds a reference to this screen until the method ends, so that pushing another screen
    // cannot destroy it while its members are still in use.
    auto keep = shared_from_this();
    int p = path.section - firstPreferencesSection_;
    if (p < 0) {
        // Not a preference section: nothing to open.
    } else if (p == generalSection_) {
        selectGeneralRow(path.row);
    } else if (p == photoSection_) {
        auto [pw, ph] = profile->getPaperSize();
        auto [sw, sh] = profile->photoSize();
        std::int32_t storedCode = codeForPhotoSize(sw, sh);
        std::vector<std::string> items;
        shownPhotoCodes_.clear();
        int selected = -1;
        for (std::int32_t code : photoSizes_) {
            if (code != 0 && code != 9999) {
                auto [w, h] = photoSizeForCode(code);
                // Leaves out prints larger than the paper in either direction. On paper of 2159 by
                // 2794, code 810 (2032 by 2540) is kept and 1013 (2540 by 3302) is dropped. The
                // two special codes skip this test and are always offered.
                if (w > pw || h > ph) continue;
            }
            if (selected < 0 && code == storedCode) selected = static_cast<int>(items.size());
            items.push_back(photoSizeText(code));
            // Pushed together with the text so that both lists share the same index; storePick
            // uses it to turn a row back into a code.
            shownPhotoCodes_.push_back(code);
        }
        // When the stored size is unknown or left out for this paper, selected is still -1 and row
        // 0, "Original size", is marked instead.
        showGenericList(std::move(items), std::max(selected, 0), "Photo Size", TagPhotoSize);
    } else if (p == textSection_) {
        std::vector<std::string> items;
        int selected = 0, stored = profile->fontSize();
        for (std::size_t i = 0; i < fontSizes_.size(); ++i) {
            items.push_back(fmt::format("{}", fontSizes_[i]));
            // Marks the largest size not above the stored one: 13 marks 12 in row 4. A value below
            // the smallest size leaves row 0 marked.
            if (fontSizes_[i] <= stored) selected = static_cast<int>(i);
        }
        showGenericList(std::move(items), selected, "Font Size, pt", TagFontSize);
    } else if (p == webSection_) {
        std::vector<std::string> items;
        int selected = 0;
        double stored = profile->webZoom();
        for (std::size_t i = 0; i < webZooms_.size(); ++i) {
            items.push_back(webZoomText(webZooms_[i]));
            if (webZooms_[i] <= stored) selected = static_cast<int>(i);
        }
        showGenericList(std::move(items), selected, "Web Content Zoom", TagWebZoom);
    }
    // Runs for every tap, also when the row opened nothing, so that the highlight does not stay on
    // the row.
    table.deselectRowAtIndexPath(path, true);
}

void PrintingPreferencesController::genericListController_SelectedItem(GenericListController& controller) {
    // The number of rows shown goes along so that storePick can tell when the printer's lists
    // changed length while the list was open.
    storePick(controller.tag(), controller.selectedIndex(), controller.items().size());
}

// Turns a row number back into a value and stores it. A pick equal to the stored value mostly
// returns early, which saves the write and the redraw. The lists are fetched again from the
// current printer, so an index is checked against them before use.
void PrintingPreferencesController::storePick(int tag, int i, std::size_t rowCount) {
    if (i < 0) return;
    auto index = static_cast<std::size_t>(i);
    auto printer = profile->printer();
    switch (tag) {
        case TagPaper: {
            std::shared_ptr<Paper> picked;
            auto papers = printer ? printer->papers() : nullptr;
            // A row count that no longer matches means the row may stand for another paper, so the
            // pick stays null instead of naming a wrong one.
            if (papers && papers->size() == rowCount && index < papers->size()) picked = (*papers)[index];
            if (sameServerId(picked, profile->paper())) return;
            profile->setPaper(picked);
            refresh();
            break;
        }
        case TagOrientation: {
            bool landscape = i == 1;
            if (landscape == profile->landscape()) return;
            profile->setLandscape(landscape);
            refresh();
            break;
        }
        case TagBin: {
            std::shared_ptr<Bin> picked;
            auto bins = printer ? printer->bins() : nullptr;
            // Testing i > 0 first matters: index is unsigned, and for row 0 index - 1 would wrap
            // to a huge number. Row 0 therefore leaves picked null, which stands for the printer's
            // default.
            if (i > 0 && bins && bins->size() + 1 == rowCount && index - 1 < bins->size())
                picked = (*bins)[index - 1];
            if (sameServerId(picked, profile->bin())) return;
            profile->setBin(picked);
            refreshNonVisual();
            break;
        }
        case TagColor:
            if (i == profile->color()) return;
            profile->setColor(i);
            refreshNonVisual();
            break;
        case TagQuality: {
            std::optional<std::string> picked;
            // Rebuilt by the same function that filled the list, so key index - 1 belongs to the
            // picked row as long as the table is unchanged.
            auto keys = qualityKeys(printer);
            if (i > 0 && printer && keys.size() + 1 == rowCount && index - 1 < keys.size())
                picked = keys[index - 1];
            if (picked && picked == profile->quality()) return;
            profile->setQuality(picked);
            refreshNonVisual();
            break;
        }
        case TagFontSize:
            if (index >= fontSizes_.size() || fontSizes_[index] == profile->fontSize()) return;
            profile->setFontSize(fontSizes_[index]);
            refresh();
            break;
        case TagPhotoSize: {
            if (index >= shownPhotoCodes_.size()) return;
            // Looks in the codes shown and not in photoSizes_, because skipped sizes shift the
            // rows. On paper of 2540 by 5080, row 6 is code 1020, while photoSizes_[6] is 1114.
            auto [w, h] = photoSizeForCode(shownPhotoCodes_[index]);
            auto [sw, sh] = profile->photoSize();
            if (w == sw && h == sh) return;
            profile->setPhotoSize(w, h);
            refresh();
            break;
        }
        case TagWebZoom:
            // The zoom factors 0, 0.5, 1, 2 and 4 are exact in binary floating point, so comparing
            // for equality is reliable here.
            if (index >= webZooms_.size() || webZooms_[index] == profile->webZoom()) return;
            profile->setWebZoom(webZooms_[index]);
            refresh();
            break;
        default:
            break;
    }
}

void PrintingPreferencesController::editingViewController_Done(EditingViewController& controller) {
    // Turns the typed millimetres into tenths, multiplying in 64 bits so that a very long number
    // cannot overflow before the cap. Typing 12 stores 120; typing 120 gives 1200, is stored as
    // 999, and the row then reads "99 mm".
    std::int64_t v = static_cast<std::int64_t>(leadingInteger(controller.textField()->text())) * 10;
    if (v > maxMargin) v = maxMargin;
    // A negative margin would put the printable rectangle outside the page.
    if (v < 0) v = 0;
    if (v == profile->margin()) return;
    profile->setMargin(static_cast<std::int32_t>(v));
    refresh();
}

void PrintingPreferencesController::sizeEditController_Done(SizeEditController& controller) {
    // The editor caps a side from above only, and its field takes a minus sign: a negative
    // side is no paper, and a large one would overflow on the way to tenths.
    auto tenths = [](int mm) { return std::clamp(mm, 0, SizeEditController::maxSide) * 10; };
    std::int32_t w = tenths(controller.width()), h = tenths(controller.height());
    if (w == profile->customWidth() && h == profile->customHeight()) return;
    // Both sides are written before the redraw, so the rows never show a new width beside an old
    // height.
    profile->setCustomWidth(w);
    profile->setCustomHeight(h);
    refresh();
}

void PrintingPreferencesController::refresh() {
    // Without a loaded view there is nothing to redraw, and the rows will read the profile when
    // they are first drawn.
    if (isViewLoaded()) tableView()->reloadData();
}

// Does the same as refresh here, but is a separate virtual so that a subclass can skip layout work
// when only the bin, colour or quality changed.
void PrintingPreferencesController::refreshNonVisual() {
    if (isViewLoaded()) tableView()->reloadData();
}
