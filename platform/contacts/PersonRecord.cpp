#include "platform/contacts/PersonRecord.h"

#include <libebook-contacts/libebook-contacts.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/contacts/ContactReader.h"

namespace platform {

namespace {

std::string upper(std::string s) {
    // The cast matters: toupper is undefined for negative values, which bytes above 127 can be
    // where char is signed.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Ignores ASCII case whatever the locale. A null on either side is no match, so attributes without
// a group can be passed directly.
bool sameName(const char* a, const char* b) {
    return a && b && g_ascii_strcasecmp(a, b) == 0;
}

// Every TYPE word of an attribute, upper case; vCard 4.0 puts several in one
// value ("cell,voice"), older cards repeat the parameter or give bare words.
std::set<std::string> typeWords(EVCardAttribute* attr) {
    std::set<std::string> words;
    for (GList* p = e_vcard_attribute_get_params(attr); p; p = p->next) {
        auto* param = static_cast<EVCardAttributeParam*>(p->data);
        const char* name = e_vcard_attribute_param_get_name(param);
        bool isType = sameName(name, "TYPE");
        for (GList* v = e_vcard_attribute_param_get_values(param); v; v = v->next) {
            std::string value = static_cast<const char*>(v->data);
            if (!isType) {
                // vCard 2.1 "TEL;HOME;FAX:": the parameter name is the type.
                if (name) words.insert(upper(name));
                continue;
            }
            size_t start = 0;
            // The bound includes size() so that a value ending in a comma gives one last empty
            // word, which is skipped: "cell," yields CELL alone.
            while (start <= value.size()) {
                size_t comma = value.find(',', start);
                std::string word =
                    value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!word.empty()) words.insert(upper(word));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
        // A bare parameter may also come with no values at all, in which case the loop above never
        // ran.
        if (!isType && !e_vcard_attribute_param_get_values(param) && name) words.insert(upper(name));
    }
    return words;
}

// The order of the tests decides when several words are present. CELL with WORK is a mobile, and
// FAX is tested before the plain places because HOME with FAX must give the home fax label, not
// home.
std::string phoneLabel(const std::set<std::string>& t) {
    if (t.count("CELL") || t.count("MOBILE") || t.count("IPHONE")) return labels::Mobile;
    if (t.count("FAX")) {
        if (t.count("HOME")) return labels::HomeFax;
        if (t.count("WORK")) return labels::WorkFax;
        return "fax";
    }
    if (t.count("PAGER")) return labels::Pager;
    if (t.count("MAIN")) return labels::Main;
    if (t.count("HOME")) return labels::Home;
    if (t.count("WORK")) return labels::Work;
    return labels::Other;
}

// HOME wins over WORK when both are given; the caller supplies the label for neither.
std::string placeLabel(const std::set<std::string>& t, const char* otherwise) {
    if (t.count("HOME")) return labels::Home;
    if (t.count("WORK")) return labels::Work;
    return otherwise;
}

// Whether the card came from a vCard 2.1 exporter: only 2.1 has a CHARSET parameter, and
// the card library keeps it while it drops ENCODING=QUOTED-PRINTABLE.
bool writtenAs21(EVCard* card) {
    for (GList* a = e_vcard_get_attributes(card); a; a = a->next)
        for (GList* p = e_vcard_attribute_get_params(static_cast<EVCardAttribute*>(a->data)); p; p = p->next)
            if (sameName(e_vcard_attribute_param_get_name(static_cast<EVCardAttributeParam*>(p->data)),
                         "CHARSET"))
                return true;
    return false;
}

// The card library decodes quoted-printable but keeps a soft line break that follows a
// plain character as "=" and the line break (the store then hands it back so). A 2.1
// value has no other way to hold a line break (an encoded one is "=0D=0A"), nor an "="
// of its own before one (that is "=3D").
std::string withoutSoftBreaks(std::string s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '=' && i + 1 < s.size() && s[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (s[i] == '=' && i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n') {
            i += 2;
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

// The text values of one card, as the person wrote them.
class CardText {
public:
    explicit CardText(EVCard* card) : card_(card), softBreaks_(writtenAs21(card)) {}

    // One component of a structured value (N, ADR), or the value of a simple one.
    std::optional<std::string> value(EVCardAttribute* attr, size_t index = 0) const {
        GList* v = e_vcard_attribute_get_values(attr);
        for (size_t i = 0; v && i < index; ++i) v = v->next;
        if (!v || !v->data) return std::nullopt;
        std::string s = clean(static_cast<const char*>(v->data));
        if (s.empty()) return std::nullopt;
        return s;
    }
    // Every component, as the library joins them.
    std::string whole(EVCardAttribute* attr) const {
        gchar* raw = e_vcard_attribute_get_value(attr);
        std::string s = raw ? clean(raw) : std::string();
        g_free(raw);
        return s;
    }
    // The X-ABLabel of the attribute's group, where the card labels values that way.
    std::optional<std::string> groupLabel(EVCardAttribute* attr) const {
        const char* group = e_vcard_attribute_get_group(attr);
        if (!group || !*group) return std::nullopt;
        for (GList* a = e_vcard_get_attributes(card_); a; a = a->next) {
            auto* other = static_cast<EVCardAttribute*>(a->data);
            if (sameName(e_vcard_attribute_get_group(other), group) &&
                sameName(e_vcard_attribute_get_name(other), "X-ABLABEL")) {
                std::string label = whole(other);
                if (label.empty()) return std::nullopt;
                return label;
            }
        }
        return std::nullopt;
    }

private:
    std::string clean(std::string s) const { return softBreaks_ ? withoutSoftBreaks(std::move(s)) : s; }

    EVCard* card_;
    bool softBreaks_;
};

// A vCard 4.0 number written as an address ("tel:+81-90-1234-5678") prints as the number.
std::string phoneNumber(std::string value) {
    if (value.size() > 4 && g_ascii_strncasecmp(value.c_str(), "tel:", 4) == 0) value.erase(0, 4);
    return value;
}

bool validDay(int year, int month, int day) {
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes the table; reordering these tests would read outside
    // the array.
    if (month < 1 || month > 12 || day < 1 || day > days[month - 1]) return false;
    // February has 29 days in the table and common years are refused here: 2000 has a 29 February,
    // 1900 does not. Year 0 counts as leap.
    bool leap = year == 0 || (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0));
    return !(month == 2 && day == 29 && !leap);
}

}  // namespace

std::optional<CalendarDate> parseCardDate(const std::string& text) {
    // 1985-04-15, 19850415, --0415, --04-15; a time part after 'T' is ignored.
    std::string digits;
    std::string s = text.substr(0, text.find('T'));
    // Noted before the dashes are dropped, since the digits alone no longer show that the year was
    // left out.
    bool noYear = s.rfind("--", 0) == 0;
    for (char c : s) {
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
        else if (c != '-')
            return std::nullopt;
    }
    CalendarDate d;
    // Only the digit count and the leading dashes choose the form: "1985-04-15" becomes 19850415
    // and splits into 1985, 4 and 15, while "--04-15" becomes 0415. A partial date such as
    // "1985-04" has six digits and is refused.
    if (noYear && digits.size() == 4) {
        d.month = std::stoi(digits.substr(0, 2));
        d.day = std::stoi(digits.substr(2, 2));
    } else if (!noYear && digits.size() == 8) {
        d.year = std::stoi(digits.substr(0, 4));
        d.month = std::stoi(digits.substr(4, 2));
        d.day = std::stoi(digits.substr(6, 2));
    } else {
        return std::nullopt;
    }
    if (!validDay(d.year, d.month, d.day)) return std::nullopt;
    return d;
}

std::shared_ptr<PersonRecord> readContact(EContact* contact) {
    auto person = std::make_shared<PersonRecord>();
    EVCard* card = E_VCARD(contact);
    const CardText text(card);
    auto set = [&](PersonProperty p, std::optional<std::string> v) {
        if (v && !v->empty()) person->strings_[p] = *v;
    };
    for (GList* a = e_vcard_get_attributes(card); a; a = a->next) {
        auto* attr = static_cast<EVCardAttribute*>(a->data);
        const char* name = e_vcard_attribute_get_name(attr);
        if (sameName(name, "N")) {
            set(PersonProperty::LastName, text.value(attr, 0));
            set(PersonProperty::FirstName, text.value(attr, 1));
            set(PersonProperty::MiddleName, text.value(attr, 2));
            set(PersonProperty::Prefix, text.value(attr, 3));
            set(PersonProperty::Suffix, text.value(attr, 4));
        } else if (sameName(name, "FN")) {
            if (auto v = text.value(attr)) person->displayName_ = v;
        } else if (sameName(name, "UID")) {
            person->uid_ = text.value(attr);
        } else if (sameName(name, "ORG")) {
            set(PersonProperty::Organization, text.value(attr));
        } else if (sameName(name, "TITLE")) {
            set(PersonProperty::JobTitle, text.value(attr));
        } else if (sameName(name, "NICKNAME")) {
            set(PersonProperty::Nickname, text.value(attr));
        } else if (sameName(name, "NOTE")) {
            set(PersonProperty::Note, text.whole(attr));
        } else if (sameName(name, "X-PHONETIC-FIRST-NAME")) {
            set(PersonProperty::FirstNamePhonetic, text.value(attr));
        } else if (sameName(name, "X-PHONETIC-LAST-NAME")) {
            set(PersonProperty::LastNamePhonetic, text.value(attr));
        } else if (sameName(name, "BDAY")) {
            if (auto v = text.value(attr)) person->birthday_ = parseCardDate(*v);
        } else if (sameName(name, "ANNIVERSARY") || sameName(name, "X-EVOLUTION-ANNIVERSARY") ||
                   sameName(name, "X-ANNIVERSARY") || sameName(name, "X-ABDATE")) {
            auto v = text.value(attr);
            auto date = v ? parseCardDate(*v) : std::nullopt;
            if (!date) continue;
            auto label = text.groupLabel(attr);
            if (!label && !sameName(name, "X-ABDATE")) label = std::string("anniversary");
            person->dates_.push_back({label ? label : std::optional<std::string>(labels::Other), *date});
        } else if (sameName(name, "TEL") || sameName(name, "EMAIL") || sameName(name, "URL")) {
            std::string value = text.whole(attr);
            if (value.empty()) continue;
            auto label = text.groupLabel(attr);
            auto types = typeWords(attr);
            if (sameName(name, "TEL")) {
                person->phones_.push_back({label ? *label : phoneLabel(types), phoneNumber(value)});
            } else if (sameName(name, "EMAIL")) {
                person->emails_.push_back({label ? *label : placeLabel(types, labels::Other), value});
            } else {
                person->urls_.push_back({label ? *label : placeLabel(types, labels::HomePage), value});
            }
        } else if (sameName(name, "ADR")) {
            // post office box; extended address; street; locality; region; postal code; country
            std::vector<std::string> parts;
            for (size_t i = 0; i < 7; ++i) parts.push_back(text.value(attr, i).value_or(""));
            AddressDictionary address;
            std::string street;
            for (size_t i : {size_t{0}, size_t{1}, size_t{2}}) {
                if (parts[i].empty()) continue;
                if (!street.empty()) street += "\n";
                street += parts[i];
            }
            if (!street.empty()) address[addressKeys::Street] = street;
            if (!parts[3].empty()) address[addressKeys::City] = parts[3];
            if (!parts[4].empty()) address[addressKeys::State] = parts[4];
            if (!parts[5].empty()) address[addressKeys::ZIP] = parts[5];
            if (!parts[6].empty()) address[addressKeys::Country] = parts[6];
            if (address.empty()) continue;
            auto label = text.groupLabel(attr);
            person->addresses_.push_back(
                {label ? *label : placeLabel(typeWords(attr), labels::Other), address});
        }
    }
    return person;
}

// Returns null when the text has no card start or the library makes no contact of it. Only the
// first card is read; use splitVCards first for text with several.
std::shared_ptr<PersonRecord> PersonRecord::fromVCard(const std::string& vcard) {
    if (vcard.find("BEGIN:VCARD") == std::string::npos && vcard.find("begin:vcard") == std::string::npos)
        return nullptr;
    // The card library reads past the end of its text when the text ends in a
    // quoted-printable value whose last character is "=" (it steps over the NUL and
    // parses whatever memory follows). Line breaks after the text keep it inside: a
    // card ends at its END line, so they change nothing else. The library reads the
    // text up to its first NUL, as before.
    const std::string text = vcard.substr(0, vcard.find('\0')) + "\r\n\r\n";
    EContact* contact = e_contact_new_from_vcard(text.c_str());
    if (!contact) return nullptr;
    auto person = readContact(contact);
    g_object_unref(contact);
    return person;
}

std::vector<std::string> PersonRecord::splitVCards(const std::string& text) {
    // The card parser keeps only the first card of a text: cut at the card lines.
    std::vector<std::string> cards;
    std::string current;
    bool inside = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The line keeps its own line break, so each card comes out byte for byte as it stood in
        // the text.
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos + 1);
        pos = end == std::string::npos ? text.size() : end + 1;
        // The upper-case, trimmed copy serves only to recognise the card lines, which may be in
        // any case and end in CR LF.
        std::string bare = upper(line);
        while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r' || bare.back() == ' '))
            bare.pop_back();
        if (bare == "BEGIN:VCARD") {
            inside = true;
            // A new start inside an unfinished card discards what was collected, so a card without
            // its END line is lost and the next one is unharmed.
            current.clear();
        }
        // Appending before the END test puts the END line into the card; text between cards is
        // never collected.
        if (inside) current += line;
        if (inside && bare == "END:VCARD") {
            cards.push_back(current);
            inside = false;
        }
    }
    return cards;
}

std::optional<std::string> PersonRecord::string(PersonProperty property) const {
    auto it = strings_.find(property);
    if (it == strings_.end()) return std::nullopt;
    return it->second;
}

const std::vector<Labelled<std::string>>& PersonRecord::multiString(PersonProperty property) const {
    // Static, because the function returns a reference that must outlive the call even for
    // properties without a list.
    static const std::vector<Labelled<std::string>> none;
    switch (property) {
        case PersonProperty::Phone:
            return phones_;
        case PersonProperty::Email:
            return emails_;
        case PersonProperty::Url:
            return urls_;
        default:
            return none;
    }
}

// The card's own display name comes first. Otherwise the parts present are joined by single
// spaces, so prefix "Dr.", first name "Ada" and last name "Lovelace" give "Dr. Ada Lovelace".
std::optional<std::string> PersonRecord::compositeName() const {
    if (displayName_) return displayName_;
    std::string composed;
    for (auto p : {PersonProperty::Prefix, PersonProperty::FirstName, PersonProperty::MiddleName,
                   PersonProperty::LastName, PersonProperty::Suffix}) {
        if (auto v = string(p)) {
            if (!composed.empty()) composed += " ";
            composed += *v;
        }
    }
    if (!composed.empty()) return composed;
    // A contact with no personal name shows its organization, or nothing if that is missing too.
    return string(PersonProperty::Organization);
}

}  // namespace platform
