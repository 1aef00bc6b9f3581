#pragma once

#include <memory>
#include <string_view>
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
                         const std::string& qualifiedName,
                         const std::map<std::string, std::string>& attributes) override;
    void foundCharacters(std::string_view characters) override;
    void didEndElement(const std::string& elementName) override;

    // Parses a whole document and answers its root (absent when no element
    // started); a document that breaks off gives the tree built so far. A
    // document nested deeper than the parser takes gives no tree at all.
    static std::shared_ptr<XMLElement> parseDocument(std::string_view document);

private:
    std::shared_ptr<XMLElement> root_;
    // The open elements, innermost last; each is owned by root_'s tree.
    std::vector<XMLElement*> elementStack_;
};
