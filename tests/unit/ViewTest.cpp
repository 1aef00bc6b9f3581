/*
 * Checks view geometry, layout passes and touch delivery on small trees built in memory, with no
 * display. Each test adds views to a parent, changes a frame, a flag or the bounds origin, and
 * then looks at the resulting frames, counters or hit view. Frames are given in the superview's
 * coordinates, so expected window points are sums over the chain of parents.
 */
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

struct Case {
    unsigned mask;
    Rect expected;  // after the superview grows from 100 x 100 to 200 x 150
};

// The parent grows by 100 across and 50 down, and the flexible parts share that in proportion to
// their old sizes. With both side margins flexible, 10 on the left and 40 on the right, the left
// one gets 100 * 10 / 50 = 20 and x becomes 30. With flexible top and height, y becomes 20 and the
// height 80, which leaves the bottom margin at 50.
TEST(ViewTest, AutoresizingMasksShareTheChange) {
    const Case cases[] = {
        {AutoresizingNone, {10, 10, 50, 40}},
        {AutoresizingFlexibleWidth, {10, 10, 150, 40}},
        {AutoresizingFlexibleLeftMargin, {110, 10, 50, 40}},
        {AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin,
         {10 + 100 * 10.f / 50, 10, 50, 40}},
        {AutoresizingFlexibleHeight | AutoresizingFlexibleTopMargin,
         {10, 10 + 50 * 10.f / 50, 50, 40 + 50 * 40.f / 50}},
        {AutoresizingFlexibleWidth | AutoresizingFlexibleHeight, {10, 10, 150, 90}},
    };
    for (const auto& c : cases) {
        auto parent = std::make_shared<View>(Rect{0, 0, 100, 100});
        auto child = std::make_shared<View>(Rect{10, 10, 50, 40});
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame({0, 0, 200, 150});
        EXPECT_EQ(child->frame(), c.expected) << "mask " << c.mask;
    }
}

TEST(ViewTest, LayoutRunsOnceForMarkedViewsOnly) {
    struct Counting : View {
        int runs = 0;
        void layoutSubviews() override { ++runs; }
    };
    auto root = std::make_shared<Counting>();
    auto child = std::make_shared<Counting>();
    root->addSubview(child);
    root->layoutIfNeeded();
    root->layoutIfNeeded();
    // New views start out marked, so the first pass lays out both, and the second finds nothing to
    // do.
    EXPECT_EQ(root->runs, 1);
    EXPECT_EQ(child->runs, 1);
    child->setFrame({0, 0, 10, 10});  // a new size asks for layout
    root->layoutIfNeeded();
    // The pass starts at the root, skips its own layout and still reaches the marked child.
    EXPECT_EQ(root->runs, 1);
    EXPECT_EQ(child->runs, 2);
}

TEST(ViewTest, TouchesGoToTheFrontmostVisibleControlAndLabelsPassThem) {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    auto panel = std::make_shared<View>(Rect{20, 40, 200, 200});
    window->addSubview(panel);
    auto button = std::make_shared<Button>(ButtonType::RoundedRect, Rect{10, 10, 100, 40});
    panel->addSubview(button);
    auto label = std::make_shared<Label>(Rect{10, 10, 100, 40});  // over the button, but not interactive
    panel->addSubview(label);
    struct Target : Object {
        int hits = 0;
        void touched() { ++hits; }
    };
    auto target = std::make_shared<Target>();
    button->addTarget(Action(target, &Target::touched), ControlEventTouchUpInside);

    // The window point (40, 60) is (20, 20) in the panel, inside both the button and the label in
    // front of it.
    window->tap({40, 60});
    EXPECT_EQ(target->hits, 1);
    window->touchDown({40, 60});
    window->touchUp({300, 400});  // released outside: no action
    EXPECT_EQ(target->hits, 1);
    button->setHidden(true);
    window->tap({40, 60});
    EXPECT_EQ(target->hits, 1);
    // Shown again first, so that being disabled is the only reason left for the next tap to do
    // nothing.
    button->setHidden(false);
    button->setEnabled(false);
    window->tap({40, 60});
    EXPECT_EQ(target->hits, 1);
}

TEST(ViewTest, CoordinatesFollowScrolledBounds) {
    auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
    auto scroller = std::make_shared<View>(Rect{0, 100, 320, 200});
    scroller->setBoundsOrigin({0, 50});
    root->addSubview(scroller);
    auto inner = std::make_shared<View>(Rect{0, 60, 320, 44});
    scroller->addSubview(inner);
    // Going up, y is 5 + 60 = 65 in the scroller; its origin of 50 is taken off and its top of 100
    // added, which gives 115. The hit test goes the other way, from 115 back to 65, within the
    // inner view's 60 to 104.
    EXPECT_EQ(inner->convertToWindow({5, 5}), (Point{5, 115}));
    EXPECT_EQ(root->hitTest({5, 115}), inner);
}

}  // namespace
