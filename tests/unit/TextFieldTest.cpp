// Text fields under the keyboard: Tab between the fields of a screen, and what an edited
// field shows of a text longer than itself.
#include "platform/ui/TextField.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ui/Renderer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

class Refusing : public TextFieldDelegate {
public:
    bool textFieldShouldBeginEditing(TextField&) override { return false; }
};

std::shared_ptr<TextField> field(View& parent, Rect frame, const char* name) {
    auto f = std::make_shared<TextField>(frame);
    f->setName(name);
    parent.addSubview(f);
    return f;
}

// A form laid out like the address editor (a street row, a row of city, state and ZIP
// inside a cell, a country row), its fields added out of order, with fields a person cannot
// type into; another screen beside it in the same window.
TEST(TextFieldTest, TabGoesThroughTheFieldsOfTheScreenInReadingOrder) {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    window->makeKeyAndVisible();
    auto screen = std::make_shared<ViewController>();
    screen->setView(std::make_shared<View>(Rect{0, 20, 320, 300}));
    window->addSubview(screen->view());
    auto& form = *screen->view();
    auto cell = std::make_shared<View>(Rect{0, 60, 320, 44});
    auto country = field(form, {10, 110, 300, 44}, "country");
    auto zip = field(*cell, {220, 0, 90, 44}, "zip");
    auto street = field(form, {10, 10, 300, 44}, "street");
    auto city = field(*cell, {10, 0, 150, 44}, "city");
    auto state = field(*cell, {160, 0, 60, 44}, "state");
    form.addSubview(cell);
    auto hidden = field(form, {10, 160, 300, 44}, "hidden");
    hidden->setHidden(true);
    auto disabled = field(form, {10, 210, 300, 44}, "disabled");
    disabled->setEnabled(false);
    auto refusing = field(form, {10, 260, 300, 30}, "refusing");
    auto refuses = std::make_shared<Refusing>();
    refusing->setDelegate(refuses);
    auto other = std::make_shared<ViewController>();
    other->setView(std::make_shared<View>(Rect{0, 330, 320, 100}));
    window->addSubview(other->view());
    auto elsewhere = field(*other->view(), {10, 10, 300, 44}, "elsewhere");

    auto focus = [] {
        auto r = Responder::firstResponder();
        return r ? r->name() : std::string("none");
    };
    street->becomeFirstResponder();
    std::vector<std::string> forward, backward;
    for (int i = 0; i < 5; ++i) {
        window->pressTab(false);
        forward.push_back(focus());
    }
    for (int i = 0; i < 5; ++i) {
        window->pressTab(true);
        backward.push_back(focus());
    }
    EXPECT_EQ(forward, (std::vector<std::string>{"city", "state", "zip", "country", "street"}));
    EXPECT_EQ(backward, (std::vector<std::string>{"country", "zip", "state", "city", "street"}));

    // What is typed after Tab goes into the field that took the keyboard.
    street->setText("Main Street 1");
    window->pressTab(false);
    window->typeText("Springfield");
    EXPECT_EQ(street->text(), "Main Street 1");
    EXPECT_EQ(city->text(), "Springfield");

    // Alone on its screen, a field keeps the keyboard.
    elsewhere->becomeFirstResponder();
    window->pressTab(false);
    EXPECT_EQ(focus(), "elsewhere");
    Responder::setFirstResponder(nullptr);
}

// The field's pixels as drawn, at its own size.
std::vector<uint32_t> picture(TextField& f) {
    int w = static_cast<int>(f.bounds().width()), h = static_cast<int>(f.bounds().height());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    Renderer::drawView(cr, f);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    std::vector<uint32_t> pixels;
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * stride);
        for (int x = 0; x < w; ++x) pixels.push_back(row[x] & 0xFFFFFF);
    }
    cairo_surface_destroy(s);
    return pixels;
}

// While the field is being edited, the end of a long text (where typing goes) is what shows:
// the last letter typed changes the picture. A field not being edited shows the start with
// an ellipsis, whatever the text's end.
TEST(TextFieldTest, AnEditedFieldScrollsToTheCaretAndOthersShowTheStart) {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    window->makeKeyAndVisible();
    auto f = field(*window, {10, 40, 150, 31}, "user");
    f->setContentVerticalAlignment(ContentVerticalAlignment::Center);
    const std::string start = "someone.with.a.long.name.at.example.org";
    auto drawnWithEnd = [&](const char* end) {
        f->setText(start + end);
        return picture(*f);
    };
    f->becomeFirstResponder();
    EXPECT_TRUE(drawnWithEnd("W") != drawnWithEnd("I")) << "the last letter typed is out of view";
    Responder::setFirstResponder(nullptr);
    EXPECT_TRUE(drawnWithEnd("W") == drawnWithEnd("I")) << "a field not being edited shows its end";
    auto withStart = picture(*f);
    f->setText("xx" + start);
    EXPECT_TRUE(picture(*f) != withStart) << "the start of the text is not what shows";
}

}  // namespace
