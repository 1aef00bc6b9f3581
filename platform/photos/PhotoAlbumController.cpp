/*
 * Fills a grid with one album's photos and routes taps and Cancel to the picker that owns the
 * navigation stack. The grid pulls thumbnails by index; the picker answers with an image or starts
 * decoding and later calls thumbnailChanged(), which refreshes that cell. Positions in files_ are
 * the grid's indexes, so a removal must be followed by a full reload.
 */
#include "platform/photos/PhotoAlbumController.h"

#include <algorithm>

#include "platform/photos/ImagePicker.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

namespace platform {

// files_ is copied from album_, not from the moved parameter, which relies on album_ being
// declared first.
PhotoAlbumController::PhotoAlbumController(PhotoAlbum album)
    : album_(std::move(album)), files_(album_.files) {
    setTitle(album_.title);
}

std::shared_ptr<ImagePicker> PhotoAlbumController::picker() const {
    // Null outside an ImagePicker's stack; the callers then do nothing.
    return std::dynamic_pointer_cast<ImagePicker>(navigationController());
}

void PhotoAlbumController::loadView() {
    grid_ = std::make_shared<PhotoGridView>(applicationFrame());
    grid_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setView(grid_);
}

void PhotoAlbumController::viewDidLoad() {
    auto self = std::static_pointer_cast<PhotoAlbumController>(shared_from_this());
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, Action(self, &PhotoAlbumController::cancelTouched)));
    grid_->setSource(std::static_pointer_cast<PhotoGridSource>(self));
}

void PhotoAlbumController::cancelTouched() {
    if (auto p = picker()) p->cancel();
}

std::shared_ptr<Image> PhotoAlbumController::thumbnailAtIndex(PhotoGridView&, int index) {
    auto p = picker();
    if (!p || index < 0 || index >= static_cast<int>(files_.size())) return nullptr;
    return p->thumbnailForFile(files_[index]);
}

void PhotoAlbumController::didSelectPhotoAtIndex(PhotoGridView&, int index) {
    auto p = picker();
    if (!p || index < 0 || index >= static_cast<int>(files_.size())) return;
    p->pickPhotoAtPath(files_[index]);
}

void PhotoAlbumController::thumbnailChanged(const std::string& path) {
    auto p = picker();
    if (!p || !grid_) return;
    auto it = std::find(files_.begin(), files_.end(), path);
    if (it == files_.end()) return;
    if (p->unreadable(path)) {
        // Removal shifts later photos down: with index 2 gone the old 3 becomes 2, so reloading
        // one cell would not be enough.
        files_.erase(it);
        grid_->reloadData();
    } else {
        grid_->reloadPhotoAtIndex(static_cast<int>(it - files_.begin()));
    }
}

// With no visible cells this is true once the grid exists.
bool PhotoAlbumController::screenComplete() const {
    if (!grid_) return false;
    for (int i : grid_->visibleIndexes()) {
        auto cell = grid_->cellAtIndex(i);
        if (!cell || !cell->image()) return false;
    }
    return true;
}

}  // namespace platform
