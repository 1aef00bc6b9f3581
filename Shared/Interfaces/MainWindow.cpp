/*
 * Registers one builder that serves two kinds of owner at different times. For the Application it
 * creates the window, the delegate and a tab bar controller with three tabs, and hands them over
 * through the delegate. For a RootViewController it builds the home view, connects the buttons to
 * that controller's methods and passes it the outlets and the view. The home controller created
 * for the first tab gets no view in that step; its view comes when the builder runs with the
 * controller itself as owner.
 */
#include "AboutController.h"
#include "Interfaces.h"
#include "KestrovaAppDelegate.h"
#include "RootViewController.h"
#include "RotatingTabBarController.h"
#include "SettingsController.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace {

using platform::Rect;

// Gives hints, captions and the extra clipboard line the same look: centred text with no
// background colour, so the button beneath shows through. The text must not be null, because a
// std::string is built from it.
std::shared_ptr<platform::Label> label(Rect frame, const char* text, platform::Font font,
                                       platform::Color color) {
    auto l = std::make_shared<platform::Label>(frame);
    l->setText(std::string(text));
    l->setFont(std::move(font));
    l->setTextColor(color);
    l->setTextAlignment(platform::TextAlignment::Center);
    l->setBackgroundColor(std::nullopt);
    return l;
}

// One content button: a rounded button with its picture and caption over it, and a hint
// line inside it that stretches with it.
struct ContentButton {
    std::shared_ptr<platform::Button> button;
    std::shared_ptr<platform::ImageView> image;
    std::shared_ptr<platform::Label> caption, hint;
};

// Two coordinate systems meet here. The hint is a child of the button, so its frame starts from
// the button's own corner; the picture and caption are children of root, so frame.x() and
// frame.y() are added to theirs. Whoever moves the button later must move the picture and caption
// as well, while the hint follows by itself.
ContentButton contentButton(const std::shared_ptr<platform::View>& root, Rect frame, const char* picture,
                            const char* caption, const char* hint, float captionY, float hintY) {
    ContentButton c;
    c.button = std::make_shared<platform::Button>(platform::ButtonType::RoundedRect, frame);
    c.hint = label({5, hintY, frame.width() - 10, 14}, hint, platform::Font::systemFont(11),
                   platform::Color::gray(0.4f));
    c.hint->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    c.button->addSubview(c.hint);
    c.image = std::make_shared<platform::ImageView>(platform::Image::named(picture));
    // Centres the 64-wide picture across the button: for the frame {15, 80, 140, 130} x is 15 +
    // (140 - 64) / 2 = 53 and y is 80 + 10 = 90.
    c.image->setFrame({frame.x() + (frame.width() - 64) / 2, frame.y() + 10, 64, 64});
    c.caption = label({frame.x() + 5, frame.y() + captionY, frame.width() - 10, 20}, caption,
                      platform::Font::boldSystemFont(17), platform::Color{0.2f, 0.25f, 0.35f, 1});
    // The button goes in first so that the picture and caption, its siblings, lie above it and are
    // not covered.
    root->addSubview(c.button);
    root->addSubview(c.image);
    root->addSubview(c.caption);
    return c;
}

// The home screen's view, laid out for a phone (the screen moves the buttons on a tablet).
void buildHomeView(const std::shared_ptr<RootViewController>& home) {
    auto root = std::make_shared<platform::View>(Rect{0, 0, 320, 367});
    root->setBackgroundColor(platform::Color{0.84f, 0.87f, 0.91f, 1});
    root->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    root->setName("home");
    RootViewController::Outlets o;

    // The table takes the top 70 units of the view and does not scroll; the first row of content
    // buttons starts below it at y = 80.
    o.tableView =
        std::make_shared<platform::TableView>(Rect{0, 0, 320, 70}, platform::TableViewStyle::Grouped);
    o.tableView->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    o.tableView->setScrollEnabled(false);
    o.tableView->setBackgroundColor(std::nullopt);
    o.tableView->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(home));
    o.tableView->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(home));
    root->addSubview(o.tableView);

    auto photos =
        contentButton(root, {15, 80, 140, 130}, "home-photos.png", "Photos", "From your pictures", 78, 108);
    auto contacts = contentButton(root, {165, 80, 140, 130}, "home-contacts.png", "Contacts",
                                  "From your address book", 78, 108);
    auto web = contentButton(root, {15, 220, 140, 130}, "home-web.png", "Web page", "Open and print a page",
                             78, 108);
    // This button carries one more line than the others, so its caption sits higher (74, not 78)
    // and its hint lower (112, not 108). The caption ends at 74 + 20 = 94, the extra line fills 94
    // to 110, and the hint follows at 112.
    auto clip = contentButton(root, {165, 220, 140, 130}, "home-clipboard.png", "Clipboard",
                              "Copy first, then print", 74, 112);
    auto second = label({170, 220 + 94, 130, 16}, "Text or web content", platform::Font::systemFont(13),
                        platform::Color{0.2f, 0.25f, 0.35f, 1});
    root->addSubview(second);

    // Both help buttons are added after the clipboard button so that they lie over it. The word
    // "Help" spans x 250 to 290 and the info icon starts at 288, so the icon is added last and
    // wins the two units they share.
    auto help1 = std::make_shared<platform::Button>(platform::ButtonType::InfoDark, Rect{288, 226, 22, 22});
    auto help2 = std::make_shared<platform::Button>(platform::ButtonType::Custom, Rect{250, 226, 40, 22});
    help2->setTitle(std::string("Help"), platform::ControlStateNormal);
    help2->setFont(platform::Font::systemFont(12));
    help2->setTitleColor(platform::Color{0.2f, 0.35f, 0.6f, 1}, platform::ControlStateNormal);
    root->addSubview(help2);
    root->addSubview(help1);

    o.lPhoto = photos.hint;
    o.lContact = contacts.hint;
    o.lWeb = web.hint;
    o.lClipboard = clip.hint;
    o.btnPhotos = photos.button;
    o.btnPhotosText = photos.caption;
    o.btnPhotosImage = photos.image;
    o.btnContacts = contacts.button;
    o.btnContactsText = contacts.caption;
    o.btnContactsImage = contacts.image;
    o.btnWeb = web.button;
    o.btnWebText = web.caption;
    o.btnWebImage = web.image;
    o.btnClipboard = clip.button;
    o.btnClipboardText = clip.caption;
    o.btnClipboardText2 = second;
    o.btnClipboardImage = clip.image;
    o.btnClipboardHelp1 = help1;
    o.btnClipboardHelp2 = help2;

    // Dereferences the button it is given, so the outlets have to be filled in before the calls
    // below. Both help buttons lead to the same method.
    auto touch = [&](const std::shared_ptr<platform::Button>& b, void (RootViewController::*op)()) {
        b->addTarget(platform::Action(home, op), platform::ControlEventTouchUpInside);
    };
    touch(o.btnPhotos, &RootViewController::btnPhotos_Touched);
    touch(o.btnContacts, &RootViewController::btnContacts_Touched);
    touch(o.btnWeb, &RootViewController::btnWeb_Touched);
    touch(o.btnClipboard, &RootViewController::btnClipboard_Touched);
    touch(o.btnClipboardHelp1, &RootViewController::btnHelp_Touched);
    touch(o.btnClipboardHelp2, &RootViewController::btnHelp_Touched);

    // The outlets are moved away here, so nothing after this line may read o; the targets above
    // had to be attached first.
    home->setOutlets(std::move(o));
    home->setView(root);
}

}  // namespace

// The main interface file: the window, the application delegate, the tab bar
// controller with one navigation controller per tab, and the home screen's view (which
// the home screen loads from here when it first needs it).
void registerMainWindowInterface() {
    platform::InterfaceRegistry::registerInterface(
        MainInterfaceName, [](const std::shared_ptr<platform::Object>& owner) {
            // The home screen is tested first and returns early, so building its view never
            // creates a second window or set of tabs.
            if (auto home = std::dynamic_pointer_cast<RootViewController>(owner)) {
                buildHomeView(home);
                return;
            }
            auto app = std::dynamic_pointer_cast<platform::Application>(owner);
            // An owner that is neither the home screen nor the application is left untouched.
            if (!app) return;
            platform::Size size = app->launchOptions().windowSize;
            auto window = std::make_shared<platform::Window>(platform::Rect{0, 0, size.width, size.height});
            auto delegate = std::make_shared<KestrovaAppDelegate>();
            auto tabs = std::make_shared<RotatingTabBarController>();
            tabs->setDelegate(delegate);

            // Wraps a screen in its own navigation controller, so each tab keeps a separate stack.
            // The screen's title and the tab's caption are set apart because they can differ: the
            // first screen is titled "Kestrova Corvial" while its tab says "Print". The cast gives
            // the list below one common pointer type.
            auto tab = [](std::shared_ptr<platform::ViewController> root, const char* title,
                          const char* tabTitle, const char* icon) {
                root->setTitle(std::string(title));
                auto nav = platform::NavigationController::create(root);
                nav->tabBarItem().title = tabTitle;
                nav->tabBarItem().image = platform::Image::named(icon);
                return std::static_pointer_cast<platform::ViewController>(nav);
            };
            // The order of this list is the order of the tabs: Print, Settings, About.
            tabs->setViewControllers(
                {tab(std::make_shared<RootViewController>(), "Kestrova Corvial", "Print", "tab-print.png"),
                 tab(std::make_shared<SettingsController>(), "Settings", "Settings", "tab-settings.png"),
                 tab(std::make_shared<AboutController>(), "About", "About", "tab-about.png")});

            // The application receives the delegate last, when the delegate already holds its
            // window and tab bar controller.
            delegate->setWindow(window);
            delegate->setTabBarController(tabs);
            app->setDelegate(delegate);
        });
}
