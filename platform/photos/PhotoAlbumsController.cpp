/*
 * Lists the picker's albums as table rows and passes taps and Cancel back to the picker. It keeps
 * no album data of its own: rows are built from the picker's albums on demand, and the picker
 * calls albumsChanged() or thumbnailChanged() when a reload may show something new.
 */
#include "platform/photos/PhotoAlbumsController.h"

#include <fmt/format.h>

#include "platform/photos/ImagePicker.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

namespace platform {

PhotoAlbumsController::PhotoAlbumsController() : TableViewController(TableViewStyle::Plain) {
    setTitle(std::string("Photo Albums"));
}

std::shared_ptr<ImagePicker> PhotoAlbumsController::picker() const {
    return std::dynamic_pointer_cast<ImagePicker>(navigationController());
}

void PhotoAlbumsController::viewDidLoad() {
    auto self = std::static_pointer_cast<PhotoAlbumsController>(shared_from_this());
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, Action(self, &PhotoAlbumsController::cancelTouched)));
}

void PhotoAlbumsController::cancelTouched() {
    if (auto p = picker()) p->cancel();
}

int PhotoAlbumsController::numberOfRowsInSection(TableView&, int) {
    auto p = picker();
    return p ? static_cast<int>(p->albums().size()) : 0;
}

std::shared_ptr<TableViewCell> PhotoAlbumsController::cellForRowAtIndexPath(TableView& table,
                                                                            IndexPath path) {
    // Styling is set once on new cells; a reused cell keeps it, and the text and image are
    // replaced below.
    auto cell = table.dequeueReusableCellWithIdentifier("album");
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, std::string("album"));
        cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
        cell->imageView()->setContentMode(ContentMode::ScaleAspectFill);
        cell->imageView()->setClipsToBounds(true);
    }
    auto p = picker();
    if (!p || path.row >= static_cast<int>(p->albums().size())) return cell;
    const PhotoAlbum& album = p->albums()[path.row];
    cell->textLabel()->setText(fmt::format("{} ({})", album.title, album.files.size()));
    // The cover is the album's first readable photo.
    std::shared_ptr<Image> cover;
    // Stops at the first file not known to be unreadable, so a row requests one thumbnail. If that
    // one fails, the reload that follows moves on to the next file.
    for (auto& f : album.files) {
        if (p->unreadable(f)) continue;
        cover = p->thumbnailForFile(f);
        break;
    }
    // A null cover also clears the picture a reused cell had for another album.
    cell->imageView()->setImage(cover);
    cell->setNeedsLayout();
    return cell;
}

void PhotoAlbumsController::didSelectRowAtIndexPath(TableView& table, IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    if (auto p = picker()) p->openAlbum(path.row);
}

void PhotoAlbumsController::albumsChanged() {
    if (isViewLoaded()) tableView()->reloadData();
}

void PhotoAlbumsController::thumbnailChanged(const std::string& path) {
    auto p = picker();
    if (!p || !isViewLoaded()) return;
    // Looks at the files a cover search could have reached. With a unreadable, then b and c
    // readable, news of a or b reloads the table; c lies behind b and is ignored.
    for (auto& album : p->albums())
        for (auto& f : album.files) {
            if (f == path) {
                tableView()->reloadData();
                return;
            }
            if (!p->unreadable(f)) break;
        }
}

}  // namespace platform
