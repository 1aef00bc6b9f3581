#pragma once

#include <memory>
#include <string>

#include "platform/ui/TableViewController.h"

namespace platform {

class ImagePicker;

// The picker's first screen: one row per album with its first photo, its name and count.
class PhotoAlbumsController : public TableViewController {
public:
    PhotoAlbumsController();

    void viewDidLoad() override;
    int numberOfRowsInSection(TableView&, int) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) override;
    std::optional<float> heightForRowAtIndexPath(TableView&, IndexPath) override { return 57.f; }
    void didSelectRowAtIndexPath(TableView&, IndexPath) override;

    // The picker's news.
    void albumsChanged();
    void thumbnailChanged(const std::string& path);

private:
    std::shared_ptr<ImagePicker> picker() const;
    void cancelTouched();
};

}  // namespace platform
