// The line diff: splitting, the table alignment's rows for the cases that fix its choices, the
// choice between the table and the linear-space diff, and property checks over random edits:
// both sides rebuild from the rows and the number of unchanged rows is a longest common
// subsequence (the table's figure, or a reference count, whichever alignment ran); with the
// linear-space diff cut off early the rows still rebuild both sides.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ide/git/LineDiff.h"

namespace GitTest {
namespace {

using RiDir::DiffLine;
using RiDir::LineDiff;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using Texts = std::vector<std::string>;

Ref<LineDiff::Lines> lines(const Texts& texts) {
    auto out = make<LineDiff::Lines>();
    for (auto& t : texts) out->add(String::fromUtf8(t));
    return out;
}

Texts texts(const Ref<LineDiff::Lines>& list) {
    Texts out;
    for (int32_t i = 0; i < list->getSize(); i++) out.push_back(list->get(i)->toStdString());
    return out;
}

// A row as "left|right|LK RK" with kinds as letters: n(one) s(ame) r(emoved) a(dded).
std::vector<std::string> show(const Ref<LineDiff::Rows>& rows) {
    static const char kinds[] = "nsra";
    std::vector<std::string> out;
    for (int32_t i = 0; i < rows->getSize(); i++) {
        const auto& r = rows->get(i);
        out.push_back(r->leftText->toStdString() + "|" + r->rightText->toStdString() + "|" + kinds[r->leftKind] +
                      kinds[r->rightKind]);
    }
    return out;
}

Texts side(const Ref<LineDiff::Rows>& rows, bool left) {
    Texts out;
    for (int32_t i = 0; i < rows->getSize(); i++) {
        const auto& r = rows->get(i);
        if ((left ? r->leftKind : r->rightKind) != DiffLine::KIND_NONE)
            out.push_back((left ? r->leftText : r->rightText)->toStdString());
    }
    return out;
}

int32_t sameRows(const Ref<LineDiff::Rows>& rows) {
    int32_t same = 0;
    for (int32_t i = 0; i < rows->getSize(); i++) same += rows->get(i)->leftKind == DiffLine::KIND_SAME;
    return same;
}

// Only the four legal combinations; a filler cell has no text.
bool rowsAreWellFormed(const Ref<LineDiff::Rows>& rows) {
    for (int32_t i = 0; i < rows->getSize(); i++) {
        const auto& r = rows->get(i);
        const int pair = r->leftKind * 4 + r->rightKind;
        if (pair != 1 * 4 + 1 && pair != 2 * 4 + 3 && pair != 2 * 4 + 0 && pair != 0 * 4 + 3) return false;
        if (r->leftKind == DiffLine::KIND_NONE && !r->leftText->isEmpty()) return false;
        if (r->rightKind == DiffLine::KIND_NONE && !r->rightText->isEmpty()) return false;
        if (r->leftKind == DiffLine::KIND_SAME && !r->leftText->equals(r->rightText.get())) return false;
    }
    return true;
}

TEST(LineDiffSplit, LineEndsAndEmptyTexts) {
    struct Case {
        const char* text;
        Texts lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a", ""}},
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"a\rb", {"a\rb"}},
        {"a\r", {"a"}},
        {"\n\n", {"", "", ""}},
        {"\r\n", {"", ""}},
        {"gr\xc3\xbc\xc3\x9f\ne", {"gr\xc3\xbc\xc3\x9f", "e"}},
    };
    for (auto& c : cases) EXPECT_EQ(texts(LineDiff::splitLines(String::fromUtf8(c.text))), c.lines) << c.text;
    EXPECT_EQ(LineDiff::splitLines(nullptr)->getSize(), 0);
}

TEST(LineDiffRows, TableAlignmentCases) {
    struct Case {
        Texts head, working;
        std::vector<std::string> rows;
    } cases[] = {
        {{}, {}, {}},
        {{"a", "b"}, {}, {"a||rn", "b||rn"}},
        {{}, {"a", "b"}, {"|a|na", "|b|na"}},
        {{"a", "b", "c"}, {"a", "x", "c"}, {"a|a|ss", "b|x|ra", "c|c|ss"}},
        // A tie removes first: a goes, b matches, a comes back.
        {{"a", "b"}, {"b", "a"}, {"a||rn", "b|b|ss", "|a|na"}},
        // Two removed and three added lines: two changed rows, then one added row.
        {{"s", "r1", "r2", "e"}, {"s", "a1", "a2", "a3", "e"}, {"s|s|ss", "r1|a1|ra", "r2|a2|ra", "|a3|na", "e|e|ss"}},
        // Equality is exact: case and a trailing blank make lines differ.
        {{"A", "b "}, {"a", "b"}, {"A|a|ra", "b |b|ra"}},
    };
    for (auto& c : cases) {
        auto rows = LineDiff::computeRowsLines(*lines(c.head), *lines(c.working));
        EXPECT_EQ(show(rows), c.rows);
    }
    EXPECT_EQ(show(LineDiff::computeRows(VX_STR("a\r\nb\r\n"), VX_STR("a\nc\n"))),
              (std::vector<std::string>{"a|a|ss", "b|c|ra", "||ss"}));
}

TEST(LineDiffRows, FlushBlockPairsInOrderAndKeepsItsLists) {
    auto rows = make<LineDiff::Rows>();
    auto removed = lines({"r1", "r2", "r3"});
    auto added = lines({"a1"});
    LineDiff::flushBlock(*rows, *removed, *added);
    EXPECT_EQ(show(rows), (std::vector<std::string>{"r1|a1|ra", "r2||rn", "r3||rn"}));
    EXPECT_EQ(removed->getSize(), 3);
    EXPECT_EQ(added->getSize(), 1);
}

TEST(LineDiffRows, TableLimits) {
    struct Case {
        int32_t n, m;
        bool table;
    } cases[] = {
        {20000, 200, true}, {200, 20000, true}, {20000, 201, false}, {20001, 1, false},
        {1, 20001, false},  {2000, 2000, true}, {2001, 2000, false}, {0, 0, true},
    };
    for (auto& c : cases) EXPECT_EQ(LineDiff::usesTable(c.n, c.m), c.table) << c.n << " x " << c.m;
}

// Beyond the table a line inserted at the top of a large file is one added row; every other
// line stays unchanged (pairing by position would turn them all into changed rows).
TEST(LineDiffRows, LargeFilesStillAlignAfterAnInsertedLine) {
    Texts head;
    for (int i = 0; i < 30000; i++) head.push_back("line " + std::to_string(i));
    Texts working = head;
    working.insert(working.begin(), "new first line");
    working.erase(working.begin() + 15000);
    auto rows = LineDiff::computeRowsLines(*lines(head), *lines(working));
    ASSERT_FALSE(LineDiff::usesTable(30000, 30000));
    EXPECT_EQ(rows->getSize(), 30001);
    EXPECT_EQ(sameRows(rows), 29999);
    EXPECT_EQ(show(rows).front(), "|new first line|na");
    EXPECT_EQ(side(rows, true), head);
    EXPECT_EQ(side(rows, false), working);
}

// Beyond the table, a file with blank lines of its own and every line changed but the final
// empty one: the changed lines pair up row by row and the two final lines match each other
// (not the final working line with the first blank line of HEAD).
TEST(LineDiffRows, EveryLineChangedPairsTheLinesRowByRow) {
    Texts head, working;
    for (int i = 0; i < 25000; i++) {
        head.push_back(i % 5 ? "line " + std::to_string(i) : "");
        working.push_back("\t" + head.back() + " // v2");
    }
    head.push_back("");
    working.push_back("");
    auto rows = LineDiff::computeRowsLines(*lines(head), *lines(working));
    ASSERT_EQ(rows->getSize(), 25001);
    EXPECT_EQ(sameRows(rows), 1);
    EXPECT_EQ(show(rows).back(), "||ss");
    EXPECT_EQ(show(rows)[1], "line 1|\tline 1 // v2|ra");
}

// Longest common subsequence length by the quadratic recurrence, as the reference.
int32_t lcsLength(const Texts& a, const Texts& b) {
    std::vector<int32_t> prev(b.size() + 1, 0), cur(b.size() + 1, 0);
    for (size_t i = a.size(); i-- > 0;) {
        for (size_t j = b.size(); j-- > 0;) cur[j] = a[i] == b[j] ? prev[j + 1] + 1 : std::max(prev[j], cur[j + 1]);
        std::swap(prev, cur);
    }
    return prev[0];
}

// Random edits over a small alphabet (so lines repeat and alignments are ambiguous). Sizes run
// on both sides of the table's limit, past it with many edits (solved by bit rows) and with few
// (the middle-snake search runs to the end); the rows must rebuild both sides, be well formed,
// and keep a longest common subsequence unchanged.
TEST(LineDiffProperty, BothSidesRebuildAndTheCommonPartIsLongest) {
    std::mt19937 random(1917);
    auto makeSide = [&](int count, int alphabet) {
        Texts out;
        for (int i = 0; i < count; i++) out.push_back(std::string(1, char('a' + random() % alphabet)));
        return out;
    };
    // Edits write letters up to `alphabet` + 4, so some lines occur on one side only.
    auto edit = [&](Texts t, int edits, int alphabet) {
        alphabet += 4;
        for (int e = 0; e < edits; e++) {
            const size_t at = t.empty() ? 0 : random() % (t.size() + 1);
            switch (random() % 3) {
                case 0: t.insert(t.begin() + at, std::string(1, char('a' + random() % alphabet))); break;
                case 1: if (at < t.size()) t.erase(t.begin() + at); break;
                default: if (at < t.size()) t[at] = std::string(1, char('a' + random() % alphabet)); break;
            }
        }
        return t;
    };
    struct Shape {
        int lines, edits, alphabet, rounds;
    } shapes[] = {{0, 3, 2, 20}, {6, 3, 2, 200}, {40, 15, 3, 100}, {300, 60, 8, 20}, {2100, 300, 5, 3}, {2500, 2500, 30, 2},
                    {2100, 20, 26, 6}, {3000, 40, 26, 4}};
    for (auto& s : shapes) {
        for (int round = 0; round < s.rounds; round++) {
            Texts head = makeSide(s.lines, s.alphabet);
            Texts working = edit(head, s.edits, s.alphabet);
            if (round % 2) std::swap(head, working);
            auto rows = LineDiff::computeRowsLines(*lines(head), *lines(working));
            ASSERT_EQ(side(rows, true), head);
            ASSERT_EQ(side(rows, false), working);
            ASSERT_TRUE(rowsAreWellFormed(rows));
            ASSERT_EQ(sameRows(rows), lcsLength(head, working)) << s.lines << " lines, round " << round;
        }
    }
}

// The linear-space diff with a tiny cost limit takes the cut-off on every split of texts that
// differ much: the rows must still be a true alignment of both texts (every side rebuilt, the
// unchanged rows equal lines), and with a limit as large as the texts they stay minimal.
TEST(LineDiffProperty, TheCutOffStillAlignsBothTexts) {
    std::mt19937 random(4711);
    int shorter = 0;
    for (int round = 0; round < 300; round++) {
        const int alphabet = 2 + round % 6;
        auto makeSide = [&](int count) {
            Texts out;
            for (int i = 0; i < count; i++) out.push_back(std::string(1, char('a' + random() % alphabet)));
            return out;
        };
        const Texts head = makeSide(static_cast<int>(random() % 60)), working = makeSide(static_cast<int>(random() % 60));
        const int32_t lcs = lcsLength(head, working);
        for (int32_t limit : {1, 2, 5}) {
            auto rows = LineDiff::linearRows(*lines(head), *lines(working), limit);
            ASSERT_EQ(side(rows, true), head);
            ASSERT_EQ(side(rows, false), working);
            ASSERT_TRUE(rowsAreWellFormed(rows));
            ASSERT_LE(sameRows(rows), lcs);
            shorter += sameRows(rows) < lcs;
        }
        auto full = LineDiff::linearRows(*lines(head), *lines(working), 1000);
        ASSERT_EQ(side(full, true), head);
        ASSERT_EQ(side(full, false), working);
        ASSERT_EQ(sameRows(full), lcs);
    }
    // The cut-off did take a shorter path somewhere (or it never ran).
    EXPECT_GT(shorter, 0);
    EXPECT_EQ(LineDiff::costLimitFor(20000, 20000), LineDiff::MIN_COST_LIMIT);
    EXPECT_GT(LineDiff::costLimitFor(20000000, 20000000), LineDiff::MIN_COST_LIMIT);
}

// Two large texts that share lines in a scrambled order: past the cost limit the diff stays a
// true alignment. Lines that occur on one side only are set aside before the search.
TEST(LineDiffRows, LargeScrambledTextsStillAlign) {
    std::mt19937 random(99);
    Texts head, working;
    for (int i = 0; i < 30000; i++) {
        head.push_back("shared " + std::to_string(random() % 3000));
        working.push_back(i % 3 ? "shared " + std::to_string(random() % 3000) : "only here " + std::to_string(i));
    }
    auto rows = LineDiff::computeRowsLines(*lines(head), *lines(working));
    EXPECT_EQ(side(rows, true), head);
    EXPECT_EQ(side(rows, false), working);
    EXPECT_TRUE(rowsAreWellFormed(rows));
    EXPECT_GT(sameRows(rows), 0);
}

// The table walk over the texts themselves, as the reference for the rows of small sides.
std::vector<std::string> referenceRows(const Texts& head, const Texts& working) {
    const size_t n = head.size(), m = working.size();
    std::vector<std::vector<int32_t>> cell(n + 1, std::vector<int32_t>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            cell[i][j] = head[i] == working[j] ? cell[i + 1][j + 1] + 1 : std::max(cell[i + 1][j], cell[i][j + 1]);
    std::vector<std::string> out;
    Texts removed, added;
    auto flush = [&] {
        for (size_t k = 0; k < std::max(removed.size(), added.size()); k++) {
            if (k < removed.size() && k < added.size()) out.push_back(removed[k] + "|" + added[k] + "|ra");
            else if (k < removed.size()) out.push_back(removed[k] + "||rn");
            else out.push_back("|" + added[k] + "|na");
        }
        removed.clear(), added.clear();
    };
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i == n) added.push_back(working[j++]);
        else if (j == m) removed.push_back(head[i++]);
        else if (head[i] == working[j]) flush(), out.push_back(head[i] + "|" + working[j] + "|ss"), i++, j++;
        else if (cell[i + 1][j] < cell[i][j + 1]) added.push_back(working[j++]);
        else removed.push_back(head[i++]);
    }
    flush();
    return out;
}

// Texts with CR LF and LF ends, empty lines, lines that differ only in a final CR or past a
// NUL, and multi-byte characters: the rows of the two texts equal the rows of their split
// lines; for sides the table aligns they are the reference walk's rows, and for larger sides
// (which differ all over, so the diff solves them by bit rows) they rebuild both texts and keep
// a longest common subsequence unchanged.
TEST(LineDiffProperty, TextsAndLineListsGiveTheSameRows) {
    std::mt19937 random(73);
    const char* const words[] = {"", "a", "b", "a\r", "gr\xc3\xbc\xc3\x9f", "int x = 1;", "    }",
                                 "a long line of source text that runs past eight bytes", "a\r\r"};
    auto makeText = [&](int lines) {
        std::string text;
        for (int i = 0; i < lines; i++) {
            text += words[random() % (sizeof words / sizeof *words)];
            text += random() % 4 ? "\n" : "\r\n";
        }
        if (random() % 2 && !text.empty()) text.pop_back();
        return text;
    };
    for (int round = 0; round < 120; round++) {
        const int size = round < 100 ? static_cast<int>(random() % 40) : 3000;
        const std::string head = makeText(size), working = makeText(size + static_cast<int>(random() % 5));
        auto fromTexts = show(LineDiff::computeRows(String::fromUtf8(head), String::fromUtf8(working)));
        auto headLines = LineDiff::splitLines(String::fromUtf8(head)), workLines = LineDiff::splitLines(String::fromUtf8(working));
        ASSERT_EQ(fromTexts, show(LineDiff::computeRowsLines(*headLines, *workLines))) << "round " << round;
        if (LineDiff::usesTable(headLines->getSize(), workLines->getSize())) {
            ASSERT_EQ(fromTexts, referenceRows(texts(headLines), texts(workLines))) << "round " << round;
            continue;
        }
        auto rows = LineDiff::computeRows(String::fromUtf8(head), String::fromUtf8(working));
        ASSERT_EQ(side(rows, true), texts(headLines)) << "round " << round;
        ASSERT_EQ(side(rows, false), texts(workLines)) << "round " << round;
        ASSERT_TRUE(rowsAreWellFormed(rows));
        ASSERT_EQ(sameRows(rows), lcsLength(texts(headLines), texts(workLines))) << "round " << round;
    }
    // Equality stops at a NUL, as string equality does.
    EXPECT_EQ(show(LineDiff::computeRowsLines(*lines({std::string("a\0b", 3)}), *lines({std::string("a\0c", 3)}))),
              (std::vector<std::string>{"a|a|ss"}));
}

// A working text made by editing HEAD shares most of its bytes with it, which the splitting of
// the two texts takes line by line where they agree: the rows of the texts must still be the
// rows of their split lines and the reference walk's, where lines differ only in their ends
// (CR LF against LF, a final line with or without its LF, a CR or a NUL at the end of HEAD),
// at the first or the last line, and for empty and equal texts.
TEST(LineDiffProperty, EditedTextsGiveTheRowsOfTheirLines) {
    auto check = [](const std::string& head, const std::string& working, const std::string& what) {
        auto headLines = LineDiff::splitLines(String::fromUtf8(head)), workLines = LineDiff::splitLines(String::fromUtf8(working));
        auto fromTexts = show(LineDiff::computeRows(String::fromUtf8(head), String::fromUtf8(working)));
        EXPECT_EQ(fromTexts, show(LineDiff::computeRowsLines(*headLines, *workLines))) << what;
        EXPECT_EQ(fromTexts, referenceRows(texts(headLines), texts(workLines))) << what;
    };
    const std::string nul("a\0b\n", 4);
    const struct {
        const char* head;
        const char* working;
    } cases[] = {
        {"", ""}, {"", "a\n"}, {"a\n", ""}, {"a\nb\n", "a\nb\n"}, {"a\nb", "a\nb"},
        {"a\nb", "a\nb\n"}, {"a\nb\n", "a\nb"}, {"a\nb", "a\nbc"}, {"a\nbc", "a\nb"}, {"a\nb", "a\nb\nb"},
        {"a\r\nb\r\n", "a\nb\n"}, {"a\nb\n", "a\r\nb\r\n"}, {"a\nb\r", "a\nb"}, {"a\nb", "a\nb\r"},
        {"a\nb\r\n", "a\nb\r"}, {"x\nb\nc\n", "y\nb\nc\n"}, {"a\nb\nx", "a\nb\ny"}, {"a\nb\nc\n", "a\nb\nc\nd"},
        {"\n", "\n\n"}, {"\n\n", "\n"}, {"a\n\n", "a\n"}, {"a\n", "a\n\n"}, {"a", "a\n"}, {"a\n", "a"},
    };
    for (const auto& c : cases) check(c.head, c.working, std::string("\"") + c.head + "\" vs \"" + c.working + "\"");
    check(nul + "c\n", std::string("a\0x\n", 4) + "c\n", "a NUL in a line");
    check("c\n" + nul, "c\n" + nul.substr(0, 3), "a NUL in the last line");
    // A working text of many lines HEAD does not have, some of them twice.
    std::string many;
    for (int i = 0; i < 300; i++) many += "new " + std::to_string(i % 250) + "\n";
    check("a\nb\nnew 7\n", many, "many new lines");

    // Random edits of random texts: lines replaced, dropped, added, their ends switched
    // between LF and CR LF, and the final LF dropped or added.
    std::mt19937 random(7305);
    const std::string words[] = {"", "a", "b", "a\r", "    }", "int x = 1;", std::string("a\0b", 3), "gr\xc3\xbc\xc3\x9f"};
    auto word = [&] { return words[random() % (sizeof words / sizeof *words)]; };
    for (int round = 0; round < 300; round++) {
        std::vector<std::pair<std::string, std::string>> lines(random() % 30);
        for (auto& [text, end] : lines) text = word(), end = random() % 4 ? "\n" : "\r\n";
        auto join = [](const std::vector<std::pair<std::string, std::string>>& ls, bool finalFeed) {
            std::string out;
            for (const auto& [text, end] : ls) out += text + end;
            if (!finalFeed && !out.empty()) out.pop_back();
            return out;
        };
        const std::string head = join(lines, random() % 2);
        for (int edits = static_cast<int>(random() % 4); edits > 0 && !lines.empty(); edits--) {
            const size_t at = random() % lines.size();
            switch (random() % 4) {
                case 0: lines[at].first = word(); break;
                case 1: lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at)); break;
                case 2: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), {word(), "\n"}); break;
                default: lines[at].second = lines[at].second == "\n" ? "\r\n" : "\n"; break;
            }
        }
        check(head, join(lines, random() % 2), "round " + std::to_string(round));
    }
}

}  // namespace
}  // namespace GitTest
