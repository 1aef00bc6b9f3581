#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace platform {

// Receives the events of an XmlParser. Names arrive as written (prefixes
// kept, namespace declarations as ordinary attributes).
class XmlParserEvents {
public:
    virtual ~XmlParserEvents() = default;
    virtual void parserDidStartDocument() {}
    virtual void didStartElement(const std::string& elementName, const std::string& namespaceURI,
                                 const std::string& qualifiedName,
                                 const std::map<std::string, std::string>& attributes) = 0;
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
// document ends the parse there (tooDeep()).
class XmlParser {
public:
    static constexpr size_t MaxDepth = 256;

    explicit XmlParser(std::string_view document) : document_(document) {}

    // Answers whether the whole document parsed; on an error the events up to
    // that point have been delivered and errorText() says what went wrong.
    bool parse(XmlParserEvents& delegate);
    const std::string& errorText() const { return error_; }
    bool tooDeep() const { return tooDeep_; }

private:
    std::string_view document_;
    std::string error_;
    bool tooDeep_ = false;
};

}  // namespace platform
