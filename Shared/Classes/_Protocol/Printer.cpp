/*
 * Builds a printer record from XML, decides when two records mean the same printer, and packs and
 * unpacks driver strings. The XML constructor runs the plain one first, so the lists exist before
 * children are added to them. Driver strings are written in one place and read back through one
 * splitter that accepts exactly three fields.
 */
#include "Printer.h"

#include <fmt/format.h>

#include "TextValues.h"
#include "XMLElement.h"

Printer::Printer()
    : papers_(std::make_shared<PaperList>()),
      bins_(std::make_shared<BinList>()),
      qualities_(std::make_shared<QualityMap>()) {}

Printer::Printer(const XMLElement* xml) : Printer() {
    online_ = xml && flagValue(xml->getAttribute("online"));
    // The service and peer computers write these texts; they are shown as the
    // printer's name and status lines. The id stays as sent: it names the
    // printer back to its host.
    title_ = shownText(xml ? xml->childText("title").value_or("") : "");
    location_ = shownText(xml ? xml->childText("location").value_or("") : "");
    publicId_ = xml ? xml->childText("public-id").value_or("") : "";

    // Person accepts a null element, so owner_ is set even without an owner and can be read below.
    owner_ = Person::initWithXml(xml ? xml->getChild("owner") : nullptr);
    auto name = owner_->name().value_or("");
    auto nick = owner_->nick().value_or("");
    auto login = owner_->login().value_or("");
    // A nick equal to the login adds nothing: with no name and both "bob", the text passed on is
    // "User bob".
    if (!name.empty())
        description_ = shownText(name);
    else if (!nick.empty() && nick != login)
        description_ = shownText(nick);
    else
        description_ = shownText("User " + login);

    const XMLElement* details = xml ? xml->getChild("details") : nullptr;
    // Without details the flags stay false and the lists stay empty.
    if (!details) return;
    hasLandscape_ = intValue(details->childText("landscape")) > 0;
    const XMLElement* capabilities = details->getChild("capabilities");
    hasColor_ = capabilities && flagValue(capabilities->getAttribute("color"));
    if (const XMLElement* formats = details->getChild("paper-formats")) {
        for (const auto& child : formats->children()) {
            const auto& n = child->name();
            // Both element names are taken; the name is tested first because a child may have
            // none.
            if (n && (*n == "paper-format" || *n == "paper"))
                papers_->push_back(Paper::initWithXml(child.get()));
        }
    }
    if (const XMLElement* binList = details->getChild("bins")) {
        for (const auto& child : binList->children())
            if (child->name() && *child->name() == "bin") bins_->push_back(Bin::initWithXml(child.get()));
    }
}

// Each publicId() call locks and unlocks one record before the next, so the two locks are never
// held together.
bool Printer::isEqual(const Printer* other) const {
    if (!other) return false;
    auto mine = publicId();
    if (!mine) return false;
    return type() == other->type() && other->publicId() == mine;
}

namespace {
// A comma inside a field would add a fourth one, and splitDriver would then reject the whole
// string.
std::string withoutCommas(std::string s) {
    std::erase(s, ',');
    return s;
}

// The three fields of a driver string, or nothing when it has another number of fields.
std::optional<std::vector<std::string>> splitDriver(const std::optional<std::string>& driver) {
    if (!driver) return std::nullopt;
    std::vector<std::string> fields;
    size_t start = 0;
    // Empty fields count: "A,0," gives three with the last one empty, while "" gives a single
    // field and is refused.
    for (;;) {
        size_t comma = driver->find(',', start);
        fields.push_back(
            driver->substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (fields.size() != 3) return std::nullopt;
    return fields;
}
}  // namespace

// The parameter order differs from the string's: pack 0, code "x1" and title "Laser, A4" give
// "Laser A4,0,x1".
std::string Printer::composeDriver(std::int32_t pack, const std::string& code, const std::string& title) {
    return fmt::format("{},{},{}", withoutCommas(title), pack, withoutCommas(code));
}

std::optional<std::string> Printer::driverTitle(const std::optional<std::string>& driver) {
    auto f = splitDriver(driver);
    if (!f) return std::nullopt;
    return (*f)[0];
}

// A missing or malformed string gives 0, the same answer as a real pack 0.
std::int32_t Printer::driverPack(const std::optional<std::string>& driver) {
    auto f = splitDriver(driver);
    if (!f) return 0;
    return intValue(std::string_view((*f)[1]));
}

std::optional<std::string> Printer::driverCode(const std::optional<std::string>& driver) {
    auto f = splitDriver(driver);
    if (!f) return std::nullopt;
    return (*f)[2];
}
