// One full frame of the window: layout and drawing of the whole view tree at
// 320 x 480, as the display shows it.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include "KestrovaAppDelegate.h"
#include "TempHome.h"
#include "platform/ui/Renderer.h"

namespace {

void BM_WindowFrame(benchmark::State& state) {
    TempHome home;
    auto delegate = KestrovaAppDelegate::startHeadless({320, 480});
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 320, 480);
    cairo_t* cr = cairo_create(surface);
    platform::Renderer::drawWindow(cr, *delegate->window());  // the first frame loads the fonts
    for (auto _ : state) {
        delegate->window()->setNeedsLayout();
        platform::Renderer::drawWindow(cr, *delegate->window());
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    KestrovaAppDelegate::stopHeadless();
}
BENCHMARK(BM_WindowFrame)->Unit(benchmark::kMillisecond);

}  // namespace
