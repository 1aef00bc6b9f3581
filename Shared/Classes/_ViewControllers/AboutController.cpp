/*
 * Fills the title and version labels, skipping one that was not connected, and opens the web
 * address that HelpController supplies.
 */
#include "AboutController.h"

#include <fmt/format.h>

#include "HelpController.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Application.h"

void AboutController::viewDidLoad() {
    setTitle(std::string("About"));
    if (lVersion_) lVersion_->setText(fmt::format("Version {}", platform::Paths::bundleVersion()));
    if (lTitle_) lTitle_->setText(std::string("Kestrova Corvial"));
}

void AboutController::btnOpenWebsite_Touched() {
    platform::Application::shared()->openURL(HelpController::websiteAddress());
}
