// Pictures of the printers list, the printer search and its results, the
// settings screen and the driver choice (also while searching) on a phone and
// on a tablet, with several nearby, peer and remote printers, for review in
// build-asan/test-output/. Each render is checked to have come out whole.
#include <cairo.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "DriverController.h"
#include "FavoritesController.h"
#include "FoundPrintersController.h"
#include "PrinterCell.h"
#include "PrinterSearchController.h"
#include "Profile.h"
#include "SettingsController.h"
#include "UiTestSupport.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"

using namespace platform;

namespace {

// Builds a printer for the pictures. A nearby one also gets a driver, which its second line needs
// when the description is left out.
std::shared_ptr<Printer> printer(int kind, const std::string& id, const std::string& title,
                                 bool online = true, std::optional<std::string> description = std::nullopt,
                                 bool generic = false) {
    auto p = std::make_shared<Printer>();
    p->setType(kind);
    p->setPublicId(id);
    p->setTitle(title);
    p->setOnline(online);
    p->setDescription(std::move(description));
    p->setGeneric(generic);
    if (kind == Printer::WiFi) p->setDriver(Printer::composeDriver(1, "pcl-ljet4", "HP LaserJet 4"));
    return p;
}

// Fills the shared profile so that one list shows the main variants: nearby printers with and
// without the generic badge, a peer, and remote printers both online and offline. The order mixes
// the kinds on purpose of the grouping, and the current printer is a remote one, so the check mark
// falls in the second group.
void fillProfile() {
    auto person = std::make_shared<Person>();
    person->setProperty(Person::Login, std::string("ann@example.org"));
    profile->setPerson(person);
    auto office = printer(Printer::WiFi, "n1", "Office LaserJet 4250");
    auto hall = printer(Printer::WiFi, "n2", "Hall Stylus Photo R2400", true, std::nullopt, true);
    auto peer = printer(Printer::Ptp, "p1", "Studio Color 3000", true, std::string("Shared by Mac mini"));
    auto home = printer(Printer::Inet, "r1", "Home DeskJet 990C", true, std::string("Ann Example"));
    auto library = printer(Printer::Inet, "r2", "Library Phaser 8560", false, std::string("City Library"));
    profile->setPrinters({office, home, hall, peer, library});
    profile->setPrinter(home);
}

struct Render {
    Size size;
    const char* device;
};

class PrintersRenderTest : public ::testing::TestWithParam<Render> {};

// Lays the window out, writes it to a file such as printers-phone.png and reads that file back to
// compare its size with the window's. A failed assertion returns from this helper alone, so the
// calling test goes on to its next screen.
void save(HeadlessApp& app, const std::string& name, const char* device) {
    auto window = app.delegate->window();
    window->layoutIfNeeded();
    std::string path = testOutputFile(fmt::format("{}-{}.png", name, device));
    ASSERT_TRUE(Renderer::renderToPNG(*window, path)) << path;
    auto image = Image::fromFile(path);
    ASSERT_TRUE(image) << path;
    EXPECT_EQ(image->size(), window->frame().size) << path;
}

// Walks one app through the screens in sequence, so the state builds up: the list and its editing
// mode, the search form, its results, then the settings tab and the driver choice. Moving a step
// changes what the later pictures show.
TEST_P(PrintersRenderTest, EveryScreen) {
    HeadlessApp app(GetParam().size);
    PrinterCell::setWiFiState([] { return true; });
    fillProfile();
    auto window = app.delegate->window();
    auto nav = std::dynamic_pointer_cast<NavigationController>(
        app.delegate->tabBarController()->viewControllers()[0]);

    auto favorites = std::make_shared<FavoritesController>();
    nav->pushViewController(favorites, false);
    save(app, "printers", GetParam().device);
    favorites->btnEdit_Touched();
    // Section 1 holds the remote printers in profile order, home and then library, so this opens
    // the delete control of the offline library printer.
    favorites->tableView()->tapEditingControl({1, 1});
    save(app, "printers-editing", GetParam().device);
    favorites->btnDone_Touched();

    favorites->findInetPrinters();
    auto search = std::dynamic_pointer_cast<PrinterSearchController>(nav->topViewController());
    ASSERT_TRUE(search);
    window->layoutIfNeeded();
    // The keyword field takes the focus when the screen appears, and the text typed next goes to
    // whatever has the focus.
    search->viewDidAppear(false);
    window->typeText("library");
    save(app, "printer-search", GetParam().device);

    std::vector<std::shared_ptr<Printer>> found;
    // The printers at i = 2 and i = 5 are offline. Titles count from 1, so the picture shows
    // "Library printer 3" and "Library printer 6" that way.
    for (int i = 0; i < 6; ++i)
        found.push_back(printer(Printer::Inet, fmt::format("f{}", i),
                                fmt::format("Library printer {}", i + 1), i % 3 != 2,
                                fmt::format("City Library, floor {}", i)));
    // Hands the answer straight to the form's callback, so the picture does not depend on a reply
    // from the service.
    search->searchPrintersRequestFinished(found);
    save(app, "found-printers", GetParam().device);
    nav->popToRootViewControllerAnimated(false);

    // Set before the settings are drawn, so that their driver row has a manual choice to show.
    profile->setManualDriver(Printer::composeDriver(0, "escp2-r2400", "Epson Stylus Photo R2400"));
    app.delegate->tabBarController()->setSelectedIndex(1);
    save(app, "settings", GetParam().device);
    auto settingsNav = std::dynamic_pointer_cast<NavigationController>(
        app.delegate->tabBarController()->viewControllers()[1]);
    auto driver = std::make_shared<DriverController>();
    settingsNav->pushViewController(driver, false);
    save(app, "driver", GetParam().device);
    // Taps are given in window coordinates, so the bar's frame is taken in the window and not in
    // its parent view.
    Rect bar = driver->searchBar()->frameInWindow();
    window->tap({bar.midX(), bar.midY()});
    save(app, "driver-search-begun", GetParam().device);
    window->typeText("Stylus");
    save(app, "driver-search", GetParam().device);
    // This adds to the text already in the bar, making the search "Stylus no such".
    window->typeText(" no such");
    save(app, "driver-search-none", GetParam().device);
    PrinterCell::setWiFiState(nullptr);
}

// A printer's name in any script, or very long, is drawn: its row shows ink where the
// name goes. (A line with glyphs from a fallback font is taller than the font says,
// and once came out blank.)
TEST(PrinterRowText, NamesInAnyScriptAreDrawn) {
    HeadlessApp app;
    auto source = std::make_shared<CellTable>();
    const std::string names[] = {"Office LaserJet", "Ünïcødé Drucker", "✓ Checked",           "打印机",
                                 "😀 Smile",         "\u202Eevil",      std::string(5000, 'W')};
    for (auto& name : names) {
        // Cuts the trace to 20 bytes, which keeps the 5000-letter name out of the failure
        // messages.
        SCOPED_TRACE(name.substr(0, 20));
        auto cell = std::make_shared<PrinterCell>();
        cell->setPrinter(printer(Printer::Inet, "x", name, true, std::string("Ørsted Ćwikła 山田")));
        auto table = layOutCell(source, cell, 320, TableViewStyle::Plain);
        cell->layoutIfNeeded();
        // The surface is one row: the 320 points the cell was laid out with, by its height of 48.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 320, 48);
        cairo_t* cr = cairo_create(surface);
        Renderer::drawView(cr, *cell);
        cairo_destroy(cr);
        // Cairo may still hold back drawing, so it is flushed before the pixels are read directly.
        cairo_surface_flush(surface);
        Image image(surface);
        // Counts the dark pixels inside a label. The label's frame is in window coordinates while
        // the surface starts at the cell's corner, so the cell's origin is subtracted first. The
        // right edge is capped at 320 to stay within the surface, and a pixel counts when its low
        // byte is below 128.
        auto inkIn = [&](const Label& label) {
            Rect r = label.frameInWindow();
            Point o = cell->convertToWindow({0, 0});
            int dark = 0;
            for (int y = static_cast<int>(r.y() - o.y); y < static_cast<int>(r.maxY() - o.y); ++y)
                for (int x = static_cast<int>(r.x() - o.x);
                     x < std::min(320, static_cast<int>(r.maxX() - o.x)); ++x)
                    if ((image.pixel(x, y) & 0xFF) < 0x80) ++dark;
            return dark;
        };
        // A label that came out blank on the light row would count about none, while even a short
        // text has well over 20 dark pixels.
        EXPECT_GT(inkIn(*cell->lName()), 20);
        EXPECT_GT(inkIn(*cell->lOwner()), 20);
    }
}

// The device name becomes part of both the test name and the file names. GoogleTest accepts only
// letters, digits and underscores there, and the names must differ from one another.
INSTANTIATE_TEST_SUITE_P(Devices, PrintersRenderTest,
                         ::testing::Values(Render{{320, 480}, "phone"}, Render{{768, 1024}, "tablet"}),
                         [](const auto& info) { return std::string(info.param.device); });

}  // namespace
