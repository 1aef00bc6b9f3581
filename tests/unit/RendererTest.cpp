// Pictures of the window for review, written under the build tree
// (test-output/); the checks make sure the drawing reached the file.
#include "platform/ui/Renderer.h"

#include <cairo.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "CheckboxCell.h"
#include "DetailCell.h"
#include "EditableCell.h"
#include "EditableCityCell.h"
#include "LongText.h"
#include "PrintingController.h"
#include "UiTestSupport.h"
#include "platform/graphics/Context.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextView.h"

using namespace platform;

namespace {

// The colour of one pixel of a PNG as 0xRRGGBB.
uint32_t pixelAt(const std::string& path, int x, int y, int* w = nullptr, int* h = nullptr) {
    // Cairo hands back an error surface rather than null when the PNG cannot be read. The result
    // is then 0 and w and h keep the caller's values, but the surface still has to be destroyed.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    uint32_t value = 0;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        // Cairo requires a flush before the pixel memory is read directly.
        cairo_surface_flush(s);
        if (w) *w = cairo_image_surface_get_width(s);
        if (h) *h = cairo_image_surface_get_height(s);
        // The stride counts bytes, so the row offset is added to the byte pointer before the cast
        // to 32-bit pixels. The mask drops the top byte, which is not colour. x and y must lie
        // inside the picture.
        auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
        value = reinterpret_cast<uint32_t*>(row)[x] & 0xFFFFFF;
    }
    cairo_surface_destroy(s);
    return value;
}

// w and h start at 0, so a picture that failed to load is caught by the size checks.
void expectWindowPicture(const std::string& path, Size size) {
    int w = 0, h = 0;
    // Two pixels above the bottom edge: y is 478 for a 480 high window. Only the lowest byte,
    // blue, is compared here and for the navigation bar.
    uint32_t tabBar = pixelAt(path, 2, static_cast<int>(size.height) - 2, &w, &h);
    EXPECT_EQ(w, size.width);
    EXPECT_EQ(h, size.height);
    EXPECT_LT(tabBar & 0xFF, 0x40) << "the dark tab bar at the bottom";
    uint32_t navBar = pixelAt(path, 2, 40);
    EXPECT_GT(navBar & 0xFF, 0x60) << "the blue-grey navigation bar";
}

TEST(RendererTest, WindowWithTabBarOnPhoneAndTablet) {
    for (Size size : {Size{320, 480}, Size{768, 1024}}) {
        HeadlessApp app(size);
        std::string path = testOutputFile(fmt::format("window-{}x{}.png", size.width, size.height));
        // ASSERT leaves the test at once, so no pixels are read from a picture that was not
        // written.
        ASSERT_TRUE(Renderer::renderToPNG(*app.delegate->window(), path));
        expectWindowPicture(path, size);
    }
}

// Samples the same pixel as the plain window test but with the limit 0x20 instead of 0x40: a bar
// with blue 0x30 passes there and fails here, so the bar alone is not enough.
TEST(RendererTest, ProgressOverlayOnPhoneAndTablet) {
    for (Size size : {Size{320, 480}, Size{768, 1024}}) {
        HeadlessApp app(size);
        PrintingController::showText("Sending page 2 of 5 to Office LaserJet...", "splash-wifi-send.png",
                                     false);
        PrintingController::setProgress(0.4f);
        std::string path = testOutputFile(fmt::format("overlay-{}x{}.png", size.width, size.height));
        ASSERT_TRUE(Renderer::renderToPNG(*app.delegate->window(), path));
        // Dark cover over the tab bar.
        EXPECT_LT(pixelAt(path, 2, static_cast<int>(size.height) - 2) & 0xFF, 0x20);
        // Called while this size's app still exists, before the next pass builds another.
        PrintingController::hide();
    }
}

// Serves a table from cells built in advance: the outer index of rows is the section, the inner
// one the row. The same cell object is returned on every request, so a test can keep its own
// pointers to the cells.
class FormScreen : public TableViewController {
public:
    FormScreen() : TableViewController(TableViewStyle::Grouped) {}
    std::vector<std::vector<std::shared_ptr<TableViewCell>>> rows;
    int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(rows.size()); }
    int numberOfRowsInSection(TableView&, int s) override { return static_cast<int>(rows[s].size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath p) override {
        // No range check: the path has to stay within the counts reported by the two methods
        // above.
        return rows[p.section][p.row];
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, int s) override {
        return s == 0 ? std::optional<std::string>("Account") : std::optional<std::string>("Search");
    }
    std::optional<std::string> titleForFooterInSection(TableView&, int s) override {
        return s == 1 ? std::optional<std::string>("Only printers that are online now") : std::nullopt;
    }
};

TEST(RendererTest, GroupedTableOfFormCells) {
    HeadlessApp app;
    auto screen = std::make_shared<FormScreen>();
    screen->setTitle(std::string("Form"));
    auto email = std::make_shared<EditableCell>();
    email->placeholderLabel()->setText(std::string("Email"));
    email->placeholderLabel()->setFrame({0, 0, 80, 44});
    email->textField()->setPlaceholder(std::string("(required)"));
    auto password = std::make_shared<EditableCell>();
    password->placeholderLabel()->setText(std::string("Password"));
    password->placeholderLabel()->setFrame({0, 0, 80, 44});
    password->textField()->setSecureTextEntry(true);
    password->textField()->setText("secret");
    auto city = std::make_shared<EditableCityCell>();
    city->txtCity()->setText("Springfield");
    city->txtState()->setText("IL");
    city->txtZip()->setText("62701");
    auto detail = std::make_shared<DetailCell>();
    detail->setHeaderWidth(90);
    detail->Header()->setText(std::string("Name"));
    detail->Content()->setText(std::string("Anna Example"));
    auto online = std::make_shared<CheckboxCell>();
    online->textLabel()->setText(std::string("Online printers only"));
    online->checkbox()->setOn(true);
    auto more = std::make_shared<TableViewCell>(TableViewCellStyle::Value1);
    more->textLabel()->setText(std::string("Paper"));
    more->detailTextLabel()->setText(std::string("A4"));
    more->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    // Row {0, 2}, sampled below, is therefore the detail cell.
    screen->rows = {{email, password, detail}, {city, online, more}};
    auto nav = std::dynamic_pointer_cast<NavigationController>(
        app.delegate->tabBarController()->viewControllers()[0]);
    nav->pushViewController(screen, false);
    email->textField()->becomeFirstResponder();
    std::string path = testOutputFile("form-cells.png");
    ASSERT_TRUE(Renderer::renderToPNG(*app.delegate->window(), path));
    // A white row at the left edge of the first group, pinstripes outside it.
    Rect row = screen->tableView()->rectForRowAtIndexPath({0, 2});
    // The table works in its own coordinates while the picture covers the whole window, so each
    // point is converted first. The middle of the row keeps the sample away from the separator
    // lines.
    Point inside = screen->tableView()->convertToWindow({15, row.midY()});
    EXPECT_EQ(pixelAt(path, static_cast<int>(inside.x), static_cast<int>(inside.y)), 0xFFFFFFu);
    Point outside = screen->tableView()->convertToWindow({4, row.midY()});
    EXPECT_NE(pixelAt(path, static_cast<int>(outside.x), static_cast<int>(outside.y)), 0xFFFFFFu);
}

}  // namespace

// A long text view draws only the lines in view; at any scroll offset the picture is that of
// the whole text drawn at that offset, and the scroll stops where the whole text ends.
TEST(RendererTest, ALongTextViewShowsWhatTheWholeTextWould) {
    const std::string text = LongText::licence(30000);
    const Size size{320, 416};
    TextView view({0, 0, size.width, size.height});
    view.setFont(Font::named("Arial", 18));
    view.setText(text);
    view.setEditable(false);
    // Draws on a new surface and returns a copy of its bytes, so two drawings compare with ==. At
    // 320 by 416 with four bytes a pixel that is 1280 * 416 = 532480 bytes. The copy must be made
    // before the surface is destroyed.
    auto picture = [&](const std::function<void(cairo_t*)>& draw) {
        cairo_surface_t* s =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(size.width), int(size.height));
        cairo_t* cr = cairo_create(s);
        draw(cr);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        auto* data = cairo_image_surface_get_data(s);
        std::vector<uint8_t> pixels(data, data + cairo_image_surface_get_stride(s) * int(size.height));
        cairo_surface_destroy(s);
        return pixels;
    };
    // The reference: the entire text in a single call, moved up by the scroll offset. At offset
    // 100 it starts at y = 8 - 100 = -92. The offset is read when the lambda runs, so it serves
    // every scroll position below.
    auto whole = [&](cairo_t* cr) {
        Context ctx(cr);
        ctx.setFillColor(Color::white());
        ctx.fillRect({0, 0, size.width, size.height});
        ctx.clip({0, 0, size.width, size.height});
        ctx.setFillColor(Color::black());
        ctx.drawText(text, {8, 8 - view.scrollOffset(), size.width - 16, 1e6f}, view.font());
    };
    auto shown = [&](cairo_t* cr) { Renderer::drawView(cr, view); };
    EXPECT_EQ(picture(shown), picture(whole)) << "at the top";
    // Forty steps of 97 make 3880 if each is taken in full; the check after it ensures the
    // comparison happens well inside the text.
    for (int i = 0; i < 40; ++i) view.scrollWheel(97);
    ASSERT_GT(view.scrollOffset(), 3000);
    EXPECT_EQ(picture(shown), picture(whole)) << "at " << view.scrollOffset();

    // scrollWheel reports whether the offset moved, so the empty loop ends once the view can go no
    // further.
    while (view.scrollWheel(5000)) {
    }
    // The width must equal the one used for drawing, 320 - 16 = 304, or the lines would wrap
    // differently. The added 16 is the 8 point inset above and below; a content height of 5000
    // would give a last offset of 5000 - 416 = 4584.
    float content = view.font().measureWrapped(text, {size.width - 16, 1e7f}).height + 16;
    EXPECT_EQ(view.scrollOffset(), content - size.height);
    EXPECT_EQ(picture(shown), picture(whole)) << "at the end";
    // A step far past the top still counts as movement and stops at exactly 0; a further step up
    // from there reports none.
    EXPECT_TRUE(view.scrollWheel(-1e6f));
    EXPECT_EQ(view.scrollOffset(), 0);
    EXPECT_FALSE(view.scrollWheel(-1));
}
