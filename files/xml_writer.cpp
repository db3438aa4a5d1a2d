// Writing XML elements in order, escaped.
#include "files/xml_writer.h"

#include "files/xml_stream.h"

XmlWriter& XmlWriter::declaration(bool standalone) {
    endStartTag();
    out_ += standalone ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    return *this;
}

XmlWriter& XmlWriter::open(std::string_view name) {
    // Ends the parent's start tag first: open("a") and open("b") give "<a><b".
    endStartTag();
    out_ += '<';
    out_ += name;
    open_.push_back(name);
    inStartTag_ = true;
    return *this;
}

XmlWriter& XmlWriter::attribute(std::string_view name, std::string_view value) {
    if (!inStartTag_) return *this;  // an attribute after content would be a text: dropped
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    appendEscaped(out_, value);
    out_ += '"';
    return *this;
}

XmlWriter& XmlWriter::text(std::string_view text) {
    endStartTag();
    appendEscaped(out_, text);
    return *this;
}

XmlWriter& XmlWriter::markup(std::string_view xml) {
    endStartTag();
    // Goes in as it is, so the caller must pass markup that is already escaped and balanced.
    out_ += xml;
    return *this;
}

XmlWriter& XmlWriter::close() {
    // A close too many writes nothing.
    if (open_.empty()) return *this;
    if (inStartTag_) {
        out_ += "/>";
        inStartTag_ = false;
    } else {
        out_ += "</";
        out_ += open_.back();
        out_ += '>';
    }
    open_.pop_back();
    return *this;
}

std::string XmlWriter::take(size_t reserve) {
    // The start tag must end before its text leaves the buffer: a later attribute() is then
    // dropped, and close() writes "</name>" in place of "/>".
    endStartTag();
    std::string written = std::move(out_);
    // A moved-from string has unspecified contents, so the buffer is set anew before it is
    // reserved.
    out_ = std::string();
    out_.reserve(reserve);
    return written;
}

void XmlWriter::endStartTag() {
    // Content calls may come here repeatedly; only the first after open() writes the ">".
    if (!inStartTag_) return;
    out_ += '>';
    inStartTag_ = false;
}
