/*
 * Renders the home screen and the photo picker without a display, reads the PNG files back and
 * probes single pixels for what must be there. writeScenes() supplies the camera files, tabHome()
 * finds the home controller of the running app, and showFirstAlbum() opens an album and waits for
 * its cells. Scanning and thumbnails finish on the run loop, so the picker is drawn only after a
 * wait.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "PhotoFixtures.h"
#include "Printer.h"
#include "Profile.h"
#include "RootViewController.h"
#include "RunLoopUntil.h"
#include "UiTestSupport.h"
#include "platform/graphics/Image.h"
#include "platform/photos/ImagePicker.h"
#include "platform/photos/PhotoAlbumController.h"
#include "platform/ui/Renderer.h"

namespace pf = photofixtures;

namespace {

// Photo-like pictures: a sky, a sun and hills in colours that differ per photo, stored as a
// camera stores them (some turned, with EXIF orientation).
void writeScenes(const std::string& dir, int count) {
    for (int i = 0; i < count; ++i) {
        // These are upright sizes; every third picture is a portrait. storedFor() hands back the
        // stored size in sw and sh.
        int uw = i % 3 == 0 ? 480 : 640, uh = i % 3 == 0 ? 640 : 480;
        float hue = static_cast<float>(i) / static_cast<float>(count);
        auto scene = [=](int x, int y) -> uint32_t {
            float fx = static_cast<float>(x) / uw, fy = static_cast<float>(y) / uh;
            // The ridge stays between 0.48 and 0.72 of the height, so a strip at the top edge is
            // sky and one at the bottom edge is hill in each picture.
            float hill = 0.6f + 0.12f * std::sin(fx * 6.f + hue * 10.f);
            auto rgb = [](float r, float g, float b) {
                auto c = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.f, 1.f) * 255); };
                return (c(r) << 16) | (c(g) << 8) | c(b);
            };
            float sx = fx - 0.7f, sy = fy - 0.25f;
            // The sun is tested first. Its radius is 0.1 of each side around (0.7, 0.25), so it
            // ends at 0.35 of the height, above the highest ridge.
            if (sx * sx + sy * sy < 0.01f) return rgb(1, 0.85f, 0.3f);
            if (fy > hill) return rgb(0.2f + hue * 0.5f, 0.5f - hue * 0.2f, 0.2f);
            // hue stays below 1, so the sky's blue stays above 0.55 (140 of 255), while a hill's
            // blue is fixed at 0.2 (51). The grid test tells sky from hill by this gap.
            return rgb(0.4f + 0.5f * hue * fy, 0.6f + 0.3f * fy, 0.95f - 0.4f * hue);
        };
        // i = 0, 1, 2, 3 gives the orientations 1, 6, 1, 3, then repeats.
        int code = i % 4 == 1 ? 6 : (i % 4 == 3 ? 3 : 1);
        int sw = 0, sh = 0;
        auto stored = pf::storedFor(code, uw, uh, scene, sw, sh);
        // ASSERT_TRUE leaves only this helper; the calling test runs on with the pictures written
        // so far.
        ASSERT_TRUE(pf::writeJpeg(dir + "/IMG_" + std::to_string(1000 + i) + ".jpg", sw, sh, stored, code, 85,
                                  i % 2 ? 160 : 0));
    }
}

std::shared_ptr<RootViewController> tabHome(HeadlessApp& app) {
    // Relies on the first tab being a navigation controller with the home screen at the bottom of
    // its stack.
    auto nav = std::dynamic_pointer_cast<platform::NavigationController>(
        app.delegate->tabBarController()->viewControllers().front());
    return std::dynamic_pointer_cast<RootViewController>(nav->viewControllers().front());
}

std::shared_ptr<platform::PhotoAlbumController> showFirstAlbum(
    HeadlessApp& app, const std::shared_ptr<platform::ImagePicker>& picker) {
    auto& window = *app.delegate->window();
    // EXPECT is used because ASSERT needs a function that returns void; callers check the returned
    // album instead.
    EXPECT_TRUE(runLoopUntil([&] { return !picker->scanning(); }, 20));
    picker->openAlbum(0);
    auto album = std::dynamic_pointer_cast<platform::PhotoAlbumController>(picker->topViewController());
    if (!album) return nullptr;
    EXPECT_TRUE(runLoopUntil(
        [&] {
            // Laying out at each poll lets cells appear while waiting. Zero thumbnails in flight
            // could also mean that none was requested yet, hence the second condition.
            window.layoutIfNeeded();
            return picker->thumbnailsInFlight() == 0 && album->screenComplete();
        },
        20));
    return album;
}

// The home screen and the picker drawn for review into test-output/; each render is checked
// for the pictures and frames that must be in it.
TEST(PhotoRenderTest, HomeScreenOnAPhoneAndATabletInBothOrientations) {
    struct Case {
        platform::Size size;
        const char* file;
    };
    const Case cases[] = {{{320, 480}, "home-phone.png"},
                          {{768, 1024}, "home-tablet-portrait.png"},
                          {{1024, 768}, "home-tablet-landscape.png"}};
    for (auto& c : cases) {
        HeadlessApp app(c.size);
        auto printer = std::make_shared<Printer>();
        printer->setType(1);
        printer->setTitle(std::string("Kitchen laser"));
        profile->setPrinter(printer);
        auto home = tabHome(app);
        home->refresh();
        std::string path = testOutputFile(c.file);
        ASSERT_TRUE(platform::Renderer::renderToPNG(*app.delegate->window(), path));
        auto shot = platform::Image::fromFile(path);
        ASSERT_TRUE(shot);
        // The photo button's picture: the sun of home-photos.png sits in its upper right.
        platform::Rect f = home->outlets().btnPhotosImage->frameInWindow();
        uint32_t sun = shot->pixel(static_cast<int>(f.x() + 45), static_cast<int>(f.y() + 22));
        EXPECT_TRUE(pf::near(sun, 0xFFD933, 60)) << c.file << " " << std::hex << sun;
    }
}

TEST(PhotoRenderTest, PickerGridOfCameraPhotosInThePhonePickerAndTheTabletPopover) {
    for (platform::Size size : {platform::Size{320, 480}, platform::Size{768, 1024}}) {
        HeadlessApp app(size);
        pf::TempPictures pictures(app.home.path());
        writeScenes(pictures.path(), 22);
        std::filesystem::create_directories(pictures.path() + "/Holidays");
        // The file names repeat IMG_1000 to IMG_1002, which works because they lie in another
        // folder.
        writeScenes(pictures.path() + "/Holidays", 3);
        auto home = tabHome(app);
        app.delegate->window()->layoutIfNeeded();
        home->btnPhotos_Touched();
        auto picker = home->photoPrintStarter()->imgPicker();
        // Only picks the file name: 320 is the phone, 768 the tablet.
        bool phone = size.width < 500;
        std::string name = phone ? "picker-phone" : "picker-tablet-popover";
        ASSERT_TRUE(runLoopUntil([&] { return !picker->scanning(); }, 20));
        // The album list with its covers once they are in.
        runLoopUntil(
            [&] {
                app.delegate->window()->layoutIfNeeded();
                return picker->thumbnailsInFlight() == 0;
            },
            20);
        // The result of the wait above is ignored, so this picture is drawn even when a cover is
        // late.
        ASSERT_TRUE(
            platform::Renderer::renderToPNG(*app.delegate->window(), testOutputFile(name + "-albums.png")));
        auto album = showFirstAlbum(app, picker);
        ASSERT_TRUE(album);
        std::string path = testOutputFile(name + "-grid.png");
        ASSERT_TRUE(platform::Renderer::renderToPNG(*app.delegate->window(), path));
        auto shot = platform::Image::fromFile(path);
        ASSERT_TRUE(shot);
        // Every cell shows a photo's sky at its top and its hills at its bottom: upright.
        for (int i : album->grid()->visibleIndexes()) {
            platform::Rect f = album->grid()->cellAtIndex(i)->frameInWindow();
            // A cell cut off by the grid's lower edge has its bottom probe outside the grid, so it
            // is left out.
            if (f.maxY() > album->grid()->frameInWindow().maxY()) continue;
            uint32_t top = shot->pixel(static_cast<int>(f.x() + 10), static_cast<int>(f.y() + 4));
            uint32_t bottom = shot->pixel(static_cast<int>(f.x() + 10), static_cast<int>(f.maxY() - 4));
            // The low byte is blue. Sky must exceed 128 and hill stay below 96; a photo shown
            // upside down would swap the two.
            EXPECT_GT(top & 0xFF, 0x80u) << name << " cell " << i << " top is blue sky, " << std::hex << top;
            EXPECT_LT(bottom & 0xFF, 0x60u)
                << name << " cell " << i << " bottom is hill, " << std::hex << bottom;
        }
    }
}

}  // namespace
