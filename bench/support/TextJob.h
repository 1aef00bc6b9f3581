#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "KestrovaAppDelegate.h"
#include "TempHome.h"
#include "TestPrinter.h"
#include "TextPageProvider.h"

class JobManager;

// A 20-page text job through the whole print flow of the headless
// application (overlay, page images drawn by the manager, nearby sender,
// Gutenprint bridge, raw stream to the test printer, generic PCL, Letter,
// Standard). Sets the process's globals for its life.
class TextJob {
public:
    static constexpr int Pages = 20;

    TextJob();
    ~TextJob();
    TextJob(const TextJob&) = delete;
    TextJob& operator=(const TextJob&) = delete;

    // One job of the 20 pages through the flow; answers the bytes the printer received (0: it failed).
    std::size_t run();
    // The 20 page images as the sender asks for them, one after the other.
    void pageImages();
    // The page images for the bare loop, drawn once and kept.
    const std::vector<std::shared_ptr<platform::Image>>& images();
    // The bare Gutenprint loop over the kept images; answers the bytes it wrote.
    std::size_t bareRun();

private:
    TempHome home_;
    TestPrinter printer_;
    std::shared_ptr<KestrovaAppDelegate> app_;
    std::shared_ptr<JobManager> manager_;
    std::shared_ptr<TextPageProvider> document_;
    std::vector<std::shared_ptr<platform::Image>> images_;
};

// The text of page `page` (1-based) of that job: one block of running text.
std::string textJobBlock(int page);

// The same 20 pages without the application: the bridge only for the
// library's start and the paper, a manager that draws each page image, the
// bare Gutenprint loop on it, the image dropped before the next. Sets the
// process's globals while it runs; answers the bytes the loop wrote (0: it failed).
std::size_t bareTextJobAlone();
