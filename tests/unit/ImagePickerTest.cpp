/*
 * Drives photo picking end to end: from the home screen's photo button, through the album list and
 * thumbnail grid, to the print preview that shows the picked photo. The fixture starts a headless
 * app, fills a temporary pictures folder below that app's home and installs its own object as the
 * global printManager, which the picking code and the assertions then share. Scanning and
 * thumbnail decoding finish while the run loop turns, so a test waits through settle() before it
 * looks at the grid. The library and decoder tests need no app and call the scanning and decoding
 * functions directly on files in a temporary home.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "PhotoFixtures.h"
#include "PhotoPrintStarter.h"
#include "PrintManager.h"
#include "PrintPreviewController.h"
#include "Printer.h"
#include "Profile.h"
#include "RootViewController.h"
#include "RunLoopUntil.h"
#include "UiTestSupport.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageContext.h"
#include "platform/photos/ImagePicker.h"
#include "platform/photos/PhotoAlbumController.h"
#include "platform/photos/PhotoAlbumsController.h"
#include "platform/photos/PhotoDecoder.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/Renderer.h"

using platform::Image;
using platform::ImagePicker;
using platform::PhotoAlbumController;
using platform::PhotoLibrary;
using platform::Point;
namespace pf = photofixtures;

namespace {

// The quadrant colours as 0xRRGGBB. In an upright picture red is top-left, green top-right, blue
// bottom-left and yellow bottom-right. JPEG is lossy, so pixels are compared through pf::near and
// not for equality.
constexpr uint32_t kRed = 0xE00000, kGreen = 0x00C000, kBlue = 0x0000E0, kYellow = 0xF0E000;

// A print manager whose preview is a plain screen, so that a test sees where it goes.
class PreviewRecordingManager : public PrintManager {
public:
    // Null until the first preview is made, which is how the cancel test sees that none was. After
    // a pick it is the very object that must turn up on a navigation stack.
    std::shared_ptr<platform::ViewController> lastPreview;

protected:
    std::shared_ptr<platform::ViewController> makePreview() override {
        lastPreview = std::make_shared<platform::ViewController>();
        lastPreview->setTitle(std::string("Preview"));
        return lastPreview;
    }
};

// The pictures folder of these tests: photos a camera and an editor write, next to files
// that are not readable pictures.
void fillPictures(const std::string& root) {
    namespace fs = std::filesystem;
    // Filled in by storedFor() with the sides as stored. EXIF 6 turns the picture by a quarter, so
    // 300 x 200 upright is 200 x 300 in the file.
    int sw = 0, sh = 0;
    // Upright 300 x 200, stored turned (EXIF 6) with the camera's own thumbnail.
    auto turned = pf::storedFor(6, 300, 200, pf::quadrants(300, 200), sw, sh);
    // A failing ASSERT leaves this helper, not its caller. From the fixture's constructor
    // googletest then skips the test body; from a plain test the body goes on with a half-filled
    // folder and the failure on record.
    ASSERT_TRUE(pf::writeJpeg(root + "/a.jpg", sw, sh, turned, 6, 90, 160));
    ASSERT_TRUE(pf::writePng(root + "/b.png", 120, 120, pf::quadrants(120, 120)));
    // Starts with JPEG marker bytes, so the folder scan lists it and the failure comes at
    // decoding. The space after \xE0 also ends the hex escape, which would otherwise swallow any
    // hex digits that follow.
    std::ofstream(root + "/corrupt.jpg", std::ios::binary)
        << "\xFF\xD8\xFF\xE0 this is not a JPEG stream at all";
    std::ofstream(root + "/empty.jpg", std::ios::binary);
    // A tiny file whose header claims 32767 x 32767, about 1.07 billion pixels or 4 GB at 4 bytes
    // a pixel. It passes the scan and must be turned down on its size.
    ASSERT_TRUE(pf::writeBombJpeg(root + "/huge.jpg", 32767, 32767));
    std::ofstream(root + "/notes.txt") << "not a picture\n";
    // Trips itself holds no photo, only its subfolder does, so the scan must give one album titled
    // "Trips/2024" and none for Trips.
    fs::create_directories(root + "/Trips/2024");
    ASSERT_TRUE(pf::writeJpeg(root + "/Trips/2024/c.jpg", 200, 300, pf::quadrants(200, 300)));
    // Neither this folder nor the dot folder below may become an album; the scan test's count of
    // two albums covers both.
    fs::create_directories(root + "/Empty");
    fs::create_directories(root + "/.cache");
    ASSERT_TRUE(pf::writeJpeg(root + "/.cache/hidden.jpg", 10, 10, pf::quadrants(10, 10)));
}

// Draws the window at scale 1, so that a position in window coordinates is also a pixel index in
// the picture. The image has to be taken before end() closes the context. Null means that no
// context could be started.
std::shared_ptr<Image> snapshot(platform::Window& window) {
    platform::Size size = window.frame().size;
    if (!platform::ImageContext::begin(size, 1)) return nullptr;
    platform::Renderer::drawWindow(platform::ImageContext::current()->cairo(), window);
    auto image = platform::ImageContext::image();
    platform::ImageContext::end();
    return image;
}

// Sends the touch through the window at the view's place on screen instead of calling the view's
// handler. The layout must be up to date, or the frame read here is not where the view will be
// drawn.
void tapCentre(platform::Window& window, const platform::View& view) {
    platform::Rect f = view.frameInWindow();
    window.tap({f.midX(), f.midY()});
}

class ImagePickerTest : public ::testing::Test {
protected:
    explicit ImagePickerTest(platform::Size size = {320, 480}) : app(size), pictures(app.home.path()) {
        fillPictures(pictures.path());
        // The same object is kept twice: as the global that the app code uses, and under its own
        // type so that tests can read lastPreview. A test that puts another manager into
        // printManager gets nothing recorded here.
        manager = std::make_shared<PreviewRecordingManager>();
        printManager = manager;
    }
    std::shared_ptr<RootViewController> home() {
        auto nav = std::dynamic_pointer_cast<platform::NavigationController>(
            app.delegate->tabBarController()->viewControllers().front());
        return std::dynamic_pointer_cast<RootViewController>(nav->viewControllers().front());
    }
    platform::Window& window() { return *app.delegate->window(); }
    // Lays the window out before every check, so that done() looks at current cells and frames.
    // The outcome of the wait is returned, not asserted; callers wrap it in EXPECT_TRUE.
    bool settle(const std::function<bool()>& done) {
        return runLoopUntil(
            [&] {
                window().layoutIfNeeded();
                return done();
            },
            20);
    }
    // Opens the first album (the pictures folder itself) by tapping its row, and waits until
    // every cell on screen has its thumbnail.
    std::shared_ptr<PhotoAlbumController> openFirstAlbum(const std::shared_ptr<ImagePicker>& picker) {
        // The row tapped below exists once the scan has delivered its albums, so this wait comes
        // first.
        EXPECT_TRUE(settle([&] { return !picker->scanning(); }));
        auto list =
            std::dynamic_pointer_cast<platform::PhotoAlbumsController>(picker->viewControllers().front());
        auto table = list->tableView();
        window().layoutIfNeeded();
        // The row's rectangle is in the table's coordinates and the window takes its own, hence
        // the conversion of the centre point.
        platform::Rect row = table->rectForRowAtIndexPath({0, 0});
        Point p = table->convertToWindow({row.midX(), row.midY()});
        window().tap(p);
        auto album = std::dynamic_pointer_cast<PhotoAlbumController>(picker->topViewController());
        if (!album) return nullptr;
        // A count of zero in flight also holds before the first thumbnail is requested, so the
        // album must report its screen complete as well.
        EXPECT_TRUE(settle([&] { return picker->thumbnailsInFlight() == 0 && album->screenComplete(); }));
        return album;
    }

    // The order of declaration matters: pictures is built from app.home.path(), so app must be
    // constructed first. Destruction runs the other way round, and the pictures go before the home
    // they lie in.
    HeadlessApp app;
    pf::TempPictures pictures;
    std::shared_ptr<PreviewRecordingManager> manager;
};

// Same fixture on a 768 x 1024 screen. The size alone makes the photo button open a popover
// instead of the modal picker that 320 x 480 gives.
class ImagePickerTabletTest : public ImagePickerTest {
protected:
    ImagePickerTabletTest() : ImagePickerTest({768, 1024}) {}
};

TEST(PhotoLibraryTest, PicturesFolderComesFromTheUserDirsFile) {
    TempHome home;
    {
        // The inner scope ends this fixture before the next one is made in the same home.
        pf::TempPictures pictures(home.path(), "Bilder");
        EXPECT_EQ(PhotoLibrary::picturesFolder(), home.path() + "/home/Bilder");
    }
    // Without the line, ~/Pictures.
    pf::TempPictures pictures(home.path(), "Bilder");
    // Opening the stream truncates the file, so the pictures entry is gone and just the music line
    // remains. The answer changes within one process, so picturesFolder() has to read the file
    // again and not keep an earlier result.
    std::ofstream(home.path() + "/config/user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Music\"\n";
    EXPECT_EQ(PhotoLibrary::picturesFolder(), home.path() + "/home/Pictures");
}

TEST(PhotoLibraryTest, FoldersWithPhotosAreAlbumsAndOtherFilesAreSkippedOnceWithALogLine) {
    TempHome home;
    pf::TempPictures pictures(home.path());
    fillPictures(pictures.path());
    platform::LogCapture log;
    // The second pass must find the same albums yet log nothing new: empty.jpg and notes.txt give
    // two lines in total, not four.
    for (int pass = 0; pass < 2; ++pass) {
        auto albums = PhotoLibrary::scanAlbums(pictures.path());
        ASSERT_EQ(albums.size(), 2u);
        EXPECT_EQ(albums[0].title, "Bilder");
        EXPECT_EQ(albums[1].title, "Trips/2024");
        std::vector<std::string> names;
        for (auto& f : albums[0].files) names.push_back(std::filesystem::path(f).filename().string());
        // Files that start like a JPEG or PNG; the empty file and the text are not photos.
        EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.png", "corrupt.jpg", "huge.jpg"}));
    }
    int lines = 0;
    for (auto& l : log.lines()) lines += l.find("Photo skipped") != std::string::npos;
    EXPECT_EQ(lines, 2);
    EXPECT_TRUE(log.contains("Photo skipped, not a JPEG or PNG file: " + pictures.path() + "/empty.jpg"));
    EXPECT_TRUE(log.contains("Photo skipped, not a JPEG or PNG file: " + pictures.path() + "/notes.txt"));
}

TEST(PhotoDecoderTest, ABombHeaderIsRefusedBeforeDecodingAndRealPhotosAreReduced) {
    TempHome home;
    std::string bomb = home.path() + "/bomb.jpg";
    ASSERT_TRUE(pf::writeBombJpeg(bomb, 32767, 32767));
    // So small a file cannot hold the picture that its header announces; whatever refuses it has
    // to go by the header.
    EXPECT_LT(std::filesystem::file_size(bomb), 2000u);
    std::string error;
    EXPECT_FALSE(platform::PhotoDecoder::thumbnail(bomb, 75, error));
    // The message must name the dimensions, which tells a refusal for size from a failure on a
    // broken stream. The text is cleared before the second call so that the first one's message
    // cannot satisfy the second check.
    EXPECT_NE(error.find("32767 x 32767"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(platform::PhotoDecoder::photo(bomb, 1320, error));
    EXPECT_NE(error.find("32767 x 32767"), std::string::npos) << error;

    // A thumbnail is decoded reduced: its shorter side is the cell's, not the photo's.
    std::string big = home.path() + "/big.jpg";
    // The shorter side, 1200, comes down to 75, a factor of 16, so the longer one becomes 1600 /
    // 16 = 100.
    ASSERT_TRUE(pf::writeJpeg(big, 1600, 1200, pf::quadrants(1600, 1200)));
    auto thumb = platform::PhotoDecoder::thumbnail(big, 75, error);
    ASSERT_TRUE(thumb) << error;
    EXPECT_EQ(thumb->pixelHeight(), 75);
    EXPECT_EQ(thumb->pixelWidth(), 100);
    EXPECT_TRUE(pf::near(thumb->pixel(5, 5), kRed));
    EXPECT_TRUE(pf::near(thumb->pixel(95, 70), kYellow));
}

TEST_F(ImagePickerTest, APhonePicksFromTheModalPickerAndThePreviewIsPushedOntoIt) {
    auto screen = home();
    ASSERT_TRUE(screen);
    window().layoutIfNeeded();
    tapCentre(window(), *screen->outlets().btnPhotos);
    auto picker = screen->photoPrintStarter()->imgPicker();
    ASSERT_TRUE(picker->presentingViewController()) << "presented modally";
    EXPECT_EQ(printManager->navCtrForPreview(), picker);
    // The paper is letter: a picked photo is decoded for its 11 inches at 120 pixels an inch.
    EXPECT_EQ(picker->maximumImageSide(), 1318);

    // Capturing starts before the album opens, because huge.jpg and corrupt.jpg are found unusable
    // when their thumbnails are decoded. The scan had listed four files; the two that fail leave
    // the album.
    platform::LogCapture log;
    auto album = openFirstAlbum(picker);
    ASSERT_TRUE(album);
    std::vector<std::string> names;
    for (auto& f : album->files()) names.push_back(std::filesystem::path(f).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.png"}));
    EXPECT_TRUE(log.contains("Photo skipped, 32767 x 32767 pixels is over the limit"));
    EXPECT_TRUE(log.contains(pictures.path() + "/huge.jpg"));
    EXPECT_TRUE(log.contains(pictures.path() + "/corrupt.jpg"));

    // Thumbnails on screen are upright: the camera's turned photo shows red at its top-left.
    auto shot = snapshot(window());
    ASSERT_TRUE(shot);
    // Cell 0 is the turned JPEG, cell 1 the PNG stored upright. With its orientation ignored,
    // a.jpg would show green at the top-left, since the stored top-left corner is the upright
    // picture's top-right. Offsets 10 and 65 lie on either side of the middle of a 75 point cell.
    for (int i = 0; i < 2; ++i) {
        platform::Rect f = album->grid()->cellAtIndex(i)->frameInWindow();
        auto at = [&](float dx, float dy) {
            return shot->pixel(static_cast<int>(f.x() + dx), static_cast<int>(f.y() + dy));
        };
        EXPECT_TRUE(pf::near(at(10, 10), kRed)) << i << std::hex << " " << at(10, 10);
        EXPECT_TRUE(pf::near(at(65, 10), kGreen)) << i;
        EXPECT_TRUE(pf::near(at(10, 65), kBlue)) << i;
        EXPECT_TRUE(pf::near(at(65, 65), kYellow)) << i;
    }

    tapCentre(window(), *album->grid()->cellAtIndex(0));
    ASSERT_TRUE(manager->lastPreview);
    EXPECT_EQ(picker->topViewController(), manager->lastPreview) << "pushed onto the picker's own stack";
    EXPECT_EQ(printManager->pageProvider(), screen->photoPrintStarter()->photoPageProvider());
    auto picked = screen->photoPrintStarter()->photoPageProvider()->image();
    ASSERT_TRUE(picked);
    // The bitmap stays as the camera stored it and carries its orientation along; size() already
    // answers for the upright picture, 300 x 200.
    EXPECT_EQ(picked->orientation(), platform::ImageOrientation::Right);
    EXPECT_EQ(picked->size(), (platform::Size{300, 200}));
}

TEST_F(ImagePickerTest, APickEndsInTheRealPreviewOnThePickersStack) {
    // Must be in place before the button is touched, because starting the picker sets the
    // preview's navigation controller on whichever manager is the global at that moment.
    printManager = std::make_shared<PrintManager>();
    auto screen = home();
    window().layoutIfNeeded();
    screen->btnPhotos_Touched();
    auto picker = screen->photoPrintStarter()->imgPicker();
    auto album = openFirstAlbum(picker);
    ASSERT_TRUE(album);
    tapCentre(window(), *album->grid()->cellAtIndex(0));
    auto preview = std::dynamic_pointer_cast<PrintPreviewController>(picker->topViewController());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->pageProvider(), screen->photoPrintStarter()->photoPageProvider());
    // For review: the picked photo's page in the preview.
    window().layoutIfNeeded();
    EXPECT_TRUE(platform::Renderer::renderToPNG(window(), testOutputFile("picker-phone-preview.png")));
    // The preview leaves the scanner and the watcher when it goes: let it go while they exist.
    preview.reset();
    // The test's own pointer is dropped first, so that popping the stack can release the preview.
    // After that the manager is detached from the picker.
    picker->popToRootViewControllerAnimated(false);
    printManager->setNavCtrForPreview(nullptr);
}

TEST_F(ImagePickerTest, APhotoPickedForASmallPaperIsDecodedAgainForTheLargerPaperChosenInThePreview) {
    printManager = std::make_shared<PrintManager>();
    // Sizes are in tenths of a millimetre: 1524 is 152.4 mm or 6 inches, and 6 x 120 gives the 720
    // pixels expected below. A3 is 2970 x 4200.
    auto paper = [](const char* id, int w, int h) {
        auto p = std::make_shared<Paper>();
        p->setServerId(std::string(id));
        p->setTitle(std::string(id));
        p->setWidth(w);
        p->setHeight(h);
        return p;
    };
    auto card = paper("4x6", 1016, 1524), a3 = paper("A3", 2970, 4200);
    auto printer = std::make_shared<Printer>();
    printer->setType(Printer::WiFi);
    printer->setPublicId(std::string("photo"));
    printer->setHasLandscape(true);
    printer->setPapers(std::make_shared<Printer::PaperList>(Printer::PaperList{card, a3}));
    profile->setPrinter(printer);
    profile->setPaper(card);
    profile->setPhotoSize(25146, 25146);  // fit to page
    std::string path = pictures.path() + "/Trips/wide.jpg";
    ASSERT_TRUE(pf::writeJpeg(path, 2400, 1600, pf::quadrants(2400, 1600)));

    auto screen = home();
    screen->btnPhotos_Touched();
    auto picker = screen->photoPrintStarter()->imgPicker();
    EXPECT_EQ(picker->maximumImageSide(), 720) << "6 inches at 120 pixels an inch";
    // Picks by path, so the new file need not appear in an album that was scanned earlier.
    picker->pickPhotoAtPath(path);
    auto preview = std::dynamic_pointer_cast<PrintPreviewController>(picker->topViewController());
    ASSERT_TRUE(preview);
    auto provider = screen->photoPrintStarter()->photoPageProvider();
    auto forCard = provider->image();
    ASSERT_TRUE(forCard);
    EXPECT_LT(forCard->pixelWidth(), 1000);

    // A3 chosen in the preview: the photo fills the printable width, with at least one of its
    // pixels per page pixel, and still fewer than its own 2400.
    platform::LogCapture log;
    // Changing the profile is not enough here; the refresh makes the preview draw for the new
    // paper, and that drawing asks the provider for a larger picture. The printable width is read
    // afterwards, so it belongs to A3.
    profile->setPaper(a3);
    preview->refresh();
    float printableWidth = printManager->printRect().width();
    auto forA3 = provider->image();
    ASSERT_TRUE(forA3);
    EXPECT_GE(forA3->pixelWidth(), printableWidth);
    EXPECT_LT(forA3->pixelWidth(), 2400);
    // Fewer pixels must not shrink the photo: its size in points stays 2400 wide at whatever
    // reduction it was decoded, so its layout on the page does not depend on the decoding.
    EXPECT_NEAR(forA3->size().width, 2400, 1) << "the photo's own size in points";
    // Drawn again, or for the smaller paper, it is not decoded again.
    preview->refresh();
    profile->setPaper(card);
    preview->refresh();
    // Compares the pointers: the same object shows that no new decoding replaced it, and that the
    // smaller paper keeps using the larger bitmap.
    EXPECT_EQ(provider->image(), forA3);

    // A file gone by the time a page needs more of it: the picture decoded last prints, and
    // the failure is logged once, not at every drawing.
    std::filesystem::remove(path);
    profile->setPaper(a3);
    // Landscape makes A3's 4200 side the width instead of 2970, about 1.4 times as much, so the
    // bitmap at hand no longer suffices and the provider turns to the file that was just removed.
    profile->setLandscape(true);
    preview->refresh();
    preview->refresh();
    EXPECT_EQ(provider->image(), forA3);
    auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("Photo not decoded again"); }),
              1);

    preview.reset();
    picker->popToRootViewControllerAnimated(false);
    printManager->setNavCtrForPreview(nullptr);
}

TEST_F(ImagePickerTest, CancelTakesThePickerOffTheScreen) {
    auto screen = home();
    screen->btnPhotos_Touched();
    auto picker = screen->photoPrintStarter()->imgPicker();
    ASSERT_TRUE(picker->presentingViewController());
    EXPECT_TRUE(picker->view()->window());
    // The picker's top controller carries the cancel button on the right of its bar. The checks
    // follow at once, without settle(), so the dismissal has to be complete when tap() returns.
    picker->topViewController()->navigationItem()->rightBarButtonItem()->tap();
    EXPECT_FALSE(picker->presentingViewController());
    EXPECT_FALSE(picker->view()->window());
    EXPECT_FALSE(manager->lastPreview);
}

TEST_F(ImagePickerTabletTest, ATabletPicksFromAPopoverAndThePreviewIsPresentedOnItsOwn) {
    auto screen = home();
    window().layoutIfNeeded();
    // A leftover controller, as an earlier pick might leave it. Opening the popover has to clear
    // it, otherwise the preview would be pushed onto that old stack.
    printManager->setNavCtrForPreview(platform::NavigationController::create(nullptr));
    tapCentre(window(), *screen->outlets().btnPhotos);
    auto starter = screen->photoPrintStarter();
    auto popover = starter->popover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->popoverVisible());
    EXPECT_FALSE(printManager->navCtrForPreview());
    // From (0, 0, half the home view's width, 100) in the home view, arrow up.
    platform::Rect anchor = popover->anchorInWindow();
    EXPECT_EQ(anchor, (platform::Rect{0, 64, 384, 100}));
    EXPECT_EQ(popover->popoverArrowDirection(), platform::PopoverArrowDirectionUp);
    // The arrow points at the middle of the anchor's lower edge: x = 384 / 2 = 192, y = 64 + 100 =
    // 164. The panel therefore starts at 164 or lower.
    EXPECT_EQ(popover->popoverView()->arrowTip(), (Point{192, 164}));
    EXPECT_GE(popover->popoverView()->panel()->frame().y(), 164);
    EXPECT_TRUE(starter->imgPicker()->view()->isDescendantOf(*popover->popoverView()->panel()));

    auto album = openFirstAlbum(starter->imgPicker());
    ASSERT_TRUE(album);
    ASSERT_EQ(album->files().size(), 2u);
    // Cell 1 is b.png, hence the 120 x 120 expected at the end. The pick closes the popover, and
    // the preview becomes the root of a navigation controller of its own.
    tapCentre(window(), *album->grid()->cellAtIndex(1));
    EXPECT_FALSE(popover->popoverVisible());
    ASSERT_TRUE(manager->lastPreview);
    auto nav = printManager->navCtrForPreview();
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->viewControllers().front(), manager->lastPreview);
    EXPECT_TRUE(nav->presentingViewController()) << "presented modally on its own";
    EXPECT_EQ(starter->photoPageProvider()->image()->size(), (platform::Size{120, 120}));
}

TEST_F(ImagePickerTabletTest, ATouchOutsideThePopoverClosesIt) {
    auto screen = home();
    window().layoutIfNeeded();
    screen->btnPhotos_Touched();
    auto popover = screen->photoPrintStarter()->popover();
    ASSERT_TRUE(popover && popover->popoverVisible());
    // Inside the panel nothing closes.
    platform::Rect panel = popover->popoverView()->panel()->frame();
    window().tap({panel.x() + 3, panel.y() + 3});
    EXPECT_TRUE(popover->popoverVisible());
    // Near the bottom-right corner of the 768 x 1024 screen, well away from the panel that hangs
    // below the home view's top-left part.
    window().tap({740, 1000});
    EXPECT_FALSE(popover->popoverVisible());
    EXPECT_FALSE(screen->photoPrintStarter()->imgPicker()->view()->window());
    // The next start makes a new popover.
    screen->btnPhotos_Touched();
    EXPECT_NE(screen->photoPrintStarter()->popover(), popover);
    EXPECT_TRUE(screen->photoPrintStarter()->popover()->popoverVisible());
}

}  // namespace
