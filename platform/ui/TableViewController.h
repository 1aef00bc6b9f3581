#pragma once

#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {

// A screen that is one table, its own data source and delegate.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain) : style_(style) {}

    TableViewStyle tableStyle() const { return style_; }
    std::shared_ptr<TableView> tableView();

    void loadView() override;
    // Reloads the table the first time and clears the selection each time, as
    // the toolkit's table screens do; subclasses call it first.
    void viewWillAppear(bool animated) override;

    bool editing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);

    int numberOfRowsInSection(TableView&, int) override { return 0; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) override { return nullptr; }

private:
    TableViewStyle style_;
    bool reloaded_ = false, editing_ = false;
};

}  // namespace platform
