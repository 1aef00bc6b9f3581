#pragma once

#include <memory>
#include <string>

#include "RotatingViewController.h"
#include "platform/foundation/Action.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"

// The progress overlay of a print job: a picture, a status text, a spinner, a
// progress bar and a stop button over the whole window below the status bar.
// Nobody holds it: it is driven through its class operations on one shared
// instance, made from the interface file "Printing" when first needed and
// destroyed when hidden.
class PrintingController : public RotatingViewController {
public:
    PrintingController() : RotatingViewController(std::string("Printing")) {}

    // The object and operation that the stop button calls (not owned).
    static void setTarget(platform::Action stopAction);
    template <class T>
    static void setTarget(const std::shared_ptr<T>& target, void (T::*stopAction)()) {
        setTarget(platform::Action(target, stopAction));
    }
    static void showText(const std::string& text, const std::string& image, bool stopped);
    static void setProgress(float progress);
    static void hide();
    // The shared instance, or nullptr while the overlay does not exist.
    static std::shared_ptr<PrintingController> shared();

    void btnStop_Touched();
    void setMultilineText(const std::string& text);
    void viewDidLoad() override;

    const std::shared_ptr<platform::Label>& label() const { return label_; }
    void setLabel(std::shared_ptr<platform::Label> v) { label_ = std::move(v); }
    const std::shared_ptr<platform::ActivityIndicator>& activityIndicator() const {
        return activityIndicator_;
    }
    void setActivityIndicator(std::shared_ptr<platform::ActivityIndicator> v) {
        activityIndicator_ = std::move(v);
    }
    const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
    void setImageView(std::shared_ptr<platform::ImageView> v) { imageView_ = std::move(v); }
    const std::shared_ptr<platform::Button>& stopButton() const { return stopButton_; }
    void setStopButton(std::shared_ptr<platform::Button> v) { stopButton_ = std::move(v); }
    const std::shared_ptr<platform::View>& contentView() const { return contentView_; }
    void setContentView(std::shared_ptr<platform::View> v) { contentView_ = std::move(v); }
    const std::shared_ptr<platform::ProgressView>& progressView() const { return progressView_; }
    void setProgressView(std::shared_ptr<platform::ProgressView> v) { progressView_ = std::move(v); }

private:
    std::shared_ptr<platform::Label> label_;
    std::shared_ptr<platform::ActivityIndicator> activityIndicator_;
    std::shared_ptr<platform::ImageView> imageView_;
    std::shared_ptr<platform::Button> stopButton_;
    std::shared_ptr<platform::View> contentView_;
    std::shared_ptr<platform::ProgressView> progressView_;
};
