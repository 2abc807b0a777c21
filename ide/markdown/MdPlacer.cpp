/*
 * Lays out strings, runs, blocks and their arrays one after another in slabs. A request is sized
 * first, then take carves one piece from the current slab and the objects are constructed inside
 * it at computed distances. When take answers null, the parts are requested one by one, so a part
 * that fits alone still lands in a slab. The current slab and the next slab's size are shared by
 * all requests, so pointers and offsets must be used before another take replaces the slab.
 */
#include "ide/markdown/MdPlacer.h"

#include <algorithm>

namespace RiDir::Modules::Markdown {

using Vx::Ref;
using Vx::Json::JsonSlab;
using Vx::Lang::String;

namespace {

// Objects larger than this are never placed, so that a slab wastes little at its end.
constexpr size_t largestPlaced = JsonSlab::maxSize / 8;

// Zero for an empty text, which takes no room; run also reads that zero as one object fewer.
constexpr size_t textBytes(size_t length) {
    return length == 0 ? 0 : JsonSlab::round(String::placedSize(static_cast<uint32_t>(length)));
}

}  // namespace

// Reckons ten bytes of tree per byte of text: 40 bytes of text give 400, raised to the minimum of
// 1024.
MdPlacer::MdPlacer(size_t textBytes) {
    const size_t treeBytes = textBytes * 10;
    nextSlabSize_ = treeBytes >= JsonSlab::hugePage ? JsonSlab::hugePage
                    : treeBytes > JsonSlab::maxSize ? JsonSlab::maxSize
                    : treeBytes < 1024            ? 1024
                                                  : JsonSlab::round(treeBytes);
}

// Only the last slab is still open here, since take closes the previous one whenever it opens
// another.
MdPlacer::~MdPlacer() {
    if (slab_) slab_->close();
}

void* MdPlacer::take(size_t bytes, int64_t objects, uint32_t& offset) {
    // Stays 0 whenever null is returned; array hands that 0 on with memory from operator new.
    offset = 0;
    if (bytes > largestPlaced) return nullptr;
    void* memory = slab_ ? slab_->take(bytes, objects) : nullptr;
    if (!memory) {
        // A piece larger than the next slab gets a slab it fits in.
        JsonSlab* fresh = JsonSlab::open(std::max(nextSlabSize_, bytes + JsonSlab::round(sizeof(JsonSlab))));
        if (slab_) slab_->close();
        slab_ = fresh;
        // Ordinary slabs double, 1024 then 2048 and so on, up to maxSize; a placer that starts at
        // that size or above keeps it.
        if (nextSlabSize_ < JsonSlab::maxSize) nextSlabSize_ = std::min(nextSlabSize_ * 2, JsonSlab::maxSize);
        memory = slab_->take(bytes, objects);
        if (!memory) return nullptr;
    }
    offset = slab_->offsetOf(memory);
    return memory;
}

Ref<String> MdPlacer::text(std::string_view s) {
    if (s.empty()) return String::empty();
    uint32_t offset;
    void* memory = take(textBytes(s.size()), 1, offset);
    if (!memory) return String::fromUtf8(s);
    return String::place(slab_->block(), memory, s.data(), static_cast<uint32_t>(s.size()));
}

Ref<MdInlineNode> MdPlacer::run(int32_t type, std::string_view text, std::string_view url) {
    // The run first, its texts right after it.
    constexpr size_t nodeBytes = JsonSlab::round(sizeof(MdInlineNode));
    const size_t textSize = textBytes(text.size());
    const size_t urlSize = textBytes(url.size());
    // Must equal the number of objects constructed in the piece: 3 for a link with text and url, 2
    // when the url is empty.
    const int64_t objects = 1 + (textSize ? 1 : 0) + (urlSize ? 1 : 0);
    uint32_t offset;
    auto* memory = static_cast<char*>(take(nodeBytes + textSize + urlSize, objects, offset));
    if (!memory) {
        // The texts come first because each may open a new slab; the node's own take is last, so
        // offset describes the node's place.
        Ref<String> ownText = this->text(text);
        Ref<String> ownUrl = this->text(url);
        memory = static_cast<char*>(take(nodeBytes, 1, offset));
        return Ref<MdInlineNode>(::new (memory) MdInlineNode(type, std::move(ownText), std::move(ownUrl), offset));
    }
    auto placed = [this](char* at, std::string_view s) {
        return s.empty() ? String::empty() : String::place(slab_->block(), at, s.data(), static_cast<uint32_t>(s.size()));
    };
    Ref<String> placedText = placed(memory + nodeBytes, text);
    Ref<String> placedUrl = placed(memory + nodeBytes + textSize, url);
    return Ref<MdInlineNode>(::new (memory) MdInlineNode(type, std::move(placedText), std::move(placedUrl), offset));
}

template <class T>
Ref<MdNodeArray<T>> MdPlacer::array(Ref<T>* from, uint32_t count) {
    const size_t bytes = MdNodeArray<T>::bytesFor(count);
    uint32_t offset;
    void* memory = take(bytes, 1, offset);
    if (!memory) memory = ::operator new(bytes);
    return MdNodeArray<T>::place(memory, from, count, offset);
}

Ref<MdBlockNode::Inlines> MdPlacer::runs(Ref<MdInlineNode>* from, uint32_t count) { return array(from, count); }

Ref<MdBlockNode> MdPlacer::block(int32_t type, Ref<MdInlineNode>* runs, uint32_t runCount, Ref<MdBlockNode>* blocks,
                                 uint32_t blockCount) {
    // The node, then its runs, then its blocks: one piece when all fit.
    constexpr size_t nodeBytes = JsonSlab::round(sizeof(MdBlockNode));
    const size_t runBytes = MdBlockNode::Inlines::bytesFor(runCount);
    const size_t blockBytes = MdBlockNode::Blocks::bytesFor(blockCount);
    uint32_t offset;
    // Always three objects, since both arrays are placed even when their count is 0.
    auto* memory = static_cast<char*>(take(nodeBytes + runBytes + blockBytes, 3, offset));
    // The failed take has moved nothing out of runs or blocks, so both can still be moved here.
    if (!memory) {
        Ref<MdBlockNode::Inlines> ownRuns = array(runs, runCount);
        Ref<MdBlockNode::Blocks> ownBlocks = array(blocks, blockCount);
        memory = static_cast<char*>(take(nodeBytes, 1, offset));
        return Ref<MdBlockNode>(::new (memory) MdBlockNode(type, std::move(ownRuns), std::move(ownBlocks), offset));
    }
    // Each array gets its own offset within the slab, the node's offset plus what lies before it
    // in the piece.
    Ref<MdBlockNode::Inlines> placedRuns =
        MdBlockNode::Inlines::place(memory + nodeBytes, runs, runCount, offset + static_cast<uint32_t>(nodeBytes));
    Ref<MdBlockNode::Blocks> placedBlocks = MdBlockNode::Blocks::place(
        memory + nodeBytes + runBytes, blocks, blockCount, offset + static_cast<uint32_t>(nodeBytes + runBytes));
    return Ref<MdBlockNode>(::new (memory) MdBlockNode(type, std::move(placedRuns), std::move(placedBlocks), offset));
}

}  // namespace RiDir::Modules::Markdown
