/*
 * Shows an address book's people in letter sections and hands the checked ones to a delegate.
 * Loading the view sorts people_, then regroups it by letter and derives letters_ and runs_ from
 * it, so positions in letters_ and people_ match and runs_ cuts both into sections. The table
 * callbacks turn a section and row into a position in people_ through runs_, and the cell carries
 * that position back when it is tapped. Selection is a second list holding the same shared
 * records, so it is matched by pointer, not by name.
 */
#include "ContactController.h"

#include <glib.h>

#include <algorithm>

#include "PeoplePickerCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

using platform::PersonProperty;

ContactController::ContactController() : RotatingViewController(std::string("PeoplePicker")) {}

void ContactController::viewDidLoad() {
    RotatingViewController::viewDidLoad();
    setTitle(std::string("All Contacts"));
    auto self = std::static_pointer_cast<ContactController>(shared_from_this());
    btnPrint_ = std::make_shared<platform::BarButtonItem>(
        std::string("Print"), platform::BarButtonItemStyle::Bordered,
        platform::Action(self, &ContactController::btnPrint_Touched));
    btnCancel_ = std::make_shared<platform::BarButtonItem>(
        std::string("Cancel"), platform::BarButtonItemStyle::Bordered,
        platform::Action(self, &ContactController::btnCancel_Touched));
    navigationItem()->setLeftBarButtonItem(btnPrint_);
    navigationItem()->setRightBarButtonItem(btnCancel_);

    if (!addressBook_) addressBook_ = platform::AddressBook::create();
    people_ = addressBook_->copyArrayOfAllPeople();
    // A selection set before the view loads is dropped here; setSelectedPeople only lasts when
    // called afterwards.
    selectedPeople_.clear();
    ordering_ = platform::AddressBook::sortOrdering();
    // Ascending by the desktop's name comparison; one key per person rather than
    // comparing every pair, so two thousand people sort at once.
    platform::AddressBook::sortByName(people_, ordering_);
    // Has to follow the sort, since filing keeps whatever order it finds within a letter, and it
    // uses the same ordering_ so that names are filed by the part they were sorted by.
    fileUnderLetters();
    if (peopleTableView_) peopleTableView_->reloadData();
}

// Regroups people_ and rebuilds letters_ and runs_ together. With 26 index letters, the sorted
// names 3M, Adam, Bea, Bob get 26, 0, 1, 1 and end up as Adam, Bea, Bob, 3M, with the runs {0, 0,
// 1}, {1, 1, 2} and {26, 3, 1}.
void ContactController::fileUnderLetters() {
    // Each person under the letter the collation files the sorted name under. The names
    // under none (digits and signs sort before the first letter, other scripts after the
    // last) are gathered in one '#' section after the letters, where the index shows '#'
    // too: most of them are other scripts, already at the end, and the few that sort
    // before "A" join them rather than heading the list under a second '#'.
    const int hash = static_cast<int>(platform::AddressBook::indexLetters().size());
    std::vector<std::pair<int, std::shared_ptr<platform::PersonRecord>>> filed;
    filed.reserve(people_.size());
    for (auto& p : people_) {
        int letter = p ? platform::AddressBook::indexLetter(*p, ordering_) : -1;
        // The pointers are moved out, leaving empty entries in people_ until the last loop refills
        // them. Its size does not change, which keeps people_[i] valid there.
        filed.emplace_back(letter < 0 ? hash : letter, std::move(p));
    }
    // Stable: the sorted order holds within each letter, and a letter heads one section
    // even where the collation's letters and its order were to disagree.
    std::stable_sort(filed.begin(), filed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    letters_.clear();
    runs_.clear();
    for (int i = 0; i < static_cast<int>(filed.size()); ++i) {
        people_[i] = std::move(filed[i].second);
        letters_.push_back(filed[i].first);
        // Equal letters are adjacent after the sort, so a change of letter is enough to tell where
        // a new run starts.
        if (runs_.empty() || runs_.back().letter != filed[i].first)
            runs_.push_back({filed[i].first, i, 1});
        else
            ++runs_.back().count;
    }
}

std::string ContactController::letterTitle(int letter) {
    const auto& letters = platform::AddressBook::indexLetters();
    return letter >= 0 && letter < static_cast<int>(letters.size()) ? letters[letter] : std::string("#");
}

// Yields a single UTF-16 unit, so a title whose first character lies above 0xFFFF comes back as
// '#', as does an index out of range.
char16_t ContactController::orderChar(int index) const {
    if (index < 0 || index >= static_cast<int>(letters_.size())) return u'#';
    std::string title = letterTitle(letters_[index]);
    gunichar c = g_utf8_get_char(title.c_str());
    return c <= 0xFFFF ? static_cast<char16_t>(c) : u'#';
}

std::optional<std::string> ContactController::copyFirstMultiString(const platform::PersonRecord& person,
                                                                   PersonProperty property) {
    const auto& values = person.multiString(property);
    if (values.empty()) return std::nullopt;
    return values.front().value;
}

// An empty list still reports one section; runs_ has no entry for it, so it gets zero rows and no
// header.
int ContactController::numberOfSectionsInTableView(platform::TableView&) {
    return std::max(1, static_cast<int>(runs_.size()));
}

int ContactController::numberOfRowsInSection(platform::TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(runs_.size())) return 0;
    return runs_[section].count;
}

std::optional<std::string> ContactController::titleForHeaderInSection(platform::TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(runs_.size())) return std::nullopt;
    return letterTitle(runs_[section].letter);
}

std::vector<std::string> ContactController::sectionIndexTitlesForTableView(platform::TableView&) {
    std::vector<std::string> titles = platform::AddressBook::indexLetters();
    // '#' goes last so that a title's position here equals the letter number stored in the runs.
    titles.emplace_back("#");
    return titles;
}

int ContactController::sectionForSectionIndexTitle(platform::TableView& table, const std::string& title,
                                                   int) {
    // The runs before the first run whose letter is not before the title's, in the index's order.
    auto titles = sectionIndexTitlesForTableView(table);
    int letter = static_cast<int>(std::find(titles.begin(), titles.end(), title) - titles.begin());
    int before = 0;
    for (const auto& run : runs_) {
        // With runs for letters 0, 3 and 26, the title "C" (position 2) stops at the second run
        // and gives section 1, the next letter that has people; "Z" (25) gives 2, the '#' section.
        if (run.letter >= letter) break;
        ++before;
    }
    return before;
}

std::shared_ptr<platform::TableViewCell> ContactController::cellForRowAtIndexPath(platform::TableView& table,
                                                                                  platform::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<PeoplePickerCell>(table.dequeueReusableCellWithIdentifier("cell"));
    if (!cell)
        cell = std::make_shared<PeoplePickerCell>(platform::TableViewCellStyle::Default, std::string("cell"));
    if (path.section < 0 || path.section >= static_cast<int>(runs_.size())) return cell;
    // In a run that starts at 1, row 1 is person 2.
    int index = runs_[path.section].start + path.row;
    if (index < 0 || index >= static_cast<int>(people_.size())) return cell;
    cell->setPersonIndex(index);
    const auto& p = *people_[index];
    auto first = p.string(PersonProperty::FirstName), last = p.string(PersonProperty::LastName);
    // The fallbacks apply only when both name parts are absent: composite name, then first e-mail,
    // then first phone number. One part alone is shown as it is.
    if (!first && !last) {
        first = p.compositeName();
        if (!first) first = copyFirstMultiString(p, PersonProperty::Email);
        if (!first) first = copyFirstMultiString(p, PersonProperty::Phone);
    }
    cell->setFirstName(first, last);
    // Set on every fill, because a reused cell still carries the mark of the person it showed
    // before.
    cell->setChecked(std::find(selectedPeople_.begin(), selectedPeople_.end(), people_[index]) !=
                     selectedPeople_.end());
    return cell;
}

void ContactController::didSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<PeoplePickerCell>(table.cellForRowAtIndexPath(path));
    if (!cell || cell->personIndex() < 0 || cell->personIndex() >= static_cast<int>(people_.size())) return;
    const auto& person = people_[cell->personIndex()];
    // The cell's mark decides between adding and removing, so it must agree with selectedPeople_.
    // Code that replaces the selection has to reload the table, as the All and None actions do.
    if (cell->checked()) {
        auto it = std::find(selectedPeople_.begin(), selectedPeople_.end(), person);
        if (it != selectedPeople_.end()) selectedPeople_.erase(it);
    } else {
        selectedPeople_.push_back(person);
    }
    cell->setChecked(!cell->checked());
    table.deselectRowAtIndexPath(path, true);
}

void ContactController::btnPrint_Touched() {
    // People arrive in the order they were checked, or in list order after btnAll_Touched. Nothing
    // happens once the delegate is gone, and the screen is not closed here.
    if (auto d = delegate()) d->contactController_PrintPeople(selectedPeople_);
}

void ContactController::btnCancel_Touched() {
    // Inside a navigation controller it is that controller's presenter that is asked to dismiss,
    // otherwise the screen's own; with no presenter the button does nothing.
    std::shared_ptr<platform::ViewController> shown = navigationController();
    if (!shown) shown = std::static_pointer_cast<platform::ViewController>(shared_from_this());
    if (auto presenter = shown->presentingViewController())
        presenter->dismissModalViewControllerAnimated(true);
}

void ContactController::btnAll_Touched() {
    selectedPeople_ = people_;
    if (peopleTableView_) peopleTableView_->reloadData();
}

void ContactController::btnNone_Touched() {
    selectedPeople_.clear();
    if (peopleTableView_) peopleTableView_->reloadData();
}
