/*
 * Runs a login inside a headless application and shows the resulting printers in a list
 * controller. Both constructors end in the same set-up, which points the application at an
 * endpoint through its settings. Each login then empties the global profile, starts the request
 * and turns the run loop until a client object has recorded the outcome.
 */
#include "LoginList.h"

#include <expat.h>

#include "InetProvider.h"
#include "LoginAnswers.h"
#include "Profile.h"
#include "RunLoopUntil.h"
#include "Utils.h"
#include "platform/foundation/Keychain.h"
#include "platform/ui/NavigationController.h"

namespace {

// Holds the outcome for the waiting loop: a finished request sets the flag, a failed one leaves
// its text in error.
struct LoginClient : platform::Object, LoginRequestClient, RequestFailedClient {
    bool finished = false;
    std::string error;
    void loginOrRegisterRequestFinished() override { finished = true; }
    void requestFailedWithError(const std::string& e) override { error = e; }
};

}  // namespace

LoginList::LoginList(int printers) : answer_(loginAnswerWithPrinters(printers)) {
    service_.start();
    service_.answer("Login", answer_);
    show(service_.endpoint());
}

LoginList::LoginList(const std::string& endpoint) {
    show(endpoint);
}

void LoginList::show(const std::string& endpoint) {
    // Replaced before the application starts, so that nothing from start-up onwards works with the
    // keychain shared until then.
    platform::Keychain::setShared(
        std::make_shared<platform::Keychain>(platform::Keychain::Backend::MemoryOnly));
    app_ = KestrovaAppDelegate::startHeadless({320, 480});
    Utils::writeSettingForKey("service-url", platform::PlistValue(endpoint));
    auto nav = std::dynamic_pointer_cast<platform::NavigationController>(
        app_->tabBarController()->viewControllers()[0]);
    list_ = std::make_shared<FavoritesController>();
    nav->pushViewController(list_, false);
    app_->window()->layoutIfNeeded();
}

LoginList::~LoginList() {
    // Requests stop before the service that answers them, and the list is let go before the
    // application that shows it.
    if (inetProvider) inetProvider->stop();
    service_.stop();
    list_.reset();
    KestrovaAppDelegate::stopHeadless();
    platform::Keychain::setShared(nullptr);
}

std::string LoginList::loginAndList() {
    profile->printers().clear();
    profile->setPerson(nullptr);
    auto client = std::make_shared<LoginClient>();
    inetProvider->startLogin(std::string("ann"), std::string("secret"), client);
    if (!runLoopUntil([&] { return client->finished || !client->error.empty(); }, 60))
        return "no answer within 60 s";
    if (!client->finished) return client->error;
    list_->refresh();
    app_->window()->layoutIfNeeded();
    return "";
}

std::size_t LoginList::listed() const {
    return profile ? profile->printers().size() : 0;
}

std::size_t countElementsWithExpat(const std::string& xml) {
    std::size_t count = 0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &count);
    XML_SetElementHandler(
        parser, [](void* data, const XML_Char*, const XML_Char**) { ++*static_cast<std::size_t*>(data); },
        nullptr);
    // XML_TRUE marks the buffer as the whole document, so text that ends early is an error and its
    // partial count is dropped. A root with two children gives 3; cut before the root's end tag,
    // it gives 0.
    bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok ? count : 0;
}
