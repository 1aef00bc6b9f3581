// Opening the contacts screen with 2,000 people: sorting them by the desktop's
// name collation, finding the letter runs, laying out the list and drawing its
// first frame. The people come from vCards, as the store hands them over.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include "ContactController.h"
#include "Interfaces.h"
#include "platform/contacts/AddressBook.h"
#include "platform/ui/Renderer.h"

namespace {

std::vector<std::shared_ptr<platform::PersonRecord>> people(int n) {
    static const char* first[] = {"anna", "Bob", "Émile", "Zoë", "Østergaard", "li", "Maria", "Jean-Luc"};
    static const char* last[] = {"Berg", "smith", "Dupré", "Ödön", "Nguyen", "O'Neil", "van Dijk", "Zhang"};
    std::vector<std::shared_ptr<platform::PersonRecord>> out;
    for (int i = 0; i < n; ++i) {
        std::string f = first[i % 8] + std::to_string(i / 64), l = last[(i / 8) % 8];
        out.push_back(platform::PersonRecord::fromVCard(
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + l + ";" + f + ";;;\r\nFN:" + f + " " + l +
            "\r\nTEL;TYPE=CELL:+1 555 " + std::to_string(1000 + i) + "\r\nEND:VCARD\r\n"));
    }
    return out;
}

void BM_ContactsScreenFirstFrame(benchmark::State& state) {
    registerApplicationInterfaces();
    auto all = people(static_cast<int>(state.range(0)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 320, 416);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        auto screen = std::make_shared<ContactController>();
        screen->setAddressBook(platform::AddressBook::withPeople(all));
        auto view = screen->view();
        view->setFrame({0, 0, 320, 416});
        platform::Renderer::drawView(cr, *view);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_ContactsScreenFirstFrame)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
