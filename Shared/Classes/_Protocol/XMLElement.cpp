/*
 * Keeps an XML element tree that can be edited, searched and written back as text. Children sit in
 * shared pointers that either own them or merely point at them; the destructor tells the two apart
 * by use count, while lookups and writing treat them alike. Attributes stay sorted and unique by
 * name, which the binary searches depend on. Writing walks the subtree recursively into one
 * buffer.
 */
#include "XMLElement.h"

#include <algorithm>

XMLElement::~XMLElement() {
    // The subtree is released level by level with a list of our own: a tree
    // nested as deep as a hostile answer likes would otherwise recurse once per
    // level and overflow the stack. An element someone else still holds is
    // left whole, and one this element does not own (use count 0) is its
    // owner's to release.
    std::vector<std::shared_ptr<XMLElement>> pending = std::move(children_);
    while (!pending.empty()) {
        auto element = std::move(pending.back());
        pending.pop_back();
        if (element.use_count() != 1) continue;
        // The children move to the list before the element goes, so its own destructor finds none
        // and does not recurse. With a root, a child and a grandchild, the child's turn puts the
        // grandchild in the list.
        for (auto& child : element->children_) pending.push_back(std::move(child));
        element->children_.clear();
    }
}

namespace {
// name() answers by reference, so an unnamed element needs an object that outlasts the call.
const std::optional<std::string> noName;
}  // namespace

const std::optional<std::string>& XMLElement::name() const {
    return name_ ? *name_ : noName;
}

void XMLElement::setName(std::optional<std::string> name) {
    // A fresh object rather than a change in place: other elements may share the old one.
    name_ = std::make_shared<const std::optional<std::string>>(std::move(name));
}

void XMLElement::appendUnownedChild(XMLElement* child) {
    child->setParent(this);
    // An empty owner: the pointer does not keep the child alive.
    children_.emplace_back(std::shared_ptr<XMLElement>(), child);
}

XMLElement* XMLElement::appendElement(const std::string& name) {
    auto child = std::make_shared<XMLElement>();
    child->setName(name);
    child->setParent(this);
    children_.push_back(child);
    // The raw pointer stays good while the list holds the child: growth of the list moves the
    // shared pointers, not the elements.
    return child.get();
}

XMLElement* XMLElement::appendElement(const std::string& name, const std::string& text) {
    XMLElement* child = appendElement(name);
    child->setInnerText(text);
    return child;
}

namespace {
bool nameBefore(const std::pair<std::string, std::string>& a, const std::string& name) {
    return a.first < name;
}
}  // namespace

XMLElement::Attributes::const_iterator XMLElement::findAttribute(const std::string& name) const {
    // Lands on the first name not less than the one sought: with a and c stored, b lands on c,
    // hence the equality test.
    auto it = std::lower_bound(attributes_.begin(), attributes_.end(), name, nameBefore);
    return it != attributes_.end() && it->first == name ? it : attributes_.end();
}

void XMLElement::setAttribute(const std::string& name, const std::optional<std::string>& value) {
    auto it = std::lower_bound(attributes_.begin(), attributes_.end(), name, nameBefore);
    bool found = it != attributes_.end() && it->first == name;
    if (!value) {
        if (found) attributes_.erase(it);
    } else if (found) {
        it->second = *value;
    } else {
        attributes_.emplace(it, name, *value);
    }
}

void XMLElement::setAttributes(Attributes attributes) {
    // Stable, so that among equal names the last given is the last of its run.
    std::stable_sort(attributes.begin(), attributes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Equal names are neighbours after the sort, so comparing with the last kept entry is enough:
    // b=1, a=2, b=3 sorts to a=2, b=1, b=3 and ends as a=2, b=3.
    Attributes kept;
    kept.reserve(attributes.size());
    for (auto& a : attributes) {
        if (!kept.empty() && kept.back().first == a.first)
            kept.back().second = std::move(a.second);
        else
            kept.push_back(std::move(a));
    }
    attributes_ = std::move(kept);
}

std::optional<std::string> XMLElement::getAttribute(const std::string& name) const {
    auto it = findAttribute(name);
    if (it == attributes_.end()) return std::nullopt;
    return it->second;
}

XMLElement* XMLElement::getChild(const std::string& name) const {
    for (const auto& child : children_)
        if (const auto& n = child->name(); n && *n == name) return child.get();
    return nullptr;
}

std::optional<std::string> XMLElement::childText(const std::string& name) const {
    // A child without text gives an empty string, not an absent one.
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
    // One pass over the input, so the ampersands written here are not escaped again. Bytes of
    // multi-byte UTF-8 characters match no case and pass unchanged.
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
    const std::string name = this->name().value_or("");
    out += '<';
    out += name;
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
    // Quotes need escaping only inside a quoted attribute value, so text keeps its own.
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
