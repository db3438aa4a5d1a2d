// Writing XML: elements opened and closed in order, their attributes and texts escaped. The
// .xlsx and .ods writers build every part through it, so that no text reaches a part unescaped
// and no element is left open.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

class XmlWriter {
public:
    // The XML declaration the parts start with; `standalone` as the .xlsx parts declare it.
    XmlWriter& declaration(bool standalone);
    // "<name": attributes may follow until the element gets content or is closed. The name is
    // kept until the element is closed, so it must outlive it (the writers pass literals).
    XmlWriter& open(std::string_view name);
    XmlWriter& attribute(std::string_view name, std::string_view value);
    XmlWriter& attribute(std::string_view name, std::integral auto value) {
        return attribute(name, std::string_view(std::to_string(value)));
    }
    // The element's text, escaped; an empty text still writes the element out in full
    // ("<t></t>", not "<t/>").
    XmlWriter& text(std::string_view text);
    // Markup made by another XmlWriter (a style kept for its key, a part's body made apart).
    XmlWriter& markup(std::string_view xml);
    // "/>" when the element got no content, "</name>" otherwise.
    XmlWriter& close();
    // An element holding only a text.
    XmlWriter& element(std::string_view name, std::string_view text) { return open(name).text(text).close(); }

    size_t depth() const { return open_.size(); }
    size_t size() const { return out_.size(); }
    const std::string& str() const { return out_; }
    // What was written so far, handed on (to the archive, in pieces), an open start tag ended;
    // the writer goes on with an empty buffer of `reserve` bytes and the same open elements.
    std::string take(size_t reserve = 0);

private:
    void endStartTag();

    std::string out_;
    std::vector<std::string_view> open_;
    bool inStartTag_ = false;
};
