#include "KestrovaAppDelegate.h"

#include "Profile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

std::shared_ptr<KestrovaAppDelegate> appDelegate;

int KestrovaAppDelegate::runApplication(int, char**) {
    auto delegate = std::make_shared<KestrovaAppDelegate>();
    delegate->applicationDidFinishLaunching();
    platform::log("Kestrova Corvial {} started ({} known printers); no window yet, exiting", platform::Paths::bundleVersion(),
                  profile->printers().size());
    return 0;
}

void KestrovaAppDelegate::applicationDidFinishLaunching() {
    appDelegate = std::static_pointer_cast<KestrovaAppDelegate>(shared_from_this());
    // The global instances, in order.
    profile = std::make_shared<Profile>();
}
