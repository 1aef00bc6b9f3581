/*
 * Lets the user pick a photo and prints it. start limits the decoded size and shows the picker, as
 * a modal screen on a phone and in a popover on a tablet; didFinishPickingImage then passes the
 * picture and its file to photoPageProvider_ and starts the print.
 */
#include "PhotoPrintStarter.h"

#include <cmath>

#include "KestrovaAppDelegate.h"
#include "PrintManager.h"
#include "Profile.h"

PhotoPrintStarter::PhotoPrintStarter()
    : imgPicker_(platform::ImagePicker::create()), photoPageProvider_(std::make_shared<PhotoPageProvider>()) {
    imgPicker_->setSourceType(platform::ImagePickerSourceType::PhotoLibrary);
    imgPicker_->setAllowsImageEditing(false);
}

std::shared_ptr<PhotoPrintStarter> PhotoPrintStarter::create() {
    auto starter = std::make_shared<PhotoPrintStarter>();
    // Done here and not in the constructor, because no shared_ptr to the starter exists until
    // make_shared returns.
    starter->imgPicker_->setDelegate(std::static_pointer_cast<platform::ImagePickerDelegate>(starter));
    return starter;
}

void PhotoPrintStarter::start() {
    // A picked photo is decoded no larger than the current paper needs at the page's
    // resolution: a camera's full picture would be hundreds of megabytes for nothing. A larger
    // paper chosen later has the provider decode it again from its file.
    if (profile) {
        auto [w, h] = profile->getPaperSize();
        double dpi = printManager ? printManager->dpi() : 120.0;
        // Paper sides are in tenths of a millimetre, 254 to the inch: 2100 x 2970 at 120 dpi
        // limits the longest side to 1403 pixels.
        imgPicker_->setMaximumImageSide(static_cast<int>(std::lround(std::max(w, h) / 254 * dpi)));
    }
    bool phone = !appDelegate || appDelegate->deviceIsPhone();
    if (phone) {
        if (appDelegate) appDelegate->presentModalViewController(imgPicker_, true);
        if (printManager) printManager->setNavCtrForPreview(imgPicker_);
        return;
    }
    popover_ = std::make_shared<platform::Popover>(imgPicker_);
    float half = popoverParent_ ? popoverParent_->frame().width() / 2 : 0;
    popover_->presentPopoverFromRect({0, 0, half, 100}, popoverParent_, platform::PopoverArrowDirectionUp,
                                     true);
    if (printManager) printManager->setNavCtrForPreview(nullptr);
}

void PhotoPrintStarter::didFinishPickingImage(platform::ImagePicker&,
                                              const std::shared_ptr<platform::Image>& image,
                                              const platform::ImagePickerEditingInfo& editingInfo) {
    // Holds the starter until the call ends, even if closing the popover or printing releases its
    // other owners.
    auto keep = shared_from_this();
    bool phone = !appDelegate || appDelegate->deviceIsPhone();
    if (!phone && popover_) popover_->dismissPopoverAnimated(true);
    auto file = editingInfo.find(platform::ImagePickerFilePath);
    // Without a path the file name is empty, and the provider then keeps this picture whatever
    // paper is chosen later.
    photoPageProvider_->setImage(image, file != editingInfo.end() ? file->second : std::string());
    if (!printManager) return;
    printManager->setPageProvider(photoPageProvider_);
    printManager->print();
}
