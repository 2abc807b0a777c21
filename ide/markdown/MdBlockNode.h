// RiDir::Modules::Markdown::MdBlockNode: one block of a markdown document.
//
// One record serves every kind; the fields a kind does not use keep their initial values.
// Headings, paragraphs, list items and table cells hold inline runs; quotes, lists, tables and
// table rows hold child blocks. Every node owns its two lists from the moment it is made.
//
// The parser places its nodes, their lists and their texts in slabs (MdPlacer); a node made
// by a factory has records of its own and empty lists.
#pragma once

#include <cstdint>
#include <new>

#include "foundation/json/JsonSlab.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "ide/markdown/MdBlockType.h"
#include "ide/markdown/MdInlineNode.h"
#include "ide/markdown/MdNodeArray.h"

namespace RiDir::Modules::Markdown {

class MdBlockNode : public Vx::Lang::Object {
    VX_OBJECT(MdBlockNode, "RiDir.Modules.Markdown.MdBlockNode", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Inlines = MdNodeArray<MdInlineNode>;
    using Blocks = MdNodeArray<MdBlockNode>;

    MdBlockNode();
    // A node placed `slabOffset` bytes into its slab, with its lists.
    MdBlockNode(int32_t type, Vx::Ref<Inlines> inlines, Vx::Ref<Blocks> children, uint32_t slabOffset) noexcept;

    static void* operator new(std::size_t bytes) { return ::operator new(bytes); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* p) noexcept { ::operator delete(p); }
    static void operator delete(MdBlockNode* p, std::destroying_delete_t) noexcept {
        Vx::Json::JsonSlab::destroy(p, p->slabOffset_);
    }

    int32_t type = MdBlockType::PARAGRAPH;
    int32_t level = 0;
    StringRef language;
    StringRef text;
    Vx::Ref<Inlines> inlines;
    Vx::Ref<Blocks> children;
    bool header = false;

    static Vx::Ref<MdBlockNode> heading(int32_t level);
    static Vx::Ref<MdBlockNode> paragraph();
    static Vx::Ref<MdBlockNode> codeBlock(const StringRef& language, const StringRef& text);
    static Vx::Ref<MdBlockNode> blockquote();
    static Vx::Ref<MdBlockNode> unorderedList();
    static Vx::Ref<MdBlockNode> orderedList();
    static Vx::Ref<MdBlockNode> listItem();
    static Vx::Ref<MdBlockNode> horizontalRule();
    static Vx::Ref<MdBlockNode> table();
    static Vx::Ref<MdBlockNode> tableRow(bool header);
    static Vx::Ref<MdBlockNode> tableCell(bool header);

private:
    static Vx::Ref<MdBlockNode> ofType(int32_t type);

    // The distance from the slab the node lives in; 0 for a record of its own.
    const uint32_t slabOffset_ = 0;
};

}  // namespace RiDir::Modules::Markdown
