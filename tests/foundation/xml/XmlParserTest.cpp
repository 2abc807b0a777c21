/*
 * Pins down the trees the XML parser builds from tidy, sloppy and broken markup. The table test
 * flattens each tree to one line of text and compares it with the expected line, while the other
 * tests query elements directly and probe the nesting limit. Parsing consumes a parser, so each
 * input gets its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/xml/XmlParser.h"

using namespace Vx;
using namespace Vx::Xml;
using Lang::String;

namespace {

// A compact dump of a tree: elements as name[attr=value,...](children), text nodes quoted.
// Attributes come out in the map's key order.
std::string dump(const XmlNode& node) {
    // Whatever is not a text node is cast to an element unchecked, the document node included, so
    // a further node type would need its own branch before that cast.
    if (auto* t = dynamic_cast<const XmlTextNode*>(&node)) return "'" + t->text->toStdString() + "'";
    const auto& e = static_cast<const XmlElement&>(node);
    std::string out = e.tagName->toStdString();
    if (e.attributes->getSize() > 0) {
        out += "[";
        bool first = true;
        for (const Ref<String>& key : e.attributes->keys()) {
            if (!first) out += ",";
            first = false;
            out += key->toStdString() + "=" + e.attributes->get(key)->toStdString();
        }
        out += "]";
    }
    if (e.children->getSize() > 0) {
        out += "(";
        for (int32_t i = 0; i < e.children->getSize(); i++) {
            if (i) out += " ";
            out += dump(*e.children->get(i));
        }
        out += ")";
    }
    return out;
}

std::string parsed(const std::string& xml) {
    XmlParser parser(String::fromUtf8(xml));
    return dump(*parser.parse());
}

}  // namespace

TEST(XmlParser, TreesOfTheLenientReader) {
    // A closing tag also ends the open elements inside its match. With </q> nothing matches, yet
    // both b and a end: y lands beside a, and the later </a> is ignored but still splits y from z.
    // Markup starting with <! or <? ends at the first >, so CDATA holding a>b leaves b]]>rest as
    // text.
    struct Case {
        const char* xml;
        const char* tree;
    } cases[] = {
        {"", "#document"},
        {"a &lt; b", "#document('a < b')"},
        {"<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE x>\n<r/>", "#document('\n' '\n' '\n' r)"},
        {"<a><b/><c /></a>", "#document(a(b c))"},
        {"<a><b>x</a>y", "#document(a(b('x')) 'y')"},
        {"<a><b>x</q>y</a>z", "#document(a(b('x')) 'y' 'z')"},
        {"<a x=\"1\" y='2' z=3 w></a>", "#document(a[w=,x=1,y=2,z=3])"},
        {"<a x=\"1\" x=\"2\"/>", "#document(a[x=2])"},
        {"<a href=http://x/y>t</a>", "#document(a[href=http:] 't')"},
        {"&lt;&amp;&#65;", "#document('<&A')"},
        {"&#x41; &nbsp; & x", "#document('&#x41; &nbsp; & x')"},
        {"&#0; &#65536; &#000000000065;", "#document('&#0; &#65536; A')"},
        {"<![CDATA[abc]]>rest", "#document('rest')"},
        {"<![CDATA[a>b]]>rest", "#document('b]]>rest')"},
        {"<![CDATA[abc]]>", "#document"},
        {"<a>x<", "#document(a('x' '<'))"},
        {"< a>t", "#document('t')"},
        {"<a><!-- unclosed -- comment", "#document(a)"},
        {"<?pi ? still ?>after", "#document('after')"},
        {"</stray>text", "#document('text')"},
        {"<a t=\"&bogus and more\">", "#document(a[t=&bogus and more])"},
        {"<a>\xF0\x9F\x98\x80</a>", "#document(a('\xF0\x9F\x98\x80'))"},
        {"<a \xF0\x9F\x98\x80 b=1/>", "#document(a[b=1])"},
    };
    // The input is printed on failure because all rows share this line.
    for (const Case& c : cases) EXPECT_EQ(parsed(c.xml), c.tree) << c.xml;
}

TEST(XmlParser, ElementQueries) {
    // The line break after the declaration becomes a text node, which parseRoot has to pass over
    // to reach form.
    XmlParser parser(String::fromUtf8("<?xml?>\n<form a=\"\" b=\"v\"><row>one</row><x/><row>t<i>w</i>o</row></form>"));
    Ref<XmlElement> root = parser.parseRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->tagName->toStdString(), "form");
    // An empty value counts as absent here and yields the default, although hasAttribute below
    // still reports it.
    EXPECT_EQ(root->getAttributeOr(VX_STR("a"), VX_STR("d"))->toStdString(), "d");
    EXPECT_EQ(root->getAttributeOr(VX_STR("b"), VX_STR("d"))->toStdString(), "v");
    EXPECT_FALSE(root->getAttribute(VX_STR("missing")));
    EXPECT_TRUE(root->hasAttribute(VX_STR("a")));
    EXPECT_EQ(root->getChildElements(VX_STR("row"))->getSize(), 2);
    EXPECT_EQ(root->getElementChildren()->getSize(), 3);
    EXPECT_EQ(root->getChildElements(VX_STR("none"))->getSize(), 0);
    EXPECT_EQ(root->getChildElement(VX_STR("ROW")), nullptr);
    // Text is gathered from all depths in document order: one, then t, w and o.
    EXPECT_EQ(root->innerText()->toStdString(), "onetwo");
    EXPECT_EQ(parser.parse()->children->getSize(), 0) << "a parser is used once";

    XmlParser textOnly(VX_STR("just text"));
    EXPECT_FALSE(textOnly.parseRoot());
}

TEST(XmlParser, DeepNestingRaisesInsteadOfOverflowing) {
    std::string deep;
    for (int i = 0; i < 200000; i++) deep += "<a>";
    XmlParser parser(String::fromUtf8(deep));
    try {
        parser.parse();
        FAIL() << "expected the depth limit";
    } catch (Raised<Lang::Exception>& e) {
        EXPECT_EQ(e->message->toStdString(), "XML nesting deeper than 1000 levels");
    }
    std::string ok;
    // 900 levels stay under the limit of 1000, and the missing closing tags are no error.
    for (int i = 0; i < 900; i++) ok += "<a>";
    XmlParser fine(String::fromUtf8(ok));
    EXPECT_TRUE(fine.parseRoot());
}
