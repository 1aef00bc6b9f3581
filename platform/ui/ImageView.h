/*
 * Holds a shared image, which may be null, and a content mode; all three constructors turn user
 * interaction off, so a view that should take touches must have it turned on again.
 */
#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform {

class Image;

enum class ContentMode : int { ScaleToFill = 0, ScaleAspectFit = 1, ScaleAspectFill = 2, Center = 4 };

class ImageView : public View {
public:
    ImageView() { setUserInteractionEnabled(false); }
    explicit ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }
    // The view does not take its size from the image; the frame has to be set separately.
    explicit ImageView(std::shared_ptr<Image> image) : image_(std::move(image)) {
        setUserInteractionEnabled(false);
    }

    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }
    ContentMode contentMode() const { return mode_; }
    void setContentMode(ContentMode m) { mode_ = m; }

private:
    std::shared_ptr<Image> image_;
    ContentMode mode_ = ContentMode::ScaleToFill;
};

}  // namespace platform
