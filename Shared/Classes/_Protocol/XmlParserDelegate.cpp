/*
 * Turns parser events into an element tree by means of a stack of open elements. A start event
 * appends to the innermost element and pushes the new one, text goes to the innermost, and an end
 * event pops it. parseDocument runs one parse with a delegate of its own, and the tree outlives
 * that delegate because the caller shares the root.
 */
#include "XmlParserDelegate.h"

#include "platform/foundation/Log.h"

void XmlParserDelegate::parserDidStartDocument() {
    elementStack_.clear();
}

void XmlParserDelegate::didStartElement(const std::string& elementName, const std::string&,
                                        const std::string&,
                                        const std::map<std::string, std::string>& attributes) {
    XMLElement* element;
    if (elementStack_.empty()) {
        root_ = XMLElement::initWithName(elementName);
        element = root_.get();
    } else {
        element = elementStack_.back()->appendElement(elementName);
    }
    for (const auto& [name, value] : attributes) element->setAttribute(name, value);
    elementStack_.push_back(element);
}

void XmlParserDelegate::foundCharacters(std::string_view characters) {
    if (elementStack_.empty()) return;
    // Text before and after a child is joined into one string, so its position among the children
    // is not kept.
    elementStack_.back()->mutableInnerText().append(characters);
}

void XmlParserDelegate::didEndElement(const std::string&) {
    if (!elementStack_.empty()) elementStack_.pop_back();
}

std::shared_ptr<XMLElement> XmlParserDelegate::parseDocument(std::string_view document) {
    XmlParserDelegate delegate;
    platform::XmlParser parser(document);
    if (!parser.parse(delegate) && parser.tooDeep()) {
        // No real document nests like this: it is refused whole, not searched
        // as far as it went.
        platform::log("XML refused: {}", parser.errorText());
        return nullptr;
    }
    return delegate.root();
}
