// The XML writer the .xlsx and .ods writers build their parts with: what it escapes, and how
// elements nest and close.
#include <gtest/gtest.h>

#include "files/xml_writer.h"

namespace {

TEST(XmlWriter, EscapesTextsAndAttributes) {
    struct Case {
        std::string_view given, written;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a&b", "a&amp;b"},
        {"<tag>", "&lt;tag&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"it's", "it&apos;s"},
        {"tab\tline\ncr\r", "tab\tline\ncr\r"},  // the controls XML keeps
        {std::string_view("a\x01"
                          "b\x1f"
                          "c",
                          5),
         "abc"},                                                   // the others it cannot hold
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},  // UTF-8 as it is
    };
    for (const Case& c : cases) {
        XmlWriter text;
        text.element("t", c.given);
        EXPECT_EQ(text.str(), "<t>" + std::string(c.written) + "</t>") << c.given;
        XmlWriter attribute;
        attribute.open("t").attribute("v", c.given).close();
        EXPECT_EQ(attribute.str(), "<t v=\"" + std::string(c.written) + "\"/>") << c.given;
    }
}

TEST(XmlWriter, NestsAndClosesElements) {
    XmlWriter w;
    w.declaration(false).open("a").attribute("x", 1).attribute("y", "2");
    EXPECT_EQ(w.depth(), 1u);
    w.open("b").close();   // empty: closed in its start tag
    w.open("c").text("");  // an empty text: written out in full
    w.close();
    w.open("d").open("e").text("t").close().markup("<f/>").close();
    EXPECT_EQ(w.depth(), 1u);
    w.close();
    EXPECT_EQ(w.depth(), 0u);
    w.close();  // nothing open: nothing written
    EXPECT_EQ(w.str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<a x=\"1\" y=\"2\"><b/><c></c><d><e>t</e><f/></d></a>");
    XmlWriter standalone;
    standalone.declaration(true);
    EXPECT_EQ(standalone.str(), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
}

TEST(XmlWriter, HandsOnWhatItWroteAndKeepsTheOpenElements) {
    XmlWriter w;
    w.open("table").open("row").text("1");
    const std::string first = w.take(64);
    w.close().open("row").close().close();
    EXPECT_EQ(first, "<table><row>1");
    EXPECT_EQ(w.str(), "</row><row/></table>");
    EXPECT_EQ(first + w.str(), "<table><row>1</row><row/></table>");
    // Handed on in a start tag: the tag is ended, the element closes in the next piece.
    XmlWriter head;
    head.open("body").attribute("a", "1");
    EXPECT_EQ(head.take(), "<body a=\"1\">");
    head.close();
    EXPECT_EQ(head.str(), "</body>");
}

TEST(XmlWriter, DropsAnAttributeAfterContent) {
    XmlWriter w;
    w.open("a").text("x").attribute("late", "1").close();
    EXPECT_EQ(w.str(), "<a>x</a>");
}

}  // namespace
