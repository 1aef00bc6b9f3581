/*
 * Keeps slow work off the main run loop: folder scans and thumbnail decodes run on worker threads,
 * and their results return as main-loop tasks, where the albums and caches are changed. Those
 * tasks hold weak pointers, so a result for a destroyed picker is dropped. A late scan is
 * recognised by its generation number, a late thumbnail by its missing in-flight entry. A picked
 * photo is instead decoded on the calling thread before the delegate hears of it. The picker must
 * be owned by a shared_ptr, since these paths call shared_from_this.
 */
#include "platform/photos/ImagePicker.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/photos/PhotoAlbumController.h"
#include "platform/photos/PhotoAlbumsController.h"
#include "platform/photos/PhotoDecoder.h"
#include "platform/ui/Popover.h"

namespace platform {

// Reached from cancel(). An override replaces this dismissal, so it has to call dismissPicker
// itself if the picker is to leave the screen.
void ImagePickerDelegate::imagePickerControllerDidCancel(ImagePicker& picker) {
    picker.dismissPicker();
}

ImagePicker::ImagePicker() : workers_(std::make_unique<PhotoWorkers>()) {}

ImagePicker::~ImagePicker() {
    // Stops the threads before the caches they report into go.
    workers_.reset();
}

std::shared_ptr<ImagePicker> ImagePicker::create() {
    auto picker = std::make_shared<ImagePicker>();
    picker->setViewControllers({std::make_shared<PhotoAlbumsController>()}, false);
    return picker;
}

void ImagePicker::viewWillAppear(bool animated) {
    NavigationController::viewWillAppear(animated);
    reloadAlbums();
}

void ImagePicker::viewDidDisappear(bool animated) {
    NavigationController::viewDidDisappear(animated);
    // Off screen the decoded thumbnails are only memory; they come back on the next visit.
    workers_->cancelAll();
    // Left in place, the path of a cancelled job would count as in flight for good and never be
    // decoded again. unreadable_ is kept, so bad files are not retried.
    inFlight_.clear();
    thumbnails_.clear();
}

void ImagePicker::reloadAlbums() {
    uint64_t generation = ++scanGeneration_;
    scanning_ = true;
    // A strong pointer here could make a worker drop the last reference and run the destructor,
    // which stops the workers, on its own thread.
    std::weak_ptr<ImagePicker> weak = std::static_pointer_cast<ImagePicker>(shared_from_this());
    std::string root = PhotoLibrary::picturesFolder();
    workers_->submit([weak, generation, root] {
        auto albums = PhotoLibrary::scanAlbums(root);
        RunLoop::main().perform([weak, generation, albums = std::move(albums)]() mutable {
            if (auto self = weak.lock()) self->albumsScanned(generation, std::move(albums));
        });
    });
}

void ImagePicker::albumsScanned(uint64_t generation, std::vector<PhotoAlbum> albums) {
    // With scans 1 and 2 both queued, scan 1 finds the counter at 2 and is ignored; scanning_
    // stays true until scan 2 arrives.
    if (generation != scanGeneration_) return;
    scanning_ = false;
    albums_ = std::move(albums);
    for (auto& c : viewControllers())
        if (auto list = std::dynamic_pointer_cast<PhotoAlbumsController>(c)) list->albumsChanged();
}

void ImagePicker::openAlbum(int index) {
    // The cast keeps the comparison signed. With three albums, 0 to 2 open and -1 or 3 does
    // nothing.
    if (index < 0 || index >= static_cast<int>(albums_.size())) return;
    pushViewController(std::make_shared<PhotoAlbumController>(albums_[index]), true);
}

std::shared_ptr<Image> ImagePicker::thumbnailForFile(const std::string& path) {
    if (auto it = thumbnails_.find(path); it != thumbnails_.end()) return it->second;
    // One job at most is pending per path, however often a screen asks; unreadable() tells a
    // failed file from a pending one.
    if (unreadable_.count(path) || inFlight_.count(path)) return nullptr;
    inFlight_.insert(path);
    std::weak_ptr<ImagePicker> weak = std::static_pointer_cast<ImagePicker>(shared_from_this());
    workers_->submit([weak, path] {
        std::string error;
        auto image = PhotoDecoder::thumbnail(path, thumbnailPixels, error);
        RunLoop::main().perform([weak, path, image = std::move(image), error] {
            if (auto self = weak.lock()) self->thumbnailDone(path, image, error);
        });
    });
    return nullptr;
}

void ImagePicker::thumbnailDone(const std::string& path, std::shared_ptr<Image> image,
                                const std::string& error) {
    // A result for a request dropped when the picker left the screen is a stale one.
    if (!inFlight_.erase(path)) return;
    if (image) {
        thumbnails_[path] = std::move(image);
    } else {
        unreadable_.insert(path);
        PhotoLibrary::reportSkipped(path, error);
    }
    for (auto& c : viewControllers()) {
        if (auto list = std::dynamic_pointer_cast<PhotoAlbumsController>(c)) list->thumbnailChanged(path);
        if (auto grid = std::dynamic_pointer_cast<PhotoAlbumController>(c)) grid->thumbnailChanged(path);
    }
}

void ImagePicker::pickPhotoAtPath(const std::string& path) {
    std::string error;
    auto image = PhotoDecoder::photo(path, maximumImageSide_, error);
    if (!image) {
        unreadable_.insert(path);
        PhotoLibrary::reportSkipped(path, error);
        for (auto& c : viewControllers())
            if (auto grid = std::dynamic_pointer_cast<PhotoAlbumController>(c)) grid->thumbnailChanged(path);
        return;
    }
    // The delegate may release the picker inside its callback; this reference keeps it alive until
    // the call returns.
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->didFinishPickingImage(*this, image, ImagePickerEditingInfo{{ImagePickerFilePath, path}});
}

void ImagePicker::cancel() {
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->imagePickerControllerDidCancel(*this);
    else
        dismissPicker();
}

void ImagePicker::dismissPicker() {
    auto keep = shared_from_this();
    // The popover goes first, and a presenter is then left alone. With neither, nothing happens.
    if (auto popover = Popover::popoverContaining(*this)) {
        popover->dismissPopoverAnimated(true);
        return;
    }
    if (auto presenter = presentingViewController()) presenter->dismissModalViewControllerAnimated(true);
}

}  // namespace platform
