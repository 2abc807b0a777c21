// The factories of the markdown tree's nodes and the names of their kinds.
#include "foundation/lang/Exception.h"
#include "ide/markdown/MdBlockNode.h"
#include "ide/markdown/MdBlockType.h"
#include "ide/markdown/MdInlineNode.h"
#include "ide/markdown/MdInlineType.h"

namespace RiDir::Modules::Markdown {

using Vx::Ref;
using Vx::Lang::String;

// Indexes the table by value, so the names must stay in the order of the enum and the bound must
// name its last constant. 3 gives "BLOCKQUOTE"; -1 and 11 give "?".
const char* MdBlockType::nameOf(int32_t value) noexcept {
    static const char* const names[] = {"HEADING",      "PARAGRAPH", "CODE_BLOCK", "BLOCKQUOTE",
                                        "UNORDERED_LIST", "ORDERED_LIST", "LIST_ITEM", "HORIZONTAL_RULE",
                                        "TABLE",        "TABLE_ROW", "TABLE_CELL"};
    return value >= 0 && value <= TABLE_CELL ? names[value] : "?";
}

// Works by the same rule as the block names: table order equals enum order. 5 gives "IMAGE", 6
// gives "?".
const char* MdInlineType::nameOf(int32_t value) noexcept {
    static const char* const names[] = {"TEXT", "BOLD", "ITALIC", "CODE", "LINK", "IMAGE"};
    return value >= 0 && value <= IMAGE ? names[value] : "?";
}

// Both texts start as "" rather than null, so a reader can use them without a check.
MdInlineNode::MdInlineNode() : text(String::empty()), url(String::empty()) {}

namespace {

// Makes a node with a record of its own. An absent text or url is skipped instead of assigned,
// which keeps the "" from the constructor; assigning it would put a null into the node.
Ref<MdInlineNode> inlineOf(int32_t type, const Ref<String>& text, const Ref<String>& url) {
    VX_FRAME();
    auto node = Vx::make<MdInlineNode>();
    node->type = type;
    if (text) node->text = text;
    if (url) node->url = url;
    return node;
}

}  // namespace

Ref<MdInlineNode> MdInlineNode::plainText(const StringRef& text) { return inlineOf(MdInlineType::TEXT, text, nullptr); }
Ref<MdInlineNode> MdInlineNode::bold(const StringRef& text) { return inlineOf(MdInlineType::BOLD, text, nullptr); }
Ref<MdInlineNode> MdInlineNode::italic(const StringRef& text) { return inlineOf(MdInlineType::ITALIC, text, nullptr); }
Ref<MdInlineNode> MdInlineNode::code(const StringRef& text) { return inlineOf(MdInlineType::CODE, text, nullptr); }
// A null url is accepted and leaves the target as "", the same as a label without a destination in
// parsed text.
Ref<MdInlineNode> MdInlineNode::link(const StringRef& text, const StringRef& url) {
    return inlineOf(MdInlineType::LINK, text, url);
}
Ref<MdInlineNode> MdInlineNode::image(const StringRef& text, const StringRef& url) {
    return inlineOf(MdInlineType::IMAGE, text, url);
}

// The two arrays are made empty and have a fixed length, so content can be given to such a node
// only by replacing `inlines` or `children` with another array.
MdBlockNode::MdBlockNode()
    : language(String::empty()), text(String::empty()), inlines(Vx::make<Inlines>()), children(Vx::make<Blocks>()) {}

// Stores the lists as given, without a check, so the caller must pass two real arrays to keep the
// rule that a node has both. Language, text, level and header hold their defaults until the parser
// sets them on the finished node.
MdBlockNode::MdBlockNode(int32_t type, Ref<Inlines> inlines, Ref<Blocks> children, uint32_t slabOffset) noexcept
    : type(type), language(String::empty()), text(String::empty()), inlines(std::move(inlines)),
      children(std::move(children)), slabOffset_(slabOffset) {}

// The type has to be set here because a node starts out as a paragraph.
Ref<MdBlockNode> MdBlockNode::ofType(int32_t type) {
    VX_FRAME();
    auto node = Vx::make<MdBlockNode>();
    node->type = type;
    return node;
}

// The level is stored unchecked; the parser itself passes 1 to 6.
Ref<MdBlockNode> MdBlockNode::heading(int32_t level) {
    Ref<MdBlockNode> node = ofType(MdBlockType::HEADING);
    node->level = level;
    return node;
}
Ref<MdBlockNode> MdBlockNode::paragraph() { return ofType(MdBlockType::PARAGRAPH); }
// As with inline nodes, a null argument leaves the "" in place.
Ref<MdBlockNode> MdBlockNode::codeBlock(const StringRef& language, const StringRef& text) {
    Ref<MdBlockNode> node = ofType(MdBlockType::CODE_BLOCK);
    if (language) node->language = language;
    if (text) node->text = text;
    return node;
}
Ref<MdBlockNode> MdBlockNode::blockquote() { return ofType(MdBlockType::BLOCKQUOTE); }
Ref<MdBlockNode> MdBlockNode::unorderedList() { return ofType(MdBlockType::UNORDERED_LIST); }
Ref<MdBlockNode> MdBlockNode::orderedList() { return ofType(MdBlockType::ORDERED_LIST); }
Ref<MdBlockNode> MdBlockNode::listItem() { return ofType(MdBlockType::LIST_ITEM); }
Ref<MdBlockNode> MdBlockNode::horizontalRule() { return ofType(MdBlockType::HORIZONTAL_RULE); }
Ref<MdBlockNode> MdBlockNode::table() { return ofType(MdBlockType::TABLE); }
// The flag marks this row alone. Cells carry their own, and whoever builds the row must give them
// the same value, as the parser does.
Ref<MdBlockNode> MdBlockNode::tableRow(bool header) {
    Ref<MdBlockNode> node = ofType(MdBlockType::TABLE_ROW);
    node->header = header;
    return node;
}
Ref<MdBlockNode> MdBlockNode::tableCell(bool header) {
    Ref<MdBlockNode> node = ofType(MdBlockType::TABLE_CELL);
    node->header = header;
    return node;
}

}  // namespace RiDir::Modules::Markdown
