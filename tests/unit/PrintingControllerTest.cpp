/*
 * Drives the printing overlay through its static calls inside a headless app and checks the
 * resulting views. The controller is shared state: setProgress or showText brings it into being,
 * later calls update the same one, and hide drops it, so each test ends with hide to leave nothing
 * for the next. The fixture tests use one default window, while the layout tests build their own
 * app to choose the window size.
 */
#include "PrintingController.h"

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/graphics/Image.h"

using namespace platform;

namespace {

struct PrintingControllerTest : ::testing::Test {
    HeadlessApp app;
    // Runs before the app member is destroyed, so the overlay leaves a window that still exists,
    // even when an assertion ended the test early.
    void TearDown() override { PrintingController::hide(); }
    // Counts how often the overlay's view sits directly in the window, so a second showText that
    // added it again would give 2. Without a controller the answer is 0.
    int overlaysInWindow() {
        auto c = PrintingController::shared();
        auto& subs = app.delegate->window()->subviews();
        return c ? static_cast<int>(std::count(subs.begin(), subs.end(), c->view())) : 0;
    }
};

TEST_F(PrintingControllerTest, StatesAbsentCreatedShown) {
    PrintingController::hide();  // nothing there: harmless
    EXPECT_FALSE(PrintingController::shared());
    PrintingController::setProgress(0.5f);
    // Held past hide() below, so that the old controller can still be examined and compared with
    // its successor.
    auto created = PrintingController::shared();
    ASSERT_TRUE(created);
    // Checked before overlaysInWindow(), which itself calls view().
    EXPECT_FALSE(created->isViewLoaded()) << "progress alone loads nothing";
    EXPECT_EQ(overlaysInWindow(), 0);

    PrintingController::showText("Sending page 1...", "splash-wifi-send.png", false);
    EXPECT_EQ(PrintingController::shared(), created);
    EXPECT_EQ(overlaysInWindow(), 1);
    EXPECT_EQ(app.delegate->window()->subviews().back(), created->view());
    EXPECT_FALSE(created->stopButton()->hidden());
    EXPECT_FALSE(created->activityIndicator()->hidden());
    EXPECT_EQ(created->imageView()->image(), Image::named("splash-wifi-send.png"));
    ASSERT_TRUE(created->imageView()->image()) << "the picture is in Resources";

    PrintingController::setProgress(0.25f);
    EXPECT_FLOAT_EQ(created->progressView()->progress(), 0.25f);
    PrintingController::showText("Printing complete", "splash-wifi-done.png", true);
    EXPECT_EQ(overlaysInWindow(), 1) << "updated in place";
    EXPECT_TRUE(created->stopButton()->hidden());
    EXPECT_TRUE(created->activityIndicator()->hidden());
    EXPECT_EQ(created->label()->text(), "Printing complete");

    PrintingController::hide();
    PrintingController::hide();
    EXPECT_FALSE(PrintingController::shared());
    EXPECT_FALSE(created->view()->superview());
    // The next job starts from nothing.
    PrintingController::showText("Sending page 1...", "splash-inet-send.png", false);
    EXPECT_NE(PrintingController::shared(), created);
    // The old job stopped at 0.25, so 0 shows that no progress carries over.
    EXPECT_FLOAT_EQ(PrintingController::shared()->progressView()->progress(), 0);
}

TEST_F(PrintingControllerTest, StopButtonCallsTheTargetEveryTime) {
    struct Manager : Object {
        int stops = 0;
        void stopButton_Touched() { ++stops; }
    };
    auto manager = std::make_shared<Manager>();
    // Set while no controller exists, so the target cannot depend on one being there.
    PrintingController::setTarget(manager, &Manager::stopButton_Touched);
    PrintingController::showText("Sending page 1...", "splash-wifi-send.png", false);
    auto window = app.delegate->window();
    // Lay out first, because the taps are aimed at the centre of the button's frame.
    window->layoutIfNeeded();
    Rect stop = PrintingController::shared()->stopButton()->frameInWindow();
    window->tap({stop.midX(), stop.midY()});
    window->tap({stop.midX(), stop.midY()});
    EXPECT_EQ(manager->stops, 2);
    PrintingController::hide();
    PrintingController::showText("again", "splash-wifi-send.png", false);  // the target outlives hide
    // Calls the handler directly rather than through a tap, taking the count from 2 to 3.
    PrintingController::shared()->btnStop_Touched();
    EXPECT_EQ(manager->stops, 3);
}

TEST_F(PrintingControllerTest, LabelGrowsWithItsTextUpTo100Points) {
    PrintingController::showText("OK", "splash-wifi-done.png", true);
    auto label = PrintingController::shared()->label();
    Rect start = label->frame();
    EXPECT_EQ(label->frame().height(), 21) << "one short line keeps 21 points";
    EXPECT_EQ(label->numberOfLines(), 1);

    // 40 repeats of 24 characters make 960, far more than fits in 100 points.
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "Check printer error SRD ";
    PrintingController::shared()->setMultilineText(longText);
    float line = label->font().lineHeight();
    EXPECT_LE(label->frame().height(), 100);
    // Together with the limit above, this demands as many whole lines as fit. With a line height
    // of 18, five lines give 90, which is above 82, and a sixth would need 108.
    EXPECT_GT(label->frame().height(), 100 - line);
    EXPECT_EQ(label->numberOfLines(), static_cast<int>(label->frame().height() / line));
    EXPECT_EQ(label->frame().x(), start.x());
    EXPECT_EQ(label->frame().width(), start.width());
    // Empty text must bring the height back down to the one-line minimum, not leave the tall
    // frame.
    PrintingController::shared()->setMultilineText("");
    EXPECT_EQ(label->frame().height(), 21);
}

TEST(PrintingControllerLayoutTest, PanelIsCentredBelowTheStatusBar) {
    struct Case {
        Size window;
        Rect panel;
    };
    // Panel frames are relative to the overlay, which starts 20 points down. For 768 by 1024 the
    // overlay is 1004 high, so x is (768 - 320) / 2 = 224 and y is (1004 - 460) / 2 = 272.
    for (auto c : {Case{{320, 480}, {0, 0, 320, 460}}, Case{{768, 1024}, {224, 272, 320, 460}}}) {
        HeadlessApp app(c.window);
        PrintingController::showText("Sending...", "splash-inet-send.png", false);
        auto pc = PrintingController::shared();
        EXPECT_EQ(pc->view()->frame(), (Rect{0, 20, c.window.width, c.window.height - 20}));
        EXPECT_EQ(pc->contentView()->frame(), c.panel);
        // Must come before the end of the pass, where this window's app is destroyed.
        PrintingController::hide();
    }
}

TEST(PrintingControllerLayoutTest, ATurnedTabletStaysCoveredWithThePanelInTheMiddle) {
    HeadlessApp app({768, 1024});
    PrintingController::showText("Sending...", "splash-wifi-send.png", false);
    auto pc = PrintingController::shared();
    auto window = app.delegate->window();
    // No layout call follows, so the resize alone has to move the overlay and panel.
    window->setSize({1024, 768});
    EXPECT_EQ(pc->view()->frame(), (Rect{0, 20, 1024, 748}));
    // In window coordinates the panel ends at x 672 and y 624, so both points probed below lie
    // outside it and only the surrounding overlay can catch them.
    EXPECT_EQ(pc->contentView()->frame(), (Rect{352, 144, 320, 460}));
    // No screen below takes a touch while the job runs, also at the far edges.
    for (Point p : {Point{1010, 400}, Point{500, 760}})
        EXPECT_TRUE(window->hitTestWindow(p)->isDescendantOf(*pc->view())) << p.x << "," << p.y;
    PrintingController::hide();
}

}  // namespace
