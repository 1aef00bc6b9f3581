#pragma once

#include <memory>
#include <vector>

#include "RotatingViewController.h"
#include "platform/contacts/AddressBook.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"

// Receives the people checked on the contacts screen when the user presses Print.
class ContactControllerDelegate {
public:
    virtual ~ContactControllerDelegate() = default;
    virtual void contactController_PrintPeople(
        const std::vector<std::shared_ptr<platform::PersonRecord>>& people) = 0;
};

// "All Contacts": every person of the address book, sorted by name the way the
// desktop sorts contacts, in letter sections with an A to Z index; each row has
// a check mark the user toggles. Loaded from the interface file "PeoplePicker".
class ContactController : public RotatingViewController,
                          public platform::TableViewDataSource,
                          public platform::TableViewDelegate {
public:
    ContactController();

    void viewDidLoad() override;

    // Table data.
    int numberOfSectionsInTableView(platform::TableView&) override;
    int numberOfRowsInSection(platform::TableView&, int section) override;
    std::optional<std::string> titleForHeaderInSection(platform::TableView&, int section) override;
    std::vector<std::string> sectionIndexTitlesForTableView(platform::TableView&) override;
    int sectionForSectionIndexTitle(platform::TableView&, const std::string& title, int index) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath path) override;
    void didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;

    // The section letter of the person at `index` of people(): a letter of the
    // collation's index ('A' to 'Z' in English) or '#'.
    char16_t orderChar(int index) const;
    // The first value of a labelled list (phone, e-mail), or nothing.
    static std::optional<std::string> copyFirstMultiString(const platform::PersonRecord& person,
                                                           platform::PersonProperty property);

    void btnPrint_Touched();
    void btnCancel_Touched();
    void btnAll_Touched();
    void btnNone_Touched();

    const std::shared_ptr<platform::TableView>& peopleTableView() const { return peopleTableView_; }
    void setPeopleTableView(std::shared_ptr<platform::TableView> t) { peopleTableView_ = std::move(t); }
    const std::shared_ptr<platform::BarButtonItem>& btnPrint() const { return btnPrint_; }
    const std::shared_ptr<platform::BarButtonItem>& btnCancel() const { return btnCancel_; }
    // The address book read at view load; one set before the view loads is used instead.
    const std::shared_ptr<platform::AddressBook>& addressBook() const { return addressBook_; }
    void setAddressBook(std::shared_ptr<platform::AddressBook> book) { addressBook_ = std::move(book); }
    const std::vector<std::shared_ptr<platform::PersonRecord>>& people() const { return people_; }
    const std::vector<std::shared_ptr<platform::PersonRecord>>& selectedPeople() const {
        return selectedPeople_;
    }
    void setSelectedPeople(std::vector<std::shared_ptr<platform::PersonRecord>> p) {
        selectedPeople_ = std::move(p);
    }
    std::shared_ptr<ContactControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ContactControllerDelegate> d) { delegate_ = std::move(d); }

private:
    // A section: people filed under one letter (its position among the index's
    // letters; '#' comes after them all).
    struct Run {
        int letter;
        int start;
        int count;
    };
    void fileUnderLetters();
    static std::string letterTitle(int letter);

    std::shared_ptr<platform::TableView> peopleTableView_;
    std::shared_ptr<platform::BarButtonItem> btnPrint_, btnCancel_;
    std::shared_ptr<platform::AddressBook> addressBook_;
    std::vector<std::shared_ptr<platform::PersonRecord>> people_;
    std::vector<std::shared_ptr<platform::PersonRecord>> selectedPeople_;
    std::weak_ptr<ContactControllerDelegate> delegate_;
    platform::NameSortOrdering ordering_ = platform::NameSortOrdering::ByFirstName;
    std::vector<int> letters_;  // each person's letter, as in Run
    std::vector<Run> runs_;
};
