// Web content as another program leaves it on the clipboard: any bytes read
// as a web archive. What comes out is the page's HTML, valid UTF-8, taken
// whole from the archive's main resource.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ClipboardController.h"
#include "platform/foundation/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> archive(data, data + size);
    auto html = ClipboardController::htmlOfWebArchive(archive);
    if (!html) return 0;
    if (!platform::isValidUtf8(*html)) __builtin_trap();
    // Every byte of the page was somewhere in the archive (XML escapes and
    // base64 only ever make the stored form longer, binary lists store it as is).
    if (html->size() > size) __builtin_trap();
    return 0;
}
