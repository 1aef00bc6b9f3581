#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/XmlParser.h"

// A small mutable XML element tree: every request body is built as one and
// every answer is parsed into one. The tree is owned from the root down;
// parent links do not own. An answer may hold a million elements, so an
// element is kept small: no object base, attributes in one sorted array, and
// a name shared by every element that has it.
//
// A parsed tree's elements live in one block owned by the document (see
// XmlParserDelegate): their parents hold them without owning them, and the
// document's root pointer keeps them all alive.
class XMLElement {
public:
    using Children = std::vector<std::shared_ptr<XMLElement>>;
    // Sorted by name, each name once.
    using Attributes = platform::XmlAttributes;

    using Name = std::shared_ptr<const std::optional<std::string>>;

    XMLElement() = default;
    explicit XMLElement(std::string name) { setName(std::move(name)); }
    ~XMLElement();
    XMLElement(const XMLElement&) = delete;
    XMLElement& operator=(const XMLElement&) = delete;
    static std::shared_ptr<XMLElement> initWithName(const std::string& name) {
        return std::make_shared<XMLElement>(name);
    }

    // Appends a new child with that name and answers it (owned by this element).
    XMLElement* appendElement(const std::string& name);
    XMLElement* appendElement(const std::string& name, const std::string& text);

    // An absent value removes the attribute.
    void setAttribute(const std::string& name, const std::optional<std::string>& value);
    std::optional<std::string> getAttribute(const std::string& name) const;
    bool hasAttribute(const std::string& name) const { return findAttribute(name) != attributes_.end(); }

    // The first direct child with exactly that name (prefix included); grandchildren are never searched.
    XMLElement* getChild(const std::string& name) const;
    // That child's text; absent when there is no such child.
    std::optional<std::string> childText(const std::string& name) const;
    XMLElement* firstChild() const { return children_.empty() ? nullptr : children_.front().get(); }
    // The topmost ancestor; the element itself when it has no parent.
    XMLElement* rootElement();

    // The element and its subtree as XML text: no declaration and no added
    // white space; the element's text comes before all its children.
    std::string copyOuterXml() const;
    static std::string escapedXmlString(const std::string& text, bool replaceQuotes);

    const Children& children() const { return children_; }
    Children& children() { return children_; }
    void setChildren(Children children) { children_ = std::move(children); }
    const Attributes& attributes() const { return attributes_; }
    // Names given more than once keep their last value.
    void setAttributes(Attributes attributes);
    const std::optional<std::string>& name() const;
    void setName(std::optional<std::string> name);
    // The same name object as other elements of that name (a parser's).
    void setSharedName(Name name) { name_ = std::move(name); }
    // Appends a child that something else owns and keeps alive as long as this
    // element (a parsed document's block).
    void appendUnownedChild(XMLElement* child);
    const std::string& innerText() const { return innerText_; }
    void setInnerText(std::string text) { innerText_ = std::move(text); }
    std::string& mutableInnerText() { return innerText_; }
    // Not owned: the element whose children hold this one (it outlives this one).
    XMLElement* parent() const { return parent_; }
    void setParent(XMLElement* parent) { parent_ = parent; }

private:
    void writeTo(std::string& out) const;
    Attributes::const_iterator findAttribute(const std::string& name) const;

    Children children_;
    Attributes attributes_;
    XMLElement* parent_ = nullptr;
    Name name_;
    std::string innerText_;
};
