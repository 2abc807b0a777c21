/*
 * Turns markdown text into a tree of blocks, letting the first line of each block choose its kind.
 * parseBlock consumes one block and returns the line after it; the other parse functions loop
 * around it, and a quote's content goes through the same path again one level deeper. Finished
 * children wait on the stacks in Build until their parent takes them. The forms that fill spans
 * record which lines each top-level block came from, and reparseLines uses the spans of the
 * previous parse to carry over blocks before and after an edit.
 */
#include "ide/markdown/MdParser.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/lang/Exception.h"
#include "ide/markdown/MdInlineParser.h"
#include "ide/markdown/MdPlacer.h"

namespace RiDir::Modules::Markdown {

using Vx::Ref;
using Vx::Lang::String;

namespace {

constexpr std::string_view fence = "```";

// The fence must stand in the first column, but what follows it is not looked at, so "```cpp"
// passes too.
bool startsWithFence(std::string_view line) { return line.substr(0, 3) == fence; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A node's runs and child blocks are collected on two stacks until the node is made, which
// takes them into its own lists: the runs of a leaf (all there are, since runs never nest) and
// the blocks above the place its children began at. Nested quotes stack their blocks on those
// of the blocks around them, so one pair of stacks serves the whole parse.
struct MdParser::Build {
    explicit Build(size_t textBytes) : placer(textBytes) {}

    MdPlacer placer;
    std::vector<Ref<MdInlineNode>> runs;
    std::vector<Ref<MdBlockNode>> blocks;
    // A paragraph's joined lines, a code block's code or a table cell's text; each is placed
    // before the next one is collected.
    std::string scratch;

    // Adds a node of `type` that holds the runs collected and the blocks from `from` on.
    MdBlockNode& add(int32_t type, size_t from) {
        Ref<MdBlockNode> node = placer.block(type, runs.data(), static_cast<uint32_t>(runs.size()), blocks.data() + from,
                                             static_cast<uint32_t>(blocks.size() - from));
        // The node now holds these runs and children, so both stacks drop them before it is pushed
        // in their place. With five blocks and `from` 3, two become children and four blocks
        // remain, the new one at index 3.
        runs.clear();
        blocks.resize(from);
        blocks.push_back(std::move(node));
        // Refers to the node itself, not to its slot in the vector, so the caller can set the
        // remaining fields on it.
        return *blocks.back();
    }
    // Adds a node of `type` that holds the runs collected.
    MdBlockNode& addLeaf(int32_t type) { return add(type, blocks.size()); }
    void parseRuns(std::string_view text) { MdInlineParser::parseInto(text, placer, runs); }
};

Ref<MdDocument> MdParser::parse(const Ref<String>& text) {
    VX_FRAME();
    if (String::isNullOrEmpty(text)) return Vx::make<MdDocument>();
    return parse(std::string_view(text->bytes(), static_cast<size_t>(text->byteLength())));
}

Ref<MdDocument> MdParser::parse(std::string_view text) {
    VX_FRAME();
    auto document = Vx::make<MdDocument>();
    Build build(text.size());
    parseInto(build, text, 0);
    for (Ref<MdBlockNode>& block : build.blocks) document->blocks->add(std::move(block));
    return document;
}

// The lines are views into `text`, which must outlive them. A feed at the very end opens no
// further line: "a\n" gives one line, "a\n\nb" gives three.
MdParser::Lines MdParser::splitLines(std::string_view text) {
    Lines lines;
    if (text.empty()) return lines;
    // One allocation of the right size: growing a large table step by step costs more in the
    // allocator than the scan.
    size_t feeds = 0;
    for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p)));
         p++)
        feeds++;
    lines.reserve(feeds + 1);
    size_t start = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\n') continue;
        std::string_view line = text.substr(start, i - start);
        // Removes the carriage return of a CRLF ending, so that the line tests and the comparison
        // in reparseLines do not depend on the style of line ending.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool MdParser::isBlank(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

std::string_view MdParser::trimStart(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
    return s.substr(i);
}

std::string_view MdParser::trimBoth(std::string_view s) {
    s = trimStart(s);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Needs three or more of one marker with nothing but spaces between them, after any indentation:
// "- - -" and "***" pass, "--*" and "--" do not.
bool MdParser::isHorizontalRule(std::string_view line) {
    if (line.size() < 3) return false;
    std::string_view t = trimStart(line);
    if (t.size() < 3) return false;
    char marker = t[0];
    if (marker != '*' && marker != '-' && marker != '_') return false;
    int32_t count = 0;
    for (char c : t) {
        if (c == marker)
            count++;
        else if (c != ' ')
            return false;
    }
    return count >= 3;
}

// Stops counting at six, so the result for seven marks is also 6; isHeading then rejects that line
// because a seventh mark, not a space, follows.
int32_t MdParser::headingLevel(std::string_view line) {
    int32_t level = 0;
    while (level < 6 && static_cast<size_t>(level) < line.size() && line[level] == '#') level++;
    return level;
}

// Marks must start in the first column and be followed by a space or the end of the line: "## a"
// and "##" pass, "#a" does not.
bool MdParser::isHeading(std::string_view line) {
    if (line.empty() || line[0] != '#') return false;
    size_t level = static_cast<size_t>(headingLevel(line));
    return level == line.size() || line[level] == ' ';
}

bool MdParser::isUnorderedListItem(std::string_view line) {
    return line.size() >= 2 && (line[0] == '-' || line[0] == '*') && line[1] == ' ';
}

// Any number of digits may precede the dot. In "12. x" the scan stops at 2, where the dot is, and
// finds the space at 3.
bool MdParser::isOrderedListItem(std::string_view line) {
    if (line.size() < 3 || !isDigit(line[0])) return false;
    size_t i = 0;
    while (i < line.size() && isDigit(line[i])) i++;
    return i + 1 < line.size() && line[i] == '.' && line[i + 1] == ' ';
}

bool MdParser::isTableRow(std::string_view line) {
    std::string_view t = trimStart(line);
    return !t.empty() && t[0] == '|';
}

// At least one dash is required, so a row of empty cells such as "| |" is not taken for a
// delimiter.
bool MdParser::isTableDelimiter(std::string_view line) {
    std::string_view t = trimStart(line);
    if (t.empty() || t[0] != '|') return false;
    bool dash = false;
    for (char c : t) {
        if (c == '-')
            dash = true;
        else if (c != '|' && c != ':' && c != ' ' && c != '\t' && c != '\r')
            return false;
    }
    return dash;
}

// A row alone is not enough: without a delimiter under it, a line starting with a bar is paragraph
// text. The numbers of columns are not compared.
bool MdParser::startsTable(const Lines& lines, size_t index, size_t count) {
    return index + 1 < count && isTableRow(lines[index]) && isTableDelimiter(lines[index + 1]);
}

// `cell` may be a view of the scratch string, so its runs have to be placed before the caller
// clears that string for the next cell.
void MdParser::addCell(Build& build, std::string_view cell, bool header) {
    VX_FRAME();
    build.parseRuns(trimBoth(cell));
    build.addLeaf(MdBlockType::TABLE_CELL).header = header;
}

// Collects the cells above `from` and then folds them into one row. "| a | b |" gives two cells,
// and so does "| a | b", whose last cell has no closing bar.
void MdParser::parseTableRow(Build& build, std::string_view line, bool header) {
    VX_FRAME();
    const size_t from = build.blocks.size();
    std::string_view t = trimStart(line);
    std::string& cell = build.scratch;
    cell.clear();
    bool opened = false;
    for (size_t i = 0; i < t.size(); i++) {
        char c = t[i];
        if (c == '\r') continue;
        if (c == '|') {
            // The first bar only opens the row; every later one closes a cell, even an empty one,
            // so the columns after it keep their places.
            if (opened) addCell(build, cell, header);
            opened = true;
            cell.clear();
        } else if (c == '\\' && i + 1 < t.size() && t[i + 1] == '|') {
            // An escaped bar becomes part of the cell's text; skipping both characters keeps it
            // from ending the cell.
            cell += '|';
            i++;
        } else {
            cell += c;
        }
    }
    // What follows the last bar counts as a cell only if it is more than spaces or tabs.
    if (!trimStart(cell).empty()) addCell(build, cell, header);
    build.add(MdBlockType::TABLE_ROW, from).header = header;
}

// The loop ends because parseBlock moves at least one line forward in every case.
void MdParser::parseInto(Build& build, std::string_view text, int32_t depth) {
    VX_FRAME();
    if (text.empty()) return;
    const Lines lines = splitLines(text);
    for (size_t i = 0; i < lines.size();) i = parseBlock(build, lines, i, depth);
}

// Leaves at most one new block on the stack: one for a block, none for a blank line. The order of
// the tests matters, since "* * *" also looks like a list item and must be tried as a rule first.
size_t MdParser::parseBlock(Build& build, const Lines& lines, size_t i, int32_t depth) {
    VX_FRAME();
    const size_t count = lines.size();
    // At the depth limit a line starting with '>' is no longer a quote and falls through to
    // paragraph text, which bounds the recursion between parseInto and parseBlock.
    const bool quotes = depth < maxQuoteDepth;
    auto startsQuote = [quotes](std::string_view line) { return quotes && !line.empty() && line[0] == '>'; };
    std::string_view line = lines[i];
    if (isBlank(line)) {
        i++;
    } else if (isHorizontalRule(line)) {
        build.addLeaf(MdBlockType::HORIZONTAL_RULE);
        i++;
    } else if (startsWithFence(line)) {
        std::string& code = build.scratch;
        code.clear();
        // A fence that is never closed takes all remaining lines. Lines inside are not tested for
        // any other kind of block.
        for (i++; i < count; i++) {
            if (startsWithFence(lines[i])) {
                i++;
                break;
            }
            if (!code.empty()) code += '\n';
            code.append(lines[i]);
        }
        MdBlockNode& block = build.addLeaf(MdBlockType::CODE_BLOCK);
        // `line` is still the opening fence although `i` has moved on; the rest of it, such as
        // "cpp", is the language.
        block.language = build.placer.text(trimStart(line.substr(3)));
        block.text = build.placer.text(code);
    } else if (isHeading(line)) {
        int32_t level = headingLevel(line);
        build.parseRuns(trimStart(line.substr(static_cast<size_t>(level))));
        build.addLeaf(MdBlockType::HEADING).level = level;
        i++;
    } else if (startsQuote(line)) {
        std::string inner;
        for (; i < count && startsQuote(lines[i]); i++) {
            std::string_view l = lines[i];
            // Takes off the '>' and one space at most, so deeper indentation and inner '>' marks
            // survive for the nested parse: "> > a" becomes "> a".
            std::string_view piece = l.size() > 1 && l[1] == ' ' ? l.substr(2) : l.substr(1);
            if (!inner.empty()) inner += '\n';
            inner.append(piece);
        }
        const size_t from = build.blocks.size();
        // The inner blocks land above `from`, on top of those of the surrounding blocks, and the
        // quote then takes exactly these.
        parseInto(build, inner, depth + 1);
        build.add(MdBlockType::BLOCKQUOTE, from);
    } else if (isUnorderedListItem(line) || isOrderedListItem(line)) {
        const bool ordered = !isUnorderedListItem(line);
        const size_t from = build.blocks.size();
        // The list goes on only while lines match its own kind in the first column. A blank line,
        // an indented marker or an item of the other kind ends it.
        for (; i < count && (ordered ? isOrderedListItem(lines[i]) : isUnorderedListItem(lines[i])); i++) {
            std::string_view l = lines[i];
            std::string_view itemText;
            if (ordered) {
                // The loop condition guarantees digits followed by a dot, so the first dot is the
                // one after the number. The number itself is not kept.
                size_t dot = l.find('.');
                itemText = dot == std::string_view::npos ? std::string_view() : l.substr(dot + 1);
            } else {
                itemText = l.substr(2);
            }
            build.parseRuns(trimStart(itemText));
            build.addLeaf(MdBlockType::LIST_ITEM);
        }
        build.add(ordered ? MdBlockType::ORDERED_LIST : MdBlockType::UNORDERED_LIST, from);
    } else if (startsTable(lines, i, count)) {
        const size_t from = build.blocks.size();
        parseTableRow(build, line, true);
        // Skips the header row and the delimiter, which yields no row of its own.
        for (i += 2; i < count && isTableRow(lines[i]); i++) parseTableRow(build, lines[i], false);
        build.add(MdBlockType::TABLE, from);
    } else {
        // A paragraph of one line is parsed where it stands; the lines of a longer one are
        // joined first.
        size_t end = i + 1;
        // A paragraph ends at a blank line or at one that would start another kind of block, so
        // the tests here must match the branches above; a new kind needs both.
        while (end < count) {
            std::string_view l = lines[end];
            if (isBlank(l) || isHeading(l) || startsWithFence(l) || isHorizontalRule(l) || startsQuote(l) ||
                isUnorderedListItem(l) || isOrderedListItem(l) || startsTable(lines, end, count))
                break;
            end++;
        }
        if (end == i + 1) {
            build.parseRuns(line);
        } else {
            std::string& joined = build.scratch;
            joined.assign(line);
            for (size_t k = i + 1; k < end; k++) {
                joined += ' ';
                joined.append(lines[k]);
            }
            build.parseRuns(joined);
        }
        build.addLeaf(MdBlockType::PARAGRAPH);
        i = end;
    }
    return i;
}

Ref<MdDocument> MdParser::parse(std::string_view text, std::vector<Span>& spans) {
    VX_FRAME();
    return parseLines(splitLines(text), spans);
}

// The lines must be views into one text, in order, because its extent is measured from the start
// of the first to the end of the last.
Ref<MdDocument> MdParser::parseLines(const Lines& lines, std::vector<Span>& spans) {
    VX_FRAME();
    auto document = Vx::make<MdDocument>();
    spans.clear();
    const size_t textBytes =
        lines.empty() ? 0 : static_cast<size_t>(lines.back().data() + lines.back().size() - lines.front().data());
    Build build(textBytes);
    for (size_t i = 0; i < lines.size();) {
        size_t next = parseBlock(build, lines, i, 0);
        // Blank lines add no block and no span, so spans and blocks stay paired by index, which
        // the reparse functions rely on.
        if (!build.blocks.empty()) {
            document->blocks->add(std::move(build.blocks.back()));
            build.blocks.clear();
            spans.push_back({i, next});
        }
        i = next;
    }
    return document;
}

Ref<MdDocument> MdParser::reparse(std::string_view oldText, const Ref<MdDocument>& oldDocument,
                                  const std::vector<Span>& oldSpans, std::string_view newText, std::vector<Span>& spans) {
    VX_FRAME();
    if (!oldDocument || static_cast<size_t>(oldDocument->blocks->getSize()) != oldSpans.size())
        return parse(newText, spans);
    return reparseLines(splitLines(oldText), oldDocument, oldSpans, splitLines(newText), spans);
}

Ref<MdDocument> MdParser::reparseLines(const Lines& before, const Ref<MdDocument>& oldDocument,
                                       const std::vector<Span>& oldSpans, const Lines& after, std::vector<Span>& spans) {
    VX_FRAME();
    // Without a previous document, or with spans that do not pair up with its blocks, nothing can
    // be carried over and everything is parsed.
    if (!oldDocument || static_cast<size_t>(oldDocument->blocks->getSize()) != oldSpans.size())
        return parseLines(after, spans);
    const size_t shortest = std::min(before.size(), after.size());
    size_t head = 0;
    while (head < shortest && before[head] == after[head]) head++;
    // The limit keeps a line from counting in both ends. Going from two equal lines to three, the
    // head takes two and leaves nothing for the tail.
    size_t tail = 0;
    while (tail < shortest - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) tail++;

    auto document = Vx::make<MdDocument>();
    spans.clear();
    // The lines between the kept ends are what is parsed.
    Build build(0);
    // A block decides on its lines, the line after them (what ended it) and, for a paragraph,
    // the one after that (a table's delimiter); it stays when all of those are unchanged.
    size_t kept = 0;
    while (kept < oldSpans.size() && oldSpans[kept].end + 1 < head) {
        // The node is shared by both documents, not copied, so it must not be changed after
        // parsing.
        document->blocks->add(oldDocument->blocks->get(static_cast<int32_t>(kept)));
        spans.push_back(oldSpans[kept]);
        kept++;
    }
    // Continues right after the last kept block; any blank lines there are stepped over again.
    size_t i = kept ? oldSpans[kept - 1].end : 0;
    // Parse on until a block starts where one started before inside the unchanged end: from
    // there on, the same lines give the same blocks.
    const size_t unchangedFrom = after.size() - tail;
    const size_t shift = before.size() - after.size();  // wraps around; added back below
    while (i < after.size()) {
        if (i >= unchangedFrom && i < after.size() && !isBlank(after[i])) {
            size_t old = i + shift;
            auto at = std::lower_bound(oldSpans.begin() + static_cast<std::ptrdiff_t>(kept), oldSpans.end(), old,
                                       [](const Span& span, size_t line) { return span.start < line; });
            // Only an exact match will do: if the new parse stands in the middle of an old block,
            // it parses one more block and tries again.
            if (at != oldSpans.end() && at->start == old) {
                for (auto it = at; it != oldSpans.end(); ++it) {
                    document->blocks->add(oldDocument->blocks->get(static_cast<int32_t>(it - oldSpans.begin())));
                    // Taking the shift off moves the span to the new numbering: with two lines
                    // added, old {5, 6} becomes {7, 8}.
                    spans.push_back({it->start - shift, it->end - shift});
                }
                return document;
            }
        }
        size_t next = parseBlock(build, after, i, 0);
        if (!build.blocks.empty()) {
            document->blocks->add(std::move(build.blocks.back()));
            build.blocks.clear();
            spans.push_back({i, next});
        }
        i = next;
    }
    return document;
}

}  // namespace RiDir::Modules::Markdown
