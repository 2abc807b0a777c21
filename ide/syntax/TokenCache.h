// RiDir::Syntax::TokenCache: the tokenized lines of a document's leading lines, kept compact.
//
// A tokenizer answers each line as a TokenizedLine of run objects and a fresh end state; the
// editor keeps every line it painted, which for a large file is millions of runs. The cache
// copies each answer into flat storage: every run of every line is one 12-byte entry (start
// and length within its line, the scope a small index into the cache's table of names), the
// entries of all lines follow one another in fixed-size chunks that are allocated as the
// cache grows and never move, and each line keeps only the index past its last run and the
// index of its end state in a table of the distinct states met (most lines end in the default
// state, so the table holds a handful). The cache keeps no line text: a line is only read,
// while it is added, for its length.
//
// Runs are stored clamped to their line: a start or end before the line's start counts as its
// start, one past its end as its end, and a run that would end before it starts becomes an
// empty run at its end. For a painter that walks the line's positions forward (skip the runs
// that end at or before the position, colour it when it lies at or after the next run's
// start) that paints every run of any shape exactly as the raw one; missing runs are dropped,
// since such a walk steps over them at once.
//
// A line is appended either whole (add, from a tokenizer's result) or as a sink: beginLine,
// the runs through addRun as the tokenizer finds them, endLine with the state it ended in. Runs
// of a line that was begun but not ended (a tokenizer that raised) are dropped by the next
// beginLine.
//
// A line is handed out as a LineView by index: it reads through the chunk table, so a view
// stays valid while the cache grows (a paint tokenizing further lines); it is invalid once the
// cache is truncated below its line or dropped. get() rebuilds the TokenizedLine of a line
// from the stored entries, for the tools and checks that read results in that form.
//
// Main thread only, like the editor that owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/syntax/RunSink.h"
#include "ide/syntax/TokenRun.h"
#include "ide/syntax/TokenizedLine.h"
#include "ide/syntax/TokenizerState.h"

namespace RiDir::Syntax {

class TokenCache : public Vx::Lang::Object, public RunSink {
    VX_OBJECT(TokenCache, "RiDir.Syntax.TokenCache", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Runs = Vx::Collections::List<Vx::Ref<TokenRun>>;

    // One stored run. kind 0 is a run without a scope name.
    struct Run {
        uint32_t start;
        uint32_t length;
        uint32_t kind;
    };
    static_assert(sizeof(Run) == 12, "a run entry is three 32-bit fields");

    // Entries per chunk: runs and per-line records are allocated this many at a time.
    static constexpr int32_t chunkShift = 10;
    static constexpr int32_t chunkSize = 1 << chunkShift;

    // One line's runs and end state, read through the cache by index.
    class LineView {
    public:
        int32_t runCount() const noexcept { return count_; }
        const Run& run(int32_t k) const noexcept { return cache_->runAt(first_ + static_cast<uint32_t>(k)); }
        int32_t runStart(int32_t k) const noexcept { return static_cast<int32_t>(run(k).start); }
        int32_t runEnd(int32_t k) const noexcept {
            const Run& r = run(k);
            return static_cast<int32_t>(r.start + r.length);
        }
        const StringRef& scopeName(int32_t k) const { return cache_->scopeNameOf(run(k).kind); }
        const Vx::Ref<TokenizerState>& endState() const { return cache_->states_[state_]; }

    private:
        friend class TokenCache;
        LineView(const TokenCache* cache, uint32_t first, int32_t count, uint8_t state) noexcept
            : cache_(cache), first_(first), count_(count), state_(state) {}
        const TokenCache* cache_;
        uint32_t first_;
        int32_t count_;
        uint8_t state_;
    };

    TokenCache();

    // The number of lines held: lines 0 to getSize() - 1.
    int32_t getSize() const noexcept { return lineCount_; }

    // Appends the next line: the runs a tokenizer gave for the line `text` (null for none) and
    // the state the line ends in (not null).
    void add(const Runs* runs, const Vx::Ref<TokenizerState>& endState, const StringRef& text);

    // Appends the next line in steps: its text, its runs, the state it ends in (copied when no
    // equal state is held yet).
    void beginLine(const StringRef& text);
    void addRun(int32_t start, int32_t length, const StringRef& scopeName) override;
    void endLine(const TokenizerState& endState);

    // Appends the next line as a copy of a line of this or another cache, made from the same
    // text `text`.
    void addCopy(const LineView& line, const StringRef& text);

    LineView line(int32_t index) const;
    // The line in a tokenizer's own form, rebuilt from the entries (a copy, not cached).
    Vx::Ref<TokenizedLine> get(int32_t index) const;

    // Keeps the first `count` lines.
    void truncate(int32_t count);
    // Puts the lines of `with`, another cache, in place of the `count` lines from `from` on
    // (0 <= from and from + count <= getSize()); the lines after them follow as they were. An
    // edit that leaves the lines below it as they were so costs a move of what follows in the
    // cache, and nothing more when the replaced lines hold as many runs as the new ones.
    void replace(int32_t from, int32_t count, const TokenCache& with);

    // Every byte the cache holds: its chunks at full capacity, the chunk tables, the line
    // records, the states and the scope-name tables.
    int64_t byteSize() const noexcept;

private:
    template <class T>
    struct Chunks {
        std::vector<std::unique_ptr<T[]>> table;
        T& at(uint32_t index) const noexcept { return table[index >> chunkShift][index & (chunkSize - 1)]; }
        // Makes room for index `index` (the next one after those in use).
        void reserveFor(uint32_t index) {
            if ((index >> chunkShift) >= table.size()) table.push_back(std::make_unique<T[]>(chunkSize));
        }
        // Makes room for indexes below `count`.
        void reserveUpTo(uint32_t count) {
            while (static_cast<size_t>(count) > table.size() << chunkShift) table.push_back(std::make_unique<T[]>(chunkSize));
        }
        // Moves the n entries from `from` on to `to` on; the ranges may overlap.
        void move(uint32_t from, uint32_t to, uint32_t n) noexcept {
            if (to > from)
                for (uint32_t i = n; i-- > 0;) at(to + i) = at(from + i);
            else if (to < from)
                for (uint32_t i = 0; i < n; i++) at(to + i) = at(from + i);
        }
        // Frees the chunks that hold no index below `count`.
        void keep(uint32_t count) {
            size_t chunks = (static_cast<size_t>(count) + chunkSize - 1) >> chunkShift;
            while (table.size() > chunks) table.pop_back();
        }
        int64_t bytes() const noexcept {
            return static_cast<int64_t>(table.size()) * chunkSize * static_cast<int64_t>(sizeof(T)) +
                   static_cast<int64_t>(table.capacity() * sizeof(std::unique_ptr<T[]>));
        }
    };

    const Run& runAt(uint32_t index) const noexcept { return runs_.at(index); }
    const StringRef& scopeNameOf(uint32_t kind) const { return names_->get(static_cast<int32_t>(kind)); }
    uint32_t kindOf(const StringRef& scopeName);
    uint8_t stateIndexOf(const TokenizerState& state);
    uint32_t firstRunOf(int32_t index) const noexcept {
        return index == 0 ? 0 : lineEnds_.at(static_cast<uint32_t>(index - 1));
    }

    // The runs of all lines, line after line.
    Chunks<Run> runs_;
    // Per line: the index past its last run and the index of its end state.
    Chunks<uint32_t> lineEnds_;
    Chunks<uint8_t> lineStates_;
    int32_t lineCount_ = 0;
    uint32_t runCount_ = 0;
    // The line being appended: its length, and the index past its last run so far.
    int64_t pendingLength_ = 0;
    uint32_t pendingEnd_ = 0;

    // The distinct end states met, in the order met.
    std::vector<Vx::Ref<TokenizerState>> states_;

    // Scope names by kind (kind 0 is null) and the kind of each name, by its text.
    Vx::Ref<Vx::Collections::List<StringRef>> names_;
    Vx::Ref<Vx::Collections::HashMap<StringRef, int32_t>> kinds_;
    // The kinds of the name objects met last, by their address: tokenizers hand out the same
    // few name objects for every run. A slot holds its name, so an address is never reused
    // while it is in a slot.
    static constexpr int32_t recentSlots = 64;
    struct Recent {
        StringRef name;
        uint32_t kind = 0;
    };
    std::unique_ptr<Recent[]> recent_;
};

}  // namespace RiDir::Syntax
