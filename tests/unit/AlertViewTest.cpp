// Alert views with a delegate and several buttons: which index the delegate
// hears for each button, in which order, and that the buttons fit the panel.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Renderer.h"

using namespace platform;

namespace {

// Both callbacks write to one list, so a test can check their order as well as their arguments. A
// click entry also records whether the alert was still visible at that moment, as in "clicked
// Remove 1 gone".
struct Listener : Object, AlertViewDelegate {
    std::vector<std::string> calls;
    void clickedButtonAtIndex(AlertView& a, int i) override {
        calls.push_back("clicked " + a.buttonTitleAtIndex(i) + " " + std::to_string(i) +
                        (a.visible() ? " shown" : " gone"));
    }
    void didDismissWithButtonIndex(AlertView&, int i) override {
        calls.push_back("dismissed " + std::to_string(i));
    }
};

TEST(AlertViewTest, EveryButtonReportsItsIndexToTheDelegate) {
    struct Case {
        const char* what;
        std::optional<std::string> cancel;
        std::vector<std::string> others;
        Size window;
    } cases[] = {
        {"cancel and one other, phone", "Cancel", {"Remove"}, {320, 480}},
        {"cancel and two others, phone", "Cancel", {"Keep", "Remove"}, {320, 480}},
        {"no cancel, three others, tablet", std::nullopt, {"One", "Two", "Three"}, {768, 1024}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessApp app(c.window);
        auto window = app.delegate->window();
        int n = static_cast<int>(c.others.size()) + (c.cancel ? 1 : 0);
        // A tap takes the alert down, so each button gets a fresh alert and listener.
        for (int pick = 0; pick < n; ++pick) {
            auto listener = std::make_shared<Listener>();
            auto alert = std::make_shared<AlertView>(std::string("Remove printer"),
                                                     std::string("The printer leaves your favourites."),
                                                     listener, c.cancel, c.others);
            // A cancel button takes index 0 and moves the others up by one; without it the index
            // is -1 and the others start at 0.
            EXPECT_EQ(alert->cancelButtonIndex(), c.cancel ? 0 : -1);
            alert->show();
            // Frames are read below, so the layout has to be done first.
            window->layoutIfNeeded();
            ASSERT_EQ(alert->numberOfButtons(), n);
            // Every button lies inside the panel and no two overlap.
            Rect panel = alert->panel()->frameInWindow();
            for (int i = 0; i < n; ++i) {
                Rect r = alert->buttonAtIndex(i)->frameInWindow();
                // The far corner is tested one unit inside, so a button flush with the panel's
                // right or bottom edge still counts as contained.
                EXPECT_TRUE(panel.contains({r.x(), r.y()}) && panel.contains({r.maxX() - 1, r.maxY() - 1}))
                    << i;
                for (int j = 0; j < i; ++j)
                    EXPECT_TRUE(r.intersection(alert->buttonAtIndex(j)->frameInWindow()).isEmpty()) << i << j;
            }
            // One picture per case, drawn before the tap removes the alert. Button count and
            // device keep the names apart: 2 on the phone, 3 on the phone, 3 on the tablet.
            if (pick == 0) {
                EXPECT_TRUE(Renderer::renderToPNG(
                    *window, testOutputFile("alert-" + std::to_string(n) + "-buttons-" +
                                            (c.window.width < 500 ? "phone" : "tablet") + ".png")));
            }
            Rect r = alert->buttonAtIndex(pick)->frameInWindow();
            window->tap({r.midX(), r.midY()});
            // With a cancel button, pick 2 of Cancel, Keep, Remove reads others[1], "Remove";
            // without one, pick 0 reads others[0].
            std::string title = pick == 0 && c.cancel ? *c.cancel : c.others[pick - (c.cancel ? 1 : 0)];
            EXPECT_EQ(listener->calls,
                      (std::vector<std::string>{"clicked " + title + " " + std::to_string(pick) + " gone",
                                                "dismissed " + std::to_string(pick)}));
            // The list of shown alerts is shared by the whole class, so one left here would still
            // be there in the next round.
            EXPECT_TRUE(AlertView::shownAlerts().empty());
        }
    }
}

}  // namespace
