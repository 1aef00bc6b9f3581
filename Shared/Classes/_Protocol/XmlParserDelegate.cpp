#include "XmlParserDelegate.h"

#include "platform/foundation/Log.h"

namespace {
// Elements per block: large enough that a block's own cost vanishes, small
// enough that a short answer does not pay for many unused ones.
constexpr size_t BlockSize = 256;
constexpr size_t MaxSharedNames = 1024;
}  // namespace

void XmlParserDelegate::parserDidStartDocument() {
    elementStack_.clear();
    names_.clear();
    blocks_.reset();
}

XMLElement* XmlParserDelegate::newElement(const std::string& name) {
    if (!blocks_ || usedInBlock_ == BlockSize) {
        if (!blocks_) blocks_ = std::make_shared<std::vector<std::unique_ptr<XMLElement[]>>>();
        blocks_->push_back(std::make_unique<XMLElement[]>(BlockSize));
        usedInBlock_ = 0;
    }
    XMLElement* element = &blocks_->back()[usedInBlock_++];
    if (auto it = names_.find(name); it != names_.end()) {
        element->setSharedName(it->second);
    } else {
        auto shared = std::make_shared<const std::optional<std::string>>(name);
        // A real document has a few dozen names; a hostile one with a name
        // per element must not grow the table too.
        if (names_.size() < MaxSharedNames) names_.emplace(name, shared);
        element->setSharedName(std::move(shared));
    }
    return element;
}

void XmlParserDelegate::didStartElement(const std::string& elementName, const std::string&,
                                        const std::string&, platform::XmlAttributes& attributes) {
    XMLElement* element = newElement(elementName);
    if (elementStack_.empty()) {
        // The root's pointer owns every block, and so the whole tree.
        root_ = std::shared_ptr<XMLElement>(blocks_, element);
    } else {
        elementStack_.back()->appendUnownedChild(element);
    }
    if (!attributes.empty()) element->setAttributes(std::move(attributes));
    elementStack_.push_back(element);
}

void XmlParserDelegate::foundCharacters(std::string_view characters) {
    if (elementStack_.empty()) return;
    // Text before and after a child is joined into one string, so its position among the children
    // is not kept.
    elementStack_.back()->mutableInnerText().append(characters);
}

void XmlParserDelegate::didEndElement(const std::string&) {
    if (elementStack_.empty()) return;
    // A finished element takes no more children: the list's spare room goes.
    elementStack_.back()->children().shrink_to_fit();
    elementStack_.pop_back();
}

std::shared_ptr<XMLElement> XmlParserDelegate::parseDocument(std::string_view document,
                                                             std::string* tooLarge) {
    XmlParserDelegate delegate;
    platform::XmlParser parser(document);
    if (!parser.parse(delegate) && (parser.tooDeep() || parser.tooLarge())) {
        // No real document nests or grows like this: it is refused whole, not
        // searched as far as it went.
        platform::log("XML refused: {}", parser.errorText());
        if (tooLarge && parser.tooLarge()) *tooLarge = parser.errorText();
        return nullptr;
    }
    return delegate.root();
}
