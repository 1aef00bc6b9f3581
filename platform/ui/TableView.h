#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

namespace platform {

class TableView;

struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
};

enum class TableViewStyle : int { Plain = 0, Grouped = 1 };
enum class TableViewRowAnimation : int { Fade = 0, Right = 1, Left = 2, Top = 3, Bottom = 4, None = 5 };
enum class TableViewScrollPosition : int { None = 0, Top = 1, Middle = 2, Bottom = 3 };

// What the table asks for its content. Optional questions answer the
// toolkit's defaults.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) = 0;
    virtual std::optional<std::string> titleForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooterInSection(TableView&, int) { return std::nullopt; }
    virtual bool canEditRowAtIndexPath(TableView&, IndexPath) { return true; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) {}
    virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView&) { return {}; }
    virtual int sectionForSectionIndexTitle(TableView&, const std::string&, int index) { return index; }
};

// What the table tells and asks about geometry and selection. A height of
// nullopt means "the table's default".
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual std::optional<float> heightForRowAtIndexPath(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<float> heightForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<float> heightForFooterInSection(TableView&, int) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, int) { return nullptr; }
    virtual void didSelectRowAtIndexPath(TableView&, IndexPath) {}
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView&, IndexPath) {}
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, IndexPath) {
        return TableViewCellEditingStyle::Delete;
    }
};

// A scrolling list of sections of rows. It asks its data source only for the
// rows it shows and hands rows that scroll away back to the reuse queue.
class TableView : public View {
public:
    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);

    TableViewStyle style() const { return style_; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> d) {
        dataSource_ = std::move(d);
        needsReload_ = true;
        setNeedsLayout();
    }
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> d) {
        delegate_ = std::move(d);
        needsReload_ = true;
        setNeedsLayout();
    }

    float rowHeight() const { return rowHeight_; }
    void setRowHeight(float h) { rowHeight_ = h; }
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v) { backgroundView_ = std::move(v); }
    std::shared_ptr<View> tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    std::shared_ptr<View> tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> v);
    bool scrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool on) { allowsSelectionDuringEditing_ = on; }

    // Content.
    void reloadData();
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation);
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation);
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    // The shown cell of a row, or nullptr when the row is not on screen.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath path) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
    Rect rectForRowAtIndexPath(IndexPath path) const;
    Rect rectForHeaderInSection(int section) const;
    Rect rectForFooterInSection(int section) const;
    // The header and footer views in use (the delegate's, or those made for titles).
    std::shared_ptr<View> headerViewForSection(int section) const;
    std::shared_ptr<View> footerViewForSection(int section) const;

    // Selection.
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(std::optional<IndexPath> path, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath path, bool animated);

    // Editing.
    bool editing() const { return editing_; }
    void setEditing(bool on, bool animated);
    // What a tap on a row's editing control does: a delete control shows the
    // confirmation button, an insert control commits at once.
    void tapEditingControl(IndexPath path);
    // What a tap on the shown "Delete" confirmation does.
    void confirmDeletion(IndexPath path);
    std::optional<IndexPath> deleteConfirmationRow() const { return confirming_; }

    // Scrolling.
    float contentHeight() const { return contentHeight_; }
    float contentOffset() const { return bounds().origin.y; }
    void setContentOffset(float y);
    void scrollToRowAtIndexPath(IndexPath path, TableViewScrollPosition position, bool animated);
    bool scrollWheel(float dy) override;

    // The section index strip at the right (empty when the data source has none).
    const std::vector<std::string>& sectionIndexTitles() const { return indexTitles_; }
    Rect sectionIndexFrame() const;
    // The width of the rows: the table's, less the section index's column when there is one.
    float cellWidth() const;
    void tapSectionIndex(int index);

    // The margin of grouped rows from the table's sides.
    float groupedMargin() const;

    void layoutSubviews() override;
    void touchBegan(Point p) override;
    void touchMoved(Point p) override;
    void touchEnded(Point p) override;
    void touchCancelled() override;

private:
    struct Section {
        float headerY = 0, headerHeight = 0, footerY = 0, footerHeight = 0;
        std::vector<float> rowY, rowHeight;
        std::shared_ptr<View> header, footer;
    };
    void rebuild();
    void tile();
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    void configure(TableViewCell& cell, IndexPath path);
    std::shared_ptr<View> titleView(const std::string& title, bool header, int section);
    void handleTap(Point p);
    void clampOffset();

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    float rowHeight_ = 44;
    std::shared_ptr<View> backgroundView_, tableHeaderView_, tableFooterView_;
    bool scrollEnabled_ = true, allowsSelection_ = true, allowsSelectionDuringEditing_ = false;
    bool editing_ = false, needsReload_ = true;
    std::vector<Section> sections_;
    float contentHeight_ = 0;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuse_;
    std::optional<IndexPath> selected_, confirming_, touchRow_;
    std::vector<std::string> indexTitles_;
    Point touchStart_;
    float touchStartOffset_ = 0;
    bool dragging_ = false, touching_ = false;
};

}  // namespace platform
