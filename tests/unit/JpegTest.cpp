#include <gtest/gtest.h>
#include <unistd.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <libexif/exif-data.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Paths.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Jpeg.h"

using platform::Color;
using platform::Image;
using platform::ImageContext;
using platform::ImageOrientation;
using platform::Jpeg;

namespace {

// A page with four colour blocks on white.
std::shared_ptr<Image> blocks(int w, int h) {
    EXPECT_TRUE(ImageContext::begin({static_cast<float>(w), static_cast<float>(h)}, 1));
    auto* ctx = ImageContext::current();
    ctx->setFillColor(Color::white());
    ctx->fillRect({0, 0, static_cast<float>(w), static_cast<float>(h)});
    ctx->setFillColor(Color{1, 0, 0, 1});
    ctx->fillRect({0, 0, w / 2.0f, h / 2.0f});
    ctx->setFillColor(Color{0, 0, 1, 1});
    ctx->fillRect({w / 2.0f, h / 2.0f, w / 2.0f, h / 2.0f});
    auto image = ImageContext::image();
    ImageContext::end();
    return image;
}

struct Decoded {
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> rgb;
    uint8_t at(int x, int y, int c) const { return rgb[(static_cast<size_t>(y) * width + x) * 3 + c]; }
};

// Independent of the layer's own decoder: plain libjpeg to RGB.
Decoded decodeWithLibjpeg(const std::vector<uint8_t>& data) {
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), data.size());
    Decoded out;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return out;
    out.components = info.num_components;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgb.data() + static_cast<size_t>(info.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

// The JPEG with an EXIF block carrying `orientation` inserted after its start marker.
std::vector<uint8_t> withExifOrientation(const std::vector<uint8_t>& jpeg, int orientation) {
    ExifData* exif = exif_data_new();
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_MOTOROLA);
    ExifEntry* entry = exif_entry_new();
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_MOTOROLA, static_cast<ExifShort>(orientation));
    exif_entry_unref(entry);
    unsigned char* block = nullptr;
    unsigned int size = 0;
    exif_data_save_data(exif, &block, &size);
    exif_data_unref(exif);
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.push_back(0xFF);
    out.push_back(0xE1);
    out.push_back(static_cast<uint8_t>((size + 2) >> 8));
    out.push_back(static_cast<uint8_t>((size + 2) & 0xFF));
    out.insert(out.end(), block, block + size);
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    std::free(block);
    return out;
}

std::string tempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    auto path = (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

}  // namespace

TEST(Jpeg, EncodesThePageThatLibjpegDecodes) {
    auto page = blocks(1020, 1318);
    auto jpeg = Jpeg::encode(*page, 0.9f);
    ASSERT_GT(jpeg.size(), 1000u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    Decoded d = decodeWithLibjpeg(jpeg);
    ASSERT_EQ(d.width, 1020);
    ASSERT_EQ(d.height, 1318);
    EXPECT_EQ(d.components, 3);
    struct Probe {
        int x, y;
        uint8_t r, g, b;
    } probes[] = {
        {100, 100, 255, 0, 0}, {900, 1200, 0, 0, 255}, {900, 100, 255, 255, 255}, {100, 1200, 255, 255, 255}};
    for (const auto& p : probes) {
        EXPECT_NEAR(d.at(p.x, p.y, 0), p.r, 6) << p.x << "," << p.y;
        EXPECT_NEAR(d.at(p.x, p.y, 1), p.g, 6) << p.x << "," << p.y;
        EXPECT_NEAR(d.at(p.x, p.y, 2), p.b, 6) << p.x << "," << p.y;
    }
}

TEST(Jpeg, LowerQualityGivesSmallerFiles) {
    // Noise makes the size depend on the quality setting.
    ASSERT_TRUE(ImageContext::begin({200, 200}, 1));
    auto* ctx = ImageContext::current();
    std::srand(7);
    for (int i = 0; i < 400; ++i) {
        ctx->setFillColor(Color{(std::rand() % 256) / 255.0f, (std::rand() % 256) / 255.0f, 0.5f, 1});
        ctx->fillRect({static_cast<float>(std::rand() % 200), static_cast<float>(std::rand() % 200), 7, 7});
    }
    auto image = ImageContext::image();
    ImageContext::end();
    EXPECT_LT(Jpeg::encode(*image, 0.3f).size(), Jpeg::encode(*image, 0.9f).size());
}

TEST(Jpeg, DecodeReadsPixelsAndExifOrientation) {
    auto jpeg = Jpeg::encode(*blocks(40, 20), 0.95f);
    struct Case {
        int exif;
        ImageOrientation orientation;
        platform::Size size;
    } cases[] = {{0, ImageOrientation::Up, {40, 20}},           {1, ImageOrientation::Up, {40, 20}},
                 {3, ImageOrientation::Down, {40, 20}},         {6, ImageOrientation::Right, {20, 40}},
                 {8, ImageOrientation::Left, {20, 40}},         {2, ImageOrientation::UpMirrored, {40, 20}},
                 {5, ImageOrientation::LeftMirrored, {20, 40}}, {9, ImageOrientation::Up, {40, 20}}};
    for (const auto& c : cases) {
        auto bytes = c.exif ? withExifOrientation(jpeg, c.exif) : jpeg;
        auto path = tempFile("photo.jpg", bytes);
        auto image = Image::fromFile(path);
        std::filesystem::remove(path);
        ASSERT_TRUE(image) << c.exif;
        EXPECT_EQ(image->orientation(), c.orientation) << c.exif;
        EXPECT_EQ(image->size(), c.size) << c.exif;
        EXPECT_EQ(image->pixelWidth(), 40);
        uint32_t red = image->pixel(5, 5);
        EXPECT_GT((red >> 16) & 0xFF, 240u);
        EXPECT_LT(red & 0xFF, 16u);
    }
}

TEST(Jpeg, BrokenDataDecodesToNothing) {
    auto jpeg = Jpeg::encode(*blocks(40, 20), 0.9f);
    EXPECT_EQ(Jpeg::decode({}), nullptr);
    EXPECT_EQ(Jpeg::decode(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 40)), nullptr);
    std::vector<uint8_t> garbage(500, 0x41);
    garbage[0] = 0xFF;
    garbage[1] = 0xD8;
    EXPECT_EQ(Jpeg::decode(garbage), nullptr);
}

TEST(Image, FilesAndResourcesLoadByContent) {
    auto page = blocks(30, 10);
    auto png = (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-page.png")).string();
    ASSERT_TRUE(page->writePng(png));
    auto back = Image::fromFile(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), (platform::Size{30, 10}));
    EXPECT_EQ(back->pixel(2, 2), 0xFFFF0000u);
    EXPECT_EQ(back->pixel(29, 9), 0xFF0000FFu);
    std::filesystem::remove(png);

    EXPECT_EQ(Image::fromFile("/nonexistent/file.png"), nullptr);
    auto text = tempFile("not-an-image.png", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(Image::fromFile(text), nullptr);
    std::filesystem::remove(text);

    // By name from the Resources folder, with or without the extension, cached.
    std::filesystem::create_directories(platform::Paths::resources());
    std::string name = "unit-test-" + std::to_string(getpid());
    auto resource = platform::Paths::resourceFile(name + ".png");
    ASSERT_TRUE(page->writePng(resource));
    auto named = Image::named(name + ".png");
    std::filesystem::remove(resource);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->pixel(2, 2), 0xFFFF0000u);
    EXPECT_EQ(Image::named(name), named);
    EXPECT_EQ(Image::named("no-such-picture.png"), nullptr);
}
