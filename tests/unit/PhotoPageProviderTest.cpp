#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "PhotoFixtures.h"
#include "PhotoPageProvider.h"
#include "PrintManager.h"
#include "Profile.h"
#include "TempHome.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageContext.h"
#include "platform/photos/PhotoDecoder.h"

using platform::Image;
using platform::ImageContext;
using platform::Rect;
namespace pf = photofixtures;

namespace {

constexpr uint32_t kRed = 0xE00000, kGreen = 0x00C000, kBlue = 0x0000E0, kYellow = 0xF0E000,
                   kWhite = 0xFFFFFF;

class PhotoPageProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Keychain::setShared(
            std::make_shared<platform::Keychain>(platform::Keychain::Backend::MemoryOnly));
        profile = std::make_shared<Profile>();
        printManager = std::make_shared<PrintManager>();
        provider = std::make_shared<PhotoPageProvider>();
        dir = home.path() + "/photos";
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        printManager.reset();
        profile.reset();
        platform::Keychain::setShared(nullptr);
    }
    // A real JPEG of the upright quadrant picture uw x uh, stored as a camera with EXIF
    // orientation `code` stores it, read back through the image loader.
    std::shared_ptr<Image> photo(int uw, int uh, int code, const std::string& name) {
        int sw = 0, sh = 0;
        auto stored = pf::storedFor(code, uw, uh, pf::quadrants(uw, uh), sw, sh);
        std::string path = dir + "/" + name + ".jpg";
        EXPECT_TRUE(pf::writeJpeg(path, sw, sh, stored, code));
        auto image = Image::fromFile(path);
        EXPECT_TRUE(image) << path;
        return image;
    }
    // The letter page with the default margin: 1020 x 1318, printable (94, 94, 832, 1130).
    std::shared_ptr<Image> page() {
        printManager->setPageProvider(provider);
        printManager->recalcPage();
        EXPECT_EQ(printManager->printRect(), (Rect{94, 94, 832, 1130}));
        EXPECT_TRUE(ImageContext::begin(printManager->pageSize(), 1));
        printManager->drawPage(1);
        auto image = ImageContext::image();
        ImageContext::end();
        return image;
    }
    // The photo covers exactly (x, y, w, h), upright: each corner shows its quadrant's colour
    // and just outside each edge the page is white.
    static void expectUprightAt(const Image& page, Rect r, const std::string& label) {
        int x0 = static_cast<int>(r.x()), y0 = static_cast<int>(r.y());
        int x1 = static_cast<int>(std::lround(r.maxX())) - 1,
            y1 = static_cast<int>(std::lround(r.maxY())) - 1;
        struct Probe {
            int x, y;
            uint32_t colour;
            const char* where;
        };
        const Probe probes[] = {
            {x0 + 3, y0 + 3, kRed, "top-left"},      {x1 - 3, y0 + 3, kGreen, "top-right"},
            {x0 + 3, y1 - 3, kBlue, "bottom-left"},  {x1 - 3, y1 - 3, kYellow, "bottom-right"},
            {x0 - 2, y0 + 3, kWhite, "left of it"},  {x0 + 3, y0 - 2, kWhite, "above it"},
            {x1 + 3, y0 + 3, kWhite, "right of it"}, {x0 + 3, y1 + 3, kWhite, "below it"},
        };
        for (auto& p : probes)
            EXPECT_TRUE(pf::near(page.pixel(p.x, p.y), p.colour))
                << label << ": " << p.where << " at (" << p.x << ", " << p.y << ") is " << std::hex
                << page.pixel(p.x, p.y) << ", expected " << p.colour;
    }

    TempHome home;
    std::shared_ptr<PhotoPageProvider> provider;
    std::string dir;
};

TEST_F(PhotoPageProviderTest, PhotoSizeBoxesFitThePhotoAtThePrintableOrigin) {
    struct Case {
        const char* name;
        double bw, bh;  // the photo-size box, tenths of a millimetre
        int uw, uh;     // the photo, stored up
        Rect drawn;     // where it lands on the letter page
    };
    const Case cases[] = {
        // The 4 x 6 inch box is 480 x 720 page pixels; a portrait photo fills it.
        {"4x6 portrait", 1016, 1524, 600, 900, {94, 94, 480, 720}},
        // A landscape photo turns the box to 720 x 480.
        {"4x6 landscape", 1016, 1524, 900, 600, {94, 94, 720, 480}},
        // Original size: one photo pixel per page pixel (5.33 x 4 inches).
        {"original 640x480", 0, 0, 640, 480, {94, 94, 640, 480}},
        // Larger than the printable width: reduced to it.
        {"original too wide", 0, 0, 2000, 1000, {94, 94, 832, 416}},
        // Fit to page: the 99 x 99 inch box is capped by the printable rectangle.
        {"fit to page", 25146, 25146, 800, 600, {94, 94, 832, 624}},
        {"fit to page portrait", 25146, 25146, 600, 1000, {94, 94, 678, 1130}},
        // A square photo keeps the box as given and fits its shorter side.
        {"square in 4x6", 1016, 1524, 500, 500, {94, 94, 480, 480}},
    };
    for (auto& c : cases) {
        profile->setPhotoSize(c.bw, c.bh);
        provider->setImage(photo(c.uw, c.uh, 1, c.name));
        auto p = page();
        ASSERT_TRUE(p);
        expectUprightAt(*p, c.drawn, c.name);
    }
}

TEST_F(PhotoPageProviderTest, EveryOrientationPrintsUprightFromTheStoredBitmap) {
    profile->setPhotoSize(0, 0);
    for (int code = 1; code <= 8; ++code) {
        auto image = photo(300, 200, code, "orientation-" + std::to_string(code));
        ASSERT_TRUE(image);
        // The loader keeps the stored bitmap as stored and reports the upright size.
        bool across = code >= 5;
        EXPECT_EQ(image->pixelWidth(), across ? 200 : 300) << code;
        EXPECT_EQ(image->size(), (platform::Size{300, 200})) << code;
        provider->setImage(image);
        platform::LogCapture log;
        auto p = page();
        ASSERT_TRUE(p);
        expectUprightAt(*p, {94, 94, 300, 200}, "EXIF orientation " + std::to_string(code));
        EXPECT_TRUE(log.contains("orientation " + std::to_string(static_cast<int>(image->orientation()))));
    }
}

TEST_F(PhotoPageProviderTest, SidewaysPhotosStayInsideTheShortSideOfThePage) {
    // A tall upright photo stored sideways (EXIF 6) with "fit to page": its on-page height is
    // limited by the printable height, its width by the printable width.
    profile->setPhotoSize(25146, 25146);
    provider->setImage(photo(600, 1000, 6, "tall-sideways"));
    auto p = page();
    ASSERT_TRUE(p);
    expectUprightAt(*p, {94, 94, 678, 1130}, "tall, stored right");
    provider->setImage(photo(1000, 600, 8, "wide-sideways"));
    p = page();
    ASSERT_TRUE(p);
    expectUprightAt(*p, {94, 94, 832, 499.2f}, "wide, stored left");
}

TEST_F(PhotoPageProviderTest, AReducedDecodePrintsLikeTheWholePhoto) {
    // A photo decoded at a fraction of its size keeps its own size in points, so the page
    // comes out the same.
    int sw = 0, sh = 0;
    auto stored = pf::storedFor(6, 2400, 1600, pf::quadrants(2400, 1600), sw, sh);
    std::string path = dir + "/big.jpg";
    ASSERT_TRUE(pf::writeJpeg(path, sw, sh, stored, 6));
    std::string error;
    auto reduced = platform::PhotoDecoder::photo(path, 1320, error);
    ASSERT_TRUE(reduced) << error;
    EXPECT_LT(reduced->pixelHeight(), 1600);
    EXPECT_GE(reduced->pixelHeight(), 1320);
    EXPECT_NEAR(reduced->size().width, 2400, 0.5);
    EXPECT_NEAR(reduced->size().height, 1600, 0.5);
    profile->setPhotoSize(1016, 1524);
    provider->setImage(reduced);
    auto p = page();
    ASSERT_TRUE(p);
    expectUprightAt(*p, {94, 94, 720, 480}, "reduced");
}

TEST_F(PhotoPageProviderTest, OnePageWhateverTheRectangleAndTheProfileMargin) {
    // Without a photo nothing is drawn.
    provider->setImage(nullptr);
    auto p = page();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pixel(300, 300), 0xFFFFFFFFu);
    profile->setMargin(37);
    EXPECT_EQ(provider->marginForPageSize({10, 10}), 37);
    EXPECT_EQ(provider->marginForPageSize({5000, 100}), 37);
    EXPECT_EQ(provider->pageCountInRect({0, 0, 1, 1}), 1);
    EXPECT_EQ(provider->pageCountInRect({0, 0, -5, -5}), 1);
}

}  // namespace
