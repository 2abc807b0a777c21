/*
 * Computes SHA-256 in a streaming way: update gathers input into 64-byte blocks and passes them to
 * a compression function, and finish pads the rest and writes the state out as the digest. The
 * compression function is picked when the object is built, either the portable rounds or those
 * using the processor's SHA instructions. Both take and leave the state as eight words in the
 * order A to H, so the buffering code does not care which one runs.
 */
#include "foundation/util/Sha256.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define VX_SHA256_X86 1
#endif

namespace Vx::Util {

namespace {

// Entry i belongs to round i. The portable code reads the entries singly, compressSha four at a
// time, so both the order and the contiguous layout matter.
constexpr uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t initialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must lie in 1 to 31, since a shift by 32 is undefined; the calls here use 2 to 25.
inline uint32_t rotr(uint32_t x, int n) noexcept { return (x >> n) | (x << (32 - n)); }

// Built byte by byte, so neither the alignment of p nor the byte order of the host matters: 80 00
// 00 01 reads as 0x80000001.
inline uint32_t bigEndianAt(const uint8_t* p) noexcept {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

void compressPortable(uint32_t* state, const uint8_t* blocks, size_t count) noexcept {
    for (; count > 0; count--, blocks += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; i++) w[i] = bigEndianAt(blocks + 4 * i);
        // Extends the 16 message words to 64; w[16], for example, comes from w[0], w[1], w[9] and
        // w[14]. The unsigned sums wrap modulo 2^32, as the algorithm requires.
        for (int i = 16; i < 64; i++) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; i++) {
            uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + roundConstants[i] + w[i];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The order of these assignments matters: each variable takes its neighbour's old
            // value before that neighbour is overwritten, and e needs the old d.
            h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        // The block's result is added to the state it started from, and the sum is the starting
        // state of the next block.
        state[0] += a, state[1] += b, state[2] += c, state[3] += d;
        state[4] += e, state[5] += f, state[6] += g, state[7] += h;
    }
}

#ifdef VX_SHA256_X86
// The rounds with the processor's SHA instructions: the state as the two registers ABEF and
// CDGH, four rounds per pair of sha256rnds2, the message schedule by sha256msg1 and msg2.
[[gnu::target("sha,sse4.1")]] void compressSha(uint32_t* state, const uint8_t* blocks, size_t count) noexcept {
    // Reverses the bytes inside each 32-bit lane, as bigEndianAt does for one word; the lowest
    // lane picks bytes 3, 2, 1, 0.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));        // A B C D (low to high: A..D)
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));  // E F G H
    tmp = _mm_shuffle_epi32(tmp, 0xB1);                                           // C D A B
    state1 = _mm_shuffle_epi32(state1, 0x1B);                                     // H G F E
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);                             // A B E F
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);                                  // C D G H
    const auto* k = reinterpret_cast<const __m128i*>(roundConstants);
    for (; count > 0; count--, blocks += 64) {
        // Kept for the addition after the 64 rounds, because the rounds overwrite both registers.
        const __m128i save0 = state0, save1 = state1;
        __m128i m[4];
        for (int i = 0; i < 4; i++)
            m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteSwap);
        // Sixteen passes of four rounds. m is a ring of the last 16 schedule words; the first four
        // passes use the message words as loaded, later ones replace the oldest entry.
        for (int i = 0; i < 16; i++) {
            __m128i& cur = m[i & 3];
            if (i >= 4) {
                // w[4i..4i+3] from the four words before: msg1 on the oldest two, the word
                // seven back added, msg2 with the newest.
                __m128i& oldest = m[i & 3];
                __m128i& newest = m[(i + 3) & 3];
                __m128i seven = _mm_alignr_epi8(newest, m[(i + 2) & 3], 4);
                // In pass 4, m[0] holds w[0..3], seven is w[9..12] and newest is w[12..15]; the
                // result w[16..19] goes into m[0]. As cur refers to that same entry, the rounds
                // below use the new words.
                oldest = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(oldest, m[(i + 1) & 3]), seven), newest);
            }
            __m128i msg = _mm_add_epi32(cur, _mm_loadu_si128(k + i));
            // Each instruction does two rounds with the low two words of msg, so the shuffle
            // brings the high two down for the second. The first leaves the new ABEF in state1
            // while the old ABEF serves as CDGH; the second swaps the roles back, so the names
            // hold again after four rounds.
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            state0 = _mm_sha256rnds2_epu32(state0, state1, _mm_shuffle_epi32(msg, 0x0E));
        }
        state0 = _mm_add_epi32(state0, save0);
        state1 = _mm_add_epi32(state1, save1);
    }
    // Undoes the register arrangement made at the start, so that the state in memory is A to H
    // again.
    tmp = _mm_shuffle_epi32(state0, 0x1B);                     // F E B A
    state1 = _mm_shuffle_epi32(state1, 0xB1);                  // D C H G
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);               // D C B A
    state1 = _mm_alignr_epi8(state1, tmp, 8);                  // H G F E
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}
#endif

Sha256::Compress bestCompress() noexcept {
#ifdef VX_SHA256_X86
    // The SHA extensions (leaf 7, EBX bit 29) and SSE4.1 (leaf 1, ECX bit 19, which implies the
    // SSSE3 byte shuffle), asked of the processor itself, as every compiler can.
    static const bool hasSha = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        // The call answers 0 when the processor lacks the leaf, which then counts as having no SHA
        // support.
        if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 19))) return false;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        return (b & (1u << 29)) != 0;
    }();
    if (hasSha) return compressSha;
#endif
    return compressPortable;
}

}  // namespace

Sha256::Sha256() noexcept : Sha256(bestCompress()) {}

// pending_ needs no initial value, since pendingCount_ says how much of it is valid.
Sha256::Sha256(Compress compress) noexcept : compress_(compress) { std::memcpy(state_, initialState, sizeof state_); }

void Sha256::update(const uint8_t* bytes, size_t count) noexcept {
    // Returns before bytes is touched, so a null pointer is fine with a count of 0.
    if (count == 0) return;
    total_ += count;
    // Bytes left from earlier calls go first, to keep the stream in order. With 10 pending and 100
    // new bytes, 54 fill the block, it is compressed, and 46 stay pending.
    if (pendingCount_ > 0) {
        size_t take = count < 64 - pendingCount_ ? count : 64 - pendingCount_;
        std::memcpy(pending_ + pendingCount_, bytes, take);
        pendingCount_ += take, bytes += take, count -= take;
        if (pendingCount_ < 64) return;
        compress_(state_, pending_, 1);
        pendingCount_ = 0;
    }
    if (count >= 64) {
        // Whole blocks are compressed straight from the caller's memory, without a copy through
        // pending_.
        compress_(state_, bytes, count / 64);
        bytes += count / 64 * 64;
        count %= 64;
    }
    std::memcpy(pending_, bytes, count);
    // Always below 64 between calls; finish relies on this for its padding.
    pendingCount_ = count;
}

void Sha256::finish(uint8_t (&digest)[digestSize]) noexcept {
    // Taken before the update below, which adds the padding to total_.
    const uint64_t bits = total_ * 8;
    uint8_t tail[72] = {0x80};
    // Pads so that the 8 length bytes end a block: 3 pending bytes give 53, and 3 + 53 + 8 = 64;
    // 60 pending give 60, and 60 + 60 + 8 = 128. The extreme cases are 55 pending, which gives 1,
    // just the 0x80 byte, and 56 pending, which gives 64 and fills tail's 72 bytes.
    size_t padding = (pendingCount_ < 56 ? 56 : 120) - pendingCount_;
    for (int i = 0; i < 8; i++) tail[padding + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    // Ends exactly on a block boundary, so nothing stays pending and state_ is final.
    update(tail, padding + 8);
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 4; j++) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
}

void Sha256::of(const uint8_t* bytes, size_t count, uint8_t (&digest)[digestSize]) noexcept {
    Sha256 hash;
    hash.update(bytes, count);
    hash.finish(digest);
}

void Sha256::portableOf(const uint8_t* bytes, size_t count, uint8_t (&digest)[digestSize]) noexcept {
    // Names the compression function itself and so bypasses the processor check.
    Sha256 hash(compressPortable);
    hash.update(bytes, count);
    hash.finish(digest);
}

}  // namespace Vx::Util
