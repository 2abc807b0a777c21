// The command-line view without a child: output cut into lines, the line cap, the input line
// with its history, cd, bare paths and Tab completion, pasting, and the row layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "foundation/io/File.h"
#include "foundation/process/Process.h"
#include "ide/cli/CommandPath.h"
#include "tests/ide/cli/CliSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/toolkit/RecordingGraphics.h"

namespace CliTest {
namespace {

using Lines = std::vector<std::string>;

struct ChunkCase {
    const char* name;
    std::vector<std::string> chunks;
    Lines expected;
};

TEST(CliViewOutput, ChunksBecomeLinesAsATerminalShowsThem) {
    const ChunkCase cases[] = {
        {"a line in two chunks", {"abc", "def\n"}, {"abcdef"}},
        {"empty lines stay", {"a\n\nb\n"}, {"a", "", "b"}},
        {"a lone line feed", {"\n"}, {""}},
        {"colour sequences and the bell go", {"\x1b[31mred\x1b[0m\x07\r\n"}, {"red"}},
        {"what a full-screen program writes on leaving goes", {"\x1b[?1l\x1b>\x1b(Bdone\x1b]0;title\x07\n"}, {"done"}},
        {"tabs expand to stops of 8", {"a\tb\n12345678\tc\n"}, {"a       b", "12345678        c"}},
        {"CR returns to the start of the open line", {"10%\r20%\r100%\n"}, {"100%"}},
        {"CR in a later chunk still overwrites", {"Receiving 10%", "\rReceiving 55%", "\rReceiving 100%, done.\n"},
         {"Receiving 100%, done."}},
        {"a shorter rewrite keeps the tail unless erased", {"abcdef\rxy\n", "abcdef\rxy\x1b[K\n"}, {"xycdef", "xy"}},
        {"CR LF ends the line", {"one\r\ntwo\r\n"}, {"one", "two"}},
        {"backspace moves left and text overwrites", {"ab\b\bcd\n"}, {"cd"}},
        {"an echoed erase removes the character", {"pass", "\b \b", "\b \b", "ss\n"}, {"pass"}},
        {"a character split between reads is joined", {"caf\xc3", "\xa9\n"}, {"caf\xc3\xa9"}},
        {"a euro sign split in three", {"\xe2", "\x82", "\xac!\n"}, {"\xe2\x82\xac!"}},
        {"a tab in a line that the next read continues", {"a\tb", "c\n"}, {"a       bc"}},
        {"a tab over text moves without erasing", {"abcdefghij\r\tX\n"}, {"abcdefghXj"}},
        {"NUL shows nothing and loses nothing", {std::string("a\0b\nc\n", 6)}, {"ab", "c"}},
        {"an escape sequence split between reads", {"\x1b", "[3", "1mred\x1b[", "0m\x1b]0;ti", "tle\x07\n"}, {"red"}},
        {"a two-character escape split between reads", {"a\x1b", "(Bb\n"}, {"ab"}},
        {"malformed UTF-8 reads as U+FFFD, one per byte", {"a\xff\xc3(\xe2\x82!\n"},
         {"a\xef\xbf\xbd\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd!"}},
        {"four-byte characters take two columns", {"\xf0\x9f\x98\x80\tx\n"}, {"\xf0\x9f\x98\x80      x"}},
    };
    for (const ChunkCase& c : cases) {
        Ref<RiDir::CliView> view = makeView();
        for (const std::string& chunk : c.chunks) view->appendOutputBytes(chunk.data(), chunk.size());
        EXPECT_EQ(lines(*view), c.expected) << c.name;
    }
}

TEST(CliViewOutput, AnOpenLineIsShownAndTheNextEchoStandsAlone) {
    Ref<RiDir::CliView> view = makeView();
    view->appendOutputBytes("abc", 3);
    EXPECT_EQ(lines(*view), Lines({"abc"}));
    EXPECT_TRUE(view->lastLineOpen);
    view->historyAppend(str("> next"));
    view->appendOutputBytes("out\n", 4);
    EXPECT_EQ(lines(*view), Lines({"abc", "> next", "out"}));
}

TEST(CliViewOutput, TheCapKeepsTheNewest2000LinesAndMovesScrollAndSelection) {
    Ref<RiDir::CliView> view = makeView();
    for (int i = 0; i < 2000; i++) view->historyAppend(str("line " + std::to_string(i)));
    view->scrollOffset = 5;
    view->selAnchorLine = 0;
    view->selAnchorCol = 3;
    view->selEndLine = 2;
    view->selEndCol = 1;
    view->historyAppend(str("line 2000"));
    EXPECT_EQ(view->history->getSize(), 2000);
    EXPECT_EQ(view->history->get(0)->toStdString(), "line 1");
    EXPECT_EQ(view->scrollOffset, 4);
    EXPECT_EQ(view->selAnchorLine, 0);
    EXPECT_EQ(view->selAnchorCol, 0);
    EXPECT_EQ(view->selEndLine, 1);

    // A flood in one chunk is trimmed at once, to the same result.
    std::string flood;
    for (int i = 0; i < 5000; i++) flood += "n" + std::to_string(i) + "\n";
    view->appendOutputBytes(flood.data(), flood.size());
    EXPECT_EQ(view->history->getSize(), 2000);
    EXPECT_EQ(view->history->get(0)->toStdString(), "n3000");
    EXPECT_EQ(view->history->getLast()->toStdString(), "n4999");
    EXPECT_EQ(view->scrollOffset, 0);
    EXPECT_FALSE(view->hasSelection());
}

// A line without end is cut at its bound as a terminal's wrap cuts it: what fits stays, the
// rest starts a line of its own; a full line waits for more before it wraps, so a carriage
// return still reaches its start, and after the cut it reaches the start of the new piece.
TEST(CliViewOutput, ALineWithoutEndIsCutAtItsBound) {
    const size_t max = RiDir::CliView::maxLineUnits;
    const std::string pair = "\xf0\x9f\x98\x80";
    struct Case {
        const char* name;
        std::string bytes;
        Lines expected;
    };
    const Case cases[] = {
        {"two lines and a piece", std::string(2 * max + 5, 'y'),
         {std::string(max, 'y'), std::string(max, 'y'), std::string(5, 'y')}},
        {"a full line is not wrapped before more comes", std::string(max, 'y'), {std::string(max, 'y')}},
        {"CR on a full line goes back to its start", std::string(max, 'y') + "\rQ", {"Q" + std::string(max - 1, 'y')}},
        {"CR after the cut goes back to the new piece", std::string(max + 3, 'y') + "\rab",
         {std::string(max, 'y'), "aby"}},
        {"a pair that does not fit starts the next line", std::string(max - 1, 'x') + pair + "z",
         {std::string(max - 1, 'x'), pair + "z"}},
        {"a character of three bytes fills the last column", std::string(max - 1, 'x') + "\xe2\x82\xac!",
         {std::string(max - 1, 'x') + "\xe2\x82\xac", "!"}},
        {"a tab stops at the last column", std::string(max - 3, 'x') + "\tz", {std::string(max - 3, 'x') + "   ", "z"}},
        {"an edited line is cut the same way", "a\bb" + std::string(max + 1, 'y'),
         {"b" + std::string(max - 1, 'y'), "yy"}},
        {"a control character past the end", std::string(max, 'y') + "\x01", {std::string(max, 'y'), "\x01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<RiDir::CliView> view = makeView();
        // In the pieces of a drain pass, as the child's reads bring them.
        for (size_t at = 0; at < c.bytes.size(); at += 256 * 1024)
            view->appendOutputBytes(c.bytes.data() + at, std::min<size_t>(256 * 1024, c.bytes.size() - at));
        EXPECT_TRUE(view->lastLineOpen);
        EXPECT_EQ(lines(*view), c.expected);
        // The program printed no line end: a copy of it all has none.
        std::string printed;
        for (const std::string& line : c.expected) printed += line;
        view->editSelectAll();
        EXPECT_EQ(view->extractSelectedText()->toStdString(), printed);
        const auto cols = static_cast<size_t>(view->colsPerRow());
        int32_t rows = 0;
        for (const std::string& line : c.expected) rows += static_cast<int32_t>((line.size() + cols - 1) / cols);
        if (c.bytes.find_first_of("\xf0\xe2") == std::string::npos) {
            EXPECT_EQ(view->totalVisualRows(), rows);
        }
    }
}

// A copy across a cut joins its two lines as the program printed them, and keeps the line ends
// it did print, also after the line cap dropped the oldest lines (from the output and from an
// echoed command line).
TEST(CliViewOutput, ACopyAcrossACutAddsNoLineEnd) {
    const std::string full(RiDir::CliView::maxLineUnits, 'y');
    struct Case {
        const char* name;
        int32_t before;   // short lines printed before the cut line
        int32_t after;    // and after it
        int32_t dropped;  // what the cap drops from the front
    } cases[] = {
        {"nothing dropped", 3, 2, 0},
        {"the line cap drops the oldest", 10, RiDir::CliView::maxHistoryLines - 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<RiDir::CliView> view = makeView();
        std::string out;
        for (int32_t i = 0; i < c.before; i++) out += "b" + std::to_string(i) + "\n";
        out += full + "yy\n";
        for (int32_t i = 0; i < c.after; i++) out += "a" + std::to_string(i) + "\n";
        view->appendOutputBytes(out.data(), out.size());
        view->historyAppend(str("> next"));
        view->historyAppend(str("> last"));
        const int32_t cut = c.before - c.dropped;
        ASSERT_EQ(view->history->get(cut)->length(), RiDir::CliView::maxLineUnits);
        ASSERT_EQ(view->history->get(cut - 1)->toStdString(), "b" + std::to_string(c.before - 1));
        view->selAnchorLine = cut - 1, view->selAnchorCol = 1;
        view->selEndLine = cut + 2, view->selEndCol = 1;
        EXPECT_EQ(view->extractSelectedText()->toStdString(), std::to_string(c.before - 1) + "\n" + full + "yy\na");
        view->selAnchorLine = cut + 2, view->selAnchorCol = 0;
        view->selEndLine = cut + 3, view->selEndCol = 2;
        EXPECT_EQ(view->extractSelectedText()->toStdString(), "a0\na1");
    }
}

// A flood of long lines keeps the history within its bound in units, newest kept, while the
// open line goes on growing; the view's rows follow what is kept.
TEST(CliViewOutput, AFloodWithoutLineEndsKeepsTheHistoryBounded) {
    Ref<RiDir::CliView> view = makeView();
    const std::string chunk(256 * 1024, 'y');
    const int64_t total = RiDir::CliView::maxHistoryUnits + 3 * RiDir::CliView::maxLineUnits + 7;
    for (int64_t fed = 0; fed < total;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), total - fed));
        view->appendOutputBytes(chunk.data(), n);
        fed += static_cast<int64_t>(n);
    }
    int64_t kept = 0;
    for (int32_t i = 0; i < view->history->getSize(); i++) kept += view->history->get(i)->length();
    EXPECT_LE(kept, RiDir::CliView::maxHistoryUnits);
    EXPECT_GT(kept, RiDir::CliView::maxHistoryUnits - RiDir::CliView::maxLineUnits);
    EXPECT_EQ(view->history->getLast()->length(), 7);
    EXPECT_EQ(view->history->get(0)->length(), RiDir::CliView::maxLineUnits);
    const int32_t fullLineRows = (RiDir::CliView::maxLineUnits + view->colsPerRow() - 1) / view->colsPerRow();
    EXPECT_EQ(view->totalVisualRows(), (view->history->getSize() - 1) * fullLineRows + 1);
}

TEST(CliViewOutput, StripCrAndExpandTabs) {
    EXPECT_EQ(RiDir::CliView::stripCr(str("a\x1b[1;32mb\x07\r"))->toStdString(), "ab");
    EXPECT_EQ(RiDir::CliView::stripCr(str("x\x1b" "7y\x1b[12"))->toStdString(), "x7y");
    Ref<String> plain = str("plain");
    EXPECT_EQ(RiDir::CliView::stripCr(plain).get(), plain.get());
    EXPECT_EQ(RiDir::CliView::expandTabs(plain).get(), plain.get());
    EXPECT_EQ(RiDir::CliView::expandTabs(str("\xc3\xa9\tx"))->toStdString(), "\xc3\xa9       x");
}

class CliViewFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        root = Vx::Lang::Process::canonicalPath(str(scratch.path()))->toStdString();
        for (const char* d : {"src", "make", "cd", "Makefile.d", "sub", "sub/a:b"})
            Vx::IO::File::createDirectory(str(root + "/" + d));
        for (const char* f : {"main.c", "makefile", "src/a.c", "src/b.c"}) std::ofstream(root + "/" + f) << "x";
        view = makeView();
        view->setWorkingDir(str(root));
    }
    void TearDown() override { RiDir::CommandPath::forcedPlatform = nullptr; }

    void typeLine(const std::string& text) {
        view->input = str(text);
        view->caret = view->input->length();
    }
    std::string tab(const std::string& text) {
        typeLine(text);
        view->completions = make<RiDir::CliView::StringList>();
        view->handleTab();
        return view->input->toStdString();
    }
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < view->completions->getSize(); i++) out.push_back(view->completions->get(i)->toStdString());
        std::sort(out.begin(), out.end());
        return out;
    }

    VxTest::ScratchFolder scratch;
    std::string root;
    Ref<RiDir::CliView> view;
};

TEST_F(CliViewFolders, CdBarePathsAndThePrompt) {
    EXPECT_EQ(view->prompt->toStdString(), root + "> ");
    const std::string parent = root.substr(0, root.rfind('/'));
    struct Case {
        const char* line;
        std::string dirAfter;
        const char* lastLine;
    } cases[] = {
        {"cd src", root + "/src", nullptr},
        {"cd ..", parent, nullptr},
        {"cd .", root, nullptr},
        {"cd ", root, nullptr},
        {"cd nowhere", root, nullptr},
        {"src", root + "/src", nullptr},
        {"/", parent, nullptr},
        {"cd", root + "/cd", nullptr},  // a subfolder called cd wins over the built-in
        {"cd sub/a:b", root + "/sub/a:b", nullptr},  // a ":" after a "/" names no volume
        {"sub/a:b", root + "/sub/a:b", nullptr},
    };
    for (const Case& c : cases) {
        view->setWorkingDir(str(root));
        typeLine(c.line);
        view->runCommand();
        EXPECT_EQ(view->workingDir->toStdString(), c.dirAfter) << c.line;
        EXPECT_FALSE(view->running) << c.line;
    }
    view->setWorkingDir(str(root));
    typeLine("cd nowhere");
    view->runCommand();
    EXPECT_EQ(view->history->getLast()->toStdString(), "[err] no such directory: " + root + "/nowhere");
    view->setWorkingDir(str(root + "/src"));
    typeLine("cd");
    view->runCommand();
    EXPECT_EQ(view->history->getLast()->toStdString(), root + "/src");

    view->setWorkingDir(String::empty());
    EXPECT_EQ(view->prompt->toStdString(), "> ");
}

TEST(CliViewPaths, ParentsAndCdArguments) {
    const std::pair<const char*, const char*> parents[] = {
        {"/Users/x", "/Users"}, {"/Users", "/"}, {"/", "/"},       {"Work:a/b", "Work:a"},
        {"Work:a", "Work:"},    {"Work:", "Work:"}, {"/a/b/", "/a"}, {"plain", "plain"},
        // A ":" after a "/" is part of a name.
        {"/home/u/a:b", "/home/u"}, {"/home/u/a:", "/home/u"}, {"sub/a:b", "sub"}, {"Work:/a", "Work:"},
    };
    for (const auto& [path, parent] : parents)
        EXPECT_EQ(RiDir::CliView::parentDir(str(path))->toStdString(), parent) << path;
    Ref<RiDir::CliView> view = makeView();
    view->workingDir = str("Work:");
    EXPECT_EQ(view->resolveCdPath(str("src"))->toStdString(), "Work:src");
    view->workingDir = str("/Users/x");
    EXPECT_EQ(view->resolveCdPath(str("src"))->toStdString(), "/Users/x/src");
    EXPECT_EQ(view->resolveCdPath(str("/tmp"))->toStdString(), "/tmp");
    EXPECT_EQ(view->resolveCdPath(str("Work:"))->toStdString(), "Work:");
    EXPECT_EQ(view->resolveCdPath(str(".."))->toStdString(), "/Users");
    EXPECT_EQ(view->resolveCdPath(str("sub/a:b"))->toStdString(), "/Users/x/sub/a:b");
    view->workingDir = str("/w/a:");
    EXPECT_EQ(view->resolveCdPath(str("src"))->toStdString(), "/w/a:/src");
}

TEST_F(CliViewFolders, TabCompletesTheLastWord) {
    EXPECT_EQ(tab("ls mai"), "ls main.c");
    EXPECT_EQ(tab("ls mak"), "ls make");  // make/ and makefile share "make"
    EXPECT_EQ(shown(), std::vector<std::string>({"make", "makefile"}));
    EXPECT_EQ(tab("ls ma"), "ls ma");
    EXPECT_EQ(shown(), std::vector<std::string>({"main.c", "make", "makefile"}));
    EXPECT_EQ(tab("cat src/a"), "cat src/a.c");
    EXPECT_EQ(tab("cd sub/a:"), "cd sub/a:b/");
    EXPECT_EQ(tab("cat src/"), "cat src/");
    EXPECT_EQ(shown(), std::vector<std::string>({"a.c", "b.c"}));
    EXPECT_EQ(tab("ls Ma"), "ls Makefile.d/");
    EXPECT_EQ(tab("ls zz"), "ls zz");
    EXPECT_TRUE(view->completions->isEmpty());
    EXPECT_EQ(tab("ls nowhere/x"), "ls nowhere/x");
    EXPECT_EQ(tab(("ls " + root + "/sr").c_str()), "ls " + root + "/src/");
    // The caret plays no part: the last word of the whole line is completed.
    view->input = str("ls mai");
    view->caret = 1;
    view->handleTab();
    EXPECT_EQ(view->input->toStdString(), "ls main.c");
    EXPECT_EQ(view->caret, 9);

    // On the Amiga family names compare without case and take the first candidate's case.
    RiDir::CommandPath::forcedPlatform = str("amigaos");
    EXPECT_EQ(tab("ls MAI"), "ls main.c");
}

TEST(CliViewInput, HistoryBrowsingAndRecording) {
    Ref<RiDir::CliView> view = makeView();
    view->historyUp();  // nothing recorded: nothing happens
    EXPECT_EQ(view->commandHistoryIndex, -1);
    for (const char* line : {"cd .", "cd .", "cd  .x", "cd ."}) {
        view->input = str(line);
        view->runCommand();
    }
    ASSERT_EQ(view->commandHistory->getSize(), 3);  // only a repeat of the newest is skipped
    view->input = str("ab");
    view->caret = 2;
    view->historyUp();
    view->historyUp();
    EXPECT_EQ(view->input->toStdString(), "cd  .x");
    view->historyUp();
    view->historyUp();  // at the oldest: stays
    EXPECT_EQ(view->input->toStdString(), "cd .");
    EXPECT_EQ(view->commandHistoryIndex, 0);
    for (int i = 0; i < 3; i++) view->historyDown();
    EXPECT_EQ(view->input->toStdString(), "ab");
    EXPECT_EQ(view->caret, 2);
    EXPECT_EQ(view->commandHistoryIndex, -1);
    view->historyDown();
    EXPECT_EQ(view->input->toStdString(), "ab");

    // An empty line echoes the prompt alone and runs nothing.
    view->input = String::empty();
    view->runCommand();
    EXPECT_EQ(view->history->getLast()->toStdString(), "> ");
    EXPECT_FALSE(view->running);
}

TEST(CliViewInput, PastedTextSplitsIntoLines) {
    using List = std::vector<std::string>;
    auto split = [](const char* text) {
        List out;
        Ref<RiDir::CliView::StringList> l = RiDir::CliView::splitPasteLines(str(text));
        for (int32_t i = 0; i < l->getSize(); i++) out.push_back(l->get(i)->toStdString());
        return out;
    };
    const std::pair<const char*, List> cases[] = {
        {"a", {"a"}},
        {"a\nb\n", {"a", "b", ""}},
        {"\r\n", {"", ""}},
        {"a\r\nb", {"a", "b"}},
        // A carriage return alone ends a line too, as in the editor.
        {"cd build\rmake", {"cd build", "make"}},
        {"a\rb\n", {"a", "b", ""}},
        {"a\r\r\nb\n\rc", {"a", "", "b", "", "c"}},
        {"\r", {"", ""}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(split(text), lines) << ::testing::PrintToString(std::string(text));
}

// UTF-16 units [from, to) of well-formed UTF-8 text as UTF-8, half of a pair cut by either end
// as U+FFFD: what a row of a wrapped line shows.
std::string unitSlice(const std::u16string& units, size_t from, size_t to) {
    std::string out;
    for (size_t k = from; k < to; k++) {
        uint32_t u = units[k];
        if (u >= 0xD800 && u < 0xDC00 && k + 1 < to) {
            u = 0x10000 + ((u - 0xD800) << 10) + (units[++k] - 0xDC00);
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;
        }
        char encoded[4];
        out.append(encoded, static_cast<size_t>(Vx::Lang::Utf8::encode(u, encoded)));
    }
    return out;
}

// The rows of a wrapped open line are sliced from its bytes: characters of two, three and
// four bytes, with pairs across the 64-unit marks of the slicing and across row ends, read the
// same as the units they stand for, while the line is open and after it has ended.
TEST(CliViewRows, AWrappedOpenLineShowsItsCharactersRowByRow) {
    Ref<RiDir::CliView> view = makeView();
    const int32_t cols = 32;
    view->width = 2 * RiDir::CliView::padX + RiDir::CliView::scrollbarWidth + 8 * cols;
    view->height = 400;
    const std::string pair = "\xf0\x9f\x98\x80";
    // Units 63-64 and 95-96 are pairs: the first spans the second mark and a row end, the
    // second only a row end.
    std::string line = std::string(63, 'x') + pair + std::string(30, 'y') + pair;
    for (int i = 0; i < 60; i++) line += i % 3 == 0 ? "\xc3\xa9" : i % 3 == 1 ? "\xe2\x82\xac" + pair : "ab" + pair;
    std::u16string units;
    for (size_t at = 0; at < line.size();) {
        uint32_t value = 0;
        at += Vx::Lang::Utf8::decode(reinterpret_cast<const unsigned char*>(line.data() + at),
                                     static_cast<uint32_t>(line.size() - at), value);
        if (value >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(value));
        }
    }
    ASSERT_EQ(units[63] & 0xFC00, 0xD800);
    ASSERT_EQ(units[95] & 0xFC00, 0xD800);
    const size_t rows = (units.size() + cols - 1) / cols;
    ASSERT_LT(static_cast<int32_t>(rows), view->visibleHistoryRows());

    auto paintedRows = [&] {
        Vx::Uix::Testing::RecordingGraphics g;
        view->paint(g);
        std::vector<std::string> out;
        for (const auto& c : g.callsOf("drawString"))
            if (out.size() < rows) out.push_back(c.text);
        return out;
    };
    std::vector<std::string> expected;
    for (size_t r = 0; r < rows; r++) expected.push_back(unitSlice(units, r * cols, std::min(units.size(), (r + 1) * cols)));
    // In pieces, as reads bring it, one of them cutting a character.
    view->appendOutputBytes(line.data(), 100);
    view->appendOutputBytes(line.data() + 100, line.size() - 100);
    ASSERT_EQ(view->totalVisualRows(), static_cast<int32_t>(rows));
    EXPECT_EQ(paintedRows(), expected);
    view->appendOutputBytes("\n", 1);
    EXPECT_EQ(lines(*view).back(), line);
}

TEST(CliViewRows, WrappingScrollAndSelection) {
    Ref<RiDir::CliView> view = makeView();
    view->width = 2 * RiDir::CliView::padX + RiDir::CliView::scrollbarWidth + 80;  // 10 columns of 8
    view->historyAppend(String::empty());
    view->historyAppend(str("abcdefghijklmnopqrstuvw"));
    EXPECT_EQ(view->totalVisualRows(), 4);
    EXPECT_EQ(view->rowStart->get(3), 20);
    EXPECT_EQ(view->rowEnd->get(3), 23);

    // Prompt "> " in 10 columns: 7 characters take one input row, 8 take two.
    view->input = str("1234567");
    view->caret = 7;
    EXPECT_EQ(view->inputVisualRows(), 1);
    view->input = str("12345678");
    view->caret = 8;
    EXPECT_EQ(view->inputVisualRows(), 2);

    Ref<RiDir::CliView> sel = makeView();
    for (const char* l : {"abcdef", "gh", "ijklmn"}) sel->historyAppend(str(l));
    sel->selAnchorLine = 0, sel->selAnchorCol = 3, sel->selEndLine = 2, sel->selEndCol = 4;
    EXPECT_EQ(sel->extractSelectedText()->toStdString(), "def\ngh\nijkl");
    std::swap(sel->selAnchorLine, sel->selEndLine);
    std::swap(sel->selAnchorCol, sel->selEndCol);
    EXPECT_EQ(sel->extractSelectedText()->toStdString(), "def\ngh\nijkl");
    sel->selEndCol = 99;
    sel->selEndLine = 0, sel->selAnchorLine = 0, sel->selAnchorCol = 2;
    EXPECT_EQ(sel->extractSelectedText()->toStdString(), "cdef");

    // 100 visual rows, 20 shown in a 200-pixel view: the thumb and the wheel.
    Ref<RiDir::CliView> scroll = makeView();
    scroll->height = 200;
    for (int i = 0; i < 100; i++) scroll->historyAppend(str("x"));
    int32_t shown = scroll->visibleHistoryRows();
    EXPECT_EQ(scroll->maxScrollOffset(), 100 - shown);
    EXPECT_TRUE(scroll->onMouseWheel(-1, 10, 10));
    EXPECT_EQ(scroll->scrollOffset, 3);
    EXPECT_TRUE(scroll->onMouseWheel(5, 10, 10));
    EXPECT_EQ(scroll->scrollOffset, 0);
    EXPECT_DOUBLE_EQ(scroll->thumbY(), 200 - scroll->thumbHeight());
}

}  // namespace
}  // namespace CliTest
