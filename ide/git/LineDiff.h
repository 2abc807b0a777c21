// RiDir::LineDiff: turns the HEAD text of a file and its working copy into side-by-side rows.
//
// Texts split into lines at LF (a CR before the LF is dropped). Lines are aligned by a longest
// common subsequence: while both sides are small (at most 20000 lines each and 4,000,000 for
// the product) through the full table, which takes equal lines as soon as they meet and prefers
// a removal on a tie; above that through the linear-space middle-snake diff, in O(n + m)
// memory. That one first sets aside the lines that occur on one side only, and bounds the
// search of each split by a cost limit (about twice the square root of n + m, at least
// MIN_COST_LIMIT): below the limit it keeps a longest common subsequence, past it the rows stay
// a true alignment of both texts that need not be the shortest, so texts that share little cost
// about limit x (n + m) instead of n x m. A range whose search grows past what an exact
// bit-parallel solution of it costs (n x m / 64 word steps, while its rows fit in 16 MB) is
// solved that way instead, so texts that differ all over keep a longest common subsequence
// too. Each run of removed and added lines between two
// unchanged ones is then laid out pairwise, the k-th removed line beside the k-th added line.
// Pure computation on the caller's thread; any thread may call it.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/git/DiffLine.h"

namespace RiDir {

class LineDiff : public Vx::Lang::Object {
    VX_OBJECT(LineDiff, "RiDir.LineDiff", Vx::Lang::Object)
public:
    using Lines = Vx::Collections::List<Vx::Ref<Vx::Lang::String>>;
    using Rows = Vx::Collections::List<Vx::Ref<DiffLine>>;

    // Largest sides, and largest product of the sides, that the full table aligns.
    static constexpr int32_t TABLE_MAX_LINES = 20000;
    static constexpr int64_t TABLE_MAX_CELLS = 4000000;
    // The least cost a split of the linear-space diff searches before it cuts off.
    static constexpr int32_t MIN_COST_LIMIT = 4096;

    // The lines of a text; null or "" has none, a text ending in LF has a final empty line.
    static Vx::Ref<Lines> splitLines(const Vx::Ref<Vx::Lang::String>& text);
    // The rows for the lines of the two texts.
    static Vx::Ref<Rows> computeRows(const Vx::Ref<Vx::Lang::String>& headText,
                                     const Vx::Ref<Vx::Lang::String>& workingText);
    // The rows for two line lists (left unchanged); picks the table or the linear-space diff.
    static Vx::Ref<Rows> computeRowsLines(const Lines& headLines, const Lines& workingLines);
    // The rows of the linear-space diff with the given cost limit, whatever the sizes.
    static Vx::Ref<Rows> linearRows(const Lines& headLines, const Lines& workingLines, int32_t costLimit);
    // The cost limit computeRowsLines gives the linear-space diff of sides this large.
    static int32_t costLimitFor(int32_t headCount, int32_t workingCount);
    // True when the two sides are small enough for the full table.
    static bool usesTable(int32_t headCount, int32_t workingCount);
    // Appends the rows of one block of removed and added lines; leaves both lists as they are.
    static void flushBlock(Rows& rows, const Lines& removed, const Lines& added);

};

}  // namespace RiDir
