/*
 * Picks the pasteboard the process uses and implements one held in memory. Callers get the
 * installed replacement if there is one, otherwise a shared X11 clipboard. The in-memory board
 * keeps a list of type and data pairs, and its text calls go through the data calls. A read
 * collects its answer at once but delivers it later, from the main run loop.
 */
#include "platform/pasteboard/Pasteboard.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {
std::shared_ptr<Pasteboard>& replacement() {
    static std::shared_ptr<Pasteboard> p;
    return p;
}
}  // namespace

Pasteboard& Pasteboard::generalPasteboard() {
    if (auto& p = replacement()) return *p;
    // Built on the first call that finds no replacement, so installing one beforehand avoids
    // creating it.
    static X11Pasteboard clipboard;
    return clipboard;
}

void Pasteboard::setGeneralPasteboard(std::shared_ptr<Pasteboard> pasteboard) {
    // Null brings the X11 board back.
    replacement() = std::move(pasteboard);
}

namespace {
// A read whose answer is already known, handed over on the next pass unless dropped first.
class PostedRead : public Pasteboard::Read {
public:
    PostedRead(Pasteboard::Contents contents, Pasteboard::ReadCallback done)
        : alive_(std::make_shared<bool>(true)) {
        // The task holds only a weak reference, so destroying the read frees the flag and the
        // callback is skipped.
        std::weak_ptr<bool> alive = alive_;
        RunLoop::main().perform([alive, contents = std::move(contents), done = std::move(done)]() mutable {
            if (alive.lock()) done(std::move(contents));
        });
    }

private:
    std::shared_ptr<bool> alive_;
};
}  // namespace

std::unique_ptr<Pasteboard::Read> MemoryPasteboard::read(std::vector<std::string> types, ReadCallback done) {
    Contents contents;
    if (failure_) {
        contents.failure = failure_;
        contents.detail = failureDetail_;
    } else {
        contents.types = pasteboardTypes();
        // Types the board lacks get no entry in data.
        for (auto& type : types)
            if (auto data = dataForPasteboardType(type)) contents.data[type] = std::move(*data);
    }
    return std::make_unique<PostedRead>(std::move(contents), std::move(done));
}

void MemoryPasteboard::setData(const std::string& type, std::vector<uint8_t> data) {
    // Overwriting in place keeps one entry per type, in the order first set.
    auto it = std::find_if(items_.begin(), items_.end(), [&](auto& item) { return item.first == type; });
    if (it != items_.end())
        it->second = std::move(data);
    else
        items_.emplace_back(type, std::move(data));
}

void MemoryPasteboard::setString(const std::string& text) {
    setData(TextType, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<std::string> MemoryPasteboard::pasteboardTypes() {
    std::vector<std::string> types;
    for (auto& item : items_) types.push_back(item.first);
    return types;
}

std::optional<std::vector<uint8_t>> MemoryPasteboard::dataForPasteboardType(const std::string& type) {
    for (auto& item : items_)
        if (item.first == type) return item.second;
    return std::nullopt;
}

std::optional<std::string> MemoryPasteboard::string() {
    auto data = dataForPasteboardType(TextType);
    // Absent text gives nullopt, while stored empty text gives an empty string.
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
}

}  // namespace platform
