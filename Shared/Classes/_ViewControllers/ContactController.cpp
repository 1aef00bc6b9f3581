/*
 * Reads the address book when the view loads, sorts the people by name and cuts the sorted list
 * into runs of neighbours that share a section letter. Sections, row counts, headers and index
 * jumps are all answered from those runs, and a row's person is the run's start plus the row
 * number, so the list, its ordering and the runs must be set together and in that order. Checked
 * people are kept apart as pointers to the same records; cells look themselves up there when
 * drawn, and Print hands that list to the delegate.
 */
#include "ContactController.h"

#include <algorithm>
#include <cctype>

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
    // A selection set before the view loads is dropped here.
    selectedPeople_.clear();
    // Has to be known before findRuns(), since orderChar() picks the name to group by from the
    // same ordering the sort uses.
    ordering_ = platform::AddressBook::sortOrdering();
    // Ascending by the desktop's name comparison; one key per person rather than
    // comparing every pair, so two thousand people sort at once.
    platform::AddressBook::sortByName(people_, ordering_);
    findRuns();
    if (peopleTableView_) peopleTableView_->reloadData();
}

// One pass over the sorted people: the letters A, A, B give the runs {A, 0, 2} and {B, 2, 1}. Only
// neighbours are compared, so people_ must already be sorted when this runs.
void ContactController::findRuns() {
    runs_.clear();
    for (int i = 0; i < static_cast<int>(people_.size()); ++i) {
        char16_t letter = orderChar(i);
        if (runs_.empty() || runs_.back().letter != letter)
            runs_.push_back({letter, i, 1});
        else
            ++runs_.back().count;
    }
}

// Takes the name the list is sorted by, then the other name, then the organization, then the first
// e-mail address. Sorted by last name, a person with only the first name "Ann" therefore goes
// under 'A'. With none of these, or with an index outside the list, the answer is '#'.
char16_t ContactController::orderChar(int index) const {
    if (index < 0 || index >= static_cast<int>(people_.size()) || !people_[index]) return u'#';
    const auto& p = *people_[index];
    auto first = p.string(PersonProperty::FirstName), last = p.string(PersonProperty::LastName);
    std::optional<std::string> text =
        ordering_ == platform::NameSortOrdering::ByLastName ? (last ? last : first) : (first ? first : last);
    if (!text) text = p.string(PersonProperty::Organization);
    if (!text) text = copyFirstMultiString(p, PersonProperty::Email);
    if (!text || text->empty()) return u'#';
    // Only A to Z head a section of their own; any other first character
    // (a digit, an accented or non-Latin letter) goes under '#'.
    unsigned char c = static_cast<unsigned char>((*text)[0]);
    // Leaves toupper only ASCII values, so the locale cannot change the outcome.
    if (c >= 0x80) return u'#';
    c = static_cast<unsigned char>(std::toupper(c));
    return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c) : u'#';
}

std::optional<std::string> ContactController::copyFirstMultiString(const platform::PersonRecord& person,
                                                                   PersonProperty property) {
    const auto& values = person.multiString(property);
    if (values.empty()) return std::nullopt;
    return values.front().value;
}

// Reports one section even when there are no people; that section then has no rows and no header
// title.
int ContactController::numberOfSectionsInTableView(platform::TableView&) {
    return std::max(1, static_cast<int>(runs_.size()));
}

int ContactController::numberOfRowsInSection(platform::TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(runs_.size())) return 0;
    return runs_[section].count;
}

std::optional<std::string> ContactController::titleForHeaderInSection(platform::TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(runs_.size())) return std::nullopt;
    // The narrowing loses nothing, because orderChar() gives only 'A' to 'Z' or '#'.
    return std::string(1, static_cast<char>(runs_[section].letter));
}

// The index strip is fixed and does not depend on which runs exist, so a touched title has to be
// mapped to a section by sectionForSectionIndexTitle().
std::vector<std::string> ContactController::sectionIndexTitlesForTableView(platform::TableView&) {
    std::vector<std::string> titles;
    for (char c = 'A'; c <= 'Z'; ++c) titles.emplace_back(1, c);
    titles.emplace_back("#");
    return titles;
}

// Counts the runs whose letter lies below the title and stops at the first that does not. With the
// runs A, C and F, 'C' gives 1, its own section, and 'D' gives 2, the next one that exists.
int ContactController::runIndexForTitle(char16_t title) const {
    int before = 0;
    for (const auto& run : runs_) {
        if (static_cast<uint16_t>(run.letter) >= static_cast<uint16_t>(title)) break;
        ++before;
    }
    return before;
}

int ContactController::sectionForSectionIndexTitle(platform::TableView&, const std::string& title, int) {
    // An empty title becomes the zero character, which is below every letter and so leads to
    // section 0. Going through unsigned char keeps a high byte from turning into a negative value
    // first.
    char16_t first = title.empty() ? u'\0' : static_cast<char16_t>(static_cast<unsigned char>(title[0]));
    return runIndexForTitle(first);
}

std::shared_ptr<platform::TableViewCell> ContactController::cellForRowAtIndexPath(platform::TableView& table,
                                                                                  platform::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<PeoplePickerCell>(table.dequeueReusableCellWithIdentifier("cell"));
    if (!cell)
        cell = std::make_shared<PeoplePickerCell>(platform::TableViewCellStyle::Default, std::string("cell"));
    if (path.section < 0 || path.section >= static_cast<int>(runs_.size())) return cell;
    int index = runs_[path.section].start + path.row;
    if (index < 0 || index >= static_cast<int>(people_.size())) return cell;
    // didSelectRowAtIndexPath() reads this index back to learn whom the row stands for.
    cell->setPersonIndex(index);
    const auto& p = *people_[index];
    auto first = p.string(PersonProperty::FirstName), last = p.string(PersonProperty::LastName);
    // A record without either name shows its composite name, else its first e-mail address, else
    // its first phone number, in the place of the first name.
    if (!first && !last) {
        first = p.compositeName();
        if (!first) first = copyFirstMultiString(p, PersonProperty::Email);
        if (!first) first = copyFirstMultiString(p, PersonProperty::Phone);
    }
    cell->setFirstName(first, last);
    // Compares pointers, so two people with equal names stay distinct. It is set for every row, as
    // a reused cell still carries the check mark of its former person.
    cell->setChecked(std::find(selectedPeople_.begin(), selectedPeople_.end(), people_[index]) !=
                     selectedPeople_.end());
    return cell;
}

// The cell's check mark decides between adding and removing, and is flipped last so that it agrees
// with selectedPeople_ without reloading the table. A cell that was never given a valid person
// index is ignored.
void ContactController::didSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<PeoplePickerCell>(table.cellForRowAtIndexPath(path));
    if (!cell || cell->personIndex() < 0 || cell->personIndex() >= static_cast<int>(people_.size())) return;
    const auto& person = people_[cell->personIndex()];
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
    if (auto d = delegate()) d->contactController_PrintPeople(selectedPeople_);
}

void ContactController::btnCancel_Touched() {
    // Inside a navigation controller it is that controller which was presented, so its presenter
    // is asked to dismiss; otherwise this screen's own presenter is.
    std::shared_ptr<platform::ViewController> shown = navigationController();
    if (!shown) shown = std::static_pointer_cast<platform::ViewController>(shared_from_this());
    if (auto presenter = shown->presentingViewController())
        presenter->dismissModalViewControllerAnimated(true);
}

void ContactController::btnAll_Touched() {
    // Copies the pointers, not the records, so the lookup in cellForRowAtIndexPath() finds every
    // person and the reload checks all rows.
    selectedPeople_ = people_;
    if (peopleTableView_) peopleTableView_->reloadData();
}

void ContactController::btnNone_Touched() {
    selectedPeople_.clear();
    if (peopleTableView_) peopleTableView_->reloadData();
}
