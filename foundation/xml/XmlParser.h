// Vx::Xml::XmlParser: a lenient single-pass reader of the system's own XML documents (forms,
// panels, help pages) into an element tree under a synthetic "#document" root.
//
// It never reports a syntax error: whatever it cannot place is dropped, unknown references stay
// as written, unclosed elements end at the end of the text and a closing tag closes every open
// element up to its own. Comments, processing instructions, declarations and CDATA sections are
// skipped; namespaces and DTDs are unknown. The one failure is nesting deeper than maxDepth,
// which raises instead of overflowing the stack.
#pragma once

#include "foundation/xml/XmlElement.h"
#include "foundation/xml/XmlTextNode.h"

namespace Vx::Xml {

class XmlParser : public Lang::Object {
    VX_OBJECT(XmlParser, "Vx.Xml.XmlParser", Lang::Object)
public:
    static constexpr int32_t maxDepth = 1000;

    static constexpr uint16_t LT = '<';
    static constexpr uint16_t GT = '>';
    static constexpr uint16_t SLASH = '/';
    static constexpr uint16_t EQUALS = '=';
    static constexpr uint16_t QUOTE = '"';
    static constexpr uint16_t APOS = '\'';
    static constexpr uint16_t BANG = '!';
    static constexpr uint16_t QUESTION = '?';
    static constexpr uint16_t DASH = '-';
    static constexpr uint16_t SPACE = ' ';
    static constexpr uint16_t TAB = '\t';
    static constexpr uint16_t LF = '\n';
    static constexpr uint16_t CR = '\r';
    static constexpr uint16_t AMP = '&';
    static constexpr uint16_t SEMICOLON = ';';
    static constexpr uint16_t HASH = '#';
    static constexpr uint16_t COLON = ':';
    static constexpr uint16_t DOT = '.';

    explicit XmlParser(Ref<Lang::String> text);

    Ref<XmlElement> parse();
    Ref<XmlElement> parseRoot();

    Ref<Lang::String> text;
    int32_t position = 0;
    int32_t length = 0;

private:
    bool hasMore() const { return position < length; }
    uint16_t peekChar() const { return text->unitAt(static_cast<uint32_t>(position)); }
    void advance() { position++; }

    void parseChildren(XmlElement& parent, const Lang::String* parentName, int32_t depth);
    bool handleLessThan(XmlElement& parent, const Lang::String* parentName, int32_t depth);
    Ref<Lang::String> readText();
    void skipBangBlock();
    void skipProcessingInstruction();
    bool handleCloseTag(int32_t tagStart, const Lang::String& expectedName);
    Ref<XmlElement> parseOpenTag(int32_t depth);
    Ref<Lang::String> readTagName();
    void skipUntilGt();
    void readEntityInto(Lang::StringBuilder& builder);
    static bool isNumericEntityName(const Lang::String& name);
    static void appendNumericEntity(Lang::StringBuilder& builder, const Lang::String& name);
    void parseAttributes(XmlElement& element);
    static bool isNameChar(uint16_t c);
    void skipAttrWhitespace();
    void parseOneAttribute(XmlElement& element, const Ref<Lang::String>& name);
    Ref<Lang::String> readAttrValue();
    bool peekIsDoubleDash() const;
    void scanForCommentEnd();
    bool tryConsumeCommentEnd();
};

}  // namespace Vx::Xml
