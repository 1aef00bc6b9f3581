#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/PhotoWorkers.h"
#include "platform/ui/NavigationController.h"

namespace platform {

class ImagePicker;

enum class ImagePickerSourceType : int { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// What the picker tells of a picked photo beyond its picture. It offers no editing step: the
// one entry is the file the photo was read from, under ImagePickerFilePath, so that a user of
// the picture can decode it again at another size.
using ImagePickerEditingInfo = std::map<std::string, std::string>;
inline constexpr const char* ImagePickerFilePath = "file-path";

// The picker's messages to its delegate (not owned).
class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    // The user tapped a photo: its picture, decoded for its use (see maximumImageSide).
    virtual void didFinishPickingImage(ImagePicker& picker, const std::shared_ptr<Image>& image,
                                       const ImagePickerEditingInfo& editingInfo) = 0;
    // The user pressed Cancel. A delegate that does not answer it leaves the picker to take
    // itself off the screen (out of its popover, or dismissed when it was presented).
    virtual void imagePickerControllerDidCancel(ImagePicker& picker);
};

// The photo-library picker: a navigation controller over the user's pictures folder, with
// the folders that hold photos as albums and a grid of thumbnails for each. Thumbnails are
// decoded by worker threads, the ones on screen first, so a folder of a thousand camera
// photos opens and scrolls without waiting for them. A tap on a thumbnail picks the photo.
// Files that are not readable pictures, and pictures with more than PhotoDecoder::maxPixels
// pixels, are left out with one log line each.
class ImagePicker : public NavigationController {
public:
    static constexpr int thumbnailPixels = 75;

    ImagePicker();
    ~ImagePicker() override;
    static std::shared_ptr<ImagePicker> create();

    ImagePickerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerSourceType t) { sourceType_ = t; }
    bool allowsImageEditing() const { return allowsImageEditing_; }
    void setAllowsImageEditing(bool on) { allowsImageEditing_ = on; }
    std::shared_ptr<ImagePickerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ImagePickerDelegate> d) { delegate_ = std::move(d); }
    // A picked photo is decoded with its longer side reduced to no fewer than this many pixels
    // (0: the whole photo); its size in points stays the photo's own.
    int maximumImageSide() const { return maximumImageSide_; }
    void setMaximumImageSide(int pixels) { maximumImageSide_ = pixels; }

    // The albums found by the last scan of the pictures folder (made each time the picker
    // comes on screen).
    const std::vector<PhotoAlbum>& albums() const { return albums_; }
    bool scanning() const { return scanning_; }
    void reloadAlbums();
    // Opens an album's grid (what a tap on its row does).
    void openAlbum(int index);

    // The cached thumbnail of a photo file, or nullptr while it is being decoded (the screens
    // showing it hear when it is there) or when the file is not a readable picture.
    std::shared_ptr<Image> thumbnailForFile(const std::string& path);
    // Whether the file turned out not to be a readable picture.
    bool unreadable(const std::string& path) const { return unreadable_.count(path) > 0; }
    size_t thumbnailsInFlight() const { return inFlight_.size(); }

    // What a tap on a photo does: decodes it and tells the delegate.
    void pickPhotoAtPath(const std::string& path);
    // What Cancel does.
    void cancel();
    // Takes the picker off the screen: out of its popover, or dismissed when presented.
    void dismissPicker();

    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void thumbnailDone(const std::string& path, std::shared_ptr<Image> image, const std::string& error);
    void albumsScanned(uint64_t generation, std::vector<PhotoAlbum> albums);

    ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
    bool allowsImageEditing_ = false;
    std::weak_ptr<ImagePickerDelegate> delegate_;
    int maximumImageSide_ = 0;
    std::vector<PhotoAlbum> albums_;
    bool scanning_ = false;
    uint64_t scanGeneration_ = 0;
    std::map<std::string, std::shared_ptr<Image>> thumbnails_;
    std::set<std::string> inFlight_, unreadable_;
    std::unique_ptr<PhotoWorkers> workers_;
};

}  // namespace platform
