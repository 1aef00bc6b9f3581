/*
 * Shows the rows of a data source in a vertically scrolling view, with cells only for the rows on
 * screen. rebuild() asks the data source and delegate for everything that affects the layout and
 * caches the positions in sections_; tile() then works from that cache and the current offset,
 * fetching cells for rows that come in and recycling those that leave. The scroll offset is the
 * origin of the view's bounds, so points and frames are in content coordinates. Touches become
 * either a scroll or, through handleTap(), a selection or an edit. Changed data shows up only
 * after a rebuild.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
const float editingControlWidth = 32;
const float deleteButtonWidth = 70;
// A touch has to travel more than this vertically to become a drag; up to and including 8 points
// it still counts as a tap.
const float dragThreshold = 8;
const float indexWidth = 30;
// The engraved grey-blue of grouped section titles.
const Color groupTitle{0.298f, 0.337f, 0.424f, 1};
}  // namespace

TableView::TableView(Rect frame, TableViewStyle style) : View(frame), style_(style) {
    setBackgroundColor(style == TableViewStyle::Grouped ? Color{0.773f, 0.8f, 0.831f, 1} : Color::white());
    setClipsToBounds(true);
}

float TableView::groupedMargin() const {
    if (style_ != TableViewStyle::Grouped) return 0;
    return frame().width() >= 500 ? 45 : 10;
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(v);
    // The height of this view shifts every section, so the cached positions are computed anew at
    // the next layout. The same holds for the footer and the content height.
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(v);
    needsReload_ = true;
    setNeedsLayout();
}

// Answers from the cached layout, not from the data source, so it lags behind changed data until
// the next rebuild.
int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(sections_[section].rowY.size());
}

std::shared_ptr<View> TableView::titleView(const std::string& title, bool header, int section) {
    auto container = std::make_shared<View>();
    container->setName(header ? "section header" : "section footer");
    auto label = std::make_shared<Label>();
    label->setText(title);
    // The tag and the "section" prefix of the container's name are how tile() recognises these
    // views and finds the label to lay out; change them together.
    label->setTag(1);
    if (style_ == TableViewStyle::Grouped) {
        label->setFont(header ? Font::boldSystemFont(17) : Font::systemFont(15));
        label->setTextColor(groupTitle);
        label->setShadowColor(Color::white());
        label->setShadowOffset({0, 1});
        label->setTextAlignment(header ? TextAlignment::Left : TextAlignment::Center);
        label->setNumberOfLines(header ? 1 : 0);
    } else {
        container->setBackgroundColor(Color{0.576f, 0.635f, 0.698f, 0.9f});
        label->setFont(Font::boldSystemFont(18));
        label->setTextColor(Color::white());
        label->setShadowColor(Color::gray(0.4f));
        label->setShadowOffset({0, 1});
    }
    (void)section;
    container->addSubview(label);
    return container;
}

// Discards the cached layout and lays the sections out from top to bottom, with y as the running
// content position. Example: a grouped table without a header view, whose first section has a
// header title, two rows of 44 and no footer title. The header takes 0 to 46, the rows start at 46
// and 90, the footer takes 134 to 144, and the next section begins at 144.
void TableView::rebuild() {
    // The loop walks a copy, so it stays valid whatever happens to visible_ while cells leave the
    // table.
    for (auto& [path, cell] : std::map(visible_)) recycle(cell);
    visible_.clear();
    for (auto& s : sections_) {
        if (s.header) s.header->removeFromSuperview();
        if (s.footer) s.footer->removeFromSuperview();
    }
    sections_.clear();
    auto ds = dataSource();
    auto del = delegate();
    bool grouped = style_ == TableViewStyle::Grouped;
    float y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
    int count = ds ? ds->numberOfSectionsInTableView(*this) : 0;
    for (int s = 0; s < count; ++s) {
        Section sec;
        auto headerTitle = ds->titleForHeaderInSection(*this, s);
        // A view from the delegate wins over the title; a titled section without one gets a
        // standard title view.
        sec.header = del ? del->viewForHeaderInSection(*this, s) : nullptr;
        bool headerTitled = headerTitle && !headerTitle->empty();
        if (!sec.header && headerTitled) sec.header = titleView(*headerTitle, true, s);
        std::optional<float> h = del ? del->heightForHeaderInSection(*this, s) : std::nullopt;
        float fallback = headerTitled ? (grouped ? (s == 0 ? 46.f : 36.f) : 22.f) : (grouped ? 10.f : 0.f);
        // A delegate's view without a title or an explicit height is as tall as its own frame. If
        // there is a title as well, the title's standard height applies.
        if (!h && sec.header && !headerTitled) fallback = sec.header->frame().height();
        sec.headerY = y;
        sec.headerHeight = std::max(0.f, h.value_or(fallback));
        y += sec.headerHeight;
        int rows = std::max(0, ds->numberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            std::optional<float> rh = del ? del->heightForRowAtIndexPath(*this, {s, r}) : std::nullopt;
            sec.rowY.push_back(y);
            sec.rowHeight.push_back(std::max(0.f, rh.value_or(rowHeight_)));
            y += sec.rowHeight.back();
        }
        auto footerTitle = ds->titleForFooterInSection(*this, s);
        bool footerTitled = footerTitle && !footerTitle->empty();
        sec.footer = del ? del->viewForFooterInSection(*this, s) : nullptr;
        if (!sec.footer && footerTitled) sec.footer = titleView(*footerTitle, false, s);
        std::optional<float> fh = del ? del->heightForFooterInSection(*this, s) : std::nullopt;
        float ffallback = footerTitled ? (grouped ? 40.f : 22.f) : (grouped ? 10.f : 0.f);
        if (!fh && sec.footer && !footerTitled) ffallback = sec.footer->frame().height();
        sec.footerY = y;
        sec.footerHeight = std::max(0.f, fh.value_or(ffallback));
        y += sec.footerHeight;
        sections_.push_back(std::move(sec));
    }
    if (tableFooterView_) y += tableFooterView_->frame().height();
    contentHeight_ = y;
    indexTitles_ = ds ? ds->sectionIndexTitlesForTableView(*this) : std::vector<std::string>{};
    // The selection is remembered by position, so it survives a reload as long as that position
    // still exists.
    if (selected_ &&
        (selected_->section >= count || selected_->row >= numberOfRowsInSection(selected_->section)))
        selected_.reset();
    confirming_.reset();
    // The content may have become shorter, so the offset is corrected before tile() uses it to
    // decide which rows are on screen.
    clampOffset();
    tile();
}

// Content of 1000 in a view 400 high allows offsets from 0 to 600; content shorter than the view
// pins the offset to 0.
void TableView::clampOffset() {
    float maxOffset = std::max(0.f, contentHeight_ - frame().height());
    float y = std::clamp(bounds().origin.y, 0.f, maxOffset);
    setBoundsOrigin({0, y});
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    if (cell->superviewPtr() == this) cell->removeFromSuperview();
    cell->setSelected(false);
    cell->deleteConfirmation_ = false;
    // A cell without an identifier is never queued, and neither is one that finds 32 waiting. The
    // duplicate check matters: a cell queued twice could be handed out for two rows at once.
    if (cell->reuseIdentifier()) {
        auto& queue = reuse_[*cell->reuseIdentifier()];
        if (queue.size() < 32 && std::find(queue.begin(), queue.end(), cell) == queue.end())
            queue.push_back(cell);
    }
}

// The cell leaves the queue when it is handed out. A null result means nothing is waiting under
// this identifier.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reuse_.find(identifier);
    if (it == reuse_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

// Derives the cell's whole row state from the table, since a reused cell still carries that of its
// former row. The path must lie within sections_, which is indexed here without a check.
void TableView::configure(TableViewCell& cell, IndexPath path) {
    auto ds = dataSource();
    auto del = delegate();
    cell.grouped_ = style_ == TableViewStyle::Grouped;
    cell.margin_ = groupedMargin();
    bool editable = editing_ && ds && ds->canEditRowAtIndexPath(*this, path);
    // Without a delegate, editable rows get the Delete style.
    cell.editingStyle_ =
        editable ? (del ? del->editingStyleForRowAtIndexPath(*this, path) : TableViewCellEditingStyle::Delete)
                 : TableViewCellEditingStyle::None;
    cell.editing_ = editing_;
    cell.deleteConfirmation_ = confirming_ == path;
    bool sel = selected_ == path;
    if (cell.selected() != sel) cell.setSelected(sel);
    Section& sec = sections_[path.section];
    cell.setFrame({0, sec.rowY[path.row], cellWidth(), sec.rowHeight[path.row]});
    cell.setNeedsLayout();
}

// Brings the subviews in line with the current offset and the cached layout. It runs on every
// scroll step, so rows that stay on screen keep their cells and the data source is asked only for
// new ones.
void TableView::tile() {
    auto ds = dataSource();
    float W = frame().width();
    float top = bounds().origin.y, bottom = top + frame().height();
    if (tableHeaderView_) {
        if (tableHeaderView_->superviewPtr() != this) addSubview(tableHeaderView_);
        tableHeaderView_->setFrame({0, 0, W, tableHeaderView_->frame().height()});
    }
    if (tableFooterView_) {
        if (tableFooterView_->superviewPtr() != this) addSubview(tableFooterView_);
        float h = tableFooterView_->frame().height();
        tableFooterView_->setFrame({0, contentHeight_ - h, W, h});
    }
    // Collects the cells in use after this pass. They are moved over from visible_, so what
    // remains there at the end has lost its row.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> next;
    float margin = groupedMargin();
    // Rows that left the screen give their cells back first, so that the rows
    // that came in can reuse them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        Rect r = rectForRowAtIndexPath(it->first);
        if (r.isEmpty() || r.maxY() <= top || r.y() >= bottom) {
            recycle(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    for (int s = 0; s < numberOfSections(); ++s) {
        Section& sec = sections_[s];
        auto place = [&](std::shared_ptr<View>& v, float y, float h, bool header) {
            if (!v) return;
            if (v->superviewPtr() != this) addSubview(v);
            v->setFrame({0, y, W, h});
            // Only views made by titleView() have their label placed here. In a grouped table 320
            // wide, a header 46 high gets its label at x 20, y 14, 280 wide and 24 high.
            if (auto label = std::dynamic_pointer_cast<Label>(v->viewWithTag(1));
                label && v->name().starts_with("section")) {
                if (style_ == TableViewStyle::Grouped)
                    label->setFrame(header ? Rect{margin + 10, std::max(0.f, h - 32), W - 2 * margin - 20, 24}
                                           : Rect{margin + 10, 4, W - 2 * margin - 20, std::max(0.f, h - 8)});
                else
                    label->setFrame({12, 0, W - 24, h});
            }
        };
        place(sec.header, sec.headerY, sec.headerHeight, true);
        place(sec.footer, sec.footerY, sec.footerHeight, false);
        for (int r = 0; r < static_cast<int>(sec.rowY.size()); ++r) {
            float y = sec.rowY[r], h = sec.rowHeight[r];
            // A row that merely touches the top or bottom edge does not count as on screen.
            if (y + h <= top || y >= bottom) continue;
            IndexPath path{s, r};
            std::shared_ptr<TableViewCell> cell;
            if (auto it = visible_.find(path); it != visible_.end()) {
                cell = it->second;
                visible_.erase(it);
            } else if (ds) {
                cell = ds->cellForRowAtIndexPath(*this, path);
            }
            // A row whose data source returns no cell stays blank and is asked for again on the
            // next pass.
            if (!cell) continue;
            configure(*cell, path);
            // Inserted at the back, so that headers and footers already in the table are drawn
            // over the rows.
            if (cell->superviewPtr() != this) insertSubview(cell, 0);
            next[path] = cell;
        }
    }
    for (auto& [path, cell] : visible_) {
        bool stillShown = false;
        // The data source may have handed out the same cell for another path; recycling it then
        // would take a cell off the table that is in use.
        for (auto& [p, c] : next) stillShown |= c == cell;
        if (!stillShown) recycle(cell);
    }
    visible_ = std::move(next);
}

void TableView::layoutSubviews() {
    if (needsReload_) {
        // Cleared before the rebuild, so that a header or footer view set from one of its
        // callbacks still triggers another one.
        needsReload_ = false;
        rebuild();
    } else {
        clampOffset();
        tile();
    }
}

// Takes effect at once, without waiting for a layout pass; a pending rebuild is covered by it.
void TableView::reloadData() {
    needsReload_ = false;
    rebuild();
}

// Paths and animation are ignored here and in insertRowsAtIndexPaths(): the whole table is read
// again, so the data source must already hold the new data.
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>&, TableViewRowAnimation) {
    reloadData();
}
void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>&, TableViewRowAnimation) {
    reloadData();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    for (auto& p : paths) {
        if (selected_ == p) selected_.reset();
        // The data source has already dropped the row: its cell leaves the table.
        if (auto it = visible_.find(p); it != visible_.end()) {
            recycle(it->second);
            visible_.erase(it);
        }
    }
    // Rows after a deleted one move up, so no cell may stay under its old path: once row 1 is
    // gone, the former row 2 answers to path 1.
    for (auto& [path, cell] : std::map(visible_)) recycle(cell);
    visible_.clear();
    reloadData();
}

// Null for a row that is off screen, even if the row exists.
std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath path) const {
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (auto& [p, c] : visible_) cells.push_back(c);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> paths;
    for (auto& [p, c] : visible_) paths.push_back(p);
    return paths;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (auto& [p, c] : visible_)
        if (c.get() == &cell) return p;
    return std::nullopt;
}

// Only y counts, in content coordinates. With rows at 46 to 90 and 90 to 134, y 90 belongs to the
// second. Points on headers, footers or below the last row give nothing.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    for (int s = 0; s < numberOfSections(); ++s) {
        auto& sec = sections_[s];
        for (int r = 0; r < static_cast<int>(sec.rowY.size()); ++r)
            if (p.y >= sec.rowY[r] && p.y < sec.rowY[r] + sec.rowHeight[r]) return IndexPath{s, r};
    }
    return std::nullopt;
}

// The empty result for an unknown path is relied on: tile() recycles such a cell and
// scrollToRowAtIndexPath() does nothing.
Rect TableView::rectForRowAtIndexPath(IndexPath path) const {
    if (path.section < 0 || path.section >= numberOfSections() || path.row < 0 ||
        path.row >= numberOfRowsInSection(path.section))
        return {};
    auto& sec = sections_[path.section];
    return {0, sec.rowY[path.row], cellWidth(), sec.rowHeight[path.row]};
}

Rect TableView::rectForHeaderInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    return {0, sections_[section].headerY, frame().width(), sections_[section].headerHeight};
}

Rect TableView::rectForFooterInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    return {0, sections_[section].footerY, frame().width(), sections_[section].footerHeight};
}

std::shared_ptr<View> TableView::headerViewForSection(int section) const {
    return section >= 0 && section < numberOfSections() ? sections_[section].header : nullptr;
}

std::shared_ptr<View> TableView::footerViewForSection(int section) const {
    return section >= 0 && section < numberOfSections() ? sections_[section].footer : nullptr;
}

// Selects without telling the delegate; handleTap() does that itself. Position None leaves the
// offset alone here, whereas scrollToRowAtIndexPath() takes it as the smallest scroll that reveals
// the row.
void TableView::selectRowAtIndexPath(std::optional<IndexPath> path, bool, TableViewScrollPosition position) {
    if (selected_)
        if (auto cell = cellForRowAtIndexPath(*selected_)) cell->setSelected(false);
    // Stored before scrolling, so that cells brought in by the scroll are configured as selected.
    selected_ = path;
    if (!path) return;
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*path, position, false);
    if (auto cell = cellForRowAtIndexPath(*path)) cell->setSelected(true);
}

void TableView::deselectRowAtIndexPath(IndexPath path, bool) {
    if (selected_ == path) selected_.reset();
    if (auto cell = cellForRowAtIndexPath(path)) cell->setSelected(false);
}

// Switching the mode in either direction also closes an open delete confirmation.
void TableView::setEditing(bool on, bool) {
    editing_ = on;
    confirming_.reset();
    for (auto& [p, c] : visible_) configure(*c, p);
}

void TableView::tapEditingControl(IndexPath path) {
    auto ds = dataSource();
    if (!editing_ || !ds || !ds->canEditRowAtIndexPath(*this, path)) return;
    auto del = delegate();
    auto style = del ? del->editingStyleForRowAtIndexPath(*this, path) : TableViewCellEditingStyle::Delete;
    // An insertion is committed at once, while a deletion first opens the confirmation on its row.
    if (style == TableViewCellEditingStyle::Insert) {
        ds->commitEditingStyle(*this, style, path);
    } else if (style == TableViewCellEditingStyle::Delete) {
        // A second tap on the same control closes the confirmation. Only one row can be
        // confirming, so the visible cells are all refreshed to close it on the previous one.
        confirming_ = confirming_ == path ? std::nullopt : std::optional(path);
        for (auto& [p, c] : visible_) configure(*c, p);
    }
}

void TableView::confirmDeletion(IndexPath path) {
    if (confirming_ != path) return;
    // Closed before the commit, because the data source may well reload the table there, after
    // which this path can mean another row or none.
    confirming_.reset();
    if (auto c = cellForRowAtIndexPath(path)) configure(*c, path);
    if (auto ds = dataSource()) ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, path);
}

// Rows are tiled before this returns, so callers can look up the cells at the new offset right
// away.
void TableView::setContentOffset(float y) {
    setBoundsOrigin({0, y});
    clampOffset();
    tile();
}

// For a row from 1000 to 1044 in a view 400 high, Top gives 1000, Middle 822 and Bottom 644. None
// moves only if the row sticks out above or below. setContentOffset() then clamps the result.
void TableView::scrollToRowAtIndexPath(IndexPath path, TableViewScrollPosition position, bool) {
    Rect r = rectForRowAtIndexPath(path);
    if (r.isEmpty()) return;
    float H = frame().height(), y = contentOffset();
    switch (position) {
        case TableViewScrollPosition::Top:
            y = r.y();
            break;
        case TableViewScrollPosition::Middle:
            y = r.midY() - H / 2;
            break;
        case TableViewScrollPosition::Bottom:
            y = r.maxY() - H;
            break;
        case TableViewScrollPosition::None:
            if (r.y() < y)
                y = r.y();
            else if (r.maxY() > y + H)
                y = r.maxY() - H;
    }
    setContentOffset(y);
}

bool TableView::scrollWheel(float dy) {
    if (!scrollEnabled_) return false;
    float before = contentOffset();
    setContentOffset(before + dy);
    // False at either end of the content, where clamping leaves the offset as it was.
    return contentOffset() != before;
}

float TableView::cellWidth() const {
    // Rows leave the index its column, so that accessories are not drawn under it.
    return indexTitles_.empty() ? frame().width() : frame().width() - indexWidth;
}

// Starts at the content offset, so the column stays in place on screen while the rows scroll.
Rect TableView::sectionIndexFrame() const {
    if (indexTitles_.empty()) return {};
    return {frame().width() - indexWidth, contentOffset(), indexWidth, frame().height()};
}

void TableView::tapSectionIndex(int index) {
    auto ds = dataSource();
    if (!ds || index < 0 || index >= static_cast<int>(indexTitles_.size())) return;
    // Titles need not match sections one to one; the data source maps them, and an answer out of
    // range is ignored.
    int section = ds->sectionForSectionIndexTitle(*this, indexTitles_[index], index);
    if (section < 0 || section >= numberOfSections()) return;
    setContentOffset(sections_[section].headerY);
}

void TableView::touchBegan(Point p) {
    touching_ = true;
    dragging_ = false;
    // Kept relative to the visible area, as p is in content coordinates and shifts with each
    // scroll. A touch at 300 with offset 100 is stored as 200.
    touchStart_ = {p.x, p.y - contentOffset()};
    touchStartOffset_ = contentOffset();
    touchRow_ = indexPathForRowAtPoint(p);
    bool selectable = editing_ ? allowsSelectionDuringEditing_ : allowsSelection_;
    // While a confirmation is open a tap only confirms or closes it, so no row lights up.
    if (touchRow_ && selectable && !confirming_)
        if (auto c = cellForRowAtIndexPath(*touchRow_)) c->setHighlighted(true);
}

void TableView::touchMoved(Point p) {
    if (!touching_) return;
    // Continuing that example, a finger 20 points higher gives dy -20 and offset 120. The next
    // event at the same spot reports p.y 300, and 300 - 120 - 200 is -20 again, so the table holds
    // still.
    float dy = (p.y - contentOffset()) - touchStart_.y;
    if (!dragging_ && std::fabs(dy) > dragThreshold) {
        // Stays set until the next touch begins: a finger that returns to its start does not tap,
        // even if scrolling is disabled.
        dragging_ = true;
        if (touchRow_)
            if (auto c = cellForRowAtIndexPath(*touchRow_); c && !c->selected()) c->setHighlighted(false);
    }
    if (dragging_ && scrollEnabled_) setContentOffset(touchStartOffset_ - dy);
}

void TableView::touchEnded(Point p) {
    if (!touching_) return;
    touching_ = false;
    if (touchRow_)
        if (auto c = cellForRowAtIndexPath(*touchRow_); c && !c->selected()) c->setHighlighted(false);
    if (!dragging_) handleTap(p);
}

void TableView::touchCancelled() {
    touching_ = false;
    if (touchRow_)
        if (auto c = cellForRowAtIndexPath(*touchRow_); c && !c->selected()) c->setHighlighted(false);
}

// Decides what a tap means, in order of precedence: the section index, an open confirmation, the
// editing control, the accessory button, and last the row itself. Each case returns, so one tap
// has one effect.
void TableView::handleTap(Point p) {
    // The data source and delegate called from here may release the table.
    auto keep = shared_from_this();
    Rect index = sectionIndexFrame();
    if (!index.isEmpty() && index.contains(p)) {
        // An index 400 high with 10 titles has slots of 40, so a tap 130 below its top picks title
        // 3, counted from 0.
        float slot = index.height() / static_cast<float>(indexTitles_.size());
        tapSectionIndex(static_cast<int>((p.y - index.y()) / slot));
        return;
    }
    auto path = indexPathForRowAtPoint(p);
    float W = frame().width(), margin = groupedMargin();
    if (confirming_) {
        auto row = *confirming_;
        // In a plain table 320 wide the delete area starts at x 240, in a grouped one at 230. A
        // tap elsewhere only closes the confirmation and does not select the row under it.
        if (path == row && p.x >= W - margin - deleteButtonWidth - 10) {
            confirmDeletion(row);
        } else {
            confirming_.reset();
            for (auto& [ip, c] : visible_) configure(*c, ip);
        }
        return;
    }
    if (!path) return;
    auto cell = cellForRowAtIndexPath(*path);
    // The control's zone ends at x 36 in a plain table and at 46 with a grouped margin of 10.
    if (editing_ && cell && cell->editingStyle() != TableViewCellEditingStyle::None &&
        p.x < margin + editingControlWidth + 4) {
        tapEditingControl(*path);
        return;
    }
    auto del = delegate();
    if (cell && cell->currentAccessory() == TableViewCellAccessory::DetailDisclosureButton &&
        p.x >= W - margin - 40) {
        if (del) del->accessoryButtonTappedForRowWithIndexPath(*this, *path);
        return;
    }
    if (!(editing_ ? allowsSelectionDuringEditing_ : allowsSelection_)) return;
    // Selected before the delegate hears of it, so the delegate can deselect the row from its
    // callback.
    selectRowAtIndexPath(path, false, TableViewScrollPosition::None);
    if (del) del->didSelectRowAtIndexPath(*this, *path);
}

}  // namespace platform
