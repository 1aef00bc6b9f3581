/*
 * Checks the JPEG encoder and decoder and the loading of images from files and the resources
 * folder, mostly with pictures drawn on the spot. Helpers draw a known page, wrap or patch its
 * encoded bytes, and write them to temporary files; the tests then compare sizes, orientations and
 * pixels with what was drawn. Encoder output is judged through plain libjpeg, so a mistake shared
 * by the encoder and its own decoder cannot cancel out. The last test feeds headers that declare
 * huge pictures and watches memory and the log to see that they are turned away early.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <libexif/exif-data.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Log.h"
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
    // The decoded pictures come out w by h pixels, so the tests can probe by the same coordinates
    // used for drawing here.
    EXPECT_TRUE(ImageContext::begin({static_cast<float>(w), static_cast<float>(h)}, 1));
    auto* ctx = ImageContext::current();
    ctx->setFillColor(Color::white());
    ctx->fillRect({0, 0, static_cast<float>(w), static_cast<float>(h)});
    ctx->setFillColor(Color{1, 0, 0, 1});
    // Red covers the top left quarter and blue the bottom right one, while the other two stay
    // white. For 1020 x 1318, red ends at x 510 and y 659, so (100, 100) is red and (900, 100) is
    // white.
    ctx->fillRect({0, 0, w / 2.0f, h / 2.0f});
    ctx->setFillColor(Color{0, 0, 1, 1});
    ctx->fillRect({w / 2.0f, h / 2.0f, w / 2.0f, h / 2.0f});
    // The picture has to be taken while the context is still open, so this comes before end().
    auto image = ImageContext::image();
    ImageContext::end();
    return image;
}

// The zero sizes and empty buffer are also what a caller gets when the header cannot be read, so
// check the size before calling at().
struct Decoded {
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> rgb;
    // Rows are packed without padding, three bytes to a pixel, and the index is not range checked.
    // With width 1020, at(100, 100, 2) reads byte (100 * 1020 + 100) * 3 + 2 = 306302.
    uint8_t at(int x, int y, int c) const { return rgb[(static_cast<size_t>(y) * width + x) * 3 + c]; }
};

// Independent of the layer's own decoder: plain libjpeg to RGB.
Decoded decodeWithLibjpeg(const std::vector<uint8_t>& data) {
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    // The standard libjpeg error handler ends the process on a fatal error, so this helper is only
    // for data expected to be good.
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    // libjpeg reads straight from this buffer rather than from a copy, so it must stay alive until
    // decompression is finished.
    jpeg_mem_src(&info, data.data(), data.size());
    Decoded out;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return out;
    // This is the number of components stored in the file, taken before the conversion to RGB, so
    // it tells a colour JPEG from a grey one.
    out.components = info.num_components;
    // Reading the header sets a default output colour space, and starting decompression fixes the
    // choice, so the override has to sit between the two. The output width and height are valid
    // only after the start.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    while (info.output_scanline < info.output_height) {
        // Each row is decoded directly into its place. jpeg_read_scanlines advances
        // output_scanline, which both ends the loop and moves the target: row 2 of a 1020 pixel
        // wide picture starts at byte 6120.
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
    // The block and the value written below must use the same byte order. Orientation 6 is stored
    // as 00 06, and read the other way round it would be 1536.
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_MOTOROLA);
    ExifEntry* entry = exif_entry_new();
    // The entry must join the directory before it is initialized, because libexif finds the byte
    // order through the entry's parents and does nothing without them.
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_MOTOROLA, static_cast<ExifShort>(orientation));
    // The directory holds its own reference, so this only gives up ours.
    exif_entry_unref(entry);
    unsigned char* block = nullptr;
    unsigned int size = 0;
    // libexif allocates the block, Exif signature included, and it outlives the ExifData. It is
    // released with free() once copied.
    exif_data_save_data(exif, &block, &size);
    exif_data_unref(exif);
    // The two byte start marker must stay first, with the EXIF segment directly behind it.
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.push_back(0xFF);
    out.push_back(0xE1);
    // A segment's length is big-endian and counts its own two bytes but not the marker. A block of
    // 100 bytes is written as 102, that is 00 66; 65533 is the largest block that fits.
    out.push_back(static_cast<uint8_t>((size + 2) >> 8));
    out.push_back(static_cast<uint8_t>((size + 2) & 0xFF));
    out.insert(out.end(), block, block + size);
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    std::free(block);
    return out;
}

// The process id in the name keeps test programs running side by side from overwriting each
// other's files. The stream is a temporary that closes at the end of its statement, so the file is
// complete when the path is returned. The caller removes it.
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
    // These must stop the test on failure, since the probes below index the buffer without a range
    // check.
    ASSERT_EQ(d.width, 1020);
    ASSERT_EQ(d.height, 1318);
    EXPECT_EQ(d.components, 3);
    struct Probe {
        int x, y;
        uint8_t r, g, b;
    } probes[] = {
        {100, 100, 255, 0, 0}, {900, 1200, 0, 0, 255}, {900, 100, 255, 255, 255}, {100, 1200, 255, 255, 255}};
    // JPEG is lossy, so the colours may be off by up to 6. The probes sit well inside their
    // quarters, away from the edges where colours bleed.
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
    // A fixed seed draws the same noise on each run with the same C library.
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
    // Value 0 means no EXIF block at all, and 9 lies outside the defined range of 1 to 8; both
    // must count as upright. Values 5, 6 and 8 turn the picture on its side, so 40 x 20 is
    // reported as 20 x 40.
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
        // Removed before the assertions, so a failed one leaves no file behind.
        std::filesystem::remove(path);
        ASSERT_TRUE(image) << c.exif;
        EXPECT_EQ(image->orientation(), c.orientation) << c.exif;
        EXPECT_EQ(image->size(), c.size) << c.exif;
        // Orientation changes only the reported size. The stored pixels are not turned, so the
        // width is still 40 and (5, 5) is still in the red quarter for each case.
        EXPECT_EQ(image->pixelWidth(), 40);
        uint32_t red = image->pixel(5, 5);
        EXPECT_GT((red >> 16) & 0xFF, 240u);
        EXPECT_LT(red & 0xFF, 16u);
    }
}

TEST(Jpeg, BrokenDataDecodesToNothing) {
    auto jpeg = Jpeg::encode(*blocks(40, 20), 0.9f);
    EXPECT_EQ(Jpeg::decode({}), nullptr);
    // Forty bytes hold the start marker but not the whole stream, so this is a file cut short
    // rather than one of the wrong type.
    EXPECT_EQ(Jpeg::decode(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 40)), nullptr);
    // Only the start marker is right here; what follows is no valid segment.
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
    // PNG is lossless, so colours must match exactly, as alpha, red, green, blue from the top byte
    // down. Pixel (29, 9) is the last one and lies in the blue quarter.
    EXPECT_EQ(back->pixel(2, 2), 0xFFFF0000u);
    EXPECT_EQ(back->pixel(29, 9), 0xFF0000FFu);
    std::filesystem::remove(png);

    EXPECT_EQ(Image::fromFile("/nonexistent/file.png"), nullptr);
    // The name says PNG but the content is text, so trusting the extension would not be enough.
    auto text = tempFile("not-an-image.png", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(Image::fromFile(text), nullptr);
    std::filesystem::remove(text);

    // By name from the Resources folder, with or without the extension, cached.
    std::filesystem::create_directories(platform::Paths::resources());
    std::string name = "unit-test-" + std::to_string(getpid());
    auto resource = platform::Paths::resourceFile(name + ".png");
    ASSERT_TRUE(page->writePng(resource));
    auto named = Image::named(name + ".png");
    // The file is gone before the second lookup, so that one can only be answered from the cache.
    // Getting the same pointer for the name without its extension shows that both spellings share
    // one entry.
    std::filesystem::remove(resource);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->pixel(2, 2), 0xFFFF0000u);
    EXPECT_EQ(Image::named(name), named);
    EXPECT_EQ(Image::named("no-such-picture.png"), nullptr);
}

namespace {

// A real JPEG whose frame header is patched to declare w x h pixels: a few
// hundred bytes that would ask the decoder for a bitmap of w * h * 4 bytes.
std::vector<uint8_t> jpegDeclaring(int w, int h) {
    auto jpeg = Jpeg::encode(*blocks(16, 16), 0.9f);
    // The scan starts behind the start marker, and the bound keeps the last patched byte, i + 8,
    // inside the data.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        // C0 marks a baseline frame and C2 a progressive one.
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            // After the marker come two length bytes and one precision byte, then height before
            // width, both big-endian. A side of 32767 is written as 7F FF.
            jpeg[i + 5] = static_cast<uint8_t>(h >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(h);
            jpeg[i + 7] = static_cast<uint8_t>(w >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(w);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// Appends one PNG chunk. The length counts the body alone, while the checksum covers the type and
// the body but not the length. The type must have four characters.
void putChunk(std::string& png, const char* type, const std::string& body) {
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<char>(v >> s));
    };
    be32(static_cast<uint32_t>(body.size()));
    std::string typed = std::string(type, 4) + body;
    png += typed;
    be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// A valid one-bit grey PNG of w x h white pixels: it compresses to a few
// kilobytes and decodes to a w * h * 4 byte bitmap.
std::string whitePng(uint32_t w, uint32_t h) {
    // A row is one filter byte plus one bit per pixel, rounded up to whole bytes: 2000 pixels need
    // 1 + 250 = 251 bytes. A width of 0 still leaves the filter byte.
    size_t row = 1 + (w + 7) / 8;
    std::string raw(row * h, '\xff');
    for (size_t y = 0; y < h; ++y) raw[y * row] = 0;  // filter byte: none
    // compressBound gives the worst case to allocate; compress2 then replaces size with the real
    // length, and the string is cut to it.
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                        reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9),
              Z_OK);
    packed.resize(size);
    std::string ihdr;
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<char>(v >> s));
    // The explicit length is needed because the literal contains zero bytes, at the first of which
    // the string would otherwise end.
    ihdr += std::string("\x01\x00\x00\x00\x00", 5);  // depth 1, grey, deflate, no filter, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    putChunk(png, "IHDR", ihdr);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", "");
    return png;
}

// Does the same as tempFile for bytes held in a string; here too the caller removes the file.
std::string writeTemp(const std::string& name, const std::string& bytes) {
    auto path = (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace

// Headers that ask for more pixels than any camera gives are refused before a
// bitmap is made, with one log line; pictures under the limit still load.
TEST(Image, DecompressionBombsAreRefusedBeforeDecoding) {
    // At four bytes a pixel, 15000 x 15000 would need 900 MB and 32767 x 32767 about 4.3 GB. The
    // small JPEG goes through the same patching as the large one, which shows that the declared
    // size, not the patching, causes the refusal.
    const struct {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"JPEG 32767 x 32767",
         [] {
             auto j = jpegDeclaring(32767, 32767);
             return std::string(j.begin(), j.end());
         }(),
         false},
        {"JPEG 16 x 16",
         [] {
             auto j = jpegDeclaring(16, 16);
             return std::string(j.begin(), j.end());
         }(),
         true},
        {"PNG 15000 x 15000", whitePng(15000, 15000), false},
        {"PNG 2000 x 1000", whitePng(2000, 1000), true},
        {"PNG declaring 0 x 10", whitePng(0, 10), false},
        // A small picture whose text chunk declares 1.9 GB that the file does not hold.
        {"PNG with a chunk past its end",
         [] {
             std::string png = whitePng(16, 16);
             // The closing IEND chunk is 12 bytes long, so this lands just before it. The 15 bytes
             // are four of length, four of type and the seven letters of the text.
             png.insert(png.size() - 12, std::string("\x73\xD8\xF9\x25tEXtComment", 15));
             return png;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = writeTemp("bomb.img", c.bytes);
        platform::LogCapture log;
        struct rusage before {
        }, after{};
        getrusage(RUSAGE_SELF, &before);
        auto image = Image::fromFile(path);
        getrusage(RUSAGE_SELF, &after);
        std::filesystem::remove(path);
        EXPECT_EQ(image != nullptr, c.loads);
        // Refused before anything sized by the file's claims is set aside.
        if (!c.loads) {
            // Linux reports the peak in kilobytes, so the limit is 200 MB of growth. The value
            // never falls, so the difference shows only what goes beyond the earlier peak.
            EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 200 * 1024) << "KB of peak memory";
        }
        if (!c.loads) {
            // Exactly one line must exist before it is indexed below.
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].find("Image refused"), std::string::npos) << log.lines()[0];
        }
    }
    // The JPEG decoder refuses on its own, for data that never was a file.
    platform::LogCapture log;
    EXPECT_EQ(Jpeg::decode(jpegDeclaring(30000, 30000)), nullptr);
    EXPECT_EQ(log.lines().size(), 1u);
}
