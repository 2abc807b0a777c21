#include "ide/git/LineDiff.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/json/JsonSlab.h"
#include "foundation/lang/Exception.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

namespace {

// One line of a side, as the alignments see it: where its bytes are, how many of them count
// (the text up to a NUL, as string equality counts them), the full length and the string hash
// of the counted bytes (the hash a string of the line keeps). Lines are made straight from a
// text's bytes or from the strings of a list.
struct LineRef {
    const char* bytes;
    uint32_t length;      // the line's bytes, CR dropped
    uint32_t textLength;  // those before the first NUL
    int32_t hash;
};

// How many bytes x and y have in common from their start, up to `limit`.
size_t commonPrefix(const char* x, const char* y, ptrdiff_t limit) noexcept {
    const size_t count = static_cast<size_t>(limit);
    size_t at = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; at + 8 <= count; at += 8) {
            uint64_t u, v;
            std::memcpy(&u, x + at, 8);
            std::memcpy(&v, y + at, 8);
            if (u != v) return at + static_cast<size_t>(std::countr_zero(u ^ v)) / 8;
        }
    }
    while (at < count && x[at] == y[at]) at++;
    return at;
}

bool sameLine(const LineRef& x, const LineRef& y) noexcept {
    return x.hash == y.hash && x.textLength == y.textLength && commonPrefix(x.bytes, y.bytes, x.textLength) == x.textLength;
}

struct TextLines {
    std::vector<LineRef> lines;
    bool ascii = true;  // no byte of the text above 0x7F: each byte is one unit
};

// The line of a text that starts at `start`: its bytes up to the LF (or the text's end), a CR
// before that dropped, the bytes before a NUL when the text holds one, and their string hash.
LineRef lineAt(const char* start, const char* end, bool anyNul, const char*& feed) {
    feed = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
    const char* to = feed ? feed : end;
    uint32_t length = static_cast<uint32_t>(to - start);
    if (length && to[-1] == '\r') length--;
    uint32_t text = length;
    if (anyNul)
        if (const void* nul = std::memchr(start, 0, length)) text = static_cast<uint32_t>(static_cast<const char*>(nul) - start);
    return {start, length, text, String::hashBytes(start, text)};
}

// Whether a text holds only ASCII bytes, and whether it holds a NUL.
void scanText(std::string_view all, bool& ascii, bool& anyNul) {
    anyNul = std::memchr(all.data(), 0, all.size()) != nullptr;
    uint64_t seen = 0;
    size_t at = 0;
    for (; at + 8 <= all.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, all.data() + at, 8);
        seen |= word;
    }
    for (; at < all.size(); at++) seen |= static_cast<unsigned char>(all[at]);
    ascii = (seen & 0x8080808080808080ull) == 0;
}

// The lines of a text at LF, a CR before the LF dropped; none for an empty text.
TextLines linesOfText(std::string_view all) {
    TextLines result;
    std::vector<LineRef>& out = result.lines;
    if (all.empty()) return result;
    out.reserve(all.size() / 24 + 16);
    bool anyNul = false;
    scanText(all, result.ascii, anyNul);
    const char* start = all.data();
    const char* const end = start + all.size();
    for (;;) {
        const char* feed = nullptr;
        out.push_back(lineAt(start, end, anyNul, feed));
        if (!feed) return result;
        start = feed + 1;
    }
}

// The lines of a list, hashed by the hash each string keeps.
std::vector<LineRef> linesOfList(const LineDiff::Lines& lines) {
    std::vector<LineRef> out(static_cast<size_t>(lines.getSize()));
    for (int32_t i = 0; i < lines.getSize(); i++) {
        const String& s = *lines.get(i);
        out[static_cast<size_t>(i)] = {s.bytes(), static_cast<uint32_t>(s.byteLength()),
                                       static_cast<uint32_t>(s.view().size()),
                                       s.hash()};
    }
    return out;
}

// Numbers the lines of both sides so that equal lines get equal numbers; the alignments then
// compare integers instead of texts. An open-addressed table of first occurrences, probed by
// hash: texts are compared only when the hashes agree.
//
// The working lines are numbered along the head lines: most equal the head line after the one
// the line before matched, which is compared where it lies instead of through the table; a
// line found in the table that occurs once in HEAD moves that guess to the line after it. A
// working text is split as it is numbered: where its bytes repeat those of HEAD from the
// guessed line on, one comparison of the run finds the whole head lines it covers, and those
// working lines are those lines, their ends and hashes not looked for.
class LineNumbering {
public:
    std::vector<int32_t> a, b;

    // `workingLines`: how many lines of the working side may be new (the table grows when
    // more are); a working text gives 0, as most of its lines are found along HEAD.
    LineNumbering(const std::vector<LineRef>& head, size_t workingLines) : head_(head) {
        size_t capacity = 16;
        while (capacity < 2 * (head.size() + workingLines)) capacity <<= 1;
        mask_ = capacity - 1;
        slots_.assign(capacity, 0);
        firsts_.reserve(head.size() + workingLines);
        headAt_.reserve(head.size() + workingLines);
        numberHead();
    }
    int32_t distinct() const { return count_; }

    // Numbers the lines of a working list.
    void numberLines(const std::vector<LineRef>& working) {
        b.resize(working.size());
        size_t guess = 0;
        for (size_t i = 0; i < working.size(); i++) b[i] = workingId(working[i], guess);
    }

    // Splits a working text into lines (as linesOfText does) and numbers them.
    TextLines numberText(std::string_view all, const char* headEnd) {
        TextLines result;
        std::vector<LineRef>& out = result.lines;
        if (all.empty()) return result;
        out.reserve(head_.size() + 16);
        b.reserve(head_.size() + 16);
        bool anyNul = false;
        scanText(all, result.ascii, anyNul);
        const char* start = all.data();
        const char* const end = start + all.size();
        const size_t n = head_.size();
        size_t guess = 0;
        for (;;) {
            if (guess < n) {
                // The head lines from the guessed one on whose bytes, with what ends each (its
                // LF, or the end of HEAD for the last line, which then has to be the working
                // text's last line too), the working text repeats from here.
                const char* const from = head_[guess].bytes;
                const size_t same = commonPrefix(start, from, std::min(end - start, headEnd - from));
                for (; guess < n; guess++) {
                    const LineRef& line = head_[guess];
                    const bool last = guess + 1 == n;
                    const size_t next = static_cast<size_t>((last ? headEnd : head_[guess + 1].bytes) - from);
                    if (next > same || (last && start + next != end)) break;
                    out.push_back({start + (line.bytes - from), line.length, line.textLength, line.hash});
                    b.push_back(a[guess]);
                    if (last) return result;
                }
                start += head_[guess].bytes - from;
            }
            const char* feed = nullptr;
            out.push_back(lineAt(start, end, anyNul, feed));
            b.push_back(workingId(out.back(), guess));
            if (!feed) return result;
            start = feed + 1;
        }
    }

private:
    static constexpr int32_t notInHead = -1, repeatedInHead = -2;
    // How many lines ahead the head numbering fetches table slots.
    static constexpr size_t lookAhead = 8;

    static uint64_t spread(int32_t hash) { return static_cast<uint32_t>(hash) * 0x9E3779B97F4A7C15ull; }
    size_t slotOf(uint64_t spread) const { return static_cast<size_t>(spread >> 12) & mask_; }

    void numberHead() {
        a.resize(head_.size());
        for (size_t i = 0; i < head_.size(); i++) {
            if (i + lookAhead < head_.size()) __builtin_prefetch(&slots_[slotOf(spread(head_[i + lookAhead].hash))], 1);
            bool found = false;
            const int32_t id = find(head_[i], true, found);
            int32_t& where = headAt_[static_cast<size_t>(id)];
            if (!found) where = static_cast<int32_t>(i);
            else where = repeatedInHead;
            a[i] = id;
        }
    }

    int32_t workingId(const LineRef& line, size_t& guess) {
        if (guess < head_.size() && sameLine(head_[guess], line)) return a[guess++];
        bool found = false;
        const int32_t id = find(line, false, found);
        if (found) {
            const int32_t where = headAt_[static_cast<size_t>(id)];
            if (where >= 0) guess = static_cast<size_t>(where) + 1;
        }
        return id;
    }

    // The number of a line: the one of an equal line met before (`found`), else a new one. A
    // slot holds the high half of a line's hash above the line's number plus one (0: empty),
    // so that a probe passes other lines without reading them.
    int32_t find(const LineRef& line, bool inHead, bool& found) {
        const uint64_t mixed = spread(line.hash);
        const uint64_t tag = mixed & 0xFFFFFFFF00000000ull;
        for (size_t at = slotOf(mixed);; at = (at + 1) & mask_) {
            const uint64_t slot = slots_[at];
            if (slot == 0) {
                slots_[at] = tag | static_cast<uint32_t>(count_ + 1);
                firsts_.push_back(line);
                headAt_.push_back(inHead ? 0 : notInHead);
                found = false;
                const int32_t id = count_++;
                if (2 * static_cast<size_t>(count_) > mask_) grow();
                return id;
            }
            const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(slot)) - 1;
            if ((slot & 0xFFFFFFFF00000000ull) == tag && sameLine(firsts_[static_cast<size_t>(id)], line)) {
                found = true;
                return id;
            }
        }
    }

    // Doubles the table once it is half full.
    void grow() {
        mask_ = 2 * mask_ + 1;
        slots_.assign(mask_ + 1, 0);
        for (int32_t id = 0; id < count_; id++) {
            const uint64_t mixed = spread(firsts_[static_cast<size_t>(id)].hash);
            size_t at = slotOf(mixed);
            while (slots_[at] != 0) at = (at + 1) & mask_;
            slots_[at] = (mixed & 0xFFFFFFFF00000000ull) | static_cast<uint32_t>(id + 1);
        }
    }

    const std::vector<LineRef>& head_;
    size_t mask_ = 0;
    int32_t count_ = 0;
    std::vector<uint64_t> slots_;
    // The first line of each number, as it was met.
    std::vector<LineRef> firsts_;
    // For each number: the head line that has it when there is exactly one, else notInHead or
    // repeatedInHead.
    std::vector<int32_t> headAt_;
};

// An exact longest common subsequence of a against b by bit-parallel rows: row i holds one bit
// per line of b, 0 where the common subsequence of a[0..i) and b[0..j + 1) is one longer than
// that of a[0..i) and b[0..j), so the zeros before j count the common length of a[0..i) and
// b[0..j). A row follows from the one before and the bits of b's lines equal to a[i - 1] in a
// few word steps (V' = (V + (V & M)) | (V & ~M), the carry running across the words). All rows
// are kept, and a walk back from the far corner reads the common subsequence off them. Cost
// and memory: (n + 1) words of ceil(m / 64) bits each, and one such mask for every id b's lines
// and a's lines share.
class BitRows {
public:
    // The most words of rows and masks a range may take (16 MB).
    static constexpr int64_t MAX_WORDS = int64_t(2) << 20;
    // Word steps of a row that cost about as much as one diagonal of the middle-snake search
    // (which reads scattered lines and follows snakes; a row step is a few register operations).
    static constexpr int64_t WORDS_PER_DIAGONAL = 4;

    // An upper bound of the words a range of n lines of a against m of b takes: its rows and
    // at most one mask per line of a.
    static int64_t wordsFor(int32_t n, int32_t m) { return (2 * int64_t(n) + 1) * ((int64_t(m) + 63) / 64); }
    // What solving such a range costs, in diagonals of the middle-snake search.
    static int64_t costOf(int32_t n, int32_t m) { return int64_t(n) * ((int64_t(m) + 63) / 64) / WORDS_PER_DIAGONAL; }

    // `slots` holds -1 for every id; it is left so.
    BitRows(const int32_t* a, int32_t n, const int32_t* b, int32_t m, std::vector<int32_t>& slots)
        : a_(a), b_(b), n_(n), m_(m), words_((static_cast<size_t>(m) + 63) / 64) {
        // Number the ids of b's lines that a's lines hold too; the others never match.
        constexpr int32_t inA = -2;
        for (int32_t i = 0; i < n; i++) slots[static_cast<size_t>(a[i])] = inA;
        int32_t count = 0;
        for (int32_t j = 0; j < m; j++) {
            int32_t& slot = slots[static_cast<size_t>(b[j])];
            if (slot == inA) slot = count++;
        }
        std::vector<uint64_t> masks(static_cast<size_t>(count) * words_, 0);
        for (int32_t j = 0; j < m; j++) {
            const int32_t slot = slots[static_cast<size_t>(b[j])];
            if (slot >= 0) masks[static_cast<size_t>(slot) * words_ + static_cast<size_t>(j) / 64] |= uint64_t(1) << (j % 64);
        }
        rows_.assign((static_cast<size_t>(n) + 1) * words_, ~uint64_t(0));
        for (int32_t i = 0; i < n; i++) {
            const uint64_t* v = row(i);
            uint64_t* next = rows_.data() + (static_cast<size_t>(i) + 1) * words_;
            const int32_t slot = slots[static_cast<size_t>(a[i])];
            if (slot < 0) {
                std::memcpy(next, v, words_ * sizeof(uint64_t));
                continue;
            }
            const uint64_t* match = masks.data() + static_cast<size_t>(slot) * words_;
            uint64_t carry = 0;
            for (size_t w = 0; w < words_; w++) {
                const uint64_t u = v[w] & match[w];
                const uint64_t sum = v[w] + u;
                const uint64_t total = sum + carry;
                carry = (sum < v[w]) | (total < sum);
                next[w] = total | (v[w] & ~match[w]);
            }
        }
        for (int32_t i = 0; i < n; i++) slots[static_cast<size_t>(a[i])] = -1;
        for (int32_t j = 0; j < m; j++) slots[static_cast<size_t>(b[j])] = -1;
    }

    // Marks the lines of a longest common subsequence's script: removed lines of a, added of b.
    void mark(char* removed, char* added) const {
        int32_t i = n_, j = m_;
        int64_t here = common(i, j), above = i ? common(i - 1, j) : 0;
        while (i > 0 && j > 0) {
            if (a_[i - 1] == b_[j - 1]) {
                // Equal last lines always belong to some longest common subsequence.
                i--, j--;
                here--;
                above = i ? common(i - 1, j) : 0;
            } else if (above == here) {
                removed[--i] = 1;
                here = above;
                above = i ? common(i - 1, j) : 0;
            } else {
                // a[i - 1] is matched further left in b, so dropping b[j - 1] keeps both
                // counts: common(i, j - 1) = here, and common(i - 1, j - 1) = above.
                added[--j] = 1;
            }
        }
        while (i > 0) removed[--i] = 1;
        while (j > 0) added[--j] = 1;
    }

private:
    const uint64_t* row(int32_t i) const { return rows_.data() + static_cast<size_t>(i) * words_; }
    // The common length of a[0..i) and b[0..j): the zeros of row i before j.
    int64_t common(int32_t i, int32_t j) const {
        const uint64_t* v = row(i);
        int64_t ones = 0;
        const size_t full = static_cast<size_t>(j) / 64;
        for (size_t w = 0; w < full; w++) ones += std::popcount(v[w]);
        if (j % 64) ones += std::popcount(v[full] & ((uint64_t(1) << (j % 64)) - 1));
        return j - ones;
    }

    const int32_t* a_;
    const int32_t* b_;
    int32_t n_, m_;
    size_t words_;
    std::vector<uint64_t> rows_;
};

// How many of the ids from a and b on agree, up to `limit` (none when it is not positive);
// the ids go two at a time where they agree, as most do along a snake.
int32_t sameAhead(const int32_t* a, const int32_t* b, int32_t limit) noexcept {
    int32_t k = 0;
    for (; k + 2 <= limit; k += 2) {
        uint64_t u, v;
        std::memcpy(&u, a + k, 8);
        std::memcpy(&v, b + k, 8);
        if (u != v) return k + (a[k] == b[k]);
    }
    return k < limit && a[k] == b[k] ? k + 1 : k;
}

// How many of the ids before a and b agree, going back, up to `limit`.
int32_t sameBehind(const int32_t* a, const int32_t* b, int32_t limit) noexcept {
    int32_t k = 0;
    for (; k + 2 <= limit; k += 2) {
        uint64_t u, v;
        std::memcpy(&u, a - k - 2, 8);
        std::memcpy(&v, b - k - 2, 8);
        if (u != v) return k + (a[-k - 1] == b[-k - 1]);
    }
    return k < limit && a[-k - 1] == b[-k - 1] ? k + 1 : k;
}

// The linear-space diff: finds an edit script of a against b by splitting each range at the
// middle of an optimal path (the point where the forward and the backward search of the
// furthest-reaching paths meet) and solving both halves. It marks the lines that the script
// removes from a and adds from b; the unmarked lines are a common subsequence, a longest one
// while no split costs more than the limit. A split whose search reaches the limit takes the
// point on the furthest-reaching forward or backward path instead: still a point on a true
// path, so the two halves stay a correct script, only not a shortest one. That bounds the
// cost of texts that share little at about the limit times their length. A range whose search
// costs more than its bit rows would (and whose rows fit) goes to BitRows, which is exact.
class MiddleSnakeDiff {
public:
    // The ids are below `distinct`.
    MiddleSnakeDiff(const int32_t* a, int32_t n, const int32_t* b, int32_t m, int32_t distinct, int32_t costLimit)
        : a_(a), b_(b), removed(static_cast<size_t>(n)), added(static_cast<size_t>(m)),
          forward_(static_cast<size_t>(n) + m + 3), backward_(static_cast<size_t>(n) + m + 3),
          offset_(m + 1), costLimit_(std::max(costLimit, 1)), distinct_(distinct) {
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
            if (!split(x0, x1, y0, y1, xm, ym)) {
                BitRows(a_ + x0, x1 - x0, b_ + y0, y1 - y0, slots()).mark(removed.data() + x0, added.data() + y0);
                return;
            }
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
    //
    // Ranges that differ all over make the search long: when the diagonals it has visited pass
    // what the bit rows of the whole range cost, and those fit their memory, it gives up and
    // returns false; the range is then solved exactly by the bit rows instead.
    bool split(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t& xm, int32_t& ym) {
        const int64_t exactCost = BitRows::wordsFor(x1 - x0, y1 - y0) <= BitRows::MAX_WORDS
                                      ? BitRows::costOf(x1 - x0, y1 - y0)
                                      : INT64_MAX;
        int64_t work = 0;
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
                const int32_t run = sameAhead(a_ + x, b_ + y, std::min(x1 - x, y1 - y));
                x += run, y += run;
                fd[d] = x;
                if (odd && bmin <= d && d <= bmax && bd[d] <= x) {
                    xm = x, ym = y;
                    return true;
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
                const int32_t run = sameBehind(a_ + x, b_ + y, std::min(x - x0, y - y0));
                x -= run, y -= run;
                bd[d] = x;
                if (!odd && fmin <= d && d <= fmax && x <= fd[d]) {
                    xm = x, ym = y;
                    return true;
                }
            }
            work += (fmax - fmin) / 2 + (bmax - bmin) / 2 + 2;
            if (work > exactCost) return false;
            if (cost >= costLimit_) {
                cutOff(fd, bd, fmin, fmax, bmin, bmax, x0, x1, y0, y1, xm, ym);
                return true;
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

    // The slot table the bit rows number the ids of a range with, made on first need.
    std::vector<int32_t>& slots() {
        if (slots_.empty()) slots_.assign(static_cast<size_t>(distinct_), -1);
        return slots_;
    }

    std::vector<int32_t> forward_;
    std::vector<int32_t> backward_;
    int32_t offset_;
    int32_t costLimit_;
    int32_t distinct_;
    std::vector<int32_t> slots_;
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
    keptA.reserve(static_cast<size_t>(endA - start)), whereA.reserve(static_cast<size_t>(endA - start));
    keptB.reserve(static_cast<size_t>(endB - start)), whereB.reserve(static_cast<size_t>(endB - start));
    std::fill(removed.begin() + start, removed.begin() + endA, 1);
    std::fill(added.begin() + start, added.begin() + endB, 1);
    for (int32_t i = start; i < endA; i++)
        if (inB[static_cast<size_t>(a[i])]) keptA.push_back(a[i]), whereA.push_back(i);
    for (int32_t j = start; j < endB; j++)
        if (inA[static_cast<size_t>(b[j])]) keptB.push_back(b[j]), whereB.push_back(j);
    MiddleSnakeDiff diff(keptA.data(), static_cast<int32_t>(keptA.size()), keptB.data(),
                         static_cast<int32_t>(keptB.size()), distinct, costLimit);
    for (size_t k = 0; k < keptA.size(); k++) removed[static_cast<size_t>(whereA[k])] = diff.removed[k];
    for (size_t k = 0; k < keptB.size(); k++) added[static_cast<size_t>(whereB[k])] = diff.added[k];
}

// The table alignment's marks: the walk takes equal lines as soon as they meet and prefers a
// removal on a tie. Only which lines are marked matters to the rows: a block is every marked
// line between two unchanged ones, whatever order the walk met them in.
void tableMarks(const int32_t* a, int32_t n, const int32_t* b, int32_t m, std::vector<char>& removed,
                std::vector<char>& added) {
    removed.assign(static_cast<size_t>(n), 0);
    added.assign(static_cast<size_t>(m), 0);
    const size_t width = static_cast<size_t>(m) + 1;
    // cell(i, j): length of the longest common subsequence of head[i..] and working[j..].
    std::vector<int32_t> table((static_cast<size_t>(n) + 1) * width, 0);
    auto cell = [&](int32_t i, int32_t j) -> int32_t& { return table[static_cast<size_t>(i) * width + j]; };
    for (int32_t i = n - 1; i >= 0; i--)
        for (int32_t j = m - 1; j >= 0; j--)
            cell(i, j) = a[i] == b[j] ? cell(i + 1, j + 1) + 1 : std::max(cell(i + 1, j), cell(i, j + 1));
    int32_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i == n) {
            added[static_cast<size_t>(j++)] = 1;
        } else if (j == m) {
            removed[static_cast<size_t>(i++)] = 1;
        } else if (a[i] == b[j]) {
            i++, j++;
        } else if (cell(i + 1, j) < cell(i, j + 1)) {
            added[static_cast<size_t>(j++)] = 1;
        } else {
            removed[static_cast<size_t>(i++)] = 1;
        }
    }
}

// Calls `row(head, working)` for every row of the marks in order, with -1 for the side a row
// has no line on. Unmarked lines on both sides are the common subsequence, met in the same
// order; each block of marked lines pairs its k-th removed line with its k-th added line.
template <class Row>
void walkRows(const std::vector<char>& removed, const std::vector<char>& added, Row&& row) {
    const int32_t n = static_cast<int32_t>(removed.size()), m = static_cast<int32_t>(added.size());
    int32_t i = 0, j = 0;
    while (i < n || j < m) {
        int32_t i1 = i, j1 = j;
        while (i1 < n && removed[static_cast<size_t>(i1)]) i1++;
        while (j1 < m && added[static_cast<size_t>(j1)]) j1++;
        for (int32_t k = 0; k < std::max(i1 - i, j1 - j); k++)
            row(i + k < i1 ? i + k : -1, j + k < j1 ? j + k : -1);
        i = i1, j = j1;
        // Both alignments leave as many unmarked lines on one side as on the other.
        if (i == n || j == m) break;
        row(i++, j++);
    }
}

// Places the rows, and the texts that a row list made from two texts needs, in slabs: one
// sized to the whole result when it fits, so a large diff is a few allocations instead of one
// per row and text.
class RowPlacer {
public:
    explicit RowPlacer(size_t bytes) : wanted_(bytes) {}
    ~RowPlacer() {
        if (slab_) slab_->close();
    }
    RowPlacer(const RowPlacer&) = delete;
    RowPlacer& operator=(const RowPlacer&) = delete;

    Ref<DiffLine> row(Ref<String> left, Ref<String> right, int32_t leftKind, int32_t rightKind) {
        uint32_t offset = 0;
        if (void* memory = take(rowBytes, offset))
            return Ref<DiffLine>(::new (memory) DiffLine(std::move(left), std::move(right), leftKind, rightKind, offset));
        return make<DiffLine>(std::move(left), std::move(right), leftKind, rightKind);
    }
    // The string of a line; `ascii` when its text has no byte above 0x7F, so that its units
    // are its bytes and, with the line's hash, all is known.
    Ref<String> text(const LineRef& line, bool ascii) {
        if (line.length == 0) return String::empty();
        uint32_t offset = 0;
        if (void* memory = take(textBytes(line.length), offset))
            return ascii ? String::placeMeasured(slab_->block(), memory, line.bytes, line.length, line.textLength,
                                                   line.length, line.hash)
                         : String::place(slab_->block(), memory, line.bytes, line.length);
        return String::fromUtf8(line.bytes, line.length);
    }

    static constexpr size_t rowBytes = Vx::Json::JsonSlab::round(sizeof(DiffLine));
    static constexpr size_t textBytes(uint32_t length) {
        return length == 0 ? 0 : Vx::Json::JsonSlab::round(String::placedSize(length));
    }

private:
    // At most this much in one slab, far inside the reach of its 32-bit offsets.
    static constexpr size_t largestSlab = size_t(256) << 20;

    void* take(size_t bytes, uint32_t& offset) {
        if (bytes > largestSlab / 2) return nullptr;
        void* memory = slab_ ? slab_->take(bytes) : nullptr;
        if (!memory) {
            const size_t size =
                std::min(std::max(wanted_, bytes) + Vx::Json::JsonSlab::round(sizeof(Vx::Json::JsonSlab)) + 64, largestSlab);
            Vx::Json::JsonSlab* fresh = Vx::Json::JsonSlab::open(size);
            if (slab_) slab_->close();
            slab_ = fresh;
            wanted_ = wanted_ > size ? wanted_ - size : Vx::Json::JsonSlab::maxSize;
            memory = slab_->take(bytes);
            if (!memory) return nullptr;
        }
        offset = slab_->offsetOf(memory);
        return memory;
    }

    size_t wanted_;
    Vx::Json::JsonSlab* slab_ = nullptr;
};

// At least the number of rows the marks give, and at most a few more: every row holds a head
// line or an added line (a changed row holds one of each).
size_t rowsAtMost(const std::vector<char>& removed, const std::vector<char>& added) {
    return removed.size() + static_cast<size_t>(std::count(added.begin(), added.end(), 1));
}

// The rows of two line lists: the texts are the lists' own strings.
Ref<LineDiff::Rows> rowsOfLists(const LineDiff::Lines& head, const LineDiff::Lines& working,
                                const std::vector<char>& removed, const std::vector<char>& added) {
    auto rows = make<LineDiff::Rows>();
    RowPlacer placer(rowsAtMost(removed, added) * RowPlacer::rowBytes);
    walkRows(removed, added, [&](int32_t i, int32_t j) {
        if (i >= 0 && j >= 0 && !removed[static_cast<size_t>(i)])
            rows->add(placer.row(head.get(i), working.get(j), DiffLine::KIND_SAME, DiffLine::KIND_SAME));
        else if (i >= 0 && j >= 0)
            rows->add(placer.row(head.get(i), working.get(j), DiffLine::KIND_REMOVED, DiffLine::KIND_ADDED));
        else if (i >= 0)
            rows->add(placer.row(head.get(i), String::empty(), DiffLine::KIND_REMOVED, DiffLine::KIND_NONE));
        else
            rows->add(placer.row(String::empty(), working.get(j), DiffLine::KIND_NONE, DiffLine::KIND_ADDED));
    });
    return rows;
}

// The rows of two texts: each line's string is made as its row is, and an unchanged row shows
// one string on both sides.
Ref<LineDiff::Rows> rowsOfTexts(const TextLines& headText, const TextLines& workingText,
                                const std::vector<char>& removed, const std::vector<char>& added) {
    const std::vector<LineRef>& head = headText.lines;
    const std::vector<LineRef>& working = workingText.lines;
    const bool headAscii = headText.ascii, workingAscii = workingText.ascii;
    size_t bytes = head.size() * RowPlacer::rowBytes;
    for (const LineRef& line : head) bytes += RowPlacer::textBytes(line.length);
    for (size_t j = 0; j < working.size(); j++)
        if (added[j]) bytes += RowPlacer::rowBytes + RowPlacer::textBytes(working[j].length);
    auto rows = make<LineDiff::Rows>();
    RowPlacer placer(bytes);
    walkRows(removed, added, [&](int32_t i, int32_t j) {
        if (i >= 0 && j >= 0 && !removed[static_cast<size_t>(i)]) {
            // One count more for the second side, and nothing else to count up and down.
            Ref<String> left = placer.text(head[static_cast<size_t>(i)], headAscii), right = left;
            rows->add(placer.row(std::move(left), std::move(right), DiffLine::KIND_SAME, DiffLine::KIND_SAME));
        } else if (i >= 0 && j >= 0) {
            rows->add(placer.row(placer.text(head[static_cast<size_t>(i)], headAscii),
                                 placer.text(working[static_cast<size_t>(j)], workingAscii), DiffLine::KIND_REMOVED,
                                 DiffLine::KIND_ADDED));
        } else if (i >= 0) {
            rows->add(placer.row(placer.text(head[static_cast<size_t>(i)], headAscii), String::empty(), DiffLine::KIND_REMOVED,
                                 DiffLine::KIND_NONE));
        } else {
            rows->add(placer.row(String::empty(), placer.text(working[static_cast<size_t>(j)], workingAscii), DiffLine::KIND_NONE,
                                 DiffLine::KIND_ADDED));
        }
    });
    return rows;
}

// The marks of the alignment computeRowsLines picks for sides of these sizes, over the
// numbers of both sides' lines.
void alignNumbers(const LineNumbering& numbers, int32_t costLimit, std::vector<char>& removed, std::vector<char>& added) {
    const int32_t n = static_cast<int32_t>(numbers.a.size()), m = static_cast<int32_t>(numbers.b.size());
    if (costLimit <= 0 && LineDiff::usesTable(n, m))
        tableMarks(numbers.a.data(), n, numbers.b.data(), m, removed, added);
    else
        alignIds(numbers.a.data(), n, numbers.b.data(), m, numbers.distinct(),
                 costLimit > 0 ? costLimit : LineDiff::costLimitFor(n, m), removed, added);
}

// The marks for two line lists.
void alignLines(const std::vector<LineRef>& head, const std::vector<LineRef>& working, int32_t costLimit,
                std::vector<char>& removed, std::vector<char>& added) {
    LineNumbering numbers(head, working.size());
    numbers.numberLines(working);
    alignNumbers(numbers, costLimit, removed, added);
}

}  // namespace

Ref<LineDiff::Lines> LineDiff::splitLines(const Ref<String>& text) {
    VX_FRAME();
    auto lines = make<Lines>();
    if (String::isNullOrEmpty(text)) return lines;
    // LF and CR are single bytes in UTF-8 and never part of another character.
    for (const LineRef& line : linesOfText(text->view()).lines)
        lines->add(line.length ? String::fromUtf8(line.bytes, line.length) : String::empty());
    return lines;
}

Ref<LineDiff::Rows> LineDiff::computeRows(const Ref<String>& headText, const Ref<String>& workingText) {
    VX_FRAME();
    auto bytesOf = [](const Ref<String>& text) { return text ? text->view() : std::string_view(); };
    const std::string_view headBytes = bytesOf(headText);
    const TextLines head = linesOfText(headBytes);
    LineNumbering numbers(head.lines, 0);
    const TextLines working = numbers.numberText(bytesOf(workingText), headBytes.data() + headBytes.size());
    std::vector<char> removed, added;
    alignNumbers(numbers, 0, removed, added);
    return rowsOfTexts(head, working, removed, added);
}

bool LineDiff::usesTable(int32_t headCount, int32_t workingCount) {
    return headCount <= TABLE_MAX_LINES && workingCount <= TABLE_MAX_LINES &&
           int64_t(headCount) * workingCount <= TABLE_MAX_CELLS;
}

Ref<LineDiff::Rows> LineDiff::computeRowsLines(const Lines& headLines, const Lines& workingLines) {
    VX_FRAME();
    std::vector<char> removed, added;
    alignLines(linesOfList(headLines), linesOfList(workingLines), 0, removed, added);
    return rowsOfLists(headLines, workingLines, removed, added);
}

Ref<LineDiff::Rows> LineDiff::linearRows(const Lines& headLines, const Lines& workingLines, int32_t costLimit) {
    VX_FRAME();
    std::vector<char> removed, added;
    alignLines(linesOfList(headLines), linesOfList(workingLines), std::max(costLimit, 1), removed, added);
    return rowsOfLists(headLines, workingLines, removed, added);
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

}  // namespace RiDir
