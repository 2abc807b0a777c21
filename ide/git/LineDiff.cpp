#include "ide/git/LineDiff.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <vector>

#include "foundation/lang/Exception.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

namespace {

// Numbers the lines of both sides so that equal lines get equal numbers; the alignments then
// compare integers instead of texts.
struct LineNumbering {
    struct Hash {
        size_t operator()(const String* s) const noexcept { return static_cast<uint32_t>(s->hash()); }
    };
    struct Same {
        bool operator()(const String* x, const String* y) const noexcept { return x->equals(y); }
    };
    std::unordered_map<const String*, int32_t, Hash, Same> ids;
    std::vector<int32_t> a, b;

    LineNumbering(const LineDiff::Lines& head, const LineDiff::Lines& working) {
        ids.reserve(static_cast<size_t>(head.getSize() + working.getSize()));
        a = number(head);
        b = number(working);
    }
    int32_t distinct() const { return static_cast<int32_t>(ids.size()); }
    std::vector<int32_t> number(const LineDiff::Lines& lines) {
        std::vector<int32_t> out(static_cast<size_t>(lines.getSize()));
        for (int32_t i = 0; i < lines.getSize(); i++)
            out[static_cast<size_t>(i)] =
                ids.try_emplace(lines.get(i).get(), static_cast<int32_t>(ids.size())).first->second;
        return out;
    }
};

// The linear-space diff: finds an edit script of a against b by splitting each range at the
// middle of an optimal path (the point where the forward and the backward search of the
// furthest-reaching paths meet) and solving both halves. It marks the lines that the script
// removes from a and adds from b; the unmarked lines are a common subsequence, a longest one
// while no split costs more than the limit. A split whose search reaches the limit takes the
// point on the furthest-reaching forward or backward path instead: still a point on a true
// path, so the two halves stay a correct script, only not a shortest one. That bounds the
// cost of texts that share little at about the limit times their length.
class MiddleSnakeDiff {
public:
    MiddleSnakeDiff(const int32_t* a, int32_t n, const int32_t* b, int32_t m, int32_t costLimit)
        : a_(a), b_(b), removed(static_cast<size_t>(n)), added(static_cast<size_t>(m)),
          forward_(static_cast<size_t>(n) + m + 3), backward_(static_cast<size_t>(n) + m + 3),
          offset_(m + 1), costLimit_(std::max(costLimit, 1)) {
        compare(0, n, 0, m);
    }

private:
    const int32_t* a_;
    const int32_t* b_;

public:
    std::vector<char> removed;
    std::vector<char> added;

private:
    void compare(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        for (;;) {
            while (x0 < x1 && y0 < y1 && a_[x0] == b_[y0]) x0++, y0++;
            while (x0 < x1 && y0 < y1 && a_[x1 - 1] == b_[y1 - 1]) x1--, y1--;
            if (x0 == x1) {
                std::fill(added.begin() + y0, added.begin() + y1, 1);
                return;
            }
            if (y0 == y1) {
                std::fill(removed.begin() + x0, removed.begin() + x1, 1);
                return;
            }
            int32_t xm = 0, ym = 0;
            split(x0, x1, y0, y1, xm, ym);
            // Recurse into the smaller half and loop on the larger, so the stack stays shallow.
            if (int64_t(xm - x0) + (ym - y0) < int64_t(x1 - xm) + (y1 - ym)) {
                compare(x0, xm, y0, ym);
                x0 = xm, y0 = ym;
            } else {
                compare(xm, x1, ym, y1);
                x1 = xm, y1 = ym;
            }
        }
    }

    // Both ranges are non-empty and differ at both ends. Diagonal k holds the points x - y = k;
    // forward_[k] is the largest x a forward path of the current cost reaches on it,
    // backward_[k] the smallest x a backward path reaches. The point returned lies strictly
    // between the corners, so both halves are smaller than the range.
    void split(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t& xm, int32_t& ym) {
        int32_t* fd = forward_.data() + offset_;
        int32_t* bd = backward_.data() + offset_;
        const int32_t dmin = x0 - y1, dmax = x1 - y0;
        const int32_t fmid = x0 - y0, bmid = x1 - y1;
        const bool odd = ((fmid - bmid) & 1) != 0;
        int32_t fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
        fd[fmid] = x0;
        bd[bmid] = x1;
        for (int32_t cost = 1;; cost++) {
            if (fmin > dmin) fd[--fmin - 1] = -1;
            else ++fmin;
            if (fmax < dmax) fd[++fmax + 1] = -1;
            else --fmax;
            for (int32_t d = fmax; d >= fmin; d -= 2) {
                const int32_t lo = fd[d - 1], hi = fd[d + 1];
                int32_t x = lo >= hi ? lo + 1 : hi;
                int32_t y = x - d;
                while (x < x1 && y < y1 && a_[x] == b_[y]) x++, y++;
                fd[d] = x;
                if (odd && bmin <= d && d <= bmax && bd[d] <= x) {
                    xm = x, ym = y;
                    return;
                }
            }
            if (bmin > dmin) bd[--bmin - 1] = INT32_MAX;
            else ++bmin;
            if (bmax < dmax) bd[++bmax + 1] = INT32_MAX;
            else --bmax;
            for (int32_t d = bmax; d >= bmin; d -= 2) {
                const int32_t lo = bd[d - 1], hi = bd[d + 1];
                int32_t x = lo < hi ? lo : hi - 1;
                int32_t y = x - d;
                while (x > x0 && y > y0 && a_[x - 1] == b_[y - 1]) x--, y--;
                bd[d] = x;
                if (!odd && fmin <= d && d <= fmax && x <= fd[d]) {
                    xm = x, ym = y;
                    return;
                }
            }
            if (cost >= costLimit_) {
                cutOff(fd, bd, fmin, fmax, bmin, bmax, x0, x1, y0, y1, xm, ym);
                return;
            }
        }
    }

    // The search went past the limit without the two sides meeting: split at the end of the
    // forward path that got furthest from the start (in x + y), or at the start of the backward
    // path that got furthest from the end, whichever got further. Points a path reaches but
    // that stand on a corner are skipped; a range this large always has one inside.
    void cutOff(const int32_t* fd, const int32_t* bd, int32_t fmin, int32_t fmax, int32_t bmin, int32_t bmax,
                int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t& xm, int32_t& ym) {
        int64_t forwardBest = -1, backwardBest = -1;
        int32_t fx = 0, fy = 0, bx = 0, by = 0;
        for (int32_t d = fmax; d >= fmin; d -= 2) {
            const int32_t x = std::min(fd[d], x1), y = x - d;
            if (y < y0 || y > y1 || (x == x1 && y == y1)) continue;
            const int64_t progress = int64_t(x - x0) + (y - y0);
            if (progress > forwardBest) forwardBest = progress, fx = x, fy = y;
        }
        for (int32_t d = bmax; d >= bmin; d -= 2) {
            const int32_t x = std::max(bd[d], x0), y = x - d;
            if (y < y0 || y > y1 || (x == x0 && y == y0)) continue;
            const int64_t progress = int64_t(x1 - x) + (y1 - y);
            if (progress > backwardBest) backwardBest = progress, bx = x, by = y;
        }
        if (forwardBest >= backwardBest && forwardBest > 0) {
            xm = fx, ym = fy;
        } else if (backwardBest > 0) {
            xm = bx, ym = by;
        } else {
            // Cannot happen with a search of at least one step; split off the first line.
            xm = x0 + 1, ym = y0;
        }
    }

    std::vector<int32_t> forward_;
    std::vector<int32_t> backward_;
    int32_t offset_;
    int32_t costLimit_;
};

// Keeps the common head and tail of the two sides, marks the lines between them that never
// occur on the other side (they are removed or added in every script) and runs the
// linear-space diff on the rest only. Dropping them keeps a longest common subsequence longest
// and, for texts that share few lines, leaves little to search; the head and tail go first so
// that a line they share is not matched with a lone copy elsewhere once the others are gone.
void alignIds(const int32_t* a, int32_t n, const int32_t* b, int32_t m, int32_t distinct, int32_t costLimit,
              std::vector<char>& removed, std::vector<char>& added) {
    removed.assign(static_cast<size_t>(n), 0);
    added.assign(static_cast<size_t>(m), 0);
    int32_t start = 0, endA = n, endB = m;
    while (start < endA && start < endB && a[start] == b[start]) start++;
    while (endA > start && endB > start && a[endA - 1] == b[endB - 1]) endA--, endB--;
    std::vector<uint8_t> inA(static_cast<size_t>(distinct), 0), inB(static_cast<size_t>(distinct), 0);
    for (int32_t i = start; i < endA; i++) inA[static_cast<size_t>(a[i])] = 1;
    for (int32_t j = start; j < endB; j++) inB[static_cast<size_t>(b[j])] = 1;
    std::vector<int32_t> keptA, keptB, whereA, whereB;
    std::fill(removed.begin() + start, removed.begin() + endA, 1);
    std::fill(added.begin() + start, added.begin() + endB, 1);
    for (int32_t i = start; i < endA; i++)
        if (inB[static_cast<size_t>(a[i])]) keptA.push_back(a[i]), whereA.push_back(i);
    for (int32_t j = start; j < endB; j++)
        if (inA[static_cast<size_t>(b[j])]) keptB.push_back(b[j]), whereB.push_back(j);
    MiddleSnakeDiff diff(keptA.data(), static_cast<int32_t>(keptA.size()), keptB.data(),
                         static_cast<int32_t>(keptB.size()), costLimit);
    for (size_t k = 0; k < keptA.size(); k++) removed[static_cast<size_t>(whereA[k])] = diff.removed[k];
    for (size_t k = 0; k < keptB.size(); k++) added[static_cast<size_t>(whereB[k])] = diff.added[k];
}

}  // namespace

Ref<LineDiff::Lines> LineDiff::splitLines(const Ref<String>& text) {
    VX_FRAME();
    auto lines = make<Lines>();
    if (String::isNullOrEmpty(text)) return lines;
    // LF and CR are single bytes in UTF-8 and never part of another character.
    const std::string_view all = text->view();
    auto piece = [&](size_t start, size_t end) {
        if (end > start && all[end - 1] == '\r') end--;
        lines->add(String::fromUtf8(all.substr(start, end - start)));
    };
    size_t start = 0;
    for (size_t i = 0; i < all.size(); i++) {
        if (all[i] != '\n') continue;
        piece(start, i);
        start = i + 1;
    }
    piece(start, all.size());
    return lines;
}

Ref<LineDiff::Rows> LineDiff::computeRows(const Ref<String>& headText, const Ref<String>& workingText) {
    VX_FRAME();
    return computeRowsLines(*splitLines(headText), *splitLines(workingText));
}

bool LineDiff::usesTable(int32_t headCount, int32_t workingCount) {
    return headCount <= TABLE_MAX_LINES && workingCount <= TABLE_MAX_LINES &&
           int64_t(headCount) * workingCount <= TABLE_MAX_CELLS;
}

Ref<LineDiff::Rows> LineDiff::computeRowsLines(const Lines& headLines, const Lines& workingLines) {
    VX_FRAME();
    LineNumbering numbers(headLines, workingLines);
    if (usesTable(headLines.getSize(), workingLines.getSize()))
        return tableRows(headLines, workingLines, numbers.a.data(), numbers.b.data());
    return snakeRows(headLines, workingLines, numbers.a.data(), numbers.b.data(), numbers.distinct(),
                     costLimitFor(headLines.getSize(), workingLines.getSize()));
}

Ref<LineDiff::Rows> LineDiff::linearRows(const Lines& headLines, const Lines& workingLines, int32_t costLimit) {
    VX_FRAME();
    LineNumbering numbers(headLines, workingLines);
    return snakeRows(headLines, workingLines, numbers.a.data(), numbers.b.data(), numbers.distinct(), costLimit);
}

int32_t LineDiff::costLimitFor(int32_t headCount, int32_t workingCount) {
    // About twice the square root of the number of diagonals, and never below the floor.
    int32_t limit = 1;
    for (int64_t diagonals = int64_t(headCount) + workingCount + 3; diagonals != 0; diagonals >>= 2) limit <<= 1;
    return std::max(limit, MIN_COST_LIMIT);
}

void LineDiff::flushBlock(Rows& rows, const Lines& removed, const Lines& added) {
    VX_FRAME();
    const int32_t r = removed.getSize(), n = added.getSize();
    for (int32_t k = 0; k < std::max(r, n); k++) {
        if (k < r && k < n)
            rows.add(make<DiffLine>(removed.get(k), added.get(k), DiffLine::KIND_REMOVED, DiffLine::KIND_ADDED));
        else if (k < r)
            rows.add(make<DiffLine>(removed.get(k), String::empty(), DiffLine::KIND_REMOVED, DiffLine::KIND_NONE));
        else
            rows.add(make<DiffLine>(String::empty(), added.get(k), DiffLine::KIND_NONE, DiffLine::KIND_ADDED));
    }
}

Ref<LineDiff::Rows> LineDiff::tableRows(const Lines& head, const Lines& working, const int32_t* a,
                                        const int32_t* b) {
    VX_FRAME();
    const int32_t n = head.getSize(), m = working.getSize();
    const size_t width = static_cast<size_t>(m) + 1;
    // cell(i, j): length of the longest common subsequence of head[i..] and working[j..].
    std::vector<int32_t> table((static_cast<size_t>(n) + 1) * width, 0);
    auto cell = [&](int32_t i, int32_t j) -> int32_t& { return table[static_cast<size_t>(i) * width + j]; };
    for (int32_t i = n - 1; i >= 0; i--)
        for (int32_t j = m - 1; j >= 0; j--)
            cell(i, j) = a[i] == b[j] ? cell(i + 1, j + 1) + 1 : std::max(cell(i + 1, j), cell(i, j + 1));

    auto rows = make<Rows>();
    auto removed = make<Lines>();
    auto added = make<Lines>();
    int32_t i = 0, j = 0;
    for (;;) {
        if (i == n && j == m) {
            flushBlock(*rows, *removed, *added);
            break;
        }
        if (i == n) {
            added->add(working.get(j++));
        } else if (j == m) {
            removed->add(head.get(i++));
        } else if (a[i] == b[j]) {
            flushBlock(*rows, *removed, *added);
            removed->clear();
            added->clear();
            rows->add(make<DiffLine>(head.get(i), working.get(j), DiffLine::KIND_SAME, DiffLine::KIND_SAME));
            i++, j++;
        } else if (cell(i + 1, j) < cell(i, j + 1)) {
            added->add(working.get(j++));
        } else {
            removed->add(head.get(i++));
        }
    }
    return rows;
}

Ref<LineDiff::Rows> LineDiff::snakeRows(const Lines& head, const Lines& working, const int32_t* a,
                                        const int32_t* b, int32_t distinct, int32_t costLimit) {
    VX_FRAME();
    const int32_t n = head.getSize(), m = working.getSize();
    std::vector<char> removedMarks, addedMarks;
    alignIds(a, n, b, m, distinct, costLimit, removedMarks, addedMarks);
    auto rows = make<Rows>();
    auto removed = make<Lines>();
    auto added = make<Lines>();
    int32_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && removedMarks[static_cast<size_t>(i)]) {
            removed->add(head.get(i++));
        } else if (j < m && addedMarks[static_cast<size_t>(j)]) {
            added->add(working.get(j++));
        } else {
            // Unmarked lines on both sides are the common subsequence, met in the same order.
            flushBlock(*rows, *removed, *added);
            removed->clear();
            added->clear();
            rows->add(make<DiffLine>(head.get(i), working.get(j), DiffLine::KIND_SAME, DiffLine::KIND_SAME));
            i++, j++;
        }
    }
    flushBlock(*rows, *removed, *added);
    return rows;
}

}  // namespace RiDir
