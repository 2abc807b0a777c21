// RiDir::Modules::Markdown::MdInlineNode: one run of a block's inline content.
//
// `text` is what the run shows (the plain, bold, italic or code text, a link's label, an
// image's alternative text); `url` is a link's target or an image's source, "" otherwise.
// Nodes are made fresh by every parse and never changed afterwards. The parser places them
// and their texts in slabs (MdPlacer); a node made by a factory has a record of its own.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "foundation/json/JsonSlab.h"

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "ide/markdown/MdInlineType.h"

namespace RiDir::Modules::Markdown {

class MdInlineNode : public Vx::Lang::Object {
    VX_OBJECT(MdInlineNode, "RiDir.Modules.Markdown.MdInlineNode", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    MdInlineNode();
    // A node placed `slabOffset` bytes into its slab.
    MdInlineNode(int32_t type, StringRef text, StringRef url, uint32_t slabOffset) noexcept
        : type(type), text(std::move(text)), url(std::move(url)), slabOffset_(slabOffset) {}

    static void* operator new(std::size_t bytes) { return ::operator new(bytes); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* p) noexcept { ::operator delete(p); }
    static void operator delete(MdInlineNode* p, std::destroying_delete_t) noexcept {
        Vx::Json::JsonSlab::destroy(p, p->slabOffset_);
    }

    int32_t type = MdInlineType::TEXT;
    StringRef text;
    StringRef url;

    static Vx::Ref<MdInlineNode> plainText(const StringRef& text);
    static Vx::Ref<MdInlineNode> bold(const StringRef& text);
    static Vx::Ref<MdInlineNode> italic(const StringRef& text);
    static Vx::Ref<MdInlineNode> code(const StringRef& text);
    static Vx::Ref<MdInlineNode> link(const StringRef& text, const StringRef& url);
    static Vx::Ref<MdInlineNode> image(const StringRef& text, const StringRef& url);

private:
    // The distance from the slab the node lives in; 0 for a record of its own.
    const uint32_t slabOffset_ = 0;
};

}  // namespace RiDir::Modules::Markdown
