#include "ide/markdown/MdParser.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/lang/Exception.h"
#include "ide/markdown/MdInlineParser.h"

namespace RiDir::Modules::Markdown {

using Vx::Ref;
using Vx::Lang::String;

namespace {

constexpr std::string_view fence = "```";

bool startsWithFence(std::string_view line) { return line.substr(0, 3) == fence; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

Ref<String> stringOf(std::string_view s) { return s.empty() ? String::empty() : String::fromUtf8(s); }

}  // namespace

Ref<MdDocument> MdParser::parse(const Ref<String>& text) {
    VX_FRAME();
    if (String::isNullOrEmpty(text)) return Vx::make<MdDocument>();
    return parse(std::string_view(text->bytes(), static_cast<size_t>(text->byteLength())));
}

Ref<MdDocument> MdParser::parse(std::string_view text) {
    VX_FRAME();
    auto document = Vx::make<MdDocument>();
    parseInto(text, 0, document->blocks);
    return document;
}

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

int32_t MdParser::headingLevel(std::string_view line) {
    int32_t level = 0;
    while (level < 6 && static_cast<size_t>(level) < line.size() && line[level] == '#') level++;
    return level;
}

bool MdParser::isHeading(std::string_view line) {
    if (line.empty() || line[0] != '#') return false;
    size_t level = static_cast<size_t>(headingLevel(line));
    return level == line.size() || line[level] == ' ';
}

bool MdParser::isUnorderedListItem(std::string_view line) {
    return line.size() >= 2 && (line[0] == '-' || line[0] == '*') && line[1] == ' ';
}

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

bool MdParser::startsTable(const Lines& lines, size_t index, size_t count) {
    return index + 1 < count && isTableRow(lines[index]) && isTableDelimiter(lines[index + 1]);
}

void MdParser::addCell(const Ref<MdBlockNode>& row, std::string_view cell, bool header) {
    VX_FRAME();
    Ref<MdBlockNode> node = MdBlockNode::tableCell(header);
    MdInlineParser::parseInto(trimBoth(cell), node->inlines);
    row->children->add(node);
}

Ref<MdBlockNode> MdParser::parseTableRow(std::string_view line, bool header) {
    VX_FRAME();
    Ref<MdBlockNode> row = MdBlockNode::tableRow(header);
    std::string_view t = trimStart(line);
    std::string cell;
    bool opened = false;
    for (size_t i = 0; i < t.size(); i++) {
        char c = t[i];
        if (c == '\r') continue;
        if (c == '|') {
            if (opened) addCell(row, cell, header);
            opened = true;
            cell.clear();
        } else if (c == '\\' && i + 1 < t.size() && t[i + 1] == '|') {
            cell += '|';
            i++;
        } else {
            cell += c;
        }
    }
    if (!trimStart(cell).empty()) addCell(row, cell, header);
    return row;
}

void MdParser::parseInto(std::string_view text, int32_t depth, const Ref<MdBlockNode::Blocks>& blocks) {
    VX_FRAME();
    if (text.empty()) return;
    const Lines lines = splitLines(text);
    for (size_t i = 0; i < lines.size();) i = parseBlock(lines, i, depth, blocks);
}

size_t MdParser::parseBlock(const Lines& lines, size_t i, int32_t depth, const Ref<MdBlockNode::Blocks>& blocks) {
    VX_FRAME();
    const size_t count = lines.size();
    const bool quotes = depth < maxQuoteDepth;
    auto startsQuote = [quotes](std::string_view line) { return quotes && !line.empty() && line[0] == '>'; };
    {
        std::string_view line = lines[i];
        if (isBlank(line)) {
            i++;
        } else if (isHorizontalRule(line)) {
            blocks->add(MdBlockNode::horizontalRule());
            i++;
        } else if (startsWithFence(line)) {
            std::string code;
            for (i++; i < count; i++) {
                if (startsWithFence(lines[i])) {
                    i++;
                    break;
                }
                if (!code.empty()) code += '\n';
                code.append(lines[i]);
            }
            blocks->add(MdBlockNode::codeBlock(stringOf(trimStart(line.substr(3))), stringOf(code)));
        } else if (isHeading(line)) {
            int32_t level = headingLevel(line);
            Ref<MdBlockNode> heading = MdBlockNode::heading(level);
            MdInlineParser::parseInto(trimStart(line.substr(static_cast<size_t>(level))), heading->inlines);
            blocks->add(heading);
            i++;
        } else if (startsQuote(line)) {
            std::string inner;
            for (; i < count && startsQuote(lines[i]); i++) {
                std::string_view l = lines[i];
                std::string_view piece = l.size() > 1 && l[1] == ' ' ? l.substr(2) : l.substr(1);
                if (!inner.empty()) inner += '\n';
                inner.append(piece);
            }
            Ref<MdBlockNode> quote = MdBlockNode::blockquote();
            parseInto(inner, depth + 1, quote->children);
            blocks->add(quote);
        } else if (isUnorderedListItem(line) || isOrderedListItem(line)) {
            const bool ordered = !isUnorderedListItem(line);
            Ref<MdBlockNode> list = ordered ? MdBlockNode::orderedList() : MdBlockNode::unorderedList();
            for (; i < count && (ordered ? isOrderedListItem(lines[i]) : isUnorderedListItem(lines[i])); i++) {
                std::string_view l = lines[i];
                std::string_view itemText;
                if (ordered) {
                    size_t dot = l.find('.');
                    itemText = dot == std::string_view::npos ? std::string_view() : l.substr(dot + 1);
                } else {
                    itemText = l.substr(2);
                }
                Ref<MdBlockNode> item = MdBlockNode::listItem();
                MdInlineParser::parseInto(trimStart(itemText), item->inlines);
                list->children->add(item);
            }
            blocks->add(list);
        } else if (startsTable(lines, i, count)) {
            Ref<MdBlockNode> table = MdBlockNode::table();
            table->children->add(parseTableRow(line, true));
            for (i += 2; i < count && isTableRow(lines[i]); i++) table->children->add(parseTableRow(lines[i], false));
            blocks->add(table);
        } else {
            std::string joined(line);
            for (i++; i < count; i++) {
                std::string_view l = lines[i];
                if (isBlank(l) || isHeading(l) || startsWithFence(l) || isHorizontalRule(l) || startsQuote(l) ||
                    isUnorderedListItem(l) || isOrderedListItem(l) || startsTable(lines, i, count))
                    break;
                joined += ' ';
                joined.append(l);
            }
            Ref<MdBlockNode> paragraph = MdBlockNode::paragraph();
            MdInlineParser::parseInto(joined, paragraph->inlines);
            blocks->add(paragraph);
        }
    }
    return i;
}

Ref<MdDocument> MdParser::parse(std::string_view text, std::vector<Span>& spans) {
    VX_FRAME();
    return parseLines(splitLines(text), spans);
}

Ref<MdDocument> MdParser::parseLines(const Lines& lines, std::vector<Span>& spans) {
    VX_FRAME();
    auto document = Vx::make<MdDocument>();
    spans.clear();
    for (size_t i = 0; i < lines.size();) {
        int32_t before = document->blocks->getSize();
        size_t next = parseBlock(lines, i, 0, document->blocks);
        if (document->blocks->getSize() > before) spans.push_back({i, next});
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
    if (!oldDocument || static_cast<size_t>(oldDocument->blocks->getSize()) != oldSpans.size())
        return parseLines(after, spans);
    const size_t shortest = std::min(before.size(), after.size());
    size_t head = 0;
    while (head < shortest && before[head] == after[head]) head++;
    size_t tail = 0;
    while (tail < shortest - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) tail++;

    auto document = Vx::make<MdDocument>();
    spans.clear();
    // A block decides on its lines, the line after them (what ended it) and, for a paragraph,
    // the one after that (a table's delimiter); it stays when all of those are unchanged.
    size_t kept = 0;
    while (kept < oldSpans.size() && oldSpans[kept].end + 1 < head) {
        document->blocks->add(oldDocument->blocks->get(static_cast<int32_t>(kept)));
        spans.push_back(oldSpans[kept]);
        kept++;
    }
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
            if (at != oldSpans.end() && at->start == old) {
                for (auto it = at; it != oldSpans.end(); ++it) {
                    document->blocks->add(oldDocument->blocks->get(static_cast<int32_t>(it - oldSpans.begin())));
                    spans.push_back({it->start - shift, it->end - shift});
                }
                return document;
            }
        }
        int32_t count = document->blocks->getSize();
        size_t next = parseBlock(after, i, 0, document->blocks);
        if (document->blocks->getSize() > count) spans.push_back({i, next});
        i = next;
    }
    return document;
}

}  // namespace RiDir::Modules::Markdown
