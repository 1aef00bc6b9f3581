/*
 * Serves the long fixture page to a web view and waits for it to load, and separately adds up the
 * memory of a process group.
 */
#include "WebPage.h"

#include <fstream>

#include "RunLoopUntil.h"

class WebPage::Loaded : public platform::WebViewDelegate {
public:
    void webViewDidFinishLoad(platform::WebView&) override { ++finished; }
    int finished = 0;
};

WebPage::WebPage()
    : server(std::string(KESTROVA_SOURCE_DIR) + "/tests/fixtures/web"),
      view(std::make_shared<platform::WebView>(platform::Rect{0, 0, 320, 416})),
      loaded(std::make_shared<Loaded>()) {}

WebPage::~WebPage() = default;

bool WebPage::load() {
    view->setDelegate(loaded);
    // Finishes are counted, not flagged, so that an earlier load of the same view cannot end this
    // wait.
    int before = loaded->finished;
    view->loadRequest(platform::UrlRequest(server.url("/long.html")));
    return runLoopUntil([&] { return loaded->finished > before && !view->isLoading(); }, 30);
}

// A process that has already exited has no file to read and adds nothing; a line "Pss:  1234 kB"
// adds 1234.
double groupPssKiB(int pgid) {
    double total = 0;
    for (int pid : processGroupMembers(pgid)) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Pss:", 0) == 0) total += std::stod(line.substr(4));
    }
    return total;
}
