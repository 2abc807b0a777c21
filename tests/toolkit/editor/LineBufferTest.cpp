#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "toolkit/editor/LineBuffer.h"

using namespace Vx;
using namespace Vx::Lang;
using Vx::Uix::LineBuffer;

namespace {

Ref<String> str(const std::string& text) { return String::fromUtf8(text); }

std::vector<std::string> linesOf(const LineBuffer& buffer) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < buffer.getSize(); i++) lines.push_back(buffer.get(i)->toStdString());
    return lines;
}

// Which lines end in CR LF.
std::vector<bool> endsOf(const LineBuffer& buffer) {
    std::vector<bool> ends;
    for (int32_t i = 0; i < buffer.getSize(); i++) ends.push_back(buffer.isCrLf(i));
    return ends;
}

}  // namespace

// A carriage return before a line feed is the line's end, kept beside its text; anywhere else
// it is text.
TEST(LineBuffer, TextComesBackExactlyAsGiven) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
        std::vector<bool> crlf;
    };
    const std::vector<Case> cases = {
        {"", {""}, {false}},
        {"abc", {"abc"}, {false}},
        {"a\n", {"a", ""}, {false, false}},
        {"a\n\n", {"a", "", ""}, {false, false, false}},
        {"\n", {"", ""}, {false, false}},
        {"one\r\ntwo\r\n", {"one", "two", ""}, {true, true, false}},
        {"int a;\r\nint b;\nint c;\r\n", {"int a;", "int b;", "int c;", ""}, {true, false, true, false}},
        {"\r\n\r\n", {"", "", ""}, {true, true, false}},
        {"a\rb\nc\r", {"a\rb", "c\r"}, {false, false}},
        {"\r", {"\r"}, {false}},
        {"x\ny", {"x", "y"}, {false, false}},
        {"\xF0\x9F\x98\x80\n\xC3\xA9", {"\xF0\x9F\x98\x80", "\xC3\xA9"}, {false, false}},
    };
    for (const Case& c : cases) {
        auto buffer = LineBuffer::fromText(str(c.text));
        EXPECT_EQ(linesOf(*buffer), c.lines) << c.text;
        EXPECT_EQ(endsOf(*buffer), c.crlf) << c.text;
        EXPECT_EQ(buffer->getText()->toStdString(), c.text);
    }
    auto fromNull = LineBuffer::fromText(nullptr);
    EXPECT_EQ(linesOf(*fromNull), std::vector<std::string>{""});
}

// A buffer made from a text keeps the text and cuts a chunk's lines only when one is needed;
// every mix of cut and uncut chunks gives the same lines, ends and text back, and the text
// goes once every chunk is cut.
TEST(LineBuffer, ChunksAreCutFromTheTextOnlyWhenTheirLinesAreNeeded) {
    const int32_t n = LineBuffer::chunkLines;
    // The lines with their ends between them; the last line has none.
    auto joined = [](const std::vector<std::string>& lines, const std::vector<bool>& crlf) {
        std::string text;
        for (size_t i = 0; i < lines.size(); i++) text += lines[i] + (i + 1 == lines.size() ? "" : crlf[i] ? "\r\n" : "\n");
        return text;
    };
    for (int32_t count : {1, n - 1, n, n + 1, 2 * n, 2 * n + 1, 5 * n + 7}) {
        for (bool finalLineFeed : {false, true}) {
            for (bool mixed : {false, true}) {
                std::vector<std::string> model;
                std::vector<bool> ends;
                for (int32_t i = 0; i < count; i++) {
                    model.push_back(i % 7 == 3 ? "" : "line " + std::to_string(i));
                    ends.push_back(mixed && i % 3 != 1);
                }
                if (finalLineFeed) {
                    model.push_back("");
                    ends.push_back(false);
                }
                ends.back() = false;
                const std::string text = joined(model, ends);
                const std::string label = std::to_string(count) + (finalLineFeed ? " lines and a line feed" : " lines") +
                                          (mixed ? ", mixed ends" : "");
                Ref<String> source = str(text);
                auto buffer = LineBuffer::fromText(source);
                EXPECT_EQ(buffer->getSize(), static_cast<int32_t>(model.size())) << label;
                EXPECT_EQ(buffer->getText()->toStdString(), text) << label;
                EXPECT_GT(source->vxRefCount(), 1) << label;

                // The last lines dropped while their chunks are ranges: the line left last has no end.
                if (count > n) {
                    auto head = LineBuffer::fromText(source);
                    head->removeRange(n, head->getSize() - n);
                    EXPECT_EQ(head->getText()->toStdString(),
                              joined(std::vector<std::string>(model.begin(), model.begin() + n), ends))
                        << label;
                }

                // One chunk cut by a read, another by an edit, the rest still ranges.
                EXPECT_EQ(buffer->get(buffer->getSize() / 2)->toStdString(), model[model.size() / 2]) << label;
                auto snapshot = buffer->snapshot();
                buffer->set(buffer->getSize() - 1, str("last"));
                std::vector<std::string> edited = model;
                edited.back() = "last";
                EXPECT_EQ(buffer->getText()->toStdString(), joined(edited, ends)) << label;
                EXPECT_EQ(snapshot->getText()->toStdString(), text) << label;
                EXPECT_EQ(linesOf(*snapshot), model) << label;
                EXPECT_EQ(linesOf(*buffer), edited) << label;
                EXPECT_EQ(endsOf(*buffer), ends) << label;

                // With every chunk cut, no chunk holds the text any more.
                snapshot = nullptr;
                EXPECT_EQ(source->vxRefCount(), 1) << label;
            }
        }
    }
}

TEST(LineBuffer, IndexOutsideTheLinesRaisesTheListError) {
    auto buffer = LineBuffer::fromText(str("a\nb"));
    for (int32_t index : {-1, 2}) {
        try {
            buffer->get(index);
            FAIL() << "no exception for " << index;
        } catch (Raised<Exception>& e) {
            EXPECT_EQ(e.message()->toStdString(), "Index out of bounds: " + std::to_string(index));
        }
    }
    EXPECT_THROW(buffer->insertAt(3, str("x")), Raised<Exception>);
    EXPECT_THROW(buffer->removeAt(2), Raised<Exception>);
}

// Random edits against plain vectors (the lines and their ends), with snapshots taken along
// the way that must keep what they had while the buffer goes on changing, splitting and
// merging its chunks.
TEST(LineBuffer, EditsMatchAPlainListAndSnapshotsStayFrozen) {
    std::mt19937 random(7);
    std::vector<std::string> model;
    std::vector<bool> ends;
    auto buffer = make<LineBuffer>();
    for (int i = 0; i < 1500; i++) {
        model.push_back("l" + std::to_string(i));
        ends.push_back(i % 4 == 1);
        buffer->insertAt(i, str(model.back()), ends.back());
    }
    struct Frozen {
        Ref<LineBuffer> snapshot;
        std::vector<std::string> lines;
        std::vector<bool> ends;
    };
    std::vector<Frozen> snapshots;
    int serial = 0;
    for (int step = 0; step < 6000; step++) {
        int op = static_cast<int>(random() % 12);
        int32_t size = static_cast<int32_t>(model.size());
        std::string text = "n" + std::to_string(serial++);
        const bool crlf = random() % 3 == 0;
        if (op < 4 || size < 2) {
            // Inserts cluster in one region so that chunks overflow and split.
            int32_t at = size < 2 ? size : static_cast<int32_t>(random() % 50) + size / 3;
            if (at > size) at = size;
            model.insert(model.begin() + at, text);
            ends.insert(ends.begin() + at, crlf);
            buffer->insertAt(at, str(text), crlf);
        } else if (op < 7) {
            int32_t at = static_cast<int32_t>(random() % static_cast<uint32_t>(size));
            if (op == 6) at = size - 1 - static_cast<int32_t>(random() % 40) % size;
            model.erase(model.begin() + at);
            ends.erase(ends.begin() + at);
            buffer->removeAt(at);
        } else if (op < 10) {
            // A new text keeps the line's end.
            int32_t at = static_cast<int32_t>(random() % static_cast<uint32_t>(size));
            model[static_cast<size_t>(at)] = text;
            buffer->set(at, str(text));
        } else if (op == 10) {
            int32_t at = static_cast<int32_t>(random() % static_cast<uint32_t>(size));
            ends[static_cast<size_t>(at)] = crlf;
            buffer->setCrLf(at, crlf);
        } else if (step % 2 == 0) {
            // A block of lines, short or spanning several chunks, as a paste brings.
            int32_t at = static_cast<int32_t>(random() % static_cast<uint32_t>(size + 1));
            int32_t count = static_cast<int32_t>(random() % 2 == 0 ? random() % 20 : random() % 900);
            auto block = make<Vx::Collections::List<Ref<String>>>();
            for (int32_t i = 0; i < count; i++) {
                std::string line = text + "." + std::to_string(i);
                block->add(str(line));
                model.insert(model.begin() + at + i, line);
                ends.insert(ends.begin() + at + i, crlf);
            }
            buffer->insertAll(at, *block, crlf);
        } else {
            // A selection's worth of lines removed at once.
            int32_t at = static_cast<int32_t>(random() % static_cast<uint32_t>(size));
            int32_t count = static_cast<int32_t>(random() % static_cast<uint32_t>(std::min(size - at, 700)));
            model.erase(model.begin() + at, model.begin() + at + count);
            ends.erase(ends.begin() + at, ends.begin() + at + count);
            buffer->removeRange(at, count);
        }
        if (step % 500 == 0) snapshots.push_back({buffer->snapshot(), model, ends});
    }
    ASSERT_EQ(linesOf(*buffer), model);
    ASSERT_EQ(endsOf(*buffer), ends);
    std::string text;
    for (size_t i = 0; i < model.size(); i++) text += model[i] + (i + 1 == model.size() ? "" : ends[i] ? "\r\n" : "\n");
    EXPECT_EQ(buffer->getText()->toStdString(), text);
    for (auto& frozen : snapshots) {
        EXPECT_EQ(linesOf(*frozen.snapshot), frozen.lines);
        EXPECT_EQ(endsOf(*frozen.snapshot), frozen.ends);
    }
    // A snapshot can itself be edited without reaching the buffer it came from.
    snapshots.front().snapshot->set(0, str("changed"));
    snapshots.front().snapshot->setCrLf(0, !ends.front());
    EXPECT_EQ(linesOf(*buffer), model);
    EXPECT_EQ(endsOf(*buffer), ends);
    // Emptied from the middle outwards, every chunk goes; the buffer then starts anew.
    while (buffer->getSize() > 0) buffer->removeAt(buffer->getSize() / 2);
    EXPECT_EQ(buffer->getChunkCount(), 0);
    EXPECT_EQ(buffer->getText()->toStdString(), "");
    buffer->add(str("again"));
    EXPECT_EQ(linesOf(*buffer), std::vector<std::string>{"again"});
    EXPECT_EQ(linesOf(*snapshots.back().snapshot), snapshots.back().lines);
}

// A typed line break ends as the line it was typed into (the last line, which has no end, as
// the line above it); a joined line ends as the second of the two did.
TEST(LineBuffer, SplittingAndJoiningKeepEveryOtherLinesEnd) {
    struct Case {
        const char* text;
        std::function<void(LineBuffer&)> edit;
        const char* after;
    };
    const Case cases[] = {
        {"ab\r\ncd\n", [](LineBuffer& b) { b.split(0, str("a"), str("b")); }, "a\r\nb\r\ncd\n"},
        {"ab\ncd\r\n", [](LineBuffer& b) { b.split(0, str("a"), str("b")); }, "a\nb\ncd\r\n"},
        {"ab\r\ncd", [](LineBuffer& b) { b.split(1, str("cd"), str("")); }, "ab\r\ncd\r\n"},
        {"ab\ncd", [](LineBuffer& b) { b.split(1, str("c"), str("d")); }, "ab\nc\nd"},
        {"one", [](LineBuffer& b) { b.split(0, str("one"), str("")); }, "one\n"},
        {"a\r\nb\nc\r\n", [](LineBuffer& b) { b.joinNext(0, str("ab")); }, "ab\nc\r\n"},
        {"a\nb\r\nc\n", [](LineBuffer& b) { b.joinNext(0, str("ab")); }, "ab\r\nc\n"},
        {"a\r\nb", [](LineBuffer& b) { b.joinNext(0, str("ab")); }, "ab"},
    };
    for (const Case& c : cases) {
        auto buffer = LineBuffer::fromText(str(c.text));
        c.edit(*buffer);
        EXPECT_EQ(buffer->getText()->toStdString(), c.after) << c.text;
    }
}

TEST(LineBuffer, AnEditAfterASnapshotCopiesOnlyTheChunkItTouches) {
    std::string text;
    for (int i = 0; i < 20000; i++) text += "line " + std::to_string(i) + "\n";
    auto buffer = LineBuffer::fromText(str(text));
    auto snapshot = buffer->snapshot();
    EXPECT_TRUE(buffer->sharesStorageWith(*snapshot));
    buffer->set(10000, str("edited"));
    EXPECT_FALSE(buffer->sharesStorageWith(*snapshot));
    // A line of an untouched chunk is held once, by the one chunk both buffers share; the
    // neighbours of the edited line are held by the old chunk and its copy.
    EXPECT_EQ(buffer->get(0)->vxRefCount(), 1);
    EXPECT_EQ(buffer->get(19999)->vxRefCount(), 1);
    EXPECT_EQ(buffer->get(10001)->vxRefCount(), 2);
    EXPECT_EQ(snapshot->get(10000)->toStdString(), "line 10000");
    EXPECT_EQ(buffer->get(10000)->toStdString(), "edited");
    EXPECT_EQ(buffer->getChunkCount(), snapshot->getChunkCount());
}

TEST(LineBuffer, VisitingHandsOverEveryLineWithoutCuttingItsChunk) {
    const int32_t n = LineBuffer::chunkLines;
    for (int32_t count : {1, n - 1, n + 1, 3 * n + 5}) {
        std::vector<std::string> model;
        std::string text;
        for (int32_t i = 0; i < count; i++) {
            model.push_back(i % 5 == 2 ? "" : "l" + std::to_string(i));
            text += model.back() + "\n";
        }
        model.push_back("");
        Ref<String> source = str(text);
        auto buffer = LineBuffer::fromText(source);
        // One chunk cut, the others ranges of the text.
        buffer->get(0);
        const int32_t heldBefore = source->vxRefCount();
        for (int32_t from : {0, 1, n - 1, n + 3, buffer->getSize() - 1}) {
            if (from >= buffer->getSize()) continue;
            for (int32_t to : {from + 1, from + n + 2, buffer->getSize() + 4}) {
                std::vector<std::string> seen;
                int32_t expected = from;
                buffer->visitLines(from, to, [&](int32_t index, const Ref<String>& line) {
                    EXPECT_EQ(index, expected++);
                    seen.push_back(line->toStdString());
                });
                const auto end = model.begin() + std::min<int32_t>(to, buffer->getSize());
                EXPECT_EQ(seen, std::vector<std::string>(model.begin() + from, end)) << count << " " << from << " " << to;
            }
        }
        EXPECT_EQ(source->vxRefCount(), heldBefore) << count;
    }
}

TEST(LineBuffer, FirstDifferenceFindsTheFirstLineThatIsNoLongerTheSameObject) {
    const int32_t n = LineBuffer::chunkLines;
    std::string text;
    for (int32_t i = 0; i < 5 * n; i++) text += "line " + std::to_string(i) + "\n";
    Ref<String> source = str(text);
    auto original = LineBuffer::fromText(source);
    const int32_t size = original->getSize();
    struct Case {
        const char* what;
        std::function<void(LineBuffer&)> edit;
        int32_t from, limit, expected;
    };
    const std::vector<Case> cases = {
        {"no edit", [](LineBuffer&) {}, 0, size, size},
        {"a line set", [&](LineBuffer& b) { b.set(3 * n + 7, str("x")); }, 0, size, 3 * n + 7},
        {"set to the same object", [&](LineBuffer& b) { b.set(2 * n, original->get(2 * n)); }, 0, size, size},
        {"a line inserted", [&](LineBuffer& b) { b.insertAt(n + 1, str("new")); }, 0, size, n + 1},
        {"a line removed", [&](LineBuffer& b) { b.removeAt(4 * n); }, 0, size, 4 * n},
        {"the last line removed", [&](LineBuffer& b) { b.removeAt(size - 1); }, 0, size, size - 1},
        {"below the limit", [&](LineBuffer& b) { b.set(3 * n, str("x")); }, 0, 2 * n, 2 * n},
        {"from past it", [&](LineBuffer& b) { b.set(7, str("x")); }, 8, size, size},
        {"from at it", [&](LineBuffer& b) { b.set(7, str("x")); }, 7, size, 7},
    };
    for (const Case& c : cases) {
        auto edited = original->snapshot();
        c.edit(*edited);
        EXPECT_EQ(original->firstDifference(*edited, c.from, c.limit), c.expected) << c.what;
        EXPECT_EQ(edited->firstDifference(*original, c.from, c.limit), c.expected) << c.what;
    }
    // The same text read again is other objects from the first line on.
    EXPECT_EQ(original->firstDifference(*LineBuffer::fromText(source), 0, size), 0);
    // Chunks both share are passed over uncut: with only the last one edited, the others are
    // still ranges of the text.
    Ref<String> again = str(text);
    auto uncut = LineBuffer::fromText(again);
    auto edited = uncut->snapshot();
    edited->set(size - 2, str("x"));
    EXPECT_EQ(uncut->firstDifference(*edited, 0, size), size - 2);
    EXPECT_GT(again->vxRefCount(), 1);
}

// The same from the ends: after an edit, how many last lines both buffers still hold as the very
// same objects, also where the edit moved them by lines or split their chunk.
TEST(LineBuffer, CommonTailCountsTheLastLinesThatAreStillTheSameObjects) {
    const int32_t n = LineBuffer::chunkLines;
    std::string text;
    for (int32_t i = 0; i < 5 * n; i++) text += "line " + std::to_string(i) + "\n";
    auto original = LineBuffer::fromText(str(text));
    const int32_t size = original->getSize();
    auto many = make<Vx::Collections::List<Ref<String>>>();
    for (int32_t i = 0; i < 3 * n; i++) many->add(str("added"));
    struct Case {
        const char* what;
        std::function<void(LineBuffer&)> edit;
        int32_t limit, expected;
    };
    const std::vector<Case> cases = {
        {"no edit", [](LineBuffer&) {}, size, size},
        {"a line set", [&](LineBuffer& b) { b.set(3 * n + 7, str("x")); }, size, size - 3 * n - 8},
        {"set to the same object", [&](LineBuffer& b) { b.set(2 * n, original->get(2 * n)); }, size, size},
        {"a line inserted", [&](LineBuffer& b) { b.insertAt(n + 1, str("new")); }, size, size - n - 1},
        {"lines inserted past a chunk's room", [&](LineBuffer& b) { b.insertAll(n + 1, *many); }, size, size - n - 1},
        {"a line removed", [&](LineBuffer& b) { b.removeAt(4 * n); }, size, size - 4 * n - 1},
        {"lines removed across chunks", [&](LineBuffer& b) { b.removeRange(n - 3, 2 * n); }, size, size - n - 2 * n + 3},
        {"the last line removed", [&](LineBuffer& b) { b.removeAt(size - 1); }, size, 0},
        {"the first line removed", [&](LineBuffer& b) { b.removeAt(0); }, size, size - 1},
        {"within the limit", [&](LineBuffer& b) { b.set(7, str("x")); }, 2 * n, 2 * n},
    };
    for (const Case& c : cases) {
        auto edited = original->snapshot();
        c.edit(*edited);
        EXPECT_EQ(original->commonTail(*edited, c.limit), c.expected) << c.what;
        EXPECT_EQ(edited->commonTail(*original, c.limit), c.expected) << c.what;
    }
    // Chunks both share are passed over uncut.
    Ref<String> again = str(text);
    auto uncut = LineBuffer::fromText(again);
    auto edited = uncut->snapshot();
    edited->set(1, str("x"));
    EXPECT_EQ(uncut->commonTail(*edited, size), size - 2);
    EXPECT_GT(again->vxRefCount(), 1);
}

// Text added at the end reads as if the whole had been given at once (lines, their ends, the
// text back), and costs what was added: every chunk before the last stays the one the snapshot
// taken before holds, and additions of a few lines at a time fill a chunk rather than adding one.
TEST(LineBuffer, AppendedTextReadsAsTheWholeTextAndSharesWhatWasThere) {
    std::string many;
    for (int i = 0; i < 3 * LineBuffer::chunkLines + 7; i++) many += "added " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
    struct Case {
        const char* what;
        std::string first, added;
    };
    const Case cases[] = {
        {"a piece of the last line", "a\nb", "c"},
        {"the last line ended, more lines", "a\nb\n", "c\nd"},
        {"a line end first", "a\nb", "\nc\n"},
        {"a carriage return becomes the end of the line it ended", "a\nb\r", "\nc"},
        {"a carriage return that stays text", "a\nb\r", "c"},
        {"CR LF lines", "a\r\nb", "\r\nc\r\n"},
        {"into an empty text", "", "x\ny"},
        {"many lines, in chunks of their own", "head\n", many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto whole = LineBuffer::fromText(str(c.first + c.added));
        auto buffer = LineBuffer::fromText(str(c.first));
        buffer->appendText(str(c.added));
        EXPECT_EQ(linesOf(*buffer), linesOf(*whole));
        EXPECT_EQ(endsOf(*buffer), endsOf(*whole));
        EXPECT_EQ(buffer->getText()->toStdString(), c.first + c.added);
    }

    std::string log;
    for (int i = 0; i < 20000; i++) log += "line " + std::to_string(i) + "\n";
    auto buffer = LineBuffer::fromText(str(log));
    auto before = buffer->snapshot();
    const int32_t chunks = buffer->getChunkCount();
    for (int i = 0; i < 200; i++) {
        std::string more = "more " + std::to_string(i) + "\nand";
        buffer->appendText(str(more));
        log += more;
    }
    EXPECT_EQ(buffer->getText()->toStdString(), log);
    EXPECT_LE(buffer->getChunkCount(), chunks + 2) << "two hundred additions, a chunk each";
    EXPECT_EQ(before->get(0).get(), buffer->get(0).get());
    EXPECT_EQ(before->get(19000).get(), buffer->get(19000).get());
    EXPECT_LT(before->bytesNotIn(*buffer), 64 << 10) << "the states before and after share all but the end";
}

// What a state holds that the next does not: its table and the chunks and lines only it has,
// not the text the two share.
TEST(LineBuffer, BytesNotInCountsOnlyWhatTheOtherDoesNotHold) {
    std::string text;
    for (int i = 0; i < 40000; i++) text += "line " + std::to_string(i) + "\n";
    auto buffer = LineBuffer::fromText(str(text));
    EXPECT_EQ(buffer->bytesNotIn(*buffer->snapshot()), 0);
    auto before = buffer->snapshot();
    buffer->set(20000, str("edited"));
    EXPECT_LT(before->bytesNotIn(*buffer), 32 << 10);
    auto other = LineBuffer::fromText(str(text + "x"));
    EXPECT_GE(before->bytesNotIn(*other), int64_t(text.size()));
    // A line deleted in a chunk that the next state cut and copied is held by this one alone.
    auto lines = LineBuffer::fromText(str(std::string(1 << 20, 'a') + "\nb\nc"));
    auto kept = lines->snapshot();
    lines->removeAt(0);
    EXPECT_GE(kept->bytesNotIn(*lines), int64_t(1) << 20);
    EXPECT_LT(lines->bytesNotIn(*kept), 4 << 10);
}
