/*
 * Declares a pick-one list and the interface that reports its choice. The owner sets the texts,
 * the selected row and the delegate before showing the list; a tap overwrites the selected row,
 * and the delegate gets the controller itself to read the result from.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RotatingTableViewController.h"

class GenericListController;

class GenericListControllerDelegate {
public:
    virtual ~GenericListControllerDelegate() = default;
    virtual void genericListController_SelectedItem(GenericListController& controller) = 0;
};

// A pick-one list of texts with a check mark; reports the tapped row and leaves.
class GenericListController : public RotatingTableViewController {
public:
    static std::shared_ptr<GenericListController> initWithStyle(platform::TableViewStyle style) {
        return std::make_shared<GenericListController>(style);
    }
    explicit GenericListController(platform::TableViewStyle style) : RotatingTableViewController(style) {}

    std::shared_ptr<GenericListControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GenericListControllerDelegate> d) { delegate_ = std::move(d); }
    const std::vector<std::string>& items() const { return items_; }
    void setItems(std::vector<std::string> items) { items_ = std::move(items); }
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index) { selectedIndex_ = index; }
    // The list never reads the tag; a delegate that serves several lists can use it to tell them
    // apart.
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    int numberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(items_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                   platform::IndexPath path) override;
    void didSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath path) override;

private:
    // Weak, so the list does not keep its delegate alive; delegate() gives null once that object
    // is gone.
    std::weak_ptr<GenericListControllerDelegate> delegate_;
    std::vector<std::string> items_;
    // Zero-based row in items_; a value that matches no row, such as -1, shows no check mark.
    int selectedIndex_ = 0;
    int tag_ = 0;
};
