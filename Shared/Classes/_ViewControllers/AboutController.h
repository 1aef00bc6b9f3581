#pragma once

#include <memory>

#include "RotatingViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

// The about tab: the product title, its version and a button that opens the web
// site in the system browser. Its views come with the main interface (the part
// of it registered as "About").
class AboutController : public RotatingViewController {
public:
    AboutController() : RotatingViewController(std::string("About")) {}

    void viewDidLoad() override;
    void btnOpenWebsite_Touched();

    const std::shared_ptr<platform::Label>& lTitle() const { return lTitle_; }
    void setLTitle(std::shared_ptr<platform::Label> l) { lTitle_ = std::move(l); }
    const std::shared_ptr<platform::Label>& lVersion() const { return lVersion_; }
    void setLVersion(std::shared_ptr<platform::Label> l) { lVersion_ = std::move(l); }

private:
    std::shared_ptr<platform::Label> lTitle_, lVersion_;
};
