// RiDir::Modules::Markdown::MdPlacer: the slabs that one parse places its tree in.
//
// A parsed README is hundreds of thousands of small objects (block nodes, their lists, inline
// runs, their texts) made together and mostly dropped together. Taken one by one from malloc,
// dropping a large document leaves the allocator coalescing chunks for longer than the parse
// took. The placer carves them from slabs (Json::JsonSlab) one after the other instead; a node
// and its two lists, or a run and its texts, share one piece. Every object keeps its own count
// and gives its place back when it goes, so a block that a later parse takes over keeps only
// its own slabs alive, never the whole old document. Slabs grow from a small first one to the
// largest ordinary slab, which bounds what one kept node holds on to. A tree takes ten to
// fifteen times the bytes of its text, so a parse of a large text takes slabs of one huge page
// each instead: filling them faults the memory in once per huge page rather than once per page,
// and a kept node holds at most one of them. What is too large for a slab (a list of a thousand
// items, a long paragraph's text) has a record of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/json/JsonSlab.h"
#include "foundation/lang/String.h"
#include "ide/markdown/MdBlockNode.h"
#include "ide/markdown/MdInlineNode.h"

namespace RiDir::Modules::Markdown {

class MdPlacer {
public:
    // A placer for a parse of about `textBytes` bytes of text.
    explicit MdPlacer(size_t textBytes);
    ~MdPlacer();
    MdPlacer(const MdPlacer&) = delete;
    MdPlacer& operator=(const MdPlacer&) = delete;

    // The text as a string ("" for an empty one).
    Vx::Ref<Vx::Lang::String> text(std::string_view s);
    // A run of `type` with its text and url.
    Vx::Ref<MdInlineNode> run(int32_t type, std::string_view text, std::string_view url);
    // A block of `type` that holds the `runCount` runs at `runs` and the `blockCount` blocks at
    // `blocks`, which are moved out.
    Vx::Ref<MdBlockNode> block(int32_t type, Vx::Ref<MdInlineNode>* runs, uint32_t runCount, Vx::Ref<MdBlockNode>* blocks,
                               uint32_t blockCount);
    // The runs at `from` as an array of their own, moved out.
    Vx::Ref<MdBlockNode::Inlines> runs(Vx::Ref<MdInlineNode>* from, uint32_t count);

private:
    // `bytes` (a multiple of 8) for `objects` objects from the current slab, opening another
    // when it is full, and their offset in it; null for a size that no slab takes.
    void* take(size_t bytes, int64_t objects, uint32_t& offset);
    // An array of `count` elements moved from `from`, in the slab or in a record of its own.
    template <class T>
    Vx::Ref<MdNodeArray<T>> array(Vx::Ref<T>* from, uint32_t count);

    Vx::Json::JsonSlab* slab_ = nullptr;
    size_t nextSlabSize_;
};

}  // namespace RiDir::Modules::Markdown
