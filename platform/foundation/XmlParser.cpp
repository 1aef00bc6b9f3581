#include "platform/foundation/XmlParser.h"

#include <expat.h>
#include <fmt/format.h>

#include <limits>
#include <string>
#include <unordered_set>

namespace platform {

namespace {

struct Context {
    XmlParserEvents* delegate;
    XML_Parser parser;
    bool inCdata = false;
    bool refusedEntities = false;
    size_t depth = 0;
    bool tooDeep = false;
    size_t parts = 0;
    bool tooLarge = false;
    // The names seen so far, as expat keeps each in its tables for the
    // parser's life. An attribute's name comes from those tables (the same
    // pointer each time); an element's is a copy.
    std::unordered_set<std::string> elementNames;
    std::unordered_set<const XML_Char*> attributeNames;
    std::string lastElement;
};

bool tooMany(Context* ctx) {
    if (ctx->parts <= XmlParser::MaxParts &&
        ctx->elementNames.size() + ctx->attributeNames.size() <= XmlParser::MaxNames)
        return false;
    ctx->tooLarge = true;
    XML_StopParser(ctx->parser, XML_FALSE);
    return true;
}

void onStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto* ctx = static_cast<Context*>(data);
    if (++ctx->depth > XmlParser::MaxDepth) {
        ctx->tooDeep = true;
        XML_StopParser(ctx->parser, XML_FALSE);
        return;
    }
    size_t count = 0;
    while (attrs[2 * count]) ++count;
    ctx->parts += 1 + count;
    if (ctx->lastElement != name) {
        ctx->lastElement = name;
        ctx->elementNames.insert(ctx->lastElement);
    }
    for (size_t i = 0; i < count; ++i) ctx->attributeNames.insert(attrs[2 * i]);
    if (tooMany(ctx)) return;
    XmlAttributes attributes;
    attributes.reserve(count);
    for (size_t i = 0; i < count; ++i) attributes.emplace_back(attrs[2 * i], attrs[2 * i + 1]);
    std::string n(name);
    ctx->delegate->didStartElement(n, std::string(), n, attributes);
}

void onEnd(void* data, const XML_Char* name) {
    auto* ctx = static_cast<Context*>(data);
    --ctx->depth;
    ctx->delegate->didEndElement(name);
}

void onCharacters(void* data, const XML_Char* s, int len) {
    auto* ctx = static_cast<Context*>(data);
    if (ctx->inCdata) return;  // CDATA sections add nothing
    ctx->delegate->foundCharacters(std::string_view(s, static_cast<size_t>(len)));
}

void onCdataStart(void* data) {
    static_cast<Context*>(data)->inCdata = true;
}
void onCdataEnd(void* data) {
    static_cast<Context*>(data)->inCdata = false;
}

// Any entity declaration ends the parse: no internal expansion ("billion
// laughs") and no external entities.
void onEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                  const XML_Char*, const XML_Char*) {
    auto* ctx = static_cast<Context*>(data);
    ctx->refusedEntities = true;
    XML_StopParser(ctx->parser, XML_FALSE);
}

}  // namespace

bool XmlParser::parse(XmlParserEvents& delegate) {
    error_.clear();
    tooDeep_ = false;
    tooLarge_ = false;
    // No encoding of our own: the document's declaration (UTF-8 when it
    // declares none) says how to read it.
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        error_ = "out of memory";
        return false;
    }
    Context ctx{&delegate, parser};
    XML_SetUserData(parser, &ctx);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onCharacters);
    XML_SetCdataSectionHandler(parser, onCdataStart, onCdataEnd);
    XML_SetEntityDeclHandler(parser, onEntityDecl);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

    delegate.parserDidStartDocument();
    bool ok = true;
    std::string_view rest = document_;
    // In one piece: fed in smaller ones, expat scans an unfinished token again
    // on every feed, which makes one long text node quadratic. Only a document
    // beyond expat's int length is split.
    constexpr size_t piece = std::numeric_limits<int>::max();
    while (ok) {
        size_t n = std::min(rest.size(), piece);
        bool last = n == rest.size();
        if (XML_Parse(parser, rest.data(), static_cast<int>(n), last) != XML_STATUS_OK) ok = false;
        rest.remove_prefix(n);
        if (last) break;
    }
    if (!ok) {
        if (ctx.refusedEntities) {
            error_ = "entity declarations are not accepted";
        } else if (ctx.tooDeep) {
            tooDeep_ = true;
            error_ = fmt::format("elements nested deeper than {} levels", MaxDepth);
        } else if (ctx.tooLarge) {
            tooLarge_ = true;
            error_ = ctx.parts > MaxParts ? fmt::format("more than {} elements and attributes", MaxParts)
                                          : fmt::format("more than {} different names", MaxNames);
        } else
            error_ = fmt::format("{} at line {}, column {}", XML_ErrorString(XML_GetErrorCode(parser)),
                                 XML_GetCurrentLineNumber(parser), XML_GetCurrentColumnNumber(parser));
    }
    XML_ParserFree(parser);
    return ok;
}

}  // namespace platform
