#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "PageProvider.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

// Runs every print request. This part keeps the page space every document is laid out in
// (the selected paper turned for landscape, at 120 pixels per inch, with one margin on all
// sides), the set of enabled pages and the page images the job senders ask for. Main thread
// only.
class PrintManager : public platform::Object {
public:
    PrintManager();

    // Page pixels per inch.
    float dpi() const { return 120.0f; }
    // The values of the last recalcPage(); zero before the first.
    platform::Size pageSize() const { return pageSize_; }
    platform::Rect printRect() const { return printRect_; }

    // Not owned: the screen or starter that made the provider keeps it alive.
    std::shared_ptr<PageProvider> pageProvider() const { return pageProvider_.lock(); }
    void setPageProvider(const std::shared_ptr<PageProvider>& provider) { pageProvider_ = provider; }

    // Page number (from 1) to enabled; a page without an entry is enabled. The map itself,
    // shared with the page range and the preview, which write into it.
    std::map<int32_t, bool>& enabledPages() { return enabledPages_; }
    void setEnabledPages(std::map<int32_t, bool> pages) { enabledPages_ = std::move(pages); }

    // Recomputes pageSize and printRect from the profile's paper, orientation and the
    // provider's margin.
    void recalcPage();
    // One whole page into the current graphics context: white, then the provider's drawing
    // inside printRect.
    void drawPage(int32_t page);
    // The image of the n-th enabled page (n from 1), composed at scale 1, or nullptr when
    // fewer than n pages are enabled (or the page has no size). Moves the progress bar to
    // (n - 1) / the document's page count first.
    std::shared_ptr<platform::Image> jobSender_ImageForPage(int32_t n);

protected:
    // The progress overlay's bar.
    virtual void setProgress(float progress);

private:
    std::weak_ptr<PageProvider> pageProvider_;
    std::map<int32_t, bool> enabledPages_;
    platform::Size pageSize_;
    platform::Rect printRect_;
};

extern std::shared_ptr<PrintManager> printManager;
