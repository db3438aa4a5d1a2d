// XmlStream on expat: elements and their text as a stream, document type declarations refused.
#include "files/xml_stream.h"

#include <expat.h>

struct XmlStream::Parser {
    XML_Parser parser;
};

namespace {
// One pass over the name, which expat gives with its prefix.
std::string_view localName(const char* name) {
    // The start moves past each colon, so the last one counts: "table:table-cell" gives
    // "table-cell", and a name without a colon comes back whole. The result is a view into expat's
    // string, not a copy.
    const char* local = name;
    const char* p = name;
    for (; *p; ++p)
        if (*p == ':') local = p + 1;
    return std::string_view(local, static_cast<size_t>(p - local));
}
}  // namespace

// Static functions, as expat takes plain function pointers; the XmlStream comes back through the
// user data pointer that the constructor sets.
struct XmlCallbacks {
    static XmlStream* self(void* data) { return static_cast<XmlStream*>(data); }
    static XmlHandler* handler(void* data) { return static_cast<XmlHandler*>(self(data)->handler_); }

    static void start(void* data, const XML_Char* name, const XML_Char** atts) {
        XmlStream* s = self(data);
        // One list for every element: a book's parts have millions of them.
        std::vector<std::pair<std::string_view, std::string_view>>& attributes = s->attributes_;
        attributes.clear();
        // expat lists name, value, name, value and then a null, hence the step of two. The views
        // hold only during this call, so a handler must copy what it keeps.
        for (int i = 0; atts[i]; i += 2) attributes.emplace_back(localName(atts[i]), atts[i + 1]);
        s->handler_->start(localName(name), attributes);
        // XML_FALSE makes the stop final: XML_Parse returns an error and feed() turns false. For
        // an empty element expat may still call end() after this.
        if (s->handler_->stopRequested) XML_StopParser(s->parser_->parser, XML_FALSE);
    }
    static void end(void* data, const XML_Char* name) {
        XmlStream* s = self(data);
        s->handler_->end(localName(name));
        if (s->handler_->stopRequested) XML_StopParser(s->parser_->parser, XML_FALSE);
    }
    static void text(void* data, const XML_Char* t, int length) {
        // expat may hand over one run of text in several calls, so a handler has to join them
        // until the element ends.
        self(data)->handler_->text(std::string_view(t, static_cast<size_t>(length)));
    }
    static void doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        XmlStream* s = self(data);
        // Set apart from failed_, so that a caller can tell a refusal from malformed XML once
        // feed() returns false.
        s->refusedDoctype_ = true;
        XML_StopParser(s->parser_->parser, XML_FALSE);
    }
};

XmlStream::XmlStream(XmlHandler& handler) : parser_(new Parser), handler_(&handler) {
    // The encoding named here overrides the one a document declares.
    parser_->parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser_->parser, this);
    XML_SetElementHandler(parser_->parser, XmlCallbacks::start, XmlCallbacks::end);
    XML_SetCharacterDataHandler(parser_->parser, XmlCallbacks::text);
    XML_SetStartDoctypeDeclHandler(parser_->parser, XmlCallbacks::doctype);
    XML_SetParamEntityParsing(parser_->parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() {
    XML_ParserFree(parser_->parser);
    delete parser_;
}

bool XmlStream::feed(std::string_view piece) {
    if (failed_) return false;
    // A piece may end anywhere, even inside a tag: expat keeps the unfinished rest for the next
    // call.
    if (XML_Parse(parser_->parser, piece.data(), static_cast<int>(piece.size()), XML_FALSE) != XML_STATUS_OK)
        failed_ = true;
    return !failed_;
}

bool XmlStream::finish() {
    if (failed_) return false;
    // The empty last piece tells expat that nothing follows, which makes an element still open an
    // error.
    if (XML_Parse(parser_->parser, "", 0, XML_TRUE) != XML_STATUS_OK) failed_ = true;
    return !failed_;
}

std::string_view attribute(const std::vector<std::pair<std::string_view, std::string_view>>& attributes,
                           std::string_view name) {
    // The first match wins. With prefixes gone, "r:id" and "id" on one element are both "id" here.
    for (const auto& a : attributes)
        if (a.first == name) return a.second;
    return {};
}

void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Without the cast, where char is signed, UTF-8 bytes from 0x80 up would be negative
            // and dropped: 0xC3 would be -61.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
            out += c;
        }
    }
}
