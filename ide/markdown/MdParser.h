// RiDir::Modules::Markdown::MdParser: markdown text as a tree of blocks.
//
// A small, line-oriented grammar: every construct is recognised by a test on one whole line,
// almost always at column 0, and the first test that matches decides the block (blank, rule,
// fenced code, heading, quote, unordered list, ordered list, table, paragraph). Lists do not
// nest and their items are one line each; there are no indented code blocks, underlined
// headings, HTML or reference definitions. A quote's text, with its markers taken off, is
// parsed again as a document of its own.
//
// Quotes nest at most maxQuoteDepth deep: at that depth a line that begins with '>' is
// paragraph text. So a line of a hundred thousand '>' from an untrusted README costs a
// bounded number of passes over the text and a bounded stack, not one level per marker.
//
// The markers are ASCII, so the tests and cuts work on the UTF-8 bytes: a byte of a
// multi-byte character never equals one, and a cut never falls inside a character. Lengths
// counted in bytes give the same answers as lengths in UTF-16 units wherever a test counts
// (the units it counts are ASCII).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "ide/markdown/MdBlockNode.h"
#include "ide/markdown/MdDocument.h"

namespace RiDir::Modules::Markdown {

class MdParser : public Vx::Lang::Object {
    VX_OBJECT(MdParser, "RiDir.Modules.Markdown.MdParser", Vx::Lang::Object)
public:
    using Lines = std::vector<std::string_view>;

    static constexpr int32_t maxQuoteDepth = 32;

    // A new document; an absent or empty text gives one without blocks.
    static Vx::Ref<MdDocument> parse(const Vx::Ref<Vx::Lang::String>& text);
    static Vx::Ref<MdDocument> parse(std::string_view text);

    // The lines a top-level block was made of: [start, end) of the text's lines.
    struct Span {
        size_t start;
        size_t end;
    };
    // parse, also telling each top-level block's lines.
    static Vx::Ref<MdDocument> parse(std::string_view text, std::vector<Span>& spans);
    // The document of newText, given the one parsed from oldText with its spans: the
    // top-level blocks before and after the changed lines that would come out the same are
    // taken over (the same nodes), and only those between are parsed. The result equals
    // parse(newText); the old document is not changed.
    static Vx::Ref<MdDocument> reparse(std::string_view oldText, const Vx::Ref<MdDocument>& oldDocument,
                                       const std::vector<Span>& oldSpans, std::string_view newText,
                                       std::vector<Span>& spans);
    // reparse over the texts' lines (splitLines of each), for a caller that keeps them.
    static Vx::Ref<MdDocument> reparseLines(const Lines& before, const Vx::Ref<MdDocument>& oldDocument,
                                            const std::vector<Span>& oldSpans, const Lines& after,
                                            std::vector<Span>& spans);
    // parse, also telling each top-level block's lines, over the text's lines.
    static Vx::Ref<MdDocument> parseLines(const Lines& lines, std::vector<Span>& spans);

    // The line and character tests. Each line is a view into the text being parsed.
    static Lines splitLines(std::string_view text);
    static bool isBlank(std::string_view line);
    static std::string_view trimStart(std::string_view s);
    static std::string_view trimBoth(std::string_view s);
    static bool isHorizontalRule(std::string_view line);
    static int32_t headingLevel(std::string_view line);
    static bool isHeading(std::string_view line);
    static bool isUnorderedListItem(std::string_view line);
    static bool isOrderedListItem(std::string_view line);
    static bool isTableRow(std::string_view line);
    static bool isTableDelimiter(std::string_view line);
    static bool startsTable(const Lines& lines, size_t index, size_t count);

private:
    // What one parse works with: the slabs it places the tree in and the runs and blocks made
    // for the node being built (MdParser.cpp).
    struct Build;

    // Adds the blocks of the text to the build's blocks.
    static void parseInto(Build& build, std::string_view text, int32_t depth);
    // Tests the line at i, adds the block it starts (none for a blank line) to the build's
    // blocks and answers the index after the lines it took.
    static size_t parseBlock(Build& build, const Lines& lines, size_t i, int32_t depth);
    // Adds a TABLE_ROW of the line's cells to the build's blocks.
    static void parseTableRow(Build& build, std::string_view line, bool header);
    // Adds a TABLE_CELL with the runs of the cell's text, after trimBoth, to the build's blocks.
    static void addCell(Build& build, std::string_view cell, bool header);
};

}  // namespace RiDir::Modules::Markdown
