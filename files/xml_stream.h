#pragma once
// XML of the book formats, read as a stream of elements on expat and written with escaping.
// A document type declaration is refused: the formats have none, and entity definitions in one
// are how a small file expands into gigabytes.
#include <string>
#include <string_view>
#include <vector>

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // name without its namespace prefix ("c", "table:table-cell" becomes "table-cell");
    // attributes as name/value pairs, names likewise without prefix.
    virtual void start(std::string_view name,
                       const std::vector<std::pair<std::string_view, std::string_view>>& attributes) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(std::string_view) {}
    // A handler may stop the parse, e.g. at a sheet larger than the table; error() tells why.
    bool stopRequested = false;
};

class XmlStream {
public:
    explicit XmlStream(XmlHandler& handler);
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    // Feeds a piece; false once the document is malformed, refused or stopped.
    bool feed(std::string_view piece);
    // The end of the document; false when it is malformed or cut short.
    bool finish();
    bool refusedDoctype() const { return refusedDoctype_; }

private:
    struct Parser;
    Parser* parser_;
    XmlHandler* handler_;
    bool refusedDoctype_ = false;
    bool failed_ = false;
    std::vector<std::pair<std::string_view, std::string_view>> attributes_;  // of the element started
    friend struct XmlCallbacks;
};

// The value of an attribute, or "" when absent.
std::string_view attribute(const std::vector<std::pair<std::string_view, std::string_view>>& attributes,
                           std::string_view name);

// Text with &, <, > and quotes escaped; characters XML cannot hold (control bytes) dropped.
void appendEscaped(std::string& out, std::string_view text);
