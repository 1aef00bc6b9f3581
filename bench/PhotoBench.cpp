// The photo picker's first screen over a folder of 500 camera photos, and a photo's page
// image at letter size from a 24-megapixel JPEG (time and memory).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "PhotoFixtures.h"
#include "PhotoPageProvider.h"
#include "PrintManager.h"
#include "Profile.h"
#include "TempHome.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/photos/ImagePicker.h"
#include "platform/photos/PhotoAlbumController.h"
#include "platform/photos/PhotoDecoder.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;
namespace pf = photofixtures;

namespace {

// A camera-like picture: smooth sky and ground with some detail, so that the JPEG is of a
// photo's size and not a flat colour's.
pf::Pixels scene(int w, int h, int seed) {
    return [=](int x, int y) -> uint32_t {
        float fx = static_cast<float>(x) / w, fy = static_cast<float>(y) / h;
        float hill = 0.6f + 0.1f * std::sin(fx * 9.f + seed);
        uint32_t noise = static_cast<uint32_t>((x * 73856093) ^ (y * 19349663) ^ seed) % 24;
        auto c = [&](float v) { return static_cast<uint32_t>(std::clamp(v * 230.f + noise, 0.f, 255.f)); };
        if (fy > hill)
            return (c(0.25f + 0.1f * static_cast<float>(seed % 3)) << 16) | (c(0.5f) << 8) | c(0.2f);
        return (c(0.45f + 0.3f * fy) << 16) | (c(0.65f + 0.2f * fy) << 8) | c(0.95f);
    };
}

// 500 photos of 4000 x 3000 in one folder, made once per machine: eight distinct camera
// photos, each under many names (hard links), so the disk holds eight.
std::string photoFolder(bool cameraThumbnails) {
    std::string dir = (fs::temp_directory_path() /
                       (cameraThumbnails ? "kestrova-bench-500-thumbs" : "kestrova-bench-500-plain"))
                          .string();
    std::string originals = dir + "-originals";
    if (fs::exists(dir + "/IMG_0499.jpg")) return dir;
    fs::create_directories(dir);
    fs::create_directories(originals);
    for (int k = 0; k < 8; ++k)
        pf::writeJpeg(originals + "/" + std::to_string(k) + ".jpg", 4000, 3000, scene(4000, 3000, k),
                      k % 2 ? 6 : 1, 90, cameraThumbnails ? 160 : 0);
    for (int i = 0; i < 500; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%04d.jpg", i);
        std::error_code ec;
        fs::create_hard_link(originals + "/" + std::to_string(i % 8) + ".jpg", dir + name, ec);
    }
    return dir;
}

bool runUntil(const std::function<bool()>& done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        platform::RunLoop::main().runFor(0.002, true);
    }
    return true;
}

// From showing the picker to every thumbnail of the album's first screen (a phone's: 24
// cells) being on screen: the folder's scan, the album's grid and its decoding.
void pickerFirstScreen(benchmark::State& state, bool cameraThumbnails) {
    TempHome home;
    std::string folder = photoFolder(cameraThumbnails);
    pf::TempPictures pictures(home.path(), "Pictures");
    fs::remove(pictures.path());
    fs::create_directory_symlink(folder, pictures.path());
    auto window = std::make_shared<platform::Window>(platform::Rect{0, 0, 320, 480});
    window->makeKeyAndVisible();
    int cells = 0;
    for (auto _ : state) {
        auto picker = platform::ImagePicker::create();
        auto view = picker->view();
        view->setFrame(window->applicationFrame());
        window->addSubview(view);
        if (!runUntil([&] { return !picker->scanning(); }, 30)) state.SkipWithError("scan did not end");
        picker->openAlbum(0);
        auto album = std::dynamic_pointer_cast<platform::PhotoAlbumController>(picker->topViewController());
        bool ok = album && runUntil(
                               [&] {
                                   window->layoutIfNeeded();
                                   return album->screenComplete();
                               },
                               30);
        if (!ok) state.SkipWithError("first screen incomplete");
        cells = static_cast<int>(album->grid()->visibleIndexes().size());
        state.PauseTiming();
        view->removeFromSuperview();
        picker.reset();
        state.ResumeTiming();
    }
    state.counters["cells"] = cells;
}

void BM_PickerFirstScreen500CameraPhotos(benchmark::State& state) {
    pickerFirstScreen(state, true);
}
// The same photos without the camera's embedded thumbnails: every cell decodes its photo
// at an eighth of its size.
void BM_PickerFirstScreen500PhotosWithoutThumbnails(benchmark::State& state) {
    pickerFirstScreen(state, false);
}
BENCHMARK(BM_PickerFirstScreen500CameraPhotos)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PickerFirstScreen500PhotosWithoutThumbnails)->Unit(benchmark::kMillisecond)->Iterations(5);

std::string photo24mp() {
    std::string path = (fs::temp_directory_path() / "kestrova-bench-24mp.jpg").string();
    if (!fs::exists(path)) pf::writeJpeg(path, 6000, 4000, scene(6000, 4000, 3), 6, 92);
    return path;
}

double maxRssMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Picking a 24-megapixel photo and composing its letter page, with the decode limited to
// what the page needs (range 1) or of the whole photo (range 0, for comparison).
void BM_PhotoPageLetterFrom24MP(benchmark::State& state) {
    bool reduced = state.range(0) == 1;
    std::string path = photo24mp();
    TempHome home;
    platform::Keychain::setShared(
        std::make_shared<platform::Keychain>(platform::Keychain::Backend::MemoryOnly));
    profile = std::make_shared<Profile>();
    profile->setPhotoSize(25146, 25146);
    auto provider = std::make_shared<PhotoPageProvider>();
    PrintManager manager;
    manager.setPageProvider(provider);
    manager.recalcPage();
    double before = maxRssMB();
    double bitmapMB = 0;
    for (auto _ : state) {
        std::string error;
        auto image = platform::PhotoDecoder::photo(path, reduced ? 1318 : 0, error);
        if (!image) {
            state.SkipWithError(error.c_str());
            break;
        }
        bitmapMB = static_cast<double>(image->stride()) * image->pixelHeight() / (1024.0 * 1024.0);
        provider->setImage(image);
        auto page = manager.jobSender_ImageForPage(1);
        benchmark::DoNotOptimize(page);
        provider->setImage(nullptr);
    }
    state.counters["bitmap_MB"] = bitmapMB;
    state.counters["maxrss_growth_MB"] = maxRssMB() - before;
    profile.reset();
    platform::Keychain::setShared(nullptr);
}
BENCHMARK(BM_PhotoPageLetterFrom24MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
