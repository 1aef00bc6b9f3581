#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/photos/PhotoGridView.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/ViewController.h"

namespace platform {

class ImagePicker;

// One album's grid of thumbnails; a tap picks the photo.
class PhotoAlbumController : public ViewController, public PhotoGridSource {
public:
    explicit PhotoAlbumController(PhotoAlbum album);

    const PhotoAlbum& album() const { return album_; }
    // The photos shown: the album's files less those found unreadable.
    const std::vector<std::string>& files() const { return files_; }
    const std::shared_ptr<PhotoGridView>& grid() const { return grid_; }
    // Whether every cell on screen shows its thumbnail.
    bool screenComplete() const;

    void loadView() override;
    void viewDidLoad() override;

    int numberOfPhotos(PhotoGridView&) override { return static_cast<int>(files_.size()); }
    std::shared_ptr<Image> thumbnailAtIndex(PhotoGridView&, int index) override;
    void didSelectPhotoAtIndex(PhotoGridView&, int index) override;

    // The picker's news.
    void thumbnailChanged(const std::string& path);

private:
    std::shared_ptr<ImagePicker> picker() const;
    void cancelTouched();

    PhotoAlbum album_;
    std::vector<std::string> files_;
    std::shared_ptr<PhotoGridView> grid_;
};

}  // namespace platform
