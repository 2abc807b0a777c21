/*
 * Turns a document into text by a depth-first walk that appends to one buffer. For each block it
 * writes a line with the kind and fields, then the inline runs, then the child blocks by
 * recursion. Document text passes through one quoting step, so a line feed inside it cannot split
 * a node's line.
 */
#include "ide/markdown/MdTreePrinter.h"

#include <cstdio>
#include <string>

#include "foundation/lang/Exception.h"

namespace RiDir::Modules::Markdown {

using Vx::Ref;
using Vx::Lang::String;

namespace {

// A null text prints like an empty one, as two quotation marks. Escaping the backslash keeps a
// typed \n, printed as \\n, apart from a real line feed.
void quoted(std::string& out, const Ref<String>& text) {
    out += '"';
    if (text)
        for (char c : std::string_view(text->bytes(), static_cast<size_t>(text->byteLength()))) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be
                    // negative and count as control characters. They are copied unchanged, while
                    // byte 0x1b becomes \x1b.
                    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                        char hex[8];
                        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
                        out += hex;
                    } else {
                        out += c;
                    }
            }
        }
    out += '"';
}

// The block, its inlines and its children must not be null. Recursion goes as deep as the tree.
void printBlock(std::string& out, const Ref<MdBlockNode>& block, int depth) {
    VX_FRAME();
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += MdBlockType::nameOf(block->type);
    switch (block->type) {
        case MdBlockType::HEADING: out += " level=" + std::to_string(block->level); break;
        case MdBlockType::CODE_BLOCK:
            out += " language=";
            quoted(out, block->language);
            out += " text=";
            quoted(out, block->text);
            break;
        case MdBlockType::TABLE_ROW:
        case MdBlockType::TABLE_CELL:
            if (block->header) out += " header";
            break;
        default: break;
    }
    out += '\n';
    for (const Ref<MdInlineNode>& run : *block->inlines) {
        out.append(static_cast<size_t>(depth + 1) * 2, ' ');
        out += MdInlineType::nameOf(run->type);
        out += ' ';
        quoted(out, run->text);
        if (run->type == MdInlineType::LINK || run->type == MdInlineType::IMAGE) {
            out += " url=";
            quoted(out, run->url);
        }
        out += '\n';
    }
    for (const Ref<MdBlockNode>& child : *block->children) printBlock(out, child, depth + 1);
}

}  // namespace

// A null document prints as an empty string.
Ref<String> MdTreePrinter::print(const Ref<MdDocument>& document) {
    VX_FRAME();
    std::string out;
    if (document)
        for (const Ref<MdBlockNode>& block : *document->blocks) printBlock(out, block, 0);
    return String::fromUtf8(out);
}

}  // namespace RiDir::Modules::Markdown
