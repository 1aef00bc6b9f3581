/*
 * Declares a fixed three-row table form whose text fields are reached through plain string getters
 * and setters. The cells are created in initWithStyle, so a form must come from there before those
 * accessors or the table callbacks are used. The opener can set a parent and starting texts, and
 * btnSave_Touched gives that parent the form to read.
 */
#pragma once

#include <memory>
#include <string>

#include "EditableCell.h"
#include "EditableCityCell.h"
#include "RotatingTableViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"

// A declaration is enough here, as the header holds only a weak pointer to the class; the source
// file includes the full definition.
class UserDetailsController;

// "Edit Address": street, city, state, ZIP and country in one form; OK hands
// the form back to its parent, Cancel just leaves.
class AddressEditController : public RotatingTableViewController, public platform::TextFieldDelegate {
public:
    static std::shared_ptr<AddressEditController> initWithStyle(platform::TableViewStyle style);
    // Public because make_shared calls it; the buttons, header view and cells stay null until
    // initWithStyle fills them in.
    explicit AddressEditController(platform::TableViewStyle style) : RotatingTableViewController(style) {}

    // Street, then every non-empty one of city, state, zip and country, joined by ", ".
    static std::string createAddressWithStreet(const std::string& street, const std::string& city,
                                               const std::string& state, const std::string& zip,
                                               const std::string& country);

    // Each reads or writes its field's text.
    std::string street() const { return cellStreet_->textField()->text(); }
    void setStreet(std::string s) { cellStreet_->textField()->setText(std::move(s)); }
    std::string city() const { return cellCityEtc_->txtCity()->text(); }
    void setCity(std::string s) { cellCityEtc_->txtCity()->setText(std::move(s)); }
    std::string state() const { return cellCityEtc_->txtState()->text(); }
    void setState(std::string s) { cellCityEtc_->txtState()->setText(std::move(s)); }
    std::string zip() const { return cellCityEtc_->txtZip()->text(); }
    void setZip(std::string s) { cellCityEtc_->txtZip()->setText(std::move(s)); }
    std::string country() const { return cellCountry_->textField()->text(); }
    void setCountry(std::string s) { cellCountry_->textField()->setText(std::move(s)); }

    // Not owned: the details screen that opened the form.
    std::shared_ptr<UserDetailsController> parent() const { return parent_.lock(); }
    void setParent(std::weak_ptr<UserDetailsController> p) { parent_ = std::move(p); }

    void btnSave_Touched();
    void btnCancel_Touched();

    const std::shared_ptr<platform::BarButtonItem>& btnSave() const { return btnSave_; }
    const std::shared_ptr<platform::BarButtonItem>& btnCancel() const { return btnCancel_; }
    const std::shared_ptr<EditableCell>& cellStreet() const { return cellStreet_; }
    const std::shared_ptr<EditableCityCell>& cellCityEtc() const { return cellCityEtc_; }
    const std::shared_ptr<EditableCell>& cellCountry() const { return cellCountry_; }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    // The 3 goes with rows 0 to 2 in cellForRowAtIndexPath; a row added here needs a cell there,
    // and its fields a place in the Return ring.
    int numberOfRowsInSection(platform::TableView&, int section) override { return section == 0 ? 3 : 0; }
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath path) override;
    std::optional<float> heightForHeaderInSection(platform::TableView&, int section) override {
        return section == 0 ? 25.f : 10.f;
    }
    std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView&, int section) override {
        return section == 0 ? headerView_ : nullptr;
    }
    // Moves the focus to the next field in the ring and answers true for every field, even one it
    // does not know.
    bool textFieldShouldReturn(platform::TextField& field) override;

private:
    std::shared_ptr<platform::BarButtonItem> btnSave_, btnCancel_;
    // An empty view, giving blank space 25 high above the first row.
    std::shared_ptr<platform::View> headerView_;
    std::shared_ptr<EditableCell> cellStreet_;
    std::shared_ptr<EditableCityCell> cellCityEtc_;
    std::shared_ptr<EditableCell> cellCountry_;
    // Weak, so an open form does not keep the details screen alive; parent() gives null once that
    // screen is gone.
    std::weak_ptr<UserDetailsController> parent_;
};
