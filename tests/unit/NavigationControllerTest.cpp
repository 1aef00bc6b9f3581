/*
 * Tests the navigation and tab bar controllers in a bare window, without the application around
 * them. The fixture puts a navigation controller with screen A at its root into the window, and
 * the tests push, pop and present B and C on top. The screens write their loading and appearance
 * calls to a shared log, which shows the order of events, while the view tree shows which screen
 * is really attached. Bars are brought up to date by layout, so tests lay out the window before
 * they read or tap a button.
 */
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

// A screen that logs its appearance calls.
class Screen : public ViewController {
public:
    // The log is only borrowed and must outlive the screen. The title is set because the
    // navigation bar shows it, and the back button of the next screen does too.
    explicit Screen(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {
        setTitle(name_);
    }
    void viewDidLoad() override { log_->push_back(name_ + " load"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + " appear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + " disappear"); }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

// The order of members matters: log comes first because the screens take its address, and a comes
// before nav, which is built around it. Destruction runs the other way, so the log outlives the
// fixture's own hold on the screens.
struct NavigationControllerTest : ::testing::Test {
    std::vector<std::string> log;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    std::shared_ptr<Screen> a = std::make_shared<Screen>("A", &log), b = std::make_shared<Screen>("B", &log),
                            c = std::make_shared<Screen>("C", &log);
    std::shared_ptr<NavigationController> nav = NavigationController::create(a);

    void SetUp() override {
        window->makeKeyWindow();
        nav->view()->setFrame(window->applicationFrame());
        window->addSubview(nav->view());
        // Putting A on screen leaves entries of its own, so they are dropped and each test starts
        // with an empty log.
        log.clear();
    }
};

TEST_F(NavigationControllerTest, PushAndPopSwapViewsAndCallAppearance) {
    nav->pushViewController(b, true);
    // B's view is loaded only when it is pushed, and the incoming screen hears of the change
    // before the outgoing one.
    EXPECT_EQ(log, (std::vector<std::string>{"B load", "B appear", "A disappear"}));
    EXPECT_EQ(b->navigationController(), nav);
    EXPECT_EQ(b->parentViewController(), nav);
    EXPECT_EQ(b->view()->superview(), nav->view());
    // The bar takes the top 44 points of the 460 high area, which leaves 416.
    EXPECT_EQ(b->view()->frame(), (Rect{0, 44, 320, 416}));
    EXPECT_FALSE(a->view()->window());

    log.clear();
    EXPECT_EQ(nav->popViewControllerAnimated(true), b);
    // B keeps its loaded view, so going back logs no second load, and again the screen coming in
    // is called first.
    EXPECT_EQ(log, (std::vector<std::string>{"A appear", "B disappear"}));
    EXPECT_FALSE(b->navigationController());
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr) << "the root stays";
}

TEST_F(NavigationControllerTest, PopToRootAndToAController) {
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    auto popped = nav->popToViewController(b, false);
    // The target itself stays; only the screens above it are returned.
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{c}));
    nav->pushViewController(c, false);
    popped = nav->popToRootViewControllerAnimated(false);
    // The popped screens come back in stack order from the bottom up, so B stands before C
    // although C was on top.
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{b, c}));
    EXPECT_EQ(nav->topViewController(), a);
    // With only the root left there is nothing to pop, which gives an empty list rather than an
    // error.
    EXPECT_TRUE(nav->popToRootViewControllerAnimated(false).empty());
}

TEST_F(NavigationControllerTest, BackButtonShowsThePreviousTitleAndPops) {
    nav->pushViewController(b, false);
    // The bar takes up the pushed screen during layout, so its title and back button are read
    // after this.
    window->layoutIfNeeded();
    auto bar = nav->navigationBar();
    EXPECT_EQ(bar->shownTitle(), "B");
    ASSERT_TRUE(bar->backButton());
    EXPECT_EQ(bar->backButton()->currentTitle(), "A");
    Rect back = bar->backButton()->frameInWindow();
    window->tap({back.midX(), back.midY()});
    EXPECT_EQ(nav->topViewController(), a);
    window->layoutIfNeeded();
    // The root has no screen to go back to, so the button must be gone after the next layout.
    EXPECT_FALSE(bar->backButton());
}

TEST_F(NavigationControllerTest, BarButtonsFollowTheirItems) {
    struct Target : Object {
        int taps = 0;
        void tapped() { ++taps; }
    };
    auto target = std::make_shared<Target>();
    auto item = std::make_shared<BarButtonItem>(std::string("Edit"), BarButtonItemStyle::Bordered,
                                                Action(target, &Target::tapped));
    // The item is set after A is already shown, so the bar has to pick up a later change at the
    // next layout.
    a->navigationItem()->setRightBarButtonItem(item);
    window->layoutIfNeeded();
    auto button = nav->navigationBar()->rightButton();
    ASSERT_TRUE(button);
    Rect r = button->frameInWindow();
    window->tap({r.midX(), r.midY()});
    EXPECT_EQ(target->taps, 1);
    item->setTitle(std::string("Done"));
    window->layoutIfNeeded();
    // The button is asked for again rather than reused, since the bar may show the new title on a
    // different one.
    EXPECT_EQ(nav->navigationBar()->rightButton()->currentTitle(), "Done");
    item->setEnabled(false);
    window->layoutIfNeeded();
    r = nav->navigationBar()->rightButton()->frameInWindow();
    window->tap({r.midX(), r.midY()});
    // The tap on the disabled button must not be counted, so the number stays at 1 from the first
    // tap.
    EXPECT_EQ(target->taps, 1);
}

// A real click is a press and a release with frames drawn between them (the
// pressed button shows highlighted): the bar buttons must still be the ones
// under the pointer when it is released.
TEST_F(NavigationControllerTest, BarButtonsAnswerAClickWithFramesBetweenPressAndRelease) {
    struct Target : Object {
        int taps = 0;
        void tapped() { ++taps; }
    };
    auto target = std::make_shared<Target>();
    // B offers a left button and C a right one, so with C on top the right button is C's, and the
    // left one appears only after going back to B. Both count on the same target.
    b->navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        std::string("Print"), BarButtonItemStyle::Bordered, Action(target, &Target::tapped)));
    c->navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        std::string("Cancel"), BarButtonItemStyle::Bordered, Action(target, &Target::tapped)));
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    auto bar = nav->navigationBar();
    auto click = [&](const std::shared_ptr<Button>& button) {
        // This assertion leaves only the lambda; the test itself goes on.
        ASSERT_TRUE(button);
        Rect r = button->frameInWindow();
        window->touchDown({r.midX(), r.midY()});
        // The three layouts stand for frames drawn while the button is held down.
        for (int frame = 0; frame < 3; ++frame) window->layoutIfNeeded();
        window->touchUp({r.midX(), r.midY()});
    };
    window->layoutIfNeeded();
    click(bar->rightButton());
    EXPECT_EQ(target->taps, 1) << "right button";
    click(bar->backButton());
    EXPECT_EQ(nav->topViewController(), b) << "back button";
    // Going back changed the top screen, so the bar needs a layout before B's left button can be
    // found.
    window->layoutIfNeeded();
    click(bar->leftButton());
    // One click came from the right button and one from the left. The back button adds nothing
    // here, since it pops instead of calling the target.
    EXPECT_EQ(target->taps, 2) << "left button";
}

TEST_F(NavigationControllerTest, ModalScreensStackAndDismissFromTheTop) {
    // B is the root of m1, so b->parentViewController() leads to m1 further down.
    auto m1 = NavigationController::create(b);
    a->presentModalViewController(m1, true);
    EXPECT_EQ(a->modalViewController(), m1);
    EXPECT_EQ(m1->view()->superview(), window);
    EXPECT_FALSE(nav->view()->window()) << "the covered screen leaves the window";
    m1->presentModalViewController(c, true);
    EXPECT_EQ(c->parentViewController(), m1);
    EXPECT_EQ(c->view()->superview(), window);
    // Dismissing from the bottom closes every screen above it.
    a->dismissModalViewControllerAnimated(true);
    EXPECT_FALSE(a->modalViewController());
    EXPECT_FALSE(m1->modalViewController());
    EXPECT_EQ(nav->view()->superview(), window);
    EXPECT_FALSE(c->view()->window());
    // Only the view of nav is left in the window, so neither modal view stayed behind.
    EXPECT_EQ(window->subviews().size(), 1u);
    // A screen that presents none hands the dismissal to its presenter: the
    // navigation controller around a modal screen closes itself.
    a->presentModalViewController(m1, true);
    // m1 has no modal screen of its own at this point, so the request passes to a, which presented
    // it.
    b->parentViewController()->dismissModalViewControllerAnimated(true);
    EXPECT_FALSE(a->modalViewController());
    EXPECT_EQ(nav->view()->superview(), window);
}

TEST(TabBarControllerTest, UserSelectionAsksTheDelegateCodeSelectionDoesNot) {
    // Counts the questions and gives a set answer, so the test can tell being asked from being
    // obeyed.
    struct Delegate : TabBarControllerDelegate, Object {
        int asked = 0;
        bool answer = true;
        bool shouldSelectViewController(TabBarController&, const std::shared_ptr<ViewController>&) override {
            ++asked;
            return answer;
        }
    };
    auto tabs = std::make_shared<TabBarController>();
    auto d = std::make_shared<Delegate>();
    tabs->setDelegate(d);
    auto one = std::make_shared<ViewController>(), two = std::make_shared<ViewController>();
    tabs->setViewControllers({one, two});
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    tabs->view()->setFrame(window->applicationFrame());
    window->addSubview(tabs->view());
    window->layoutIfNeeded();
    Rect second = tabs->tabBar()->rectForTab(1);
    // One point serves for both taps, so only the delegate's answer differs between them.
    Point p = tabs->tabBar()->convertToWindow({second.midX(), second.midY()});
    d->answer = false;
    window->tap(p);
    EXPECT_EQ(d->asked, 1);
    // The delegate was asked and said no, so the first tab stays selected.
    EXPECT_EQ(tabs->selectedIndex(), 0);
    d->answer = true;
    window->tap(p);
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(two->view()->superview(), tabs->view());
    EXPECT_FALSE(one->view()->window());
    tabs->setSelectedIndex(0);
    // The count is still 2, one for each tap, so selecting from code did not ask.
    EXPECT_EQ(d->asked, 2);
}

}  // namespace
