// What the print-flow screens rely on in the view layer: the back button's title, and rounded
// buttons whose title turns grey while disabled, on screen too.
#include <gtest/gtest.h>

#include <cairo.h>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

using namespace platform;

// Each case builds a fresh window and navigation controller, pushes a second screen and reads the
// back button the bar made for it. The last two cases share both titles and differ only in width:
// at 320 the previous title gives way to "Back", at 768 it is shown whole.
TEST(ScreenControlsTest, BackButtonShowsThePreviousTitleOrBack) {
    struct Case {
        const char* what;
        std::optional<std::string> previousTitle;
        std::optional<std::string> backItemTitle;
        std::string shown;
        // The defaults serve the cases that stop after `shown`; only the crowding cases give their
        // own width and pushed title.
        float width = 320;
        std::string title = "Page Range";
    } cases[] = {
        {"a short title", std::string("Preview"), std::nullopt, "Preview"},
        {"a title too wide for the button", std::string("Printing Preferences and Settings"), std::nullopt,
         "Back"},
        {"no title", std::nullopt, std::nullopt, "Back"},
        {"an empty title", std::string(""), std::nullopt, "Back"},
        {"the previous screen's own back item", std::string("Printing Preferences and Settings"),
         std::string("Prefs"), "Prefs"},
        // The title of the pushed screen must stay readable beside it.
        {"a title that would crowd a phone's bar", std::string("Kestrova Corvial"), std::nullopt, "Back", 320,
         "Printers"},
        {"the same on a tablet's wider bar", std::string("Kestrova Corvial"), std::nullopt,
         "Kestrova Corvial", 768, "Printers"},
    };
    for (const auto& c : cases) {
        auto window = std::make_shared<Window>(Rect{0, 0, c.width, 480});
        window->makeKeyWindow();
        auto previous = std::make_shared<ViewController>();
        previous->setTitle(c.previousTitle);
        // The back item belongs to the screen being returned to, so it goes on `previous` and not
        // on `top`. Set before the push, it is in place when the bar lays out the button.
        if (c.backItemTitle)
            previous->navigationItem()->setBackBarButtonItem(
                std::make_shared<BarButtonItem>(c.backItemTitle, BarButtonItemStyle::Bordered, Action()));
        auto nav = NavigationController::create(previous);
        nav->view()->setFrame(window->applicationFrame());
        window->addSubview(nav->view());
        auto top = std::make_shared<ViewController>();
        top->setTitle(c.title);
        // Pushed without animation, so one layout pass is enough before the button is measured and
        // tapped.
        nav->pushViewController(top, false);
        window->layoutIfNeeded();
        auto back = nav->navigationBar()->backButton();
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->currentTitle(), c.shown) << c.what;
        EXPECT_LE(back->frame().width(), 126) << c.what << ": the button keeps to its width";
        // The button sits inside the bar, so its own frame would not do for a tap; the window
        // needs the centre in its own coordinates. The tap must pop `top` and leave `previous`
        // uppermost.
        Rect r = back->frameInWindow();
        window->tap({r.midX(), r.midY()});
        EXPECT_EQ(nav->topViewController(), previous) << c.what;
    }
}

namespace {

// The colour of the darkest pixel inside the button as drawn: its title's ink.
struct Ink {
    int r, g, b;
};
// Draws the button alone on white and keeps the pixel with the smallest sum of red, green and
// blue. The caller's button must fit the 200 by 60 surface, since the scan follows its frame
// without checking the surface's bounds; {10, 10, 130, 36} ends at 140 and 46.
Ink titleInk(Button& button) {
    Rect f = button.frame();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 60);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Moving the origin to the button's place lets the scan below use frame coordinates: for {10,
    // 10, 130, 36} it covers x 22 to 127 and y 18 to 37.
    cairo_translate(cr, f.x(), f.y());
    Renderer::drawView(cr, button);
    // Cairo may still hold back drawing, so the surface is flushed before its memory is read
    // directly.
    cairo_surface_flush(surface);
    Ink darkest{255, 255, 255};
    const auto* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Inside the border, where only the title draws.
    for (int y = static_cast<int>(f.y()) + 8; y < static_cast<int>(f.maxY()) - 8; ++y)
        for (int x = static_cast<int>(f.x()) + 12; x < static_cast<int>(f.maxX()) - 12; ++x) {
            // RGB24 keeps a pixel in a 32-bit word, red in bits 16 to 23, green in 8 to 15 and
            // blue in 0 to 7. Rows are `stride` bytes apart, which may be more than 4 times the
            // width.
            uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
            Ink ink{static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                    static_cast<int>(p & 0xff)};
            if (ink.r + ink.g + ink.b < darkest.r + darkest.g + darkest.b) darkest = ink;
        }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return darkest;
}

}  // namespace

TEST(ScreenControlsTest, RoundedButtonTitleIsGreyWhileDisabled) {
    auto button = std::make_shared<Button>(ButtonType::RoundedRect, Rect{10, 10, 130, 36});
    // Only the normal state gets a title, so the disabled checks below depend on the fallback to
    // it.
    button->setTitle(std::string("Print"), ControlStateNormal);
    Ink enabled = titleInk(*button);
    EXPECT_GT(enabled.b, enabled.r + 40) << "the blue title of an enabled button";
    button->setEnabled(false);
    EXPECT_EQ(button->currentTitle(), "Print") << "the normal title stands for the disabled state";
    EXPECT_EQ(button->currentTitleColor(), Color::gray(0.5f));
    Ink disabled = titleInk(*button);
    // A grey has equal channels, so red and blue may differ only by a little. Half grey is about
    // 128 of 255, well within the 90 to 200 asked for next.
    EXPECT_LT(std::abs(disabled.b - disabled.r), 12) << "grey: no blue left";
    EXPECT_GT(disabled.r, 90) << "lighter than the enabled title";
    EXPECT_LT(disabled.r, 200) << "but still to be read";
    // A colour set for the disabled state is used instead.
    button->setTitleColor(Color{1, 0, 0, 1}, ControlStateDisabled);
    EXPECT_EQ(button->currentTitleColor(), (Color{1, 0, 0, 1}));
}
