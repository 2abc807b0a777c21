// Feeds arbitrary text to the markdown block parser (and through it the inline parser) and to
// the inline parser alone: every text gives a tree, quotes nest no deeper than the bound, each
// kind of node holds only what its kind may hold, and no TEXT run is empty. The text with a
// piece cut out (chosen by its first bytes) stands for the one before an edit: parsing the
// edit from its document gives the tree a parse from nothing gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ide/markdown/MdInlineParser.h"
#include "ide/markdown/MdParser.h"
#include "ide/markdown/MdTreePrinter.h"

namespace {

using namespace RiDir::Modules::Markdown;
using Vx::Ref;

void checkRuns(const Ref<MdBlockNode::Inlines>& runs) {
    for (const Ref<MdInlineNode>& run : *runs) {
        if (run->type < MdInlineType::TEXT || run->type > MdInlineType::IMAGE) std::abort();
        if (run->type == MdInlineType::TEXT && run->text->isEmpty()) std::abort();
        if (run->type != MdInlineType::LINK && run->type != MdInlineType::IMAGE && !run->url->isEmpty()) std::abort();
    }
}

void checkBlock(const Ref<MdBlockNode>& block, int quoteDepth) {
    bool holdsRuns = block->type == MdBlockType::HEADING || block->type == MdBlockType::PARAGRAPH ||
                     block->type == MdBlockType::LIST_ITEM || block->type == MdBlockType::TABLE_CELL;
    if (!holdsRuns && block->inlines->getSize() != 0) std::abort();
    checkRuns(block->inlines);
    if (block->type == MdBlockType::HEADING && (block->level < 1 || block->level > 6)) std::abort();
    if (block->type == MdBlockType::BLOCKQUOTE && ++quoteDepth > MdParser::maxQuoteDepth) std::abort();
    for (const Ref<MdBlockNode>& child : *block->children) {
        int32_t want = block->type == MdBlockType::UNORDERED_LIST || block->type == MdBlockType::ORDERED_LIST
                           ? MdBlockType::LIST_ITEM
                       : block->type == MdBlockType::TABLE     ? MdBlockType::TABLE_ROW
                       : block->type == MdBlockType::TABLE_ROW ? MdBlockType::TABLE_CELL
                                                               : -1;
        if (block->type != MdBlockType::BLOCKQUOTE && child->type != want) std::abort();
        checkBlock(child, quoteDepth);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Ref<MdDocument> document = MdParser::parse(text);
    for (const Ref<MdBlockNode>& block : *document->blocks) checkBlock(block, 0);
    MdTreePrinter::print(document);
    checkRuns(MdInlineParser::parse(text));

    if (size >= 2) {
        size_t from = data[0] % (size + 1), length = data[1] % 16;
        std::string before(text.substr(0, from));
        if (from + length < size) before.append(text.substr(from + length));
        std::vector<MdParser::Span> spans, next, fresh;
        Ref<MdDocument> old = MdParser::parse(before, spans);
        Ref<MdDocument> reparsed = MdParser::reparse(before, old, spans, text, next);
        if (!MdTreePrinter::print(reparsed)->equals(MdTreePrinter::print(MdParser::parse(text, fresh)).get())) std::abort();
        if (next.size() != fresh.size()) std::abort();
    }
    return 0;
}
