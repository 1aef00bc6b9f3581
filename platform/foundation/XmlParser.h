#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// An element's attributes in document order (the parser refuses duplicates).
using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

// Receives the events of an XmlParser. Names arrive as written (prefixes
// kept, namespace declarations as ordinary attributes); the receiver may take
// the attributes' strings.
class XmlParserEvents {
public:
    virtual ~XmlParserEvents() = default;
    virtual void parserDidStartDocument() {}
    virtual void didStartElement(const std::string& elementName, const std::string& namespaceURI,
                                 const std::string& qualifiedName, XmlAttributes& attributes) = 0;
    virtual void foundCharacters(std::string_view characters) = 0;
    virtual void didEndElement(const std::string& elementName) = 0;
};

// An event-driven XML parser on expat with namespace processing off, and no
// external entities or DTD expansion: a document that declares or uses
// entities beyond the five predefined ones and character references is
// rejected rather than expanded. CDATA sections, comments and processing
// instructions produce no events.
//
// The document's own encoding declaration is honoured (UTF-8 without one);
// events always carry UTF-8. Elements may nest MaxDepth levels deep; a deeper
// document ends the parse there (tooDeep()). A document may hold MaxParts
// elements and attributes together, under at most MaxNames different names;
// one more ends the parse there (tooLarge()): each costs memory out of all
// proportion to its few bytes, a new name in expat's tables too.
class XmlParser {
public:
    static constexpr size_t MaxDepth = 256;
    static constexpr size_t MaxParts = 1000000;
    static constexpr size_t MaxNames = 10000;

    explicit XmlParser(std::string_view document) : document_(document) {}

    // Answers whether the whole document parsed; on an error the events up to
    // that point have been delivered and errorText() says what went wrong.
    bool parse(XmlParserEvents& delegate);
    const std::string& errorText() const { return error_; }
    bool tooDeep() const { return tooDeep_; }
    bool tooLarge() const { return tooLarge_; }

private:
    std::string_view document_;
    std::string error_;
    bool tooDeep_ = false;
    bool tooLarge_ = false;
};

}  // namespace platform
