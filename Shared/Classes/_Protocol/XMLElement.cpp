/*
 * Builds and searches a tree of elements and writes it out as XML text. Each parent holds its
 * children by shared pointer, and rootElement climbs the raw parent links. appendElement sets both
 * directions together, and the pointer it returns stays usable as long as the tree keeps the
 * child. Writing passes one string down the tree, and each element appends its part in document
 * order.
 */
#include "XMLElement.h"

XMLElement::~XMLElement() {
    // The subtree is released level by level with a list of our own: a tree
    // nested as deep as a hostile answer likes would otherwise recurse once per
    // level and overflow the stack. An element someone else still holds is
    // left whole.
    std::vector<std::shared_ptr<XMLElement>> pending = std::move(children_);
    while (!pending.empty()) {
        auto element = std::move(pending.back());
        pending.pop_back();
        // At a count of 1 the local pointer is the sole owner; a higher count means an outside
        // holder, whose element keeps its children. A null entry counts 0 and is skipped too.
        if (element.use_count() != 1) continue;
        for (auto& child : element->children_) pending.push_back(std::move(child));
        // With its list emptied, the element's own destructor has nothing left to walk when the
        // pointer goes out of scope.
        element->children_.clear();
    }
}

XMLElement* XMLElement::appendElement(const std::string& name) {
    auto child = std::make_shared<XMLElement>();
    child->setName(name);
    child->setParent(this);
    children_.push_back(child);
    return child.get();
}

XMLElement* XMLElement::appendElement(const std::string& name, const std::string& text) {
    XMLElement* child = appendElement(name);
    child->setInnerText(text);
    return child;
}

void XMLElement::setAttribute(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        attributes_[name] = *value;
    else
        attributes_.erase(name);
}

std::optional<std::string> XMLElement::getAttribute(const std::string& name) const {
    auto it = attributes_.find(name);
    if (it == attributes_.end()) return std::nullopt;
    return it->second;
}

XMLElement* XMLElement::getChild(const std::string& name) const {
    for (const auto& child : children_)
        if (child->name_ && *child->name_ == name) return child.get();
    return nullptr;
}

std::optional<std::string> XMLElement::childText(const std::string& name) const {
    // A child without text gives an empty string, which differs from the absent value for no
    // child.
    if (XMLElement* child = getChild(name)) return child->innerText_;
    return std::nullopt;
}

XMLElement* XMLElement::rootElement() {
    XMLElement* e = this;
    while (e->parent_) e = e->parent_;
    return e;
}

std::string XMLElement::escapedXmlString(const std::string& text, bool replaceQuotes) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                if (replaceQuotes) {
                    out += "&quot;";
                    break;
                }
                [[fallthrough]];
            default:
                out.push_back(c);
        }
    }
    return out;
}

void XMLElement::writeTo(std::string& out) const {
    const std::string name = name_.value_or("");
    out += '<';
    out += name;
    // The map yields attributes sorted by name, so the output does not depend on the order they
    // were set in.
    for (const auto& [key, value] : attributes_) {
        out += ' ';
        out += key;
        out += "=\"";
        out += escapedXmlString(value, true);
        out += '"';
    }
    if (innerText_.empty() && children_.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    out += escapedXmlString(innerText_, false);
    for (const auto& child : children_) child->writeTo(out);
    out += "</";
    out += name;
    out += '>';
}

std::string XMLElement::copyOuterXml() const {
    std::string out;
    writeTo(out);
    return out;
}
