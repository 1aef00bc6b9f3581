/*
 * Turns text such as 1,3,5-12 into a map of pages switched on or off and back again, and runs the
 * screen where that text is typed. The two conversions need no screen, so the preview calls them
 * directly on the print manager's map. The screen changes no pages itself: it tells its delegate,
 * which reads the field, and then pops. Both directions share one rule: a page without an entry is
 * on, so an empty map means all pages.
 */
#include "PrintRangeController.h"

#include <algorithm>
#include <climits>

#include <fmt/format.h>

#include "KestrovaAppDelegate.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {

// Plain comparison, so bytes of non-ASCII text, negative where char is signed, simply count as no
// digit.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Uses find because a page without an entry has to read as on, not as a default false.
bool enabled(const std::map<int32_t, bool>& pages, int32_t page) {
    auto it = pages.find(page);
    return it == pages.end() || it->second;
}

}  // namespace

// One pass over the text; each turn takes a number, if there is one, and at most one separator.
// With 10 pages, "1, 3-5" switches on 1, keeps 3 in s at the hyphen, then 5 closes the range and
// switches on 3, 4 and 5. The other pages are stored as false.
void PrintRangeController::setRange(std::map<int32_t, bool>& enabledPages, int32_t pageCount,
                                    const std::string& text) {
    enabledPages.clear();
    const int64_t N = std::max(pageCount, 0);
    const size_t L = text.size();
    size_t i = 0;
    int64_t s = 0;  // the pending start of a range; 0 is none
    auto skipSpaces = [&] {
        while (i < L && text[i] == ' ') ++i;
    };
    // Every turn moves i past a digit, a space or a separator, so the loop ends; the end of the
    // text counts as a separator and takes i beyond L.
    while (i <= L) {
        // A number of any length: one too large for an int counts as the largest int.
        bool haveNumber = false;
        int64_t n = 0;
        while (i < L && isDigit(text[i])) {
            haveNumber = true;
            // Capping at each digit keeps n * 10 near 21 billion at most, well within int64_t.
            n = std::min<int64_t>(n * 10 + (text[i] - '0'), INT_MAX);
            ++i;
        }
        skipSpaces();
        bool hyphen = false;
        // A digit here means only spaces parted two numbers: in "3 5" nothing more is skipped and
        // both pages count.
        if (!(i < L && isDigit(text[i]))) {
            // Anything but a digit, a hyphen or a space separates like a comma; so does the end.
            hyphen = i < L && text[i] == '-';
            ++i;
        }
        skipSpaces();
        // A pending start survives an empty piece, so "3--5" reads as 3-5.
        if (!haveNumber) continue;
        if (hyphen) {
            s = n;
        } else if (s != 0) {
            // The end is capped at the page count: 3-999 in a 5-page document gives 3 to 5. A
            // reversed range such as 5-3 selects nothing.
            for (int64_t p = s; p <= std::min(n, N); ++p) enabledPages[static_cast<int32_t>(p)] = true;
            s = 0;
        } else if (n >= 1 && n <= N) {
            enabledPages[static_cast<int32_t>(n)] = true;
        }
    }
    // Has to be read before the loop below fills the map.
    bool anySelected = !enabledPages.empty();
    // emplace leaves existing entries alone, so only pages not chosen become false. They need that
    // entry, since a missing one means on.
    for (int64_t p = 1; p <= N; ++p) enabledPages.emplace(static_cast<int32_t>(p), false);
    // Nothing valid was typed: the document prints its first page only.
    if (!anySelected && N > 0) enabledPages[1] = true;
}

// Each turn skips disabled pages, then collects one unbroken run: pages 1, 3, 5, 6 and 7 of 8 give
// "1,3,5-7". With no pages at all nothing is off, so the result is "All pages" or an empty string.
std::string PrintRangeController::getRange(const std::map<int32_t, bool>& enabledPages, int32_t pageCount,
                                           bool allPagesText) {
    std::string text;
    bool all = true;
    const int64_t N = pageCount;
    int64_t p = 1;
    while (p <= N) {
        while (p <= N && !enabled(enabledPages, static_cast<int32_t>(p))) {
            all = false;
            ++p;
        }
        if (p > N) break;
        int64_t first = p;
        while (p + 1 <= N && enabled(enabledPages, static_cast<int32_t>(p + 1))) ++p;
        if (!text.empty()) text += ",";
        text += first == p ? fmt::format("{}", first) : fmt::format("{}-{}", first, p);
        ++p;
    }
    return all && allPagesText ? "All pages" : text;
}

// The button actions and the field's delegate need a shared_ptr to the controller, so they are set
// up here; the constructor alone leaves these parts unmade.
std::shared_ptr<PrintRangeController> PrintRangeController::initWithStyle(platform::TableViewStyle style) {
    auto c = std::make_shared<PrintRangeController>(style);
    c->btnSave_ = std::make_shared<platform::BarButtonItem>(
        std::string("OK"), platform::BarButtonItemStyle::Bordered,
        platform::Action(c, &PrintRangeController::btnSave_Touched));
    c->btnCancel_ = std::make_shared<platform::BarButtonItem>(
        std::string("Cancel"), platform::BarButtonItemStyle::Bordered,
        platform::Action(c, &PrintRangeController::btnCancel_Touched));
    c->navigationItem()->setLeftBarButtonItem(c->btnCancel_);
    c->navigationItem()->setRightBarButtonItem(c->btnSave_);

    float windowWidth = appDelegate && appDelegate->window() ? appDelegate->window()->frame().width() : 320;
    c->headerView_ = std::make_shared<platform::View>(platform::Rect{0, 0, 5, 70});
    auto label = std::make_shared<platform::Label>(platform::Rect{10, 0, windowWidth - 20, 70});
    label->setText(
        std::string("Enter page numbers and/or page ranges separated by commas. Example: 1,3,5-12."));
    label->setNumberOfLines(3);
    label->setFont(platform::Font::systemFont(15));
    label->setBackgroundColor(platform::Color::clear());
    c->headerView_->addSubview(label);

    c->editCell_ = std::make_shared<EditableCell>(platform::Rect{}, std::string("cell"));
    auto field = c->editCell_->textField();
    field->setReturnKeyType(platform::ReturnKeyType::Done);
    field->setDelegate(std::static_pointer_cast<platform::TextFieldDelegate>(c));
    field->setKeyboardType(platform::KeyboardType::NumbersAndPunctuation);

    c->cellAllPages_ = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default);
    c->cellAllPages_->textLabel()->setText(std::string("All pages"));

    field->becomeFirstResponder();
    return c;
}

void PrintRangeController::viewDidLoad() {
    tableView()->setScrollEnabled(false);
}

void PrintRangeController::viewWillDisappear(bool animated) {
    RotatingTableViewController::viewWillDisappear(animated);
    // Gives up the focus taken in initWithStyle.
    textField()->resignFirstResponder();
}

std::shared_ptr<platform::TableViewCell> PrintRangeController::cellForRowAtIndexPath(
    platform::TableView&, platform::IndexPath path) {
    // The cast gives both branches one type, as the conditional operator needs.
    return path.row == 0 ? std::static_pointer_cast<platform::TableViewCell>(editCell_) : cellAllPages_;
}

std::optional<float> PrintRangeController::heightForHeaderInSection(platform::TableView&, int section) {
    return section == 0 ? headerView_->frame().height() : 10.f;
}

std::shared_ptr<platform::View> PrintRangeController::viewForHeaderInSection(platform::TableView&,
                                                                             int section) {
    return section == 0 ? headerView_ : nullptr;
}

void PrintRangeController::didSelectRowAtIndexPath(platform::TableView& tableView, platform::IndexPath path) {
    auto keep = shared_from_this();
    if (path.row == 1) setAllPages();
    tableView.deselectRowAtIndexPath(path, true);
}

// The delegate is told before the pop and reads the typed text from this controller, which keep
// holds until the end.
void PrintRangeController::btnSave_Touched() {
    auto keep = shared_from_this();
    if (auto d = delegate()) d->printRangeController_Done(*this);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void PrintRangeController::setAllPages() {
    auto keep = shared_from_this();
    if (auto d = delegate()) d->printRangeController_AllPages();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void PrintRangeController::btnCancel_Touched() {
    auto keep = shared_from_this();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// The keyboard's return key acts as OK.
bool PrintRangeController::textFieldShouldReturn(platform::TextField&) {
    btnSave_Touched();
    return true;
}
