#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace platform {

class Image;
class PhotoGridView;

// What the grid asks for its content.
class PhotoGridSource {
public:
    virtual ~PhotoGridSource() = default;
    virtual int numberOfPhotos(PhotoGridView&) = 0;
    // The thumbnail to show, or nullptr while it is not there yet (the cell stays grey).
    virtual std::shared_ptr<Image> thumbnailAtIndex(PhotoGridView&, int index) = 0;
    virtual void didSelectPhotoAtIndex(PhotoGridView&, int /*index*/) {}
};

// A scrolling grid of square thumbnails, four to a row on a phone's width. Only the cells on
// screen exist: the grid asks its source for the thumbnails it shows, so a folder of
// thousands of photos costs what one screen costs.
class PhotoGridView : public View {
public:
    static constexpr float cellSize = 75;
    static constexpr float gap = 4;

    explicit PhotoGridView(Rect frame = {});

    std::shared_ptr<PhotoGridSource> source() const { return source_.lock(); }
    void setSource(std::weak_ptr<PhotoGridSource> s);
    void reloadData();
    // Shows the source's current thumbnail for that cell, if it is on screen.
    void reloadPhotoAtIndex(int index);

    int columns() const;
    int count() const { return count_; }
    // In content coordinates (the top of the first row is 0).
    Rect rectForPhotoAtIndex(int index) const;
    // In the grid's own coordinates (scrolled, as touches arrive).
    std::optional<int> indexAtPoint(Point p) const;
    // The cells on screen, in order.
    std::vector<int> visibleIndexes() const;
    std::shared_ptr<ImageView> cellAtIndex(int index) const;

    float contentHeight() const;
    float contentOffset() const { return bounds().origin.y; }
    void setContentOffset(float y);
    bool scrollWheel(float dy) override;

    void layoutSubviews() override;
    void touchBegan(Point p) override;
    void touchMoved(Point p) override;
    void touchEnded(Point p) override;
    void touchCancelled() override;

private:
    void tile();
    float margin() const;

    std::weak_ptr<PhotoGridSource> source_;
    int count_ = 0;
    std::map<int, std::shared_ptr<ImageView>> visible_;
    std::vector<std::shared_ptr<ImageView>> spare_;
    Point touchStart_;
    float touchStartOffset_ = 0;
    bool touching_ = false, dragging_ = false;
};

}  // namespace platform
