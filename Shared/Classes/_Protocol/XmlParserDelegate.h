#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "XMLElement.h"
#include "platform/foundation/XmlParser.h"

// Builds an XMLElement tree from the events of one parse.
class XmlParserDelegate : public platform::XmlParserEvents {
public:
    std::shared_ptr<XMLElement> root() const { return root_; }
    void setRoot(std::shared_ptr<XMLElement> root) { root_ = std::move(root); }

    void parserDidStartDocument() override;
    void didStartElement(const std::string& elementName, const std::string& namespaceURI,
                         const std::string& qualifiedName, platform::XmlAttributes& attributes) override;
    void foundCharacters(std::string_view characters) override;
    void didEndElement(const std::string& elementName) override;

    // Parses a whole document and answers its root (absent when no element
    // started); a document that breaks off gives the tree built so far. A
    // document nested deeper or holding more than the parser takes gives no
    // tree at all; for the latter `tooLarge` (when given) says what it held.
    static std::shared_ptr<XMLElement> parseDocument(std::string_view document,
                                                     std::string* tooLarge = nullptr);

private:
    // The document's elements, made a block at a time; the root's pointer
    // owns them all.
    XMLElement* newElement(const std::string& name);

    std::shared_ptr<XMLElement> root_;
    std::shared_ptr<std::vector<std::unique_ptr<XMLElement[]>>> blocks_;
    size_t usedInBlock_ = 0;
    // One name object for every element of that name.
    std::unordered_map<std::string, XMLElement::Name> names_;
    // The open elements, innermost last; each is owned by root_'s tree.
    std::vector<XMLElement*> elementStack_;
};
