// Vx::Uix::LineBuffer: the lines of a text editor, shared between the document and its undo
// snapshots.
//
// The lines are immutable Strings held in chunks of a few hundred references, and the chunks
// in a table. A snapshot shares the table; the buffer that changes first copies the table
// (one reference per chunk) and then only the chunk it writes into, so an edit of one line in
// a file of 200,000 lines copies about a thousand references, not 200,000, and a hundred undo
// states of such a file cost a few hundred kilobytes beyond the text. Every copy is made on
// write: whoever holds a chunk that another table also holds clones it before changing it.
//
// Line lookup finds the chunk by binary search over the chunks' first line numbers, with a
// hint for the chunk found last, so walking lines in order costs no search.
//
// A buffer made from a whole text keeps that text and cuts a chunk's lines out of it only when
// one of them is first needed: a string per line costs several times a short line's bytes, and
// an editor on a large file shows, edits and tokenizes only a small part of it. Such a chunk
// holds a byte range of the text until then, and getText copies untouched ranges as they are.
// Cutting a shared chunk is invisible to the buffers that share it (the lines are equal), so
// it happens in place; the text goes once no chunk holds a range of it.
//
// A line's end is kept beside its text, never in it: a carriage return before a line feed
// marks the line as ending in CR LF, and getText puts it back there. So a file whose lines end
// some in CR LF and some in LF alone (edited on both kinds of system) keeps each line's own
// end through every edit of the text, and a caret at the end of a line stands before its end.
// A carriage return anywhere else (alone, or at the very end of the text) is text. The last
// line has no end; getText gives none for it.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"

namespace Vx::Uix {

class LineBuffer final : public Lang::Object {
    VX_OBJECT(LineBuffer, "Vx.Uix.LineBuffer", Lang::Object)
public:
    // Chunks are built this full, split once they hold twice as many, and merged with a
    // neighbour once they fall below a quarter.
    static constexpr int32_t chunkLines = 256;

    // No lines.
    LineBuffer();
    // One empty line, the document of a new editor.
    static Ref<LineBuffer> singleEmptyLine();
    // The pieces of the text between line feeds, every piece kept: "a\n" gives "a" and "", so
    // joining the lines with their ends (getText) gives the text back unchanged; "a\r\n" gives
    // "a" ending in CR LF, and "". A null or empty text gives one empty line.
    static Ref<LineBuffer> fromText(const Ref<Lang::String>& text);

    int32_t getSize() const noexcept { return size_; }
    // Raises the list's "Index out of bounds: " error for an index outside the lines.
    const Ref<Lang::String>& get(int32_t index) const;
    // A new text for the line; its end stays as it was.
    void set(int32_t index, Ref<Lang::String> line);
    // 0 <= index <= getSize(); the lines from index on move down by one.
    void insertAt(int32_t index, Ref<Lang::String> line, bool crlf = false);
    void add(Ref<Lang::String> line) { insertAt(size_, std::move(line)); }
    Ref<Lang::String> removeAt(int32_t index);
    // The lines of `added`, in order, from index on (0 <= index <= getSize()), each ending in CR
    // LF when crlf says so; many lines go in as whole new chunks.
    void insertAll(int32_t index, const Collections::List<Ref<Lang::String>>& added, bool crlf = false);

    // Whether line index ends in CR LF rather than a lone line feed (raises as get does).
    bool isCrLf(int32_t index) const;
    void setCrLf(int32_t index, bool crlf);
    // The end a line break typed into line index gets: the line's own end; on the last line,
    // which has none, that of the line above it (a lone line feed in a text of one line).
    bool breakIsCrLf(int32_t index) const;
    // A line break typed into line index: the line becomes head and a new line tail follows
    // it. tail keeps the line's end; head ends as breakIsCrLf says.
    void split(int32_t index, Ref<Lang::String> head, Ref<Lang::String> tail);
    // The line break after line index taken out: the line becomes joined and the next line
    // goes. The joined line ends as the next line did.
    void joinNext(int32_t index, Ref<Lang::String> joined);
    // Removes `count` lines from `from` on; whole chunks inside the range are dropped.
    void removeRange(int32_t from, int32_t count);
    // The text added at the end: its first piece (up to its first line feed) joins the last
    // line, and the pieces after it follow as lines of their own, in chunks that hold ranges of
    // the text until they are needed, as fromText makes them. So adding to a large buffer costs
    // what is added, and every chunk before the last stays shared with the snapshots.
    void appendText(const Ref<Lang::String>& text);

    // A buffer with the same lines that shares all storage with this one until either changes.
    Ref<LineBuffer> snapshot() const;
    // The lines joined with their ends: CR LF or a line feed between two lines.
    Ref<Lang::String> getText() const;

    // Calls visit(index, line) for the lines [from, to) in order (their texts, without ends). A line whose chunk is still a
    // range of the text is handed over as a string made for the call and not kept, so reading a
    // whole large file (to tokenize it) does not cut every chunk into strings. A visit that
    // answers a Bool ends the walk by answering false.
    template <class Visit>
    void visitLines(int32_t from, int32_t to, Visit&& visit) const;

    // The first index from `from` on, below `limit` and the sizes of both buffers, at which this
    // buffer and `other` hold different line objects; the smallest of `limit` and the two sizes
    // when there is none. Chunks both hold at the same place are passed over whole, uncut.
    int32_t firstDifference(const LineBuffer& other, int32_t from, int32_t limit) const;
    // How many last lines this buffer and `other` hold as the very same line objects, counted
    // from each one's end and at most `limit`: after an edit, what follows the edited lines.
    // Chunks both hold at the same distance from their ends are passed over whole, uncut.
    int32_t commonTail(const LineBuffer& other, int32_t limit) const;

    // About how many bytes of memory this buffer holds that `other` does not: its chunk table,
    // the chunks `other` does not share and the lines and texts in them that `other` holds
    // nowhere. What letting go of an undo state frees while the state after it stays. Costs a
    // look at each chunk's reference and, for the chunks that differ, at their lines.
    int64_t bytesNotIn(const LineBuffer& other) const;

    // Whether both buffers hold the very same chunk storage (a snapshot untouched since).
    bool sharesStorageWith(const LineBuffer& other) const noexcept { return table_ == other.table_; }
    int32_t getChunkCount() const noexcept { return table_->chunks.getSize(); }

private:
    using Lines = Collections::List<Ref<Lang::String>>;
    // The lines of a chunk, or until first use the range of the text that holds them.
    class Chunk final : public Lang::Object {
        VX_OBJECT(Chunk, "Vx.Uix.LineBuffer.Chunk", Lang::Object)
    public:
        Chunk() = default;
        // `count` lines in bytes [from, to) of source, separated by line feeds.
        Chunk(Ref<Lang::String> source, uint32_t from, uint32_t to, int32_t count)
            : source_(std::move(source)), from_(from), to_(to), count_(count) {}
        int32_t getSize() const noexcept { return source_ ? count_ : lines_.getSize(); }
        bool isEmpty() const noexcept { return getSize() == 0; }
        bool isCut() const noexcept { return !source_; }
        // The uncut range: its bytes, line ends between the lines included.
        std::string_view rangeBytes() const noexcept {
            return std::string_view(source_->bytes() + from_, to_ - from_);
        }
        // Whether a line feed follows the uncut range in the text (it is not the text's end).
        bool rangeEndsAtLineFeed() const noexcept { return to_ < static_cast<uint32_t>(source_->byteLength()); }
        // The lines, cut from the text first when still a range.
        Lines& lines() const;
        const Ref<Lang::String>& get(int32_t i) const { return lines().get(i); }
        bool isCrLf(int32_t i) const {
            lines();
            return !crlf_.empty() && crlf_[static_cast<size_t>(i)];
        }
        void set(int32_t i, Ref<Lang::String> line) { lines().set(i, std::move(line)); }
        void setCrLf(int32_t i, bool crlf);
        void add(Ref<Lang::String> line, bool crlf = false) { insertAt(getSize(), std::move(line), crlf); }
        void insertAt(int32_t i, Ref<Lang::String> line, bool crlf = false);
        Ref<Lang::String> removeAt(int32_t i);
        void removeLast() { removeAt(getSize() - 1); }
        // Appends line i of another chunk, with its end.
        void addFrom(const Chunk& other, int32_t i) { add(other.get(i), other.isCrLf(i)); }
        // The text an uncut chunk holds a range of (null once cut).
        const Lang::String* source() const noexcept { return source_.get(); }
        // About the bytes of memory the chunk holds beyond the texts and lines in `held`.
        int64_t bytesBeyond(const std::unordered_set<const void*>& held) const;

    private:
        mutable Lines lines_;
        // Beside lines_ once cut: whether each line ends in CR LF. Empty while none does.
        mutable std::vector<bool> crlf_;
        mutable Ref<Lang::String> source_;
        uint32_t from_ = 0;
        uint32_t to_ = 0;
        int32_t count_ = 0;
    };
    class Table final : public Lang::Object {
        VX_OBJECT(Table, "Vx.Uix.LineBuffer.Table", Lang::Object)
    public:
        Collections::List<Ref<Chunk>> chunks;
        // starts[k]: the line number of the first line of chunk k.
        Collections::List<int32_t> starts;
    };

    // The chunk holding line `index` (0 <= index < size_).
    int32_t chunkOf(int32_t index) const noexcept;
    Table& writableTable();
    Chunk& writableChunk(int32_t chunk);
    void shiftStarts(int32_t afterChunk, int32_t delta);
    void splitChunk(int32_t chunk);
    void mergeSmallChunk(int32_t chunk);
    void rebuildStarts();
    // Chunks of the lines in text from byte `from` on, appended to the table (text ends the
    // buffer, so its last piece is the last line).
    void addRanges(const Ref<Lang::String>& text, uint32_t from);

    Ref<Table> table_;
    int32_t size_ = 0;
    mutable int32_t hint_ = 0;
};

template <class Visit>
void LineBuffer::visitLines(int32_t from, int32_t to, Visit&& visit) const {
    auto goesOn = [&visit](int32_t index, const Ref<Lang::String>& line) {
        if constexpr (std::is_same_v<std::invoke_result_t<Visit&, int32_t, const Ref<Lang::String>&>, bool>) {
            return visit(index, line);
        } else {
            visit(index, line);
            return true;
        }
    };
    if (from < 0) from = 0;
    if (to > size_) to = size_;
    int32_t index = from;
    while (index < to) {
        const int32_t chunk = chunkOf(index);
        const Chunk& c = *table_->chunks.get(chunk);
        const int32_t start = table_->starts.get(chunk);
        const int32_t end = start + c.getSize() < to ? start + c.getSize() : to;
        if (c.isCut()) {
            for (; index < end; index++)
                if (!goesOn(index, c.get(index - start))) return;
            continue;
        }
        const std::string_view bytes = c.rangeBytes();
        const bool lineFeedAfter = c.rangeEndsAtLineFeed();
        size_t at = 0;
        for (int32_t skip = index - start; skip > 0; skip--) at = bytes.find('\n', at) + 1;
        for (; index < end; index++) {
            size_t stop = bytes.find('\n', at);
            const bool ended = stop != std::string_view::npos || lineFeedAfter;
            if (stop == std::string_view::npos) stop = bytes.size();
            // A carriage return before the line feed is the line's end, not its text.
            const size_t textEnd = ended && stop > at && bytes[stop - 1] == '\r' ? stop - 1 : stop;
            const Ref<Lang::String> line = textEnd > at ? Lang::String::fromUtf8(bytes.data() + at, static_cast<uint32_t>(textEnd - at))
                                                        : Lang::String::empty();
            if (!goesOn(index, line)) return;
            at = stop + 1;
        }
    }
}

}  // namespace Vx::Uix
