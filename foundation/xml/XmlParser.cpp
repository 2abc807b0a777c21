/*
 * Turns the text into a tree by recursive descent, with one parseChildren call for each element
 * whose content is being read. The methods share one cursor, position, and each picks up where the
 * one before it stopped. parseChildren splits content into text runs and tags, handleLessThan
 * sorts the tags by the unit after the less-than sign, and parseOpenTag recurses for the content.
 * The cursor moves back only in handleCloseTag, and parse does not reset it, so a second parse on
 * the same parser yields an empty document.
 */
#include "foundation/xml/XmlParser.h"

#include <string>

namespace Vx::Xml {

using Lang::String;
using Lang::StringBuilder;

// The length is read through the member because source has been moved from by then; this needs
// text to stay declared before length.
XmlParser::XmlParser(Ref<String> source) : text(std::move(source)), length(text->length()) {}

Ref<XmlElement> XmlParser::parse() {
    VX_FRAME();
    auto document = make<XmlElement>(VX_STR("#document"));
    parseChildren(*document, nullptr, 0);
    return document;
}

// Text ahead of the root, such as a line feed after the prolog, is passed over; null means that no
// element was found.
Ref<XmlElement> XmlParser::parseRoot() {
    VX_FRAME();
    Ref<XmlElement> document = parse();
    for (const Ref<XmlNode>& node : *document->children)
        if (auto element = refCast<XmlElement>(node)) return element;
    return nullptr;
}

void XmlParser::parseChildren(XmlElement& parent, const String* parentName, int32_t depth) {
    VX_FRAME();
    // The document is depth 0, so 1000 nested elements pass and the content of one more raises. A
    // self-closed element does not recurse and so never gets here.
    if (depth > maxDepth)
        VX_FAIL(String::fromUtf8("XML nesting deeper than " + std::to_string(maxDepth) + " levels"));
    while (hasMore()) {
        if (peekChar() == LT) {
            if (handleLessThan(parent, parentName, depth)) return;
        } else {
            Ref<String> run = readText();
            if (!run->isEmpty()) parent.addChild(make<XmlTextNode>(run));
        }
    }
}

// Returns true when the parent's content has ended and false when parseChildren should go on.
// tagStart keeps the place of the less-than sign so that handleCloseTag can return to it.
bool XmlParser::handleLessThan(XmlElement& parent, const String* parentName, int32_t depth) {
    VX_FRAME();
    int32_t tagStart = position;
    advance();
    if (!hasMore()) {
        parent.addChild(make<XmlTextNode>(VX_STR("<")));
        return true;
    }
    uint16_t c = peekChar();
    if (c == BANG) {
        advance();
        skipBangBlock();
        return false;
    }
    if (c == QUESTION) {
        advance();
        skipProcessingInstruction();
        return false;
    }
    if (c == SLASH) {
        if (parentName) return handleCloseTag(tagStart, *parentName);
        // A stray closing tag at the document level is dropped.
        advance();
        readTagName();
        skipUntilGt();
        return false;
    }
    if (Ref<XmlElement> element = parseOpenTag(depth)) parent.addChild(element);
    return false;
}

Ref<String> XmlParser::readText() {
    VX_FRAME();
    auto builder = make<StringBuilder>();
    while (hasMore()) {
        uint16_t c = peekChar();
        if (c == LT) break;
        advance();
        if (c == AMP)
            readEntityInto(*builder);
        else
            builder->addChar(c);
    }
    return builder->toString();
}

// With b open inside a, a closing tag for a ends b, is read again from tagStart and then ends a.
bool XmlParser::handleCloseTag(int32_t tagStart, const String& expectedName) {
    VX_FRAME();
    advance();  // the solidus
    Ref<String> name = readTagName();
    skipUntilGt();
    // A name that is not the expected one closes this element and leaves the tag for the
    // enclosing level to meet again.
    if (!name->equals(&expectedName)) position = tagStart;
    return true;
}

Ref<XmlElement> XmlParser::parseOpenTag(int32_t depth) {
    VX_FRAME();
    Ref<String> name = readTagName();
    // A less-than sign followed by a space, for example, has no name: everything through the next
    // greater-than sign is dropped, and null tells handleLessThan to add no child.
    if (name->isEmpty()) {
        skipUntilGt();
        return nullptr;
    }
    auto element = make<XmlElement>(name);
    parseAttributes(*element);
    if (!hasMore()) return element;
    if (peekChar() == SLASH) {
        advance();
        skipUntilGt();
        return element;
    }
    skipUntilGt();
    // The recursion holds only a raw pointer to the name; the local reference keeps it alive until
    // the call returns.
    parseChildren(*element, name.get(), depth + 1);
    return element;
}

Ref<String> XmlParser::readTagName() {
    int32_t start = position;
    while (hasMore() && isNameChar(peekChar())) advance();
    if (position == start) return String::empty();
    return text->substring(static_cast<uint32_t>(start), static_cast<uint32_t>(position - start));
}

void XmlParser::skipUntilGt() {
    while (hasMore()) {
        uint16_t c = peekChar();
        advance();
        if (c == GT) return;
    }
}

// Starts just after the ampersand. The limit of 16 units bounds the search for a semicolon; when
// none is found, the ampersand and the collected units go out as written, so "a & b" stays
// unchanged.
void XmlParser::readEntityInto(StringBuilder& builder) {
    VX_FRAME();
    auto name = make<StringBuilder>();
    int32_t collected = 0;
    bool terminated = false;
    while (hasMore() && collected < 16) {
        uint16_t c = peekChar();
        if (c == SEMICOLON) {
            advance();
            terminated = true;
            break;
        }
        // The stopping unit stays unread for the caller; consuming a less-than sign here would
        // hide the tag it begins.
        if (c == LT || c == SPACE || c == LF || c == TAB || c == CR) break;
        advance();
        name->addChar(c);
        collected++;
    }
    Ref<String> reference = name->toString();
    if (!terminated) {
        builder.addChar(AMP);
        builder.add(reference);
        return;
    }
    std::string_view n = reference->view();
    if (n == "lt")
        builder.addChar(LT);
    else if (n == "gt")
        builder.addChar(GT);
    else if (n == "amp")
        builder.addChar(AMP);
    else if (n == "quot")
        builder.addChar(QUOTE);
    else if (n == "apos")
        builder.addChar(APOS);
    else if (isNumericEntityName(*reference))
        appendNumericEntity(builder, *reference);
    else {
        builder.addChar(AMP);
        builder.add(reference);
        builder.addChar(SEMICOLON);
    }
}

bool XmlParser::isNumericEntityName(const String& name) {
    return name.length() > 1 && name.unitAt(0) == HASH;
}

// "#65" gives 6, then 65, and appends the letter A. Zero, values above 65535 and non-decimal forms
// such as "#x41" are written back verbatim.
void XmlParser::appendNumericEntity(StringBuilder& builder, const String& name) {
    uint32_t value = 0;
    bool valid = name.length() > 1;
    for (int32_t i = 1; valid && i < name.length(); i++) {
        uint16_t c = name.unitAt(static_cast<uint32_t>(i));
        if (c < '0' || c > '9') {
            valid = false;
            break;
        }
        value = value * 10 + (c - '0');
        // Ending the loop here also keeps the value from wrapping, since it can reach at most
        // 65535 * 10 + 9.
        if (value > 65535) valid = false;  // stays verbatim however many digits follow
    }
    if (valid && value >= 1) {
        builder.addChar(static_cast<uint16_t>(value));
        return;
    }
    builder.addChar(AMP);
    builder.add(name.toString());
    builder.addChar(SEMICOLON);
}

void XmlParser::parseAttributes(XmlElement& element) {
    VX_FRAME();
    for (;;) {
        if (!hasMore()) return;
        skipAttrWhitespace();
        if (!hasMore()) return;
        uint16_t c = peekChar();
        if (c == GT || c == SLASH) return;
        Ref<String> name = readTagName();
        if (name->isEmpty()) {
            // readTagName consumed nothing, so without this step the loop would meet the same unit
            // forever.
            advance();  // a stray unit such as a quote
            continue;
        }
        parseOneAttribute(element, name);
    }
}

bool XmlParser::isNameChar(uint16_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == DASH ||
           c == DOT || c == COLON || c == '_';
}

void XmlParser::skipAttrWhitespace() {
    while (hasMore()) {
        uint16_t c = peekChar();
        if (c != SPACE && c != TAB && c != LF && c != CR) return;
        advance();
    }
}

void XmlParser::parseOneAttribute(XmlElement& element, const Ref<String>& name) {
    VX_FRAME();
    Ref<String> value = String::empty();
    skipAttrWhitespace();
    if (hasMore() && peekChar() == EQUALS) {
        advance();
        skipAttrWhitespace();
        value = readAttrValue();
    }
    element.setAttribute(name, value);
}

Ref<String> XmlParser::readAttrValue() {
    VX_FRAME();
    if (!hasMore()) return String::empty();
    auto builder = make<StringBuilder>();
    uint16_t first = peekChar();
    if (first == QUOTE || first == APOS) {
        advance();
        while (hasMore()) {
            uint16_t c = peekChar();
            advance();
            // Only the kind of quote that opened the value ends it, so "it's" in double quotes
            // keeps its apostrophe.
            if (c == first) break;
            if (c == AMP)
                readEntityInto(*builder);
            else
                builder->addChar(c);
        }
        return builder->toString();
    }
    while (hasMore()) {
        uint16_t c = peekChar();
        if (c == SPACE || c == TAB || c == LF || c == CR || c == GT || c == SLASH) break;
        builder->addChar(c);
        advance();
    }
    return builder->toString();
}

bool XmlParser::peekIsDoubleDash() const {
    return position + 1 < length && text->unitAt(static_cast<uint32_t>(position)) == DASH &&
           text->unitAt(static_cast<uint32_t>(position + 1)) == DASH;
}

void XmlParser::skipBangBlock() {
    if (peekIsDoubleDash()) {
        advance();
        advance();
        scanForCommentEnd();
        return;
    }
    skipUntilGt();
}

void XmlParser::scanForCommentEnd() {
    while (hasMore()) {
        if (peekChar() == DASH) {
            if (tryConsumeCommentEnd()) return;
        } else {
            advance();
        }
    }
}

bool XmlParser::tryConsumeCommentEnd() {
    // position stands on a hyphen-minus.
    if (position + 2 < length && text->unitAt(static_cast<uint32_t>(position + 1)) == DASH &&
        text->unitAt(static_cast<uint32_t>(position + 2)) == GT) {
        position += 3;
        return true;
    }
    // Moves by one hyphen, not two: when three stand before the greater-than sign, the end mark
    // starts at the second and is found on the next try.
    advance();
    return false;
}

void XmlParser::skipProcessingInstruction() {
    while (hasMore()) {
        uint16_t c = peekChar();
        advance();
        // The unit after a question mark is only peeked at, so of two question marks in a row the
        // second can still begin the end mark.
        if (c == QUESTION && hasMore() && peekChar() == GT) {
            advance();
            return;
        }
    }
}

}  // namespace Vx::Xml
