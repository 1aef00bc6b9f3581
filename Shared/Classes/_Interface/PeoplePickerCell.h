#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

// A row of the contacts list: first and last name side by side, the part the
// list is sorted by in bold, and a check mark at the right.
class PeoplePickerCell : public platform::TableViewCell {
public:
    PeoplePickerCell(platform::TableViewCellStyle style, std::optional<std::string> reuseIdentifier);

    void setFirstName(const std::optional<std::string>& first, const std::optional<std::string>& last);
    bool checked() const { return !checkmark_->hidden(); }
    void setChecked(bool on);
    int personIndex() const { return personIndex_; }
    void setPersonIndex(int index) { personIndex_ = index; }

    const std::shared_ptr<platform::Label>& firstName() const { return firstName_; }
    void setFirstNameLabel(std::shared_ptr<platform::Label> l) { firstName_ = std::move(l); }
    const std::shared_ptr<platform::Label>& lastName() const { return lastName_; }
    void setLastNameLabel(std::shared_ptr<platform::Label> l) { lastName_ = std::move(l); }
    const std::shared_ptr<platform::Label>& checkmark() const { return checkmark_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Label> firstName_, lastName_, checkmark_;
    int personIndex_ = 0;
};
