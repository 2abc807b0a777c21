/*
 * Packs tokenized lines into chunked arrays, one of runs and two of per-line records, tied
 * together by running counts. A line is appended by beginLine, addRun for its runs and endLine,
 * and readers cannot reach it until endLine moves the counts. add and addCopy take the same steps,
 * so clamping and name numbering happen in one place, while replace opens or closes a gap in the
 * arrays itself. A line's runs start where the line before ends, so a change in the number of runs
 * shifts the ends of all later lines.
 */
#include "ide/syntax/TokenCache.h"

#include <algorithm>
#include <cstdint>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"

namespace RiDir::Syntax {

using Vx::Ref;

TokenCache::TokenCache()
    : names_(Vx::make<Vx::Collections::List<StringRef>>()),
      kinds_(Vx::make<Vx::Collections::HashMap<StringRef, int32_t>>()),
      recent_(std::make_unique<Recent[]>(recentSlots)) {
    // Takes index 0 for the null name, so real names are numbered from 1.
    names_->add(StringRef());
}

uint32_t TokenCache::kindOf(const StringRef& scopeName) {
    if (!scopeName) return 0;
    // Drops the low four address bits and masks with 63, which needs a power of two as the slot
    // count: address 0x1230 gives 0x123, then slot 35.
    Recent& slot = recent_[(reinterpret_cast<uintptr_t>(scopeName.get()) >> 4) & (recentSlots - 1)];
    // Compares addresses, not text. Another object with the same text misses here and gets the
    // same kind from the map below.
    if (slot.name.get() == scopeName.get()) return slot.kind;
    uint32_t kind;
    if (kinds_->containsKey(scopeName)) {
        kind = static_cast<uint32_t>(kinds_->get(scopeName));
    } else {
        // The size before the add is the index the name will get, so names_ at a kind gives that
        // kind's name.
        kind = static_cast<uint32_t>(names_->getSize());
        names_->add(scopeName);
        kinds_->set(scopeName, static_cast<int32_t>(kind));
    }
    slot.name = scopeName;
    slot.kind = kind;
    return kind;
}

uint8_t TokenCache::stateIndexOf(const TokenizerState& state) {
    for (size_t i = 0; i < states_.size(); i++)
        if (states_[i]->equalsState(&state)) return static_cast<uint8_t>(i);
    // Two flags make four states; a table this long means the states compare by more.
    if (states_.size() > UINT8_MAX) VX_FAIL(VX_STR("token cache: too many distinct end states"));
    // A copy is kept, so a caller may go on changing its own state object. The check above lets
    // indexes reach 255, the last that fits the byte stored per line.
    states_.push_back(state.copy());
    return static_cast<uint8_t>(states_.size() - 1);
}

void TokenCache::beginLine(const StringRef& text) {
    pendingLength_ = text ? text->length() : 0;
    pendingEnd_ = runCount_;
}

void TokenCache::addRun(int32_t start, int32_t length, const StringRef& scopeName) {
    if (pendingEnd_ == UINT32_MAX) VX_FAIL(VX_STR("token cache: too many runs"));
    // In 64 bits, so that no start and length can overflow.
    int64_t from = std::clamp<int64_t>(start, 0, pendingLength_);
    // In a line of 10, start 8 and length 5 are stored as 8 and 2; start -2 and length 5 become 0
    // and 3.
    int64_t to = std::clamp<int64_t>(static_cast<int64_t>(start) + length, 0, pendingLength_);
    if (to < from) from = to;
    const uint32_t kind = kindOf(scopeName);
    runs_.reserveFor(pendingEnd_);
    runs_.at(pendingEnd_) = Run{static_cast<uint32_t>(from), static_cast<uint32_t>(to - from), kind};
    pendingEnd_++;
}

void TokenCache::endLine(const TokenizerState& endState) {
    // The state lookup and the reserving can fail, so they come before the counts move; a failure
    // then leaves the held lines as they were.
    const uint8_t state = stateIndexOf(endState);
    const auto index = static_cast<uint32_t>(lineCount_);
    lineEnds_.reserveFor(index);
    lineStates_.reserveFor(index);
    // Ends count over all lines: lines with 2, 0 and 3 runs store 2, 2 and 5.
    lineEnds_.at(index) = pendingEnd_;
    lineStates_.at(index) = state;
    runCount_ = pendingEnd_;
    lineCount_++;
}

void TokenCache::add(const Runs* runs, const Ref<TokenizerState>& endState, const StringRef& text) {
    beginLine(text);
    if (runs)
        for (const Ref<TokenRun>& run : *runs)
            if (run) addRun(run->start, run->length, run->scopeName);
    endLine(*endState);
}

void TokenCache::addCopy(const LineView& line, const StringRef& text) {
    beginLine(text);
    for (int32_t k = 0; k < line.runCount(); k++) {
        const Run& run = line.run(k);
        // Goes by name because another cache may number its kinds differently. For a line of this
        // cache, `run` stays valid while the storage grows, as chunks do not move.
        addRun(static_cast<int32_t>(run.start), static_cast<int32_t>(run.length), line.scopeName(k));
    }
    endLine(*line.endState());
}

TokenCache::LineView TokenCache::line(int32_t index) const {
    if (index < 0 || index >= lineCount_) Vx::Lang::Failures::listIndexOutOfBounds(index);
    const uint32_t first = firstRunOf(index);
    const uint32_t end = lineEnds_.at(static_cast<uint32_t>(index));
    return LineView(this, first, static_cast<int32_t>(end - first), lineStates_.at(static_cast<uint32_t>(index)));
}

Ref<TokenizedLine> TokenCache::get(int32_t index) const {
    LineView view = line(index);
    auto result = Vx::make<TokenizedLine>(view.endState());
    for (int32_t k = 0; k < view.runCount(); k++) {
        const Run& run = view.run(k);
        result->add(static_cast<int32_t>(run.start), static_cast<int32_t>(run.length), scopeNameOf(run.kind));
    }
    return result;
}

void TokenCache::truncate(int32_t count) {
    if (count < 0) count = 0;
    if (count >= lineCount_) return;
    lineCount_ = count;
    // The end of the last kept line, or 0 when no line is kept.
    runCount_ = firstRunOf(count);
    pendingEnd_ = runCount_;
    runs_.keep(runCount_);
    lineEnds_.keep(static_cast<uint32_t>(count));
    lineStates_.keep(static_cast<uint32_t>(count));
}

void TokenCache::replace(int32_t from, int32_t count, const TokenCache& with) {
    if (from < 0 || count < 0 || from > lineCount_ || count > lineCount_ - from)
        Vx::Lang::Failures::listIndexOutOfBounds(from < 0 || from > lineCount_ ? from : from + count);
    // The new lines' runs and records in this cache's terms: its scope kinds and its states.
    std::vector<Run> runs;
    std::vector<uint32_t> ends;
    std::vector<uint8_t> states;
    // The new lines are translated in full before any entry moves, so a failed state lookup leaves
    // the held lines alone. Their ends count from the first new run: lines of 3 and 2 runs give 3
    // and 5.
    for (int32_t k = 0; k < with.getSize(); k++) {
        LineView line = with.line(k);
        for (int32_t r = 0; r < line.runCount(); r++) {
            const Run& run = line.run(r);
            runs.push_back(Run{run.start, run.length, kindOf(line.scopeName(r))});
        }
        ends.push_back(static_cast<uint32_t>(runs.size()));
        states.push_back(stateIndexOf(*line.endState()));
    }
    const uint32_t first = firstRunOf(from);
    const uint32_t end = firstRunOf(from + count);
    const auto added = static_cast<uint32_t>(runs.size());
    const uint32_t tailRuns = runCount_ - end;
    // Summed in 64 bits, so that a total too large for the 32-bit indexes is caught instead of
    // wrapping.
    if (static_cast<uint64_t>(runCount_) - (end - first) + added >= UINT32_MAX) VX_FAIL(VX_STR("token cache: too many runs"));
    const uint32_t newRunCount = runCount_ - (end - first) + added;
    const auto tailLines = static_cast<uint32_t>(lineCount_ - from - count);
    const auto newLineCount = static_cast<uint32_t>(lineCount_ - count + with.getSize());
    const auto at = static_cast<uint32_t>(from);

    runs_.reserveUpTo(newRunCount);
    // The tail moves before the new runs are written, or a longer replacement would overwrite it.
    // With 10 runs, 5 new ones in place of runs 4 and 5 move the tail from 6 to 9 and make 13
    // runs.
    runs_.move(end, first + added, tailRuns);
    for (uint32_t i = 0; i < added; i++) runs_.at(first + i) = runs[i];

    lineEnds_.reserveUpTo(newLineCount);
    lineStates_.reserveUpTo(newLineCount);
    const auto newLines = static_cast<uint32_t>(with.getSize());
    lineEnds_.move(at + static_cast<uint32_t>(count), at + newLines, tailLines);
    lineStates_.move(at + static_cast<uint32_t>(count), at + newLines, tailLines);
    // The lines after the new ones end where they did, moved by the change in runs before them
    // (in unsigned arithmetic, which wraps back for a shrink).
    const uint32_t shift = added - (end - first);
    // Continuing that example, the shift is 3 and a last end of 10 becomes 13; with 1 new run it
    // would become 9.
    for (uint32_t i = 0; i < tailLines; i++) lineEnds_.at(at + newLines + i) += shift;
    for (uint32_t k = 0; k < newLines; k++) {
        lineEnds_.at(at + k) = first + ends[k];
        lineStates_.at(at + k) = states[k];
    }
    lineCount_ = static_cast<int32_t>(newLineCount);
    runCount_ = newRunCount;
    pendingEnd_ = runCount_;
    // Chunks are freed last, since after a shrink the tail has to be moved out of them first.
    runs_.keep(runCount_);
    lineEnds_.keep(newLineCount);
    lineStates_.keep(newLineCount);
}

int64_t TokenCache::byteSize() const noexcept {
    int64_t bytes = static_cast<int64_t>(sizeof(TokenCache));
    bytes += runs_.bytes() + lineEnds_.bytes() + lineStates_.bytes();
    bytes += static_cast<int64_t>(states_.capacity() * sizeof(Ref<TokenizerState>));
    // Counts the state objects themselves; the line above counts only the references to them, at
    // the vector's capacity.
    bytes += static_cast<int64_t>(states_.size()) * static_cast<int64_t>(sizeof(TokenizerState));
    bytes += static_cast<int64_t>(recentSlots) * static_cast<int64_t>(sizeof(Recent));
    // The name tables: the list's array and the map (its own array up to 16 names; past them an
    // entry of key, value, hash and link per name and a table of buckets). The names
    // themselves are the tokenizer's.
    bytes += static_cast<int64_t>(names_->getCapacity()) * static_cast<int64_t>(sizeof(StringRef));
    bytes += static_cast<int64_t>(sizeof(*kinds_));
    if (kinds_->getCapacity() > 0)
        bytes += static_cast<int64_t>(kinds_->getSize()) * static_cast<int64_t>(sizeof(StringRef) + 3 * sizeof(int32_t)) +
                 static_cast<int64_t>(kinds_->getCapacity()) * static_cast<int64_t>(sizeof(int32_t));
    return bytes;
}

}  // namespace RiDir::Syntax
