#pragma once

#include <memory>

#include "PhotoPageProvider.h"
#include "platform/foundation/Object.h"
#include "platform/photos/ImagePicker.h"
#include "platform/ui/Popover.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

// The Photos button's road: shows the photo-library picker (presented on a phone, in a
// popover on a tablet) and prints the photo the user picks.
class PhotoPrintStarter : public platform::Object, public platform::ImagePickerDelegate {
public:
    // Makes the picker and the provider once; the picker's delegate is this starter, so
    // create() wires it.
    PhotoPrintStarter();
    static std::shared_ptr<PhotoPrintStarter> create();

    void start();
    // The picker's message: a photo was picked. Cancel is left to the picker itself.
    void didFinishPickingImage(platform::ImagePicker& picker, const std::shared_ptr<platform::Image>& image,
                               const platform::ImagePickerEditingInfo& editingInfo) override;

    const std::shared_ptr<platform::View>& popoverParent() const { return popoverParent_; }
    void setPopoverParent(std::shared_ptr<platform::View> v) { popoverParent_ = std::move(v); }
    std::shared_ptr<platform::ViewController> parentController() const { return parentController_.lock(); }
    void setParentController(const std::shared_ptr<platform::ViewController>& c) { parentController_ = c; }

    const std::shared_ptr<platform::ImagePicker>& imgPicker() const { return imgPicker_; }
    const std::shared_ptr<PhotoPageProvider>& photoPageProvider() const { return photoPageProvider_; }
    const std::shared_ptr<platform::Popover>& popover() const { return popover_; }

private:
    std::shared_ptr<platform::ImagePicker> imgPicker_;
    std::shared_ptr<PhotoPageProvider> photoPageProvider_;
    std::shared_ptr<platform::View> popoverParent_;
    std::weak_ptr<platform::ViewController> parentController_;
    std::shared_ptr<platform::Popover> popover_;
};
