#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KestrovaAppDelegate.h"
#include "TempHome.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/TableView.h"

// The application started without a display in a window of the given size,
// with its own settings folder; stopped again when the fixture ends.
class HeadlessApp {
public:
    explicit HeadlessApp(platform::Size size = {320, 480}) {
        delegate = KestrovaAppDelegate::startHeadless(size);
    }
    ~HeadlessApp() { KestrovaAppDelegate::stopHeadless(); }
    TempHome home;
    std::shared_ptr<KestrovaAppDelegate> delegate;
};

// A table of one section whose rows are the given cells, for laying cells out
// as a screen's table would.
class CellTable : public platform::TableViewDataSource {
public:
    std::vector<std::shared_ptr<platform::TableViewCell>> cells;
    int numberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(cells.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath p) override {
        return cells[p.row];
    }
};

// Lays one cell out in a table of this width and style; answers the table.
inline std::shared_ptr<platform::TableView> layOutCell(const std::shared_ptr<CellTable>& source,
                                                       const std::shared_ptr<platform::TableViewCell>& cell,
                                                       float width, platform::TableViewStyle style) {
    source->cells = {cell};
    auto table = std::make_shared<platform::TableView>(platform::Rect{0, 0, width, 400}, style);
    table->setDataSource(source);
    table->reloadData();
    table->layoutIfNeeded();
    return table;
}

// Where tests write pictures for review: test-output/ in the build tree.
inline std::string testOutputFile(const std::string& name) {
    std::string dir = platform::Paths::resources() + "/../../test-output";
    std::string cmd = "mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) return name;
    return dir + "/" + name;
}
