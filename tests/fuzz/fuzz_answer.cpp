// Service and peer answers as they come off the wire: the XML tree, the
// search for the answer element, and the readers every end operation uses.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "InetProvider.h"
#include "Person.h"
#include "Printer.h"
#include "TextValues.h"

namespace {

void readPrinters(XMLElement* parent) {
    if (!parent) return;
    for (auto& child : parent->children())
        if (child->name() == "printer") Printer::initWithXml(child.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    auto answer = InetProvider::getResponseRoot(bytes);
    if (!answer) return 0;
    if (answer->name() != "response") __builtin_trap();
    (void)flagValue(answer->getAttribute("success"));
    (void)answer->childText("message");
    (void)answer->childText("token");
    (void)answer->childText("post-address");
    if (auto* user = answer->getChild("user")) Person::initWithXml(user);
    if (auto* job = answer->getChild("job")) (void)job->getAttribute("id");
    readPrinters(answer.get());
    readPrinters(answer->getChild("favorites"));
    readPrinters(answer->getChild("printers"));
    return 0;
}
