// The markdown parsers' trees for the grammar's edge cases, compared as printed text (the
// printer dovra-docdump shows authors), and the bounds that keep untrusted text cheap.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ide/markdown/MdBlockType.h"
#include "ide/markdown/MdInlineParser.h"
#include "ide/markdown/MdParser.h"
#include "ide/markdown/MdTreePrinter.h"

namespace MarkdownTest {
namespace {

using namespace RiDir::Modules::Markdown;
using Vx::Ref;

// Runs the block parser, the inline parser and the printer in one go, so a mismatch in a golden
// case can come from each of the three. Calling MdInlineParser alone, as runs() does, narrows it
// down.
std::string tree(const std::string& text) {
    return MdTreePrinter::print(MdParser::parse(Vx::Lang::String::fromUtf8(text)))->toStdString();
}

// The runs of one block's text, one line each, as the tree prints them.
std::string runs(const std::string& text) {
    std::string out;
    for (const Ref<MdInlineNode>& run : MdInlineParser::parse(Vx::Lang::String::fromUtf8(text))) {
        out += MdInlineType::nameOf(run->type);
        out += " '" + run->text->toStdString() + "'";
        // Only links and images show a url, and their url is read without a null check. It
        // therefore has to be an empty string when the text names no target: "[x]" prints url=''.
        if (run->type == MdInlineType::LINK || run->type == MdInlineType::IMAGE) out += " url='" + run->url->toStdString() + "'";
        out += "\n";
    }
    return out;
}

// One input and the exact print expected for it. The comparison is plain string equality, so
// indentation (two spaces a level) and the final newline count.
struct Golden {
    const char* name;
    std::string text;
    // Control characters inside a text are expected in escaped form: a carriage return prints as
    // backslash and r, a line break in code as backslash and n. That keeps each node on one line
    // of the print.
    const char* tree;
};

// Paragraph lines are joined by one space and keep their own leading blanks: "foo", then "bar"
// indented by two, gives "foo   bar" with three spaces, one for the line break and two from the
// indent.
TEST(MarkdownBlocks, GoldenTrees) {
    // Indentation is treated differently by construct: an indented rule or table still counts,
    // while an indented heading, quote or list marker is paragraph text. A row starts a table only
    // when a delimiter line follows it, so "| a |" before "text", or as the last line, stays in
    // the paragraph.
    const std::vector<Golden> cases = {
        {"empty", "", ""},
        {"only blank lines", "\n  \n\t\r\n", ""},
        {"CRLF and LF split alike", "a\r\nb", "PARAGRAPH\n  TEXT \"a b\"\n"},
        {"a lone CR stays in its line", "a\rb", "PARAGRAPH\n  TEXT \"a\\rb\"\n"},
        {"hash without a space is text", "#Title", "PARAGRAPH\n  TEXT \"#Title\"\n"},
        {"closing hashes stay", "# Title #", "HEADING level=1\n  TEXT \"Title #\"\n"},
        {"a lone hash is an empty heading", "#", "HEADING level=1\n"},
        {"six hashes", "###### x", "HEADING level=6\n  TEXT \"x\"\n"},
        {"seven hashes are text", "####### x", "PARAGRAPH\n  TEXT \"####### x\"\n"},
        {"indented constructs are paragraph text", "  # Title\n  > q\n  - x\n   1. x",
         "PARAGRAPH\n  TEXT \"  # Title   > q   - x    1. x\"\n"},
        {"an indented rule", "   ---", "HORIZONTAL_RULE\n"},
        {"an indented table", "  | a |\n  |---|", "TABLE\n  TABLE_ROW header\n    TABLE_CELL header\n      TEXT \"a\"\n"},
        {"spaced rules", "* * *\n- - -\n-- -", "HORIZONTAL_RULE\nHORIZONTAL_RULE\nHORIZONTAL_RULE\n"},
        {"not rules", "--\n\n-_-", "PARAGRAPH\n  TEXT \"--\"\nPARAGRAPH\n  TEXT \"-_-\"\n"},
        {"a dash item", "- -", "UNORDERED_LIST\n  LIST_ITEM\n    TEXT \"-\"\n"},
        {"an empty item", "- ", "UNORDERED_LIST\n  LIST_ITEM\n"},
        {"a lone dash", "-", "PARAGRAPH\n  TEXT \"-\"\n"},
        {"an empty ordered item", "1. ", "ORDERED_LIST\n  LIST_ITEM\n"},
        {"not ordered items", "1.\n\n1) x\n\n1.5 x",
         "PARAGRAPH\n  TEXT \"1.\"\nPARAGRAPH\n  TEXT \"1) x\"\nPARAGRAPH\n  TEXT \"1.5 x\"\n"},
        {"mixed markers make one list", "- a\n* b", "UNORDERED_LIST\n  LIST_ITEM\n    TEXT \"a\"\n  LIST_ITEM\n    TEXT \"b\"\n"},
        {"a blank line makes two lists", "- a\n\n* b",
         "UNORDERED_LIST\n  LIST_ITEM\n    TEXT \"a\"\nUNORDERED_LIST\n  LIST_ITEM\n    TEXT \"b\"\n"},
        {"ordered numbers are dropped", "5. x\n7. **y**",
         "ORDERED_LIST\n  LIST_ITEM\n    TEXT \"x\"\n  LIST_ITEM\n    BOLD \"y\"\n"},
        {"an unclosed fence runs to the end", "```js\nlet a;\n\n# not a heading",
         "CODE_BLOCK language=\"js\" text=\"let a;\\n\\n# not a heading\"\n"},
        {"leading empty code lines go, inner ones stay", "```\n\n\na\n\nb\n```trailing\nafter",
         "CODE_BLOCK language=\"\" text=\"a\\n\\nb\"\nPARAGRAPH\n  TEXT \"after\"\n"},
        {"an empty fence", "```\n```", "CODE_BLOCK language=\"\" text=\"\"\n"},
        {"the language keeps trailing blanks", "```  c  \n```", "CODE_BLOCK language=\"c  \" text=\"\"\n"},
        {"a quote of two paragraphs", "> a\n>\n> b", "BLOCKQUOTE\n  PARAGRAPH\n    TEXT \"a\"\n  PARAGRAPH\n    TEXT \"b\"\n"},
        {"a quote ends at the first other line", "> a\nb", "BLOCKQUOTE\n  PARAGRAPH\n    TEXT \"a\"\nPARAGRAPH\n  TEXT \"b\"\n"},
        {"quotes nest", ">> x", "BLOCKQUOTE\n  BLOCKQUOTE\n    PARAGRAPH\n      TEXT \"x\"\n"},
        {"a quote holds any block", "> - a\n> ```\n> code",
         "BLOCKQUOTE\n  UNORDERED_LIST\n    LIST_ITEM\n      TEXT \"a\"\n  CODE_BLOCK language=\"\" text=\"code\"\n"},
        {"a table with a short body row", "| h1 | h2 |\n|---|:--:|\n| a |",
         "TABLE\n  TABLE_ROW header\n    TABLE_CELL header\n      TEXT \"h1\"\n    TABLE_CELL header\n      TEXT \"h2\"\n"
         "  TABLE_ROW\n    TABLE_CELL\n      TEXT \"a\"\n"},
        {"a row without a delimiter is text", "| a |\ntext", "PARAGRAPH\n  TEXT \"| a | text\"\n"},
        {"a last row without a delimiter is text", "para\n| a |", "PARAGRAPH\n  TEXT \"para | a |\"\n"},
        {"an escaped bar", "| a \\| b |\n|-|", "TABLE\n  TABLE_ROW header\n    TABLE_CELL header\n      TEXT \"a | b\"\n"},
        {"an empty cell and no closing bar", "| a || b\n|-|",
         "TABLE\n  TABLE_ROW header\n    TABLE_CELL header\n      TEXT \"a\"\n    TABLE_CELL header\n"
         "    TABLE_CELL header\n      TEXT \"b\"\n"},
        {"a table ends a paragraph", "words\n| a |\n|---|",
         "PARAGRAPH\n  TEXT \"words\"\nTABLE\n  TABLE_ROW header\n    TABLE_CELL header\n      TEXT \"a\"\n"},
        {"continuation lines keep their blanks", "foo\n  bar", "PARAGRAPH\n  TEXT \"foo   bar\"\n"},
        {"constructs end a paragraph", "p\n# h\np\n---\np\n> q\np\n- l\np\n```\nc",
         "PARAGRAPH\n  TEXT \"p\"\nHEADING level=1\n  TEXT \"h\"\nPARAGRAPH\n  TEXT \"p\"\nHORIZONTAL_RULE\n"
         "PARAGRAPH\n  TEXT \"p\"\nBLOCKQUOTE\n  PARAGRAPH\n    TEXT \"q\"\nPARAGRAPH\n  TEXT \"p\"\n"
         "UNORDERED_LIST\n  LIST_ITEM\n    TEXT \"l\"\nPARAGRAPH\n  TEXT \"p\"\nCODE_BLOCK language=\"\" text=\"c\"\n"},
        {"text outside ASCII passes through", "# Café — ✓\n| ü |\n|-|",
         "HEADING level=1\n  TEXT \"Café — ✓\"\nTABLE\n  TABLE_ROW header\n    TABLE_CELL header\n      TEXT \"ü\"\n"},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the name tells
    // which one failed.
    for (const Golden& c : cases) EXPECT_EQ(tree(c.text), c.tree) << c.name;
    // A null text gives a document with an empty block list, not a null document, so callers can
    // read blocks without a check.
    EXPECT_EQ(MdParser::parse(Ref<Vx::Lang::String>())->blocks->getSize(), 0);
}

// A line feed ends a line rather than separating two, so "a\n" is one line and "a\n\n" is two, the
// second empty. A carriage return is dropped only directly before a line feed.
TEST(MarkdownBlocks, SplittingKeepsEmptyLinesAndOnlyALastCr) {
    using Lines = std::vector<std::string>;
    // The parser's lines are read as views; copying each into a string makes the result own its
    // text and lets it be compared with a plain list.
    auto split = [](const std::string& text) {
        Lines out;
        for (std::string_view line : MdParser::splitLines(text)) out.emplace_back(line);
        return out;
    };
    EXPECT_EQ(split("a\n"), Lines({"a"}));
    EXPECT_EQ(split("a\n\n"), Lines({"a", ""}));
    // Here the first two carriage returns go with their line feeds, leaving "a" and an empty line,
    // while the one after b has no line feed behind it and stays.
    EXPECT_EQ(split("a\r\n\r\nb\r"), Lines({"a", "", "b\r"}));
    EXPECT_EQ(split(""), Lines());
}

// Runs do not nest: the text between a pair of markers is taken as it stands, so "**[x](y)**" is
// one bold run and holds no link. A marker without its partner runs to the end of the text, and a
// backslash escapes nothing here.
TEST(MarkdownInlines, RunsOfTheFiveMarkers) {
    // The closing marker is the first one found after the opening. In "***x***" the first two
    // stars open bold, the next "**" comes right after "*x", and the single star left over opens
    // an italic run with nothing in it. A url needs its parenthesis directly behind the bracket,
    // so "[x] (y)" is a link without a url followed by text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain words", "TEXT 'plain words'\n"},
        {"", ""},
        {"a `b` c", "TEXT 'a '\nCODE 'b'\nTEXT ' c'\n"},
        {"a `b", "TEXT 'a '\nCODE 'b'\n"},
        {"`", "CODE ''\n"},
        {"``x``", "CODE ''\nTEXT 'x'\nCODE ''\n"},
        {"`**[x]**`", "CODE '**[x]**'\n"},
        {"**b**", "BOLD 'b'\n"},
        {"**b", "BOLD 'b'\n"},
        {"**b*", "BOLD 'b*'\n"},
        {"a**", "TEXT 'a'\nBOLD ''\n"},
        {"***x***", "BOLD '*x'\nITALIC ''\n"},
        {"*a* and *b*", "ITALIC 'a'\nTEXT ' and '\nITALIC 'b'\n"},
        {"2 * 3 = 6", "TEXT '2 '\nITALIC ' 3 = 6'\n"},
        {"[docs](guide.md)", "LINK 'docs' url='guide.md'\n"},
        {"[x]", "LINK 'x' url=''\n"},
        {"[x] (y)", "LINK 'x' url=''\nTEXT ' (y)'\n"},
        {"[x](y", "LINK 'x' url='y'\n"},
        {"a [", "TEXT 'a '\nLINK '' url=''\n"},
        {"[x", "LINK 'x' url=''\n"},
        {"![logo](img.png)", "IMAGE 'logo' url='img.png'\n"},
        {"!x !", "TEXT '!x !'\n"},
        {"a_b_c __x__", "TEXT 'a_b_c __x__'\n"},
        {"\\*x*", "TEXT '\\'\nITALIC 'x'\n"},
        {"**[x](y)**", "BOLD '[x](y)'\n"},
        {"[**x**](y)", "LINK '**x**' url='y'\n"},
        {"é *ü* ✓", "TEXT 'é '\nITALIC 'ü'\nTEXT ' ✓'\n"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(runs(text), want) << text;
    // As with blocks, a null text gives an empty list that can be read at once.
    EXPECT_EQ(MdInlineParser::parse(Ref<Vx::Lang::String>())->getSize(), 0);
}

// Asks each line predicate directly, without the parser's order of tests around it, so a wrong
// answer shows here even if another construct would hide it in a tree.
TEST(MarkdownBlocks, LineTests) {
    struct Case {
        const char* line;
        // The rows below fill these by position, so a new flag or a new order means changing every
        // row.
        bool rule, heading, bullet, numbered, row, delimiter;
    };
    // Tabs are accepted before a rule or a table row but not inside a rule: "- -\t-" is a bullet
    // item. A delimiter cell needs a dash, so "| : |" is a plain row, and a real delimiter line
    // answers true as a row too. A carriage return left at the end does not spoil it.
    const std::vector<Case> cases = {
        {"___", true, false, false, false, false, false},
        {"\t---", true, false, false, false, false, false},
        {"- -\t-", false, false, true, false, false, false},
        {"* *\t*", false, false, true, false, false, false},
        {"12. x", false, false, false, true, false, false},
        {"12 . x", false, false, false, false, false, false},
        {"#\tx", false, false, false, false, false, false},
        {"\t| a |", false, false, false, false, true, false},
        {"| :-: | --- |\r", false, false, false, false, true, true},
        {"| : |", false, false, false, false, true, false},
        {"|-x-|", false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        // The six checks below carry no message of their own; the trace adds the line under test
        // to whichever fails.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(MdParser::isHorizontalRule(c.line), c.rule);
        EXPECT_EQ(MdParser::isHeading(c.line), c.heading);
        EXPECT_EQ(MdParser::isUnorderedListItem(c.line), c.bullet);
        EXPECT_EQ(MdParser::isOrderedListItem(c.line), c.numbered);
        EXPECT_EQ(MdParser::isTableRow(c.line), c.row);
        EXPECT_EQ(MdParser::isTableDelimiter(c.line), c.delimiter);
    }
}

// Builds both the long inputs and the trees expected from them, so the two grow by the same count.
// Zero times gives an empty string.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; i++) out += piece;
    return out;
}

// Trees far larger than the pieces the parser places nodes and texts in: lists, runs and
// texts too long for one piece, and a README large enough for the largest pieces. A block
// taken out of its tree keeps what it holds when the rest of the tree has gone.
TEST(MarkdownBlocks, LargeTreesAndBlocksThatOutliveTheirDocument) {
    const std::string url(20000, 'u');
    const std::string code(100000, 'c');
    // The table case puts 2000 cells under a header of one, so a body row is not cut to the
    // header's width. In the italic case the blank after the last "*a*" is a run as well, which is
    // why the expected pair repeats the full 3000 times.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {repeated("- i\n", 3000), "UNORDERED_LIST\n" + repeated("  LIST_ITEM\n    TEXT \"i\"\n", 3000)},
        {repeated("*a* ", 3000), "PARAGRAPH\n" + repeated("  ITALIC \"a\"\n  TEXT \" \"\n", 3000)},
        {"| h |\n|-|\n" + repeated("|c", 2000) + "\n",
         "TABLE\n  TABLE_ROW header\n    TABLE_CELL header\n      TEXT \"h\"\n  TABLE_ROW\n" +
             repeated("    TABLE_CELL\n      TEXT \"c\"\n", 2000)},
        {"```\n" + code + "\n```", "CODE_BLOCK language=\"\" text=\"" + code + "\"\n"},
        {"[x](" + url + ") and ![" + url + "]",
         "PARAGRAPH\n  LINK \"x\" url=\"" + url + "\"\n  TEXT \" and \"\n  IMAGE \"" + url + "\" url=\"\"\n"},
    };
    // Only the first 40 characters go into the message, enough to tell the cases apart without
    // adding 100,000 more.
    for (const auto& [text, want] : cases) EXPECT_EQ(tree(text), want) << text.substr(0, 40);

    // The section ends in a rule and a blank line, so copies placed one after another cannot merge
    // a list, quote or paragraph across the seam. That is what makes the tree of the repeated text
    // equal to the repeated tree.
    const std::string section =
        "## Section\n\nSome **bold** and `code` over\ntwo lines.\n\n- a\n* b\n\n1. one\n\n```cpp\nint x;\n```\n\n"
        "> quoted\n>\n> again\n\n| Name | Value |\n|---|:-:|\n| a | ![i](i.png) |\n\n---\n\n";
    const std::string one = tree(section);
    // The division rounds down, so the repeated text is at most 600,000 bytes and ends with a
    // whole section.
    const int sections = 600000 / static_cast<int>(section.size());
    Ref<MdDocument> document = MdParser::parse(repeated(section, sections));
    // Stops the test on a mismatch, because the lines below pick blocks by their position.
    ASSERT_EQ(MdTreePrinter::print(document)->toStdString(), repeated(one, sections));

    // The last section's table and the first section's heading text, kept alone.
    Ref<MdBlockNode> table = document->blocks->get(document->blocks->getSize() - 2);
    // Each section closes with a rule, so the table taken above is the last block but one. Block 0
    // is "## Section", whose only run is the heading's text.
    Ref<Vx::Lang::String> heading = document->blocks->get(0)->inlines->get(0)->text;
    // Gives up the document before the table and the heading are read, so the checks below depend
    // on what these two references keep alive by themselves.
    document = nullptr;
    // The printer takes a document, so the table is put into a new one to be printed.
    auto alone = Vx::make<MdDocument>();
    alone->blocks->add(table);
    // The expected print is cut from the small section's tree: from the table up to the rule, the
    // block that follows it.
    const size_t from = one.find("TABLE\n");
    EXPECT_EQ(MdTreePrinter::print(alone)->toStdString(), one.substr(from, one.find("HORIZONTAL_RULE") - from));
    EXPECT_EQ(heading->toStdString(), "Section");
}

// Depth of the innermost quote of the first block.
int quoteDepth(const Ref<MdDocument>& document) {
    int depth = 0;
    // A document without blocks has depth 0.
    Ref<MdBlockNode> block = document->blocks->getSize() ? document->blocks->get(0) : nullptr;
    // Follows only the first child of each quote, in a loop, so measuring a deep tree takes no
    // stack. An empty quote still counts as a level and ends the walk.
    while (block && block->type == MdBlockType::BLOCKQUOTE) {
        depth++;
        block = block->children->getSize() ? block->children->get(0) : nullptr;
    }
    return depth;
}

TEST(MarkdownBlocks, QuoteNestingIsBoundedAndTheRestIsText) {
    // At the deepest level the remaining markers are the paragraph's text.
    std::string deep(MdParser::maxQuoteDepth + 3, '>');
    // With three markers more than the bound, the first maxQuoteDepth of them open quotes and the
    // last three stay in front of the x, giving the text ">>> x" checked below.
    Ref<MdDocument> document = MdParser::parse(deep + " x");
    EXPECT_EQ(quoteDepth(document), MdParser::maxQuoteDepth);
    Ref<MdBlockNode> inner = document->blocks->get(0);
    while (inner->type == MdBlockType::BLOCKQUOTE) inner = inner->children->get(0);
    EXPECT_EQ(inner->type, MdBlockType::PARAGRAPH);
    EXPECT_EQ(inner->inlines->get(0)->text->toStdString(), ">>> x");

    // A README made of one enormous marker line, and one of many deep lines: one level per
    // marker would overflow the stack on the first and cost a pass per marker on both.
    for (const std::string& text : {std::string(400000, '>'), [] {
             std::string lines;
             for (int i = 0; i < 4000; i++) lines += std::string(100, '>') + " line\n";
             return lines;
         }()}) {
        // The second text has 100 markers on a line, so it can reach the bound only while
        // maxQuoteDepth is at most 100. Raising the constant past that means lengthening these
        // lines too.
        EXPECT_EQ(quoteDepth(MdParser::parse(text)), MdParser::maxQuoteDepth);
    }
}

}  // namespace
}  // namespace MarkdownTest

namespace MarkdownTest {
namespace {

// An edit parsed from the last document gives the tree a parse from nothing gives, and takes
// the blocks away from the edit over as they were.
TEST(MarkdownBlocks, AReparseAfterAnEditEqualsAParseFromNothing) {
    // Holds one of each kind of block, a quote in a quote among them, so that random edits can
    // split, join or change every kind.
    std::string text =
        "# Title\n\npara one\nstill one\n\n- a\n- b\n\n```js\ncode\n\nmore\n```\n\n> q\n>> qq\n\n| h | i |\n|---|---|\n"
        "| c |\n\nlast para\n---\n1. x\n";
    // Mostly pieces that open, close or join blocks. A lone fence is the hardest on a reparse,
    // since it can turn everything after the edit into code.
    const std::vector<std::string> pieces = {"x", "\n", "\n\n", "# ", "- ", "> ", "```", "|", "|-|\n", "---\n", "1. ", " "};
    // The fixed seed, used with plain remainders instead of library distributions, gives the same
    // edits on each run, so a failing step can be repeated.
    std::mt19937 random(110);
    std::vector<MdParser::Span> spans;
    Ref<MdDocument> document = MdParser::parse(text, spans);
    for (int step = 0; step < 400; step++) {
        std::string edited = text;
        // The offset may equal the size, which means appending. The erase branch moves that back
        // to the last byte, so it removes at least one: with 10 bytes, offset 10 becomes 9.
        size_t at = random() % (edited.size() + 1);
        if (random() % 3 == 0 && !edited.empty())
            edited.erase(std::min(at, edited.size() - 1), 1 + random() % 8);
        else
            edited.insert(at, pieces[random() % pieces.size()]);
        std::vector<MdParser::Span> next;
        // The old text, document and spans must belong together; the reparse relies on them to
        // tell what the edit left alone.
        Ref<MdDocument> reparsed = MdParser::reparse(text, document, spans, edited, next);
        std::vector<MdParser::Span> fresh;
        ASSERT_EQ(MdTreePrinter::print(reparsed)->toStdString(), MdTreePrinter::print(MdParser::parse(edited, fresh))->toStdString())
            << "step " << step << "\nbefore:\n" << text << "\nafter:\n" << edited;
        // The counts must agree before the loop indexes both lists.
        ASSERT_EQ(next.size(), fresh.size());
        // The spans are compared as well as the trees because the next step starts from them. A
        // wrong offset behind a correct tree would otherwise surface only in a later edit, far
        // from its cause.
        for (size_t i = 0; i < next.size(); i++) {
            ASSERT_EQ(next[i].start, fresh[i].start) << step;
            ASSERT_EQ(next[i].end, fresh[i].end) << step;
        }
        // The three move on together, and the reparsed document is carried over rather than the
        // fresh one, so the steps also test reparsing a tree that itself came from a reparse.
        text = edited;
        document = reparsed;
        spans = next;
    }

    // A keystroke in the middle paragraph of a long text takes over the other blocks but the
    // one before it, whose end was decided by looking ahead at the edited line.
    std::string longText;
    // The blank line after each makes it a block of its own, so paragraph i is block i.
    for (int i = 0; i < 50; i++) longText += "paragraph " + std::to_string(i) + "\n\n";
    document = MdParser::parse(longText, spans);
    std::string typed = longText;
    typed.insert(typed.find("paragraph 25"), "x");
    std::vector<MdParser::Span> next;
    Ref<MdDocument> reparsed = MdParser::reparse(longText, document, spans, typed, next);
    int same = 0;
    // Compares addresses, not content: a block counts only if it is the very object of the old
    // document. The edit adds no block, so both lists have 50 and the positions match.
    for (int32_t i = 0; i < 50; i++) same += reparsed->blocks->get(i).get() == document->blocks->get(i).get();
    // Of the 50, blocks 25 (edited) and 24 (the one before it) are built anew, which leaves 48.
    EXPECT_EQ(same, 48);
}

}  // namespace
}  // namespace MarkdownTest
