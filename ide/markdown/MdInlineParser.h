// RiDir::Modules::Markdown::MdInlineParser: one block's text as a flat list of inline runs.
//
// A single left-to-right pass with five markers: a backtick opens code, "![" an image, "[" a
// link, "**" bold and a lone "*" italic. Nothing nests: the content of each run is plain
// text, and a marker that is never closed takes the rest of the text. Backslash escapes,
// underscores, HTML and automatic links are ordinary text. Plain text between the markers
// becomes TEXT runs, never empty ones.
//
// The markers are all ASCII, so the pass walks the UTF-8 bytes: a byte of a multi-byte
// character never equals one, and every cut falls on a character boundary. Each run is
// scanned once, so the cost is linear in the text.
#pragma once

#include <string_view>
#include <vector>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "ide/markdown/MdBlockNode.h"
#include "ide/markdown/MdPlacer.h"

namespace RiDir::Modules::Markdown {

class MdInlineParser : public Vx::Lang::Object {
    VX_OBJECT(MdInlineParser, "RiDir.Modules.Markdown.MdInlineParser", Vx::Lang::Object)
public:
    // A new list; an absent or empty text gives an empty one.
    static Vx::Ref<MdBlockNode::Inlines> parse(const Vx::Ref<Vx::Lang::String>& text);
    static Vx::Ref<MdBlockNode::Inlines> parse(std::string_view text);
    // Appends the runs, placed by `placer`, to the runs the block parser collects for a node.
    static void parseInto(std::string_view text, MdPlacer& placer, std::vector<Vx::Ref<MdInlineNode>>& runs);
};

}  // namespace RiDir::Modules::Markdown
