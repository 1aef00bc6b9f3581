/*
 * Lays out a source's photos as a vertically scrolled grid and keeps image cells just for the rows
 * in view. The bounds origin is the scroll offset, so cells and touches share one coordinate
 * space. reloadData() takes the count and empties visible_; the next layoutSubviews() clamps the
 * offset and runs tile(), which moves cells between visible_ and spare_ and asks the source for
 * images. A touch either scrolls, once it has moved past a threshold, or selects a photo on
 * release.
 */
#include "platform/photos/PhotoGridView.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Image.h"

namespace platform {

namespace {
constexpr float dragThreshold = 8;
const Color placeholder = Color::gray(0.82f);
}  // namespace

PhotoGridView::PhotoGridView(Rect frame) : View(frame) {
    setBackgroundColor(Color::white());
    setClipsToBounds(true);
}

void PhotoGridView::setSource(std::weak_ptr<PhotoGridSource> s) {
    source_ = std::move(s);
    reloadData();
}

void PhotoGridView::reloadData() {
    auto s = source();
    // A source that is gone, or one that answers a negative number, gives an empty grid.
    count_ = s ? std::max(0, s->numberOfPhotos(*this)) : 0;
    // With each cell moved to spare_, tile() treats every index as fresh and asks for its
    // thumbnail again.
    for (auto& [i, cell] : visible_) {
        cell->removeFromSuperview();
        spare_.push_back(cell);
    }
    visible_.clear();
    // Clamped again because fewer photos may end above the present offset.
    setContentOffset(contentOffset());
    setNeedsLayout();
}

int PhotoGridView::columns() const {
    // One gap is taken off for the left edge, then each column needs a cell and a gap: 320 wide
    // gives 316 / 79 = 4. The minimum of 1 keeps the divisions by the column count valid.
    return std::max(1, static_cast<int>((frame().width() - gap) / (cellSize + gap)));
}

// The columns are centred: what is left of the width beyond whole cells goes to both sides.
float PhotoGridView::margin() const {
    int n = columns();
    return std::max(gap, (frame().width() - n * cellSize - (n - 1) * gap) / 2);
}

Rect PhotoGridView::rectForPhotoAtIndex(int index) const {
    int n = columns();
    int row = index / n, col = index % n;
    return {margin() + col * (cellSize + gap), gap + row * (cellSize + gap), cellSize, cellSize};
}

std::optional<int> PhotoGridView::indexAtPoint(Point p) const {
    int n = columns();
    float x = p.x - margin(), y = p.y - gap;
    if (x < 0 || y < 0) return std::nullopt;
    int col = static_cast<int>(x / (cellSize + gap)), row = static_cast<int>(y / (cellSize + gap));
    // The pitch is 79, so x = 77 lands in column 0 but beyond its 75 points: a touch between cells
    // hits nothing.
    if (col >= n || x - col * (cellSize + gap) > cellSize || y - row * (cellSize + gap) > cellSize)
        return std::nullopt;
    int index = row * n + col;
    if (index >= count_) return std::nullopt;
    return index;
}

float PhotoGridView::contentHeight() const {
    int n = columns();
    // Rounds up for a part-filled last row: 9 photos in 4 columns make 3 rows, 241 high.
    int rows = (count_ + n - 1) / n;
    return gap + rows * (cellSize + gap);
}

void PhotoGridView::setContentOffset(float y) {
    float most = std::max(0.f, contentHeight() - frame().height());
    setBoundsOrigin({0, std::clamp(y, 0.f, most)});
}

bool PhotoGridView::scrollWheel(float dy) {
    float before = contentOffset();
    setContentOffset(before + dy);
    return contentOffset() != before;
}

// The result must stay ascending, as tile() runs a binary search on it.
std::vector<int> PhotoGridView::visibleIndexes() const {
    std::vector<int> out;
    if (count_ == 0) return out;
    int n = columns();
    float top = contentOffset(), bottom = top + frame().height();
    int firstRow = std::max(0, static_cast<int>((top - gap) / (cellSize + gap)));
    for (int row = firstRow;; ++row) {
        float y = gap + row * (cellSize + gap);
        if (y >= bottom || row * n >= count_) break;
        for (int col = 0; col < n && row * n + col < count_; ++col) out.push_back(row * n + col);
    }
    return out;
}

std::shared_ptr<ImageView> PhotoGridView::cellAtIndex(int index) const {
    auto it = visible_.find(index);
    return it == visible_.end() ? nullptr : it->second;
}

void PhotoGridView::layoutSubviews() {
    setContentOffset(contentOffset());
    tile();
}

void PhotoGridView::tile() {
    auto shown = visibleIndexes();
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!std::binary_search(shown.begin(), shown.end(), it->first)) {
            it->second->removeFromSuperview();
            it->second->setImage(nullptr);
            spare_.push_back(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    auto s = source();
    for (int i : shown) {
        // A new index gets an empty pointer here, which is what marks the cell as fresh.
        auto& cell = visible_[i];
        bool fresh = !cell;
        if (fresh) {
            if (!spare_.empty()) {
                cell = spare_.back();
                spare_.pop_back();
            } else {
                cell = std::make_shared<ImageView>();
                cell->setContentMode(ContentMode::ScaleAspectFill);
                cell->setClipsToBounds(true);
            }
            addSubview(cell);
        }
        cell->setFrame(rectForPhotoAtIndex(i));
        // A cell still without an image asks again at each layout; one that has its image keeps
        // it.
        if (fresh || !cell->image()) {
            auto image = s ? s->thumbnailAtIndex(*this, i) : nullptr;
            cell->setImage(image);
            cell->setBackgroundColor(image ? std::nullopt : std::optional<Color>(placeholder));
        }
    }
}

void PhotoGridView::reloadPhotoAtIndex(int index) {
    auto cell = cellAtIndex(index);
    auto s = source();
    if (!cell || !s) return;
    auto image = s->thumbnailAtIndex(*this, index);
    cell->setImage(image);
    cell->setBackgroundColor(image ? std::nullopt : std::optional<Color>(placeholder));
}

void PhotoGridView::touchBegan(Point p) {
    touching_ = true;
    dragging_ = false;
    // Kept relative to the visible top, since p shifts with the scrolling itself. From offset 100,
    // a finger going from 300 to 280 gives dy = -20 and offset 120; the same finger then reads
    // 300, and dy is still -20.
    touchStart_ = {p.x, p.y - contentOffset()};
    touchStartOffset_ = contentOffset();
}

void PhotoGridView::touchMoved(Point p) {
    if (!touching_) return;
    float dy = (p.y - contentOffset()) - touchStart_.y;
    if (!dragging_ && std::fabs(dy) > dragThreshold) dragging_ = true;
    if (dragging_) {
        setContentOffset(touchStartOffset_ - dy);
        setNeedsLayout();
    }
}

void PhotoGridView::touchEnded(Point p) {
    if (!touching_) return;
    touching_ = false;
    if (dragging_) return;
    auto index = indexAtPoint(p);
    auto s = source();
    if (index && s) s->didSelectPhotoAtIndex(*this, *index);
}

void PhotoGridView::touchCancelled() {
    touching_ = false;
}

}  // namespace platform
