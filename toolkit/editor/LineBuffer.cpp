/*
 * Stores a text as a table of line chunks, with the index of each chunk's first line in a parallel
 * list, so a small edit changes one chunk and the starts after it. Bulk text stays as byte ranges
 * of its source string until the lines of a chunk are needed. Snapshots share the table, and
 * writers go through writableTable and writableChunk, which copy what is still shared. Unchanged
 * lines remain the same string objects across snapshots, and the comparing methods rely on that
 * identity. After each edit the chunks, their starts and size_ must agree again.
 */
#include "toolkit/editor/LineBuffer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/lang/Exception.h"

namespace Vx::Uix {

using Lang::String;

// A new buffer has no lines at all, unlike one made by fromText, which has one empty line even for
// a null or empty text.
LineBuffer::LineBuffer() : table_(make<Table>()) {}

Ref<LineBuffer> LineBuffer::singleEmptyLine() {
    VX_FRAME();
    auto buffer = make<LineBuffer>();
    buffer->add(String::empty());
    return buffer;
}

Ref<LineBuffer> LineBuffer::fromText(const Ref<String>& text) {
    VX_FRAME();
    auto buffer = make<LineBuffer>();
    if (!text || text->isEmpty()) {
        buffer->add(String::empty());
        return buffer;
    }
    buffer->addRanges(text, 0);
    return buffer;
}

void LineBuffer::addRanges(const Ref<String>& text, uint32_t from) {
    VX_FRAME();
    // A line feed byte never occurs inside a multi-byte UTF-8 sequence, so the pieces can be
    // cut from the bytes directly; each piece keeps its bytes exactly. The chunks are ranges of
    // the text until their lines are needed.
    Table& table = writableTable();
    const char* bytes = text->bytes();
    const uint32_t length = static_cast<uint32_t>(text->byteLength());
    uint32_t chunkStart = from;
    int32_t inChunk = 0;
    // Runs one past the last byte, so that the end of the text closes a line too: "a\nb\n" ends
    // lines at 1, 3 and 4 and gives three, the last one empty.
    for (uint32_t i = from; i <= length; i++) {
        if (i < length && bytes[i] != '\n') continue;
        inChunk++;
        if (inChunk == chunkLines || i == length) {
            // size_ is still the count of lines before this chunk, which is the index of its first
            // line, so it is recorded before the chunk's lines are added to it.
            table.starts.add(size_);
            table.chunks.add(make<Chunk>(text, chunkStart, i, inChunk));
            size_ += inChunk;
            inChunk = 0;
            chunkStart = i + 1;
        }
    }
}

void LineBuffer::appendText(const Ref<String>& text) {
    VX_FRAME();
    if (!text || text->isEmpty()) return;
    // The text continues the last line, so a buffer without lines first gets an empty one.
    if (size_ == 0) add(String::empty());
    const char* bytes = text->bytes();
    const uint32_t length = static_cast<uint32_t>(text->byteLength());
    const auto* feed = static_cast<const char*>(std::memchr(bytes, '\n', length));
    const uint32_t firstEnd = feed ? static_cast<uint32_t>(feed - bytes) : length;
    const int32_t last = size_ - 1;
    Ref<String> joined = firstEnd ? String::concat({get(last).get(), String::fromUtf8(bytes, firstEnd).get()}) : get(last);
    // Without a line feed the whole text extends the last line. A carriage return at its end stays
    // in the line's text for now, since a line feed may still follow in the next addition.
    if (!feed) {
        set(last, std::move(joined));
        return;
    }
    // The last line has an end now: a carriage return before the line feed is that end, also
    // one that ended the line as its text before.
    const uint32_t joinedLength = static_cast<uint32_t>(joined->byteLength());
    // If the last line is empty, appending "a\r" and then "\nb" leads here with firstEnd 0 and
    // joined "a\r"; the carriage return leaves the text and becomes the line's flag.
    const bool crlf = joinedLength > 0 && joined->bytes()[joinedLength - 1] == '\r';
    if (crlf) joined = String::fromUtf8(joined->bytes(), joinedLength - 1);
    set(last, std::move(joined));
    // Written also when false, because the last line may still carry a flag from a time when
    // another line followed it.
    setCrLf(last, crlf);
    const int32_t firstNew = table_->chunks.getSize();
    addRanges(text, firstEnd + 1);
    // Many small additions (a log written a few lines at a time) fill one chunk rather than
    // leaving a chunk each.
    if (firstNew > 0 && firstNew < table_->chunks.getSize()) mergeSmallChunk(firstNew);
}

// Cuts the range into line strings at the first call and then drops the source, so later calls
// give the same line objects. This happens inside a const method and in a chunk that snapshots may
// share; all of them then see the same lines.
LineBuffer::Lines& LineBuffer::Chunk::lines() const {
    if (!source_) return lines_;
    const char* bytes = source_->bytes();
    const bool lineFeedAfter = rangeEndsAtLineFeed();
    uint32_t pieceStart = from_;
    for (uint32_t i = from_; i <= to_; i++) {
        if (i < to_ && bytes[i] != '\n') continue;
        uint32_t pieceLength = i - pieceStart;
        // A carriage return before the line feed is the line's end.
        const bool crlf = (i < to_ || lineFeedAfter) && pieceLength > 0 && bytes[i - 1] == '\r';
        if (crlf) {
            pieceLength--;
            crlf_.resize(static_cast<size_t>(lines_.getSize()), false);
            crlf_.push_back(true);
        }
        lines_.add(pieceLength ? String::fromUtf8(bytes + pieceStart, pieceLength) : String::empty());
        pieceStart = i + 1;
    }
    // Fills up the flags for the lines after the last marked one. removeAt erases at its index
    // without checking the length, so a list of flags that is not empty has to reach every line.
    if (!crlf_.empty()) crlf_.resize(static_cast<size_t>(lines_.getSize()), false);
    source_ = nullptr;
    return lines_;
}

void LineBuffer::Chunk::setCrLf(int32_t i, bool crlf) {
    lines();
    // An empty flag list already means false for all lines, so clearing a flag need not create
    // one.
    if (!crlf && crlf_.empty()) return;
    crlf_.resize(static_cast<size_t>(lines_.getSize()), false);
    crlf_[static_cast<size_t>(i)] = crlf;
}

void LineBuffer::Chunk::insertAt(int32_t i, Ref<String> line, bool crlf) {
    lines().insertAt(i, std::move(line));
    if (!crlf && crlf_.empty()) return;
    // The line is already in, so the flags are first filled up to the old line count; position i
    // then exists even when the line was added at the end.
    crlf_.resize(static_cast<size_t>(lines_.getSize()) - 1, false);
    crlf_.insert(crlf_.begin() + i, crlf);
}

Ref<String> LineBuffer::Chunk::removeAt(int32_t i) {
    Ref<String> removed = lines().removeAt(i);
    if (!crlf_.empty()) crlf_.erase(crlf_.begin() + i);
    return removed;
}

int32_t LineBuffer::chunkOf(int32_t index) const noexcept {
    const int32_t* starts = table_->starts.begin();
    const int32_t count = table_->starts.getSize();
    int32_t hint = hint_;
    // Tries the chunk of the last lookup and then the one after it, so reading lines in order
    // seldom needs the search below. Both tries are checked against the starts, so an outdated
    // hint costs time but gives no wrong chunk.
    if (hint < count && starts[hint] <= index && (hint + 1 == count || index < starts[hint + 1]))
        return hint;
    if (hint + 1 < count && starts[hint + 1] <= index && (hint + 2 == count || index < starts[hint + 2]))
        return hint_ = hint + 1;
    // The last chunk whose first line is at or before index.
    int32_t low = 0;
    int32_t high = count - 1;
    while (low < high) {
        // Rounds up, because low = mid must make progress: with low 2 and high 3, rounding down
        // would give 2 again and the loop would not end.
        int32_t mid = low + (high - low + 1) / 2;
        if (starts[mid] <= index)
            low = mid;
        else
            high = mid - 1;
    }
    return hint_ = low;
}

const Ref<String>& LineBuffer::get(int32_t index) const {
    if (index < 0 || index >= size_) Lang::Failures::listIndexOutOfBounds(index);
    int32_t chunk = chunkOf(index);
    return table_->chunks.get(chunk)->get(index - table_->starts.get(chunk));
}

// Compares line objects, not their text, so two equal lines created separately count as different.
// Without a difference the result is the end of the compared range: the smallest of limit and both
// sizes.
int32_t LineBuffer::firstDifference(const LineBuffer& other, int32_t from, int32_t limit) const {
    VX_FRAME();
    int32_t end = limit < size_ ? limit : size_;
    if (other.size_ < end) end = other.size_;
    int32_t index = from < 0 ? 0 : from;
    while (index < end) {
        const int32_t mine = chunkOf(index);
        const int32_t theirs = other.chunkOf(index);
        const Chunk* a = table_->chunks.get(mine).get();
        const Chunk* b = other.table_->chunks.get(theirs).get();
        const int32_t start = table_->starts.get(mine);
        // A chunk shared at the same start holds the same lines in both buffers, so all of it is
        // skipped without looking at single lines.
        if (a == b && start == other.table_->starts.get(theirs)) {
            index = start + a->getSize();
            continue;
        }
        if (a->get(index - start).get() != b->get(index - other.table_->starts.get(theirs)).get()) return index;
        index++;
    }
    // The skip above may carry index past the range: with a limit of 10 and a shared chunk of 100
    // lines it reaches 100, and the answer is still 10.
    return end;
}

int32_t LineBuffer::commonTail(const LineBuffer& other, int32_t limit) const {
    VX_FRAME();
    int32_t most = limit < size_ ? limit : size_;
    if (other.size_ < most) most = other.size_;
    int32_t count = 0;
    while (count < most) {
        const int32_t index = size_ - 1 - count;
        const int32_t otherIndex = other.size_ - 1 - count;
        const int32_t mine = chunkOf(index);
        const int32_t theirs = other.chunkOf(otherIndex);
        const Chunk* a = table_->chunks.get(mine).get();
        const Chunk* b = other.table_->chunks.get(theirs).get();
        const int32_t offset = index - table_->starts.get(mine);
        if (a == b && offset == otherIndex - other.table_->starts.get(theirs)) {
            // The chunk's lines from its first to this one are the same in both.
            count += offset + 1;
            continue;
        }
        if (a->get(offset).get() != b->get(otherIndex - other.table_->starts.get(theirs)).get()) break;
        count++;
    }
    // A whole shared chunk may have taken count beyond the limit, so it is cut back here.
    return count < most ? count : most;
}

int64_t LineBuffer::Chunk::bytesBeyond(const std::unordered_set<const void*>& held) const {
    // The chunk itself and its line references, then what only it holds.
    int64_t bytes = static_cast<int64_t>(sizeof(Chunk)) + int64_t(getSize()) * int64_t(sizeof(Ref<String>) + 1);
    // An uncut chunk counts its own range and not the whole source, so chunks that share one text
    // do not each count all of it.
    if (source_) return bytes + (held.count(source_.get()) ? 0 : int64_t(to_ - from_));
    for (const Ref<String>& line : lines_)
        if (!held.count(line.get())) bytes += int64_t(String::recordSize()) + line->byteLength();
    return bytes;
}

int64_t LineBuffer::bytesNotIn(const LineBuffer& other) const {
    VX_FRAME();
    // Estimates the memory this buffer holds beyond the other one. A snapshot that neither side
    // has written to since still shares the table and costs nothing here.
    if (table_ == other.table_) return 0;
    const Collections::List<Ref<Chunk>>& mine = table_->chunks;
    const Collections::List<Ref<Chunk>>& theirs = other.table_->chunks;
    const int32_t a = mine.getSize();
    const int32_t b = theirs.getSize();
    // A table made from the other by a write shares its chunks before and after the chunks the
    // write touched.
    int32_t head = 0;
    while (head < a && head < b && mine.get(head) == theirs.get(head)) head++;
    // Bounded by what head left over, so no chunk is counted from both ends. For chunks A B C
    // against A X C, head and tail are both 1 and only B is examined.
    int32_t tail = 0;
    while (tail < a - head && tail < b - head && mine.get(a - 1 - tail) == theirs.get(b - 1 - tail)) tail++;
    int64_t bytes = static_cast<int64_t>(sizeof(Table)) + int64_t(a) * int64_t(sizeof(Ref<Chunk>) + sizeof(int32_t));
    if (head + tail == a) return bytes;
    // The texts the other's ranges hold (a few, shared by many chunks), and its chunks between
    // those and the lines in them.
    std::unordered_set<const void*> held;
    const void* lastSource = nullptr;
    for (int32_t k = 0; k < b; k++) {
        const Chunk& chunk = *theirs.get(k);
        // Chunks next to each other often come from one text, and remembering the last source
        // saves adding it again. This runs for the shared chunks too, since they also keep their
        // source in memory.
        if (chunk.source() && chunk.source() != lastSource) held.insert(lastSource = chunk.source());
        if (k < head || k >= b - tail) continue;
        held.insert(&chunk);
        // Asking an uncut chunk for its lines would cut it and create new strings merely to
        // measure it.
        if (chunk.source()) continue;
        for (int32_t i = 0; i < chunk.getSize(); i++) held.insert(chunk.get(i).get());
    }
    for (int32_t k = head; k < a - tail; k++) {
        const Chunk& chunk = *mine.get(k);
        if (!held.count(&chunk)) bytes += chunk.bytesBeyond(held);
    }
    return bytes;
}

LineBuffer::Table& LineBuffer::writableTable() {
    // A count above one means that a snapshot shares the table. The copy takes references to the
    // same chunks, which raises their counts, and by that writableChunk knows it must copy a chunk
    // before changing it.
    if (table_->vxRefCount() > 1) {
        auto copy = make<Table>();
        for (const Ref<Chunk>& chunk : table_->chunks) copy->chunks.add(chunk);
        for (int32_t start : table_->starts) copy->starts.add(start);
        table_ = copy;
    }
    return *table_;
}

LineBuffer::Chunk& LineBuffer::writableChunk(int32_t chunk) {
    // Has to come before the count of the chunk is read: while the table itself is shared, a chunk
    // may show a count of one although a snapshot reaches it through that table.
    Table& table = writableTable();
    Chunk* current = table.chunks.get(chunk).get();
    if (current->vxRefCount() > 1) {
        // The copy shares the line objects (cut in place first), so a line keeps its identity
        // across snapshots as long as it is unchanged.
        auto copy = make<Chunk>();
        for (int32_t i = 0; i < current->getSize(); i++) copy->addFrom(*current, i);
        table.chunks.set(chunk, copy);
        return *copy;
    }
    return *current;
}

// One line added to the second chunk turns starts 0, 100, 200 into 0, 100, 201; the chunk's own
// start stays.
void LineBuffer::shiftStarts(int32_t afterChunk, int32_t delta) {
    Table& table = writableTable();
    int32_t* starts = table.starts.data();
    for (int32_t k = afterChunk + 1; k < table.starts.getSize(); k++) starts[k] += delta;
}

void LineBuffer::set(int32_t index, Ref<String> line) {
    VX_FRAME();
    if (index < 0 || index >= size_) Lang::Failures::listIndexOutOfBounds(index);
    int32_t chunk = chunkOf(index);
    int32_t offset = index - table_->starts.get(chunk);
    writableChunk(chunk).set(offset, std::move(line));
}

bool LineBuffer::isCrLf(int32_t index) const {
    if (index < 0 || index >= size_) Lang::Failures::listIndexOutOfBounds(index);
    int32_t chunk = chunkOf(index);
    return table_->chunks.get(chunk)->isCrLf(index - table_->starts.get(chunk));
}

void LineBuffer::setCrLf(int32_t index, bool crlf) {
    VX_FRAME();
    // Returns before anything is made writable, so setting the same value again copies no shared
    // chunk.
    if (isCrLf(index) == crlf) return;
    int32_t chunk = chunkOf(index);
    int32_t offset = index - table_->starts.get(chunk);
    writableChunk(chunk).setCrLf(offset, crlf);
}

bool LineBuffer::breakIsCrLf(int32_t index) const {
    if (index + 1 < size_) return isCrLf(index);
    return index > 0 && isCrLf(index - 1);
}

void LineBuffer::split(int32_t index, Ref<String> head, Ref<String> tail) {
    VX_FRAME();
    // Both flags are read before the line changes. Splitting the "b" of "a\r\nb" gives typed true
    // and own false: the first half ends like the line above it, and the second, now last, takes
    // over the old flag.
    const bool typed = breakIsCrLf(index);
    const bool own = isCrLf(index);
    set(index, std::move(head));
    setCrLf(index, typed);
    insertAt(index + 1, std::move(tail), own);
}

void LineBuffer::joinNext(int32_t index, Ref<String> joined) {
    VX_FRAME();
    // The break between the two lines disappears, so the joined line takes the end of the second.
    // If there is no next line, this call fails before anything has changed.
    const bool end = isCrLf(index + 1);
    set(index, std::move(joined));
    setCrLf(index, end);
    removeAt(index + 1);
}

void LineBuffer::insertAt(int32_t index, Ref<String> line, bool crlf) {
    VX_FRAME();
    if (index < 0 || index > size_) Lang::Failures::listIndexOutOfBounds(index);
    Table& table = writableTable();
    // Gives an empty buffer a chunk to insert into, so that the chunk index computed below exists.
    if (table.chunks.isEmpty()) {
        table.chunks.add(make<Chunk>());
        table.starts.add(0);
    }
    // A line at the end goes into the last chunk, any other into the chunk that holds the
    // line it pushes down.
    int32_t chunk = index == size_ ? table.chunks.getSize() - 1 : chunkOf(index);
    int32_t offset = index - table.starts.get(chunk);
    writableChunk(chunk).insertAt(offset, std::move(line), crlf);
    size_++;
    // Comes before the split, because splitChunk enters the right start for the chunk it adds, and
    // a later shift would move that one too far.
    shiftStarts(chunk, 1);
    if (table_->chunks.get(chunk)->getSize() > 2 * chunkLines) splitChunk(chunk);
}

Ref<String> LineBuffer::removeAt(int32_t index) {
    VX_FRAME();
    if (index < 0 || index >= size_) Lang::Failures::listIndexOutOfBounds(index);
    int32_t chunk = chunkOf(index);
    int32_t offset = index - table_->starts.get(chunk);
    Ref<String> removed = writableChunk(chunk).removeAt(offset);
    size_--;
    // Comes before the merge, which may remove an entry from the starts, so that the chunk number
    // would no longer fit. Taking out the only line leaves a buffer with no lines and no chunks.
    shiftStarts(chunk, -1);
    mergeSmallChunk(chunk);
    return removed;
}

void LineBuffer::insertAll(int32_t index, const Collections::List<Ref<String>>& added, bool crlf) {
    VX_FRAME();
    if (index < 0 || index > size_) Lang::Failures::listIndexOutOfBounds(index);
    const int32_t count = added.getSize();
    // A few lines go in one by one, which keeps the chunks filled; from a quarter of a chunk on,
    // new chunks are built and the starts are computed once.
    if (count < chunkLines / 4) {
        for (int32_t i = 0; i < count; i++) insertAt(index + i, added.get(i), crlf);
        return;
    }
    Table& table = writableTable();
    // The chunk at the insertion point is cut in two and the new lines go between the halves
    // as chunks of their own.
    std::vector<Ref<Chunk>> replacement;
    int32_t at = table.chunks.getSize();
    if (at > 0) {
        at = index == size_ ? at - 1 : chunkOf(index);
        const Chunk& old = *table.chunks.get(at);
        const int32_t offset = index - table.starts.get(at);
        auto head = make<Chunk>();
        for (int32_t i = 0; i < offset; i++) head->addFrom(old, i);
        if (!head->isEmpty()) replacement.push_back(head);
    }
    for (int32_t i = 0; i < count; i += chunkLines) {
        auto chunk = make<Chunk>();
        for (int32_t j = i; j < count && j < i + chunkLines; j++) chunk->add(added.get(j), crlf);
        replacement.push_back(chunk);
    }
    // Only a buffer without chunks fails this test; there the new chunks simply become the whole
    // table.
    if (at < table.chunks.getSize()) {
        const Chunk& old = *table.chunks.get(at);
        auto tail = make<Chunk>();
        for (int32_t i = index - table.starts.get(at); i < old.getSize(); i++) tail->addFrom(old, i);
        if (!tail->isEmpty()) replacement.push_back(tail);
        // Removed only after both halves are copied, since old refers to the chunk without holding
        // it.
        table.chunks.removeAt(at);
    }
    for (size_t i = 0; i < replacement.size(); i++) table.chunks.insertAt(at + static_cast<int32_t>(i), replacement[i]);
    size_ += count;
    rebuildStarts();
}

void LineBuffer::removeRange(int32_t from, int32_t count) {
    VX_FRAME();
    if (count <= 0) return;
    if (from < 0 || from >= size_) Lang::Failures::listIndexOutOfBounds(from);
    if (static_cast<int64_t>(from) + count > size_) Lang::Failures::listIndexOutOfBounds(from + count - 1);
    if (count < chunkLines / 4) {
        // The same index each time, because the following lines move up into it.
        for (int32_t i = 0; i < count; i++) removeAt(from);
        return;
    }
    Table& table = writableTable();
    const int32_t end = from + count;
    // Holds counted references, so the chunks that stay are not freed when the table is cleared
    // below.
    std::vector<Ref<Chunk>> kept;
    for (int32_t k = 0; k < table.chunks.getSize(); k++) {
        const Ref<Chunk>& chunk = table.chunks.get(k);
        const int32_t start = table.starts.get(k);
        const int32_t chunkEnd = start + chunk->getSize();
        if (chunkEnd <= from || start >= end) {
            kept.push_back(chunk);
        } else if (start < from || chunkEnd > end) {
            auto rest = make<Chunk>();
            for (int32_t i = start; i < chunkEnd; i++)
                if (i < from || i >= end) rest->addFrom(*chunk, i - start);
            kept.push_back(rest);
        }
    }
    table.chunks.clear();
    for (const Ref<Chunk>& chunk : kept) table.chunks.add(chunk);
    size_ -= count;
    rebuildStarts();
    // The chunks on both sides of the cut may have become small.
    if (from < size_) mergeSmallChunk(chunkOf(from));
    // Looked up anew, as the merge above may have changed the chunk numbers.
    if (from > 0 && from - 1 < size_) mergeSmallChunk(chunkOf(from - 1));
}

void LineBuffer::rebuildStarts() {
    Table& table = writableTable();
    table.starts.clear();
    int32_t start = 0;
    for (const Ref<Chunk>& chunk : table.chunks) {
        table.starts.add(start);
        start += chunk->getSize();
    }
    hint_ = 0;
}

void LineBuffer::splitChunk(int32_t chunk) {
    Table& table = writableTable();
    Chunk& full = writableChunk(chunk);
    auto tail = make<Chunk>();
    // A chunk of 201 lines keeps 100 and passes 101 on, so the new chunk starts 100 lines after
    // this one.
    int32_t keep = full.getSize() / 2;
    for (int32_t i = keep; i < full.getSize(); i++) tail->addFrom(full, i);
    while (full.getSize() > keep) full.removeLast();
    table.chunks.insertAt(chunk + 1, tail);
    table.starts.insertAt(chunk + 1, table.starts.get(chunk) + keep);
}

void LineBuffer::mergeSmallChunk(int32_t chunk) {
    Table& table = writableTable();
    int32_t size = table.chunks.get(chunk)->getSize();
    if (size == 0) {
        table.chunks.removeAt(chunk);
        table.starts.removeAt(chunk);
        hint_ = 0;
        return;
    }
    // A chunk with at least a quarter of the normal size is left alone, and so is a single chunk,
    // which has no neighbour to join.
    if (size >= chunkLines / 4 || table.chunks.getSize() < 2) return;
    // Fold the smaller neighbour's lines into one chunk when the two fit in a normal chunk.
    int32_t into = chunk > 0 ? chunk - 1 : chunk;
    // The chunk before is preferred; only the first chunk takes in the one after it.
    int32_t from = into + 1;
    // Merging stops at chunkLines while insertAt splits above twice that, so adding and removing
    // one line does not split and merge by turns.
    if (table.chunks.get(into)->getSize() + table.chunks.get(from)->getSize() > chunkLines) return;
    Chunk& target = writableChunk(into);
    const Chunk& merged = *table.chunks.get(from);
    for (int32_t i = 0; i < merged.getSize(); i++) target.addFrom(merged, i);
    table.chunks.removeAt(from);
    // The other starts remain right, because the lines only changed their chunk and not their
    // index.
    table.starts.removeAt(from);
    hint_ = 0;
}

// Costs the same for any size, since only the table reference and the line count are copied. The
// copying is put off until one of the two buffers is written to.
Ref<LineBuffer> LineBuffer::snapshot() const {
    VX_FRAME();
    auto copy = make<LineBuffer>();
    copy->table_ = table_;
    copy->size_ = size_;
    return copy;
}

Ref<String> LineBuffer::getText() const {
    VX_FRAME();
    // Between two lines their end: inside an uncut range it is among its bytes. The last line
    // has none, so a range that ends the buffer leaves out the carriage return it may end in.
    const Chunk* last = nullptr;
    // The last chunk with lines is needed because the final line gets no line end, whatever its
    // flag says.
    for (const Ref<Chunk>& chunk : table_->chunks)
        if (!chunk->isEmpty()) last = chunk.get();
    auto rangeOf = [last](const Chunk& chunk) {
        std::string_view range = chunk.rangeBytes();
        if (&chunk == last && chunk.rangeEndsAtLineFeed() && !range.empty() && range.back() == '\r')
            range.remove_suffix(1);
        return range;
    };
    uint64_t total = 0;
    int32_t lineCount = 0;
    for (const Ref<Chunk>& chunk : table_->chunks) {
        if (chunk->isEmpty()) continue;
        if (lineCount > 0) total++;
        if (!chunk->isCut()) {
            total += rangeOf(*chunk).size();
        } else {
            // Counts the line feeds inside the chunk; the one before it was added above. A single
            // cut chunk with "a" flagged and then "bc" needs 1 for the feed, 2 for "a" with its
            // carriage return and 2 for "bc", 5 in all.
            total += static_cast<uint64_t>(chunk->getSize()) - 1;
            for (int32_t i = 0; i < chunk->getSize(); i++) {
                total += static_cast<uint32_t>(chunk->get(i)->byteLength());
                if (chunk->isCrLf(i) && (chunk.get() != last || i + 1 < chunk->getSize())) total++;
            }
        }
        lineCount += chunk->getSize();
    }
    // The total is kept in 64 bits, so it cannot wrap before this test; header, text and one extra
    // byte together must fit into 32 bits.
    if (total > UINT32_MAX - String::recordSize() - 1) Lang::Failures::outOfMemory();
    void* block = std::malloc(String::recordSize() + total + 1);
    if (!block) Lang::Failures::outOfMemory();
    char* out = static_cast<char*>(block) + String::recordSize();
    bool first = true;
    for (const Ref<Chunk>& chunk : table_->chunks) {
        if (chunk->isEmpty()) continue;
        // The break is written before each chunk but the first, so nothing follows the last line.
        if (!first) *out++ = '\n';
        first = false;
        if (!chunk->isCut()) {
            const std::string_view range = rangeOf(*chunk);
            std::memcpy(out, range.data(), range.size());
            out += range.size();
            continue;
        }
        for (int32_t i = 0; i < chunk->getSize(); i++) {
            if (i > 0) *out++ = '\n';
            const Ref<String>& line = chunk->get(i);
            std::memcpy(out, line->bytes(), static_cast<size_t>(line->byteLength()));
            out += line->byteLength();
            if (chunk->isCrLf(i) && (chunk.get() != last || i + 1 < chunk->getSize())) *out++ = '\r';
        }
    }
    // Hands the block over to the new string. The total is both its length and the base of the
    // allocation, so the counting pass and the writing pass must keep to the same conditions. A
    // buffer without lines gives an empty text.
    return String::adoptBlock(block, static_cast<uint32_t>(total));
}

}  // namespace Vx::Uix
