#include "PrintManager.h"

#include <cmath>

#include "PrintingController.h"
#include "Profile.h"
#include "platform/graphics/ImageContext.h"

std::shared_ptr<PrintManager> printManager;

PrintManager::PrintManager() = default;

void PrintManager::recalcPage() {
    float scale = dpi() / 254;
    auto [w, h] = profile ? profile->getPaperSize() : std::pair<double, double>{2160, 2790};
    if (profile && profile->landscape()) std::swap(w, h);
    pageSize_ = {std::round(scale * static_cast<float>(w)), std::round(scale * static_cast<float>(h))};
    auto provider = pageProvider();
    int32_t margin = provider ? provider->marginForPageSize(pageSize_) : 0;
    float m = std::round(static_cast<float>(margin) * scale);
    printRect_ = {m, m, pageSize_.width - 2 * m, pageSize_.height - 2 * m};
}

void PrintManager::drawPage(int32_t page) {
    platform::Context* ctx = platform::ImageContext::current();
    if (!ctx) return;
    ctx->setFillColor(platform::Color::white());
    ctx->fillRect({{0, 0}, pageSize_});
    if (auto provider = pageProvider()) {
        ctx->save();
        provider->drawPage(page, printRect_);
        ctx->restore();
    }
}

std::shared_ptr<platform::Image> PrintManager::jobSender_ImageForPage(int32_t n) {
    auto provider = pageProvider();
    if (!provider) return nullptr;
    int32_t count = provider->pageCountInRect(printRect_);
    int32_t page = 0, enabled = 0;
    for (int32_t p = 1; p <= count && enabled < n; ++p) {
        auto it = enabledPages_.find(p);
        if (it == enabledPages_.end() || it->second) {
            ++enabled;
            page = p;
        }
    }
    if (n < 1 || enabled < n) return nullptr;
    setProgress(static_cast<float>(n - 1) / static_cast<float>(count));
    if (!platform::ImageContext::begin(pageSize_, 1)) return nullptr;
    drawPage(page);
    auto image = platform::ImageContext::image();
    platform::ImageContext::end();
    return image;
}

void PrintManager::setProgress(float progress) {
    PrintingController::setProgress(progress);
}
