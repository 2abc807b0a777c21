#include "foundation/lang/String.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
#endif

#include "foundation/collections/List.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/IndexOutOfBoundsException.h"
#include "foundation/lang/StringBuilder.h"

namespace Vx::Lang {

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Units that one decoded value takes.
uint32_t unitsOf(uint32_t value) { return value >= 0x10000 ? 2 : 1; }

// Polynomial hashes modulo the prime 2^61 - 1, for searches that roll a hash along the text:
// a place is compared in full only when its window's hash is the needle's, so a search takes
// time linear in the text however much of the needle each place matches. The base is drawn
// once per process, so no text can be made to collide on purpose; a chance collision (about
// one in 2^61 windows) costs one comparison and never a wrong answer.
namespace RollingHash {

constexpr uint64_t prime = (uint64_t{1} << 61) - 1;

uint64_t multiply(uint64_t a, uint64_t b) noexcept {
    unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    uint64_t folded = static_cast<uint64_t>(product & prime) + static_cast<uint64_t>(product >> 61);
    return folded >= prime ? folded - prime : folded;
}

uint64_t add(uint64_t a, uint64_t b) noexcept {
    uint64_t sum = a + b;
    return sum >= prime ? sum - prime : sum;
}

uint64_t subtract(uint64_t a, uint64_t b) noexcept { return a >= b ? a - b : a + prime - b; }

// Above every unit value and below the prime.
uint64_t base() noexcept {
    static const uint64_t drawn = [] {
        uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        try {
            std::random_device device;
            seed ^= (static_cast<uint64_t>(device()) << 32) ^ device();
        } catch (...) {
            // The clock alone, where the system offers no random source.
        }
        // splitmix64's finalizer spreads the seed over all bits.
        seed += 0x9E3779B97F4A7C15ULL;
        seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9ULL;
        seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBULL;
        seed ^= seed >> 31;
        return (uint64_t{1} << 32) + seed % (prime - (uint64_t{1} << 32));
    }();
    return drawn;
}

// The last place of a non-empty needle in the text, or npos. A short needle is compared at
// every place, which costs no more than its length each; for a longer one a window's hash is
// sum text[p + i] * base^i, so that stepping back one place is one multiplication (the part of
// the byte that leaves the window is looked up).
size_t lastPlace(std::string_view text, std::string_view needle) noexcept {
    size_t n = text.size(), m = needle.size();
    if (m <= 32) return text.rfind(needle);
    if (m > n) return std::string_view::npos;
    auto at = [](std::string_view bytes, size_t i) { return static_cast<unsigned char>(bytes[i]); };
    uint64_t b = base();
    uint64_t target = 0, window = 0, top = 1;
    for (size_t i = m; i-- > 0;) {
        target = add(multiply(target, b), at(needle, i));
        window = add(multiply(window, b), at(text, n - m + i));
    }
    for (size_t i = 1; i < m; i++) top = multiply(top, b);
    uint64_t leaving[256];
    for (unsigned c = 0; c < 256; c++) leaving[c] = multiply(c, top);
    for (size_t p = n - m;; p--) {
        if (window == target && std::memcmp(text.data() + p, needle.data(), m) == 0) return p;
        if (p == 0) return std::string_view::npos;
        window = add(at(text, p - 1), multiply(b, subtract(window, leaving[at(text, p + m - 1)])));
    }
}

}  // namespace RollingHash

std::mutex& printLock() {
    static std::mutex m;
    return m;
}

// Stores one decoded value as its UTF-16 units (a surrogate pair above U+FFFF).
inline void storeUnits(uint16_t* out, uint32_t& u, uint32_t value) {
    if (value >= 0x10000) {
        out[u++] = static_cast<uint16_t>(0xD7C0 + (value >> 10));
        out[u++] = static_cast<uint16_t>(0xDC00 + (value & 0x3FF));
    } else {
        out[u++] = static_cast<uint16_t>(value);
    }
}

}  // namespace

uint32_t Utf8::decode(const unsigned char* p, uint32_t remaining, uint32_t& value) noexcept {
    unsigned char b = p[0];
    if (b < 0x80) {
        value = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        if (remaining >= 2 && isContinuation(p[1])) {
            value = (uint32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
            return 2;
        }
    } else if (b >= 0xE0 && b <= 0xEF) {
        if (remaining >= 3 && isContinuation(p[1]) && isContinuation(p[2])) {
            uint32_t v = (uint32_t(b & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                value = v;
                return 3;
            }
        }
    } else if (b >= 0xF0 && b <= 0xF4) {
        if (remaining >= 4 && isContinuation(p[1]) && isContinuation(p[2]) && isContinuation(p[3])) {
            uint32_t v = (uint32_t(b & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) |
                         (uint32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            if (v >= 0x10000 && v <= 0x10FFFF) {
                value = v;
                return 4;
            }
        }
    }
    value = 0xFFFD;
    return 1;
}

int Utf8::encode(uint32_t v, char out[4]) noexcept {
    if (v >= 0x110000) v = 0xFFFD;
    if (v < 0x80) {
        out[0] = char(v);
        return 1;
    }
    if (v < 0x800) {
        out[0] = char(0xC0 | (v >> 6));
        out[1] = char(0x80 | (v & 0x3F));
        return 2;
    }
    if (v < 0x10000) {
        out[0] = char(0xE0 | (v >> 12));
        out[1] = char(0x80 | ((v >> 6) & 0x3F));
        out[2] = char(0x80 | (v & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (v >> 18));
    out[1] = char(0x80 | ((v >> 12) & 0x3F));
    out[2] = char(0x80 | ((v >> 6) & 0x3F));
    out[3] = char(0x80 | (v & 0x3F));
    return 4;
}

namespace {

// The string hash: the bytes before the first NUL, each as a signed char shifted left by 5i
// mod 32 (i its position), added with wraparound.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// The shifts repeat every 32 bytes and shifting distributes over wrapping addition, so the
// bytes of each of the 32 positions are summed first (16-bit lanes, four registers of eight)
// and each sum is shifted once at the end. A lane holds at most 256 bytes (|sum| <= 32768):
// the sums are folded into the hash after every 256 whole blocks, and the end of the text adds
// one byte to each lane at most.
constexpr uint32_t BLOCKS_PER_FOLD = 256;

// The folding multiplies each lane by its power of two with pmaddwd, whose 16-bit factors reach
// 2^14: `low` holds 2^s for shifts 0-14, `high` 2^(s-16) for shifts 16-30 (their products are
// moved up 16 bits after). Shifts 15 and 31 (positions 3 and 19) are added one by one.
struct HashFactors {
    alignas(16) int16_t low[32];
    alignas(16) int16_t high[32];
};

constexpr HashFactors makeHashFactors() {
    HashFactors f{};
    for (int j = 0; j < 32; j++) {
        int s = (5 * j) & 31;
        f.low[j] = s < 15 ? static_cast<int16_t>(1 << s) : int16_t(0);
        f.high[j] = s >= 16 && s < 31 ? static_cast<int16_t>(1 << (s - 16)) : int16_t(0);
    }
    return f;
}

constexpr HashFactors hashFactors = makeHashFactors();

// Adds 16 bytes, sign-extended, to the lane sums of their positions.
inline void addBytes(__m128i& first, __m128i& second, __m128i bytes) noexcept {
    __m128i sign = _mm_cmpgt_epi8(_mm_setzero_si128(), bytes);
    first = _mm_add_epi16(first, _mm_unpacklo_epi8(bytes, sign));
    second = _mm_add_epi16(second, _mm_unpackhi_epi8(bytes, sign));
}

inline __m128i factors(const int16_t* at) noexcept { return _mm_load_si128(reinterpret_cast<const __m128i*>(at)); }

// The sum of the four 32-bit lanes of v.
inline uint32_t sumOf(__m128i v) noexcept {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// Lane 3 of the first register (position 3, shift 15), shifted.
inline uint32_t shifted15(__m128i first) noexcept {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(_mm_extract_epi16(first, 3)))) << 15;
}

// The sum of every lane of positions 0-15 shifted by the shift of its position.
inline uint32_t foldFirstHalf(__m128i first, __m128i second) noexcept {
    __m128i low = _mm_add_epi32(_mm_madd_epi16(first, factors(hashFactors.low)), _mm_madd_epi16(second, factors(hashFactors.low + 8)));
    __m128i high = _mm_add_epi32(_mm_madd_epi16(first, factors(hashFactors.high)), _mm_madd_epi16(second, factors(hashFactors.high + 8)));
    return sumOf(_mm_add_epi32(low, _mm_slli_epi32(high, 16))) + shifted15(first);
}

// The same for all 32 positions.
inline uint32_t foldLanes(__m128i first, __m128i second, __m128i third, __m128i fourth) noexcept {
    __m128i low = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(first, factors(hashFactors.low)), _mm_madd_epi16(second, factors(hashFactors.low + 8))),
                                _mm_add_epi32(_mm_madd_epi16(third, factors(hashFactors.low + 16)), _mm_madd_epi16(fourth, factors(hashFactors.low + 24))));
    __m128i high = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(first, factors(hashFactors.high)), _mm_madd_epi16(second, factors(hashFactors.high + 8))),
                                 _mm_add_epi32(_mm_madd_epi16(third, factors(hashFactors.high + 16)), _mm_madd_epi16(fourth, factors(hashFactors.high + 24))));
    // Position 19 has shift 31: only the lowest bit of its sum stays.
    return sumOf(_mm_add_epi32(low, _mm_slli_epi32(high, 16))) + shifted15(first) +
           (static_cast<uint32_t>(_mm_extract_epi16(third, 3)) << 31);
}

inline uint64_t load64(const char* p) noexcept {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint64_t load32(const char* p) noexcept {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The `count` (1 to 16) bytes at p, which end a text that has `before` bytes ahead of p,
// zero-padded to 16; read without touching a byte outside the text.
inline __m128i loadEnd(const char* p, uint32_t count, uint32_t before) noexcept {
    if (count == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const char* end = p + count;
    uint64_t first, second = 0;
    if (count >= 8) {
        first = load64(p);
        if (count > 8) second = load64(end - 8) >> (8 * (16 - count));
    } else if (before + count >= 8) {
        first = load64(end - 8) >> (8 * (8 - count));
    } else if (count >= 4) {
        // Two loads that overlap; the bytes they share are the same in both.
        first = load32(p) | load32(end - 4) << (8 * (count - 4));
    } else {
        first = uint64_t(static_cast<unsigned char>(p[0])) |
                uint64_t(static_cast<unsigned char>(p[count / 2])) << (8 * (count / 2)) |
                uint64_t(static_cast<unsigned char>(end[-1])) << (8 * (count - 1));
    }
    return _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<int64_t>(first)), _mm_cvtsi64_si128(static_cast<int64_t>(second)));
}

// Clears the bytes of x from its first NUL on; true when it held one. (The zero padding of a
// last, short piece reads as NULs too: they stop nothing but the end.)
inline bool cutAtNul(__m128i& x) noexcept {
    uint32_t nuls = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())));
    if (!nuls) return false;
    const __m128i positions = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    x = _mm_and_si128(x, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(std::countr_zero(nuls))), positions));
    return true;
}

int32_t hashText(const char* bytes, uint32_t n) noexcept {
    if (n == 0) return 0;
    const __m128i zero = _mm_setzero_si128();
    __m128i first = zero, second = zero;
    if (n <= 16) {
        // Short texts (many keys, words and lines) need only the first half of the lanes.
        __m128i x = loadEnd(bytes, n, 0);
        cutAtNul(x);
        addBytes(first, second, x);
        return static_cast<int32_t>(foldFirstHalf(first, second));
    }
    __m128i third = zero, fourth = zero;
    uint32_t h = 0;
    uint32_t at = 0;
    uint32_t blocks = 0;
    while (n - at >= 32) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 16));
        // A block with a NUL is left to the steps below, which stop at it.
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, zero), _mm_cmpeq_epi8(y, zero)))) break;
        addBytes(first, second, x);
        addBytes(third, fourth, y);
        at += 32;
        if (++blocks == BLOCKS_PER_FOLD) {
            h += foldLanes(first, second, third, fourth);
            first = second = third = fourth = zero;
            blocks = 0;
        }
    }
    // The rest of the text (under 32 bytes), or the block that holds a NUL: its two halves.
    if (at < n) {
        uint32_t count = n - at < 16 ? n - at : 16;
        __m128i x = loadEnd(bytes + at, count, at);
        bool stop = cutAtNul(x);
        addBytes(first, second, x);
        at += count;
        if (!stop && at < n) {
            count = n - at < 16 ? n - at : 16;
            x = loadEnd(bytes + at, count, at);
            cutAtNul(x);
            addBytes(third, fourth, x);
        }
    }
    return static_cast<int32_t>(h + foldLanes(first, second, third, fourth));
}

#else

int32_t hashText(const char* bytes, uint32_t n) noexcept {
    if (const void* nul = std::memchr(bytes, 0, n)) n = static_cast<uint32_t>(static_cast<const char*>(nul) - bytes);
    uint32_t h = 0;
    uint32_t s = 0;
    for (uint32_t i = 0; i < n; i++) {
        h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(bytes[i]))) << s;
        s = (s + 5) & 31;
    }
    return static_cast<int32_t>(h);
}

#endif

}  // namespace

int32_t String::hashBytes(const char* bytes, uint32_t length) noexcept {
    return hashText(bytes, length);
}

String::String(const char* bytes, uint32_t byteLength, bool constant) noexcept
    : bytes_(bytes), byteLength_(byteLength), constant_(constant) {
    measure();
}

String::String(const char* bytes, uint32_t byteLength, uint32_t textLength, uint32_t unitLength) noexcept
    : bytes_(bytes),
      byteLength_(byteLength),
      textLength_(textLength),
      unitLength_(unitLength),
      hash_(hashText(bytes, textLength)),
      constant_(false) {}

String::String(const char* bytes, uint32_t byteLength, uint32_t textLength, uint32_t unitLength, int32_t hash) noexcept
    : bytes_(bytes),
      byteLength_(byteLength),
      textLength_(textLength),
      unitLength_(unitLength),
      hash_(hash),
      constant_(false) {}

String::~String() {
    const UnitIndex* index = index_.load(std::memory_order_acquire);
    if (index) {
        delete[] index->units;
        delete[] index->checkpoints;
        delete index;
    }
}

void String::measure() noexcept {
    const void* nul = std::memchr(bytes_, 0, byteLength_);
    textLength_ = nul ? static_cast<uint32_t>(static_cast<const char*>(nul) - bytes_) : byteLength_;
    hash_ = hashText(bytes_, textLength_);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_);
    uint32_t units = 0;
    uint32_t i = 0;
    while (i < byteLength_) {
        // Runs of ASCII go eight bytes at a time.
        if (i + 8 <= byteLength_) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                units += 8;
                i += 8;
                continue;
            }
        }
        if (p[i] < 0x80) {
            units++;
            i++;
            continue;
        }
        uint32_t value;
        i += Utf8::decode(p + i, byteLength_ - i, value);
        units += unitsOf(value);
    }
    unitLength_ = units;
}

// Strings live in malloc'd blocks (record, then the bytes), so that a block built elsewhere
// can become a string without a copy (adoptBlock).
void* String::allocateRecord(size_t bytes) {
    void* memory = std::malloc(bytes);
    if (!memory) Failures::outOfMemory();
    return memory;
}

Ref<String> String::adoptBlock(void* block, uint32_t byteLength) {
    char* bytes = static_cast<char*>(block) + sizeof(String);
    const void* nul = byteLength ? std::memchr(bytes, 0, byteLength) : nullptr;
    uint32_t text = nul ? static_cast<uint32_t>(static_cast<const char*>(nul) - bytes) : byteLength;
    std::memset(bytes + text, 0, byteLength - text + 1);
    return Ref<String>(new (block) String(bytes, byteLength, false));
}

Ref<String> String::adoptMeasuredBlock(void* block, uint32_t byteLength, uint32_t textLength, uint32_t unitLength) {
    char* bytes = static_cast<char*>(block) + sizeof(String);
    bytes[byteLength] = 0;
    return Ref<String>(new (block) String(bytes, byteLength, textLength, unitLength));
}

String* String::build(void* memory, const uint8_t* data, uint32_t n) noexcept {
    char* inline_ = static_cast<char*>(memory) + sizeof(String);
    const void* nul = n ? std::memchr(data, 0, n) : nullptr;
    uint32_t text = nul ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - data) : n;
    if (text) std::memcpy(inline_, data, text);
    std::memset(inline_ + text, 0, n - text + 1);
    return new (memory) String(inline_, n, false);
}

Ref<String> String::place(Block* block, void* memory, const char* bytes, uint32_t n) {
    String* string = build(memory, reinterpret_cast<const uint8_t*>(bytes), n);
    string->blockOffset_ = static_cast<uint32_t>(static_cast<char*>(memory) - reinterpret_cast<char*>(block));
    return Ref<String>(string);
}

Ref<String> String::placeMeasured(Block* block, void* memory, const char* bytes, uint32_t byteLength,
                                  uint32_t textLength, uint32_t unitLength, int32_t hash) {
    char* inline_ = static_cast<char*>(memory) + sizeof(String);
    if (textLength) std::memcpy(inline_, bytes, textLength);
    if (textLength == byteLength) inline_[byteLength] = 0;
    else std::memset(inline_ + textLength, 0, byteLength - textLength + 1);
    String* string = new (memory) String(inline_, byteLength, textLength, unitLength, hash);
    string->blockOffset_ = static_cast<uint32_t>(static_cast<char*>(memory) - reinterpret_cast<char*>(block));
    return Ref<String>(string);
}

void String::operator delete(String* p, std::destroying_delete_t) noexcept {
    uint32_t offset = p->blockOffset_;
    p->~String();
    if (offset == 0) {
        std::free(p);
        return;
    }
    Block* block = reinterpret_cast<Block*>(reinterpret_cast<char*>(p) - offset);
    block->release(block);
}

Ref<String> String::fromUtf8(const char* bytes, uint32_t byteLength) {
    return fromByteRange(reinterpret_cast<const uint8_t*>(bytes), byteLength);
}

Ref<String> String::constant(const char* bytes, uint32_t byteLength) {
    void* memory = allocateRecord(sizeof(String));
    return Ref<String>(new (memory) String(bytes, byteLength, true));
}

const Ref<String>& String::empty() { return VX_STR(""); }

namespace {

// The encodings that fromBytes and toBytes know.
enum class TextEncoding { Utf8, Latin1 };

TextEncoding encodingNamed(const Ref<String>& name) {
    if (!name) return TextEncoding::Utf8;
    Ref<String> lower = name->toLowerCase();
    if (lower->view() == "utf-8") return TextEncoding::Utf8;
    if (lower->view() == "iso-8859-1") return TextEncoding::Latin1;
    VX_RAISE(make<Exception>(String::concat({VX_STR("Unsupported encoding: ").get(), name.get()})));
}

}  // namespace

Ref<String> String::fromBytes(const Array<uint8_t>& bytes, const Ref<String>& encoding) {
    VX_FRAME();
    if (encodingNamed(encoding) == TextEncoding::Utf8) return fromByteRange(bytes.data(), bytes.length());
    std::string text;
    text.reserve(bytes.length());
    for (uint8_t b : bytes) {
        char out[4];
        text.append(out, static_cast<size_t>(Utf8::encode(b, out)));
    }
    if (text.size() > UINT32_MAX) Failures::outOfMemory();
    return fromUtf8(text.data(), static_cast<uint32_t>(text.size()));
}

Ref<String> String::fromByteRange(const uint8_t* data, uint32_t n) {
    return Ref<String>(build(allocateRecord(sizeof(String) + n + 1), data, n));
}

Ref<String> String::concat(std::initializer_list<const String*> parts) {
    uint64_t total = 0;
    // The units of the joined texts are those of the parts when no text after the first begins
    // with a continuation byte, which could complete a sequence the text before it left open;
    // then the parts' counts add up (a long line with one character typed into it is not
    // decoded again), else the joined text is measured whole.
    uint64_t text = 0;
    uint64_t units = 0;
    bool added = true;
    for (const String* p : parts) {
        if (!p) continue;
        total += p->byteLength_;
        if (p->textLength_ > 0 && text > 0 && (static_cast<unsigned char>(p->bytes_[0]) & 0xC0) == 0x80) added = false;
        text += p->textLength_;
        units += p->unitLength_ - (p->byteLength_ - p->textLength_);
    }
    if (total > UINT32_MAX) Failures::outOfMemory();
    void* memory = allocateRecord(sizeof(String) + total + 1);
    char* out = static_cast<char*>(memory) + sizeof(String);
    char* w = out;
    // The texts up to their first NUL one after another, then NUL up to the summed length.
    for (const String* p : parts) {
        if (!p) continue;
        std::memcpy(w, p->bytes_, p->textLength_);
        w += p->textLength_;
    }
    std::memset(w, 0, static_cast<size_t>(out + total + 1 - w));
    // Every NUL after the texts is a unit of its own.
    if (added)
        return Ref<String>(new (memory) String(out, static_cast<uint32_t>(total), static_cast<uint32_t>(text),
                                               static_cast<uint32_t>(units + (total - text))));
    return Ref<String>(new (memory) String(out, static_cast<uint32_t>(total), false));
}

Ref<String> operator+(const Ref<String>& left, const Ref<String>& right) {
    if (!left) Failures::nullReference("left", &String::vxStaticClass());
    if (!right) Failures::nullReference("right", &String::vxStaticClass());
    return String::concat({left.get(), right.get()});
}

Ref<String> operator+(const Ref<String>& left, const char* right) {
    return left + String::fromUtf8(right, static_cast<uint32_t>(std::strlen(right)));
}

Ref<String> operator+(const char* left, const Ref<String>& right) {
    return String::fromUtf8(left, static_cast<uint32_t>(std::strlen(left))) + right;
}

bool String::equals(const Object* other) const {
    if (!other) return false;
    if (other == this) return true;
    if (&other->classRecord() != &vxStaticClass()) return false;
    const auto* s = static_cast<const String*>(other);
    return s->hash_ == hash_ && s->textLength_ == textLength_ &&
           std::memcmp(s->bytes_, bytes_, textLength_) == 0;
}

void String::decodeUnits(uint16_t* out) const noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_);
    uint32_t u = 0;
    for (uint32_t i = 0; i < byteLength_;) {
        uint32_t value;
        i += Utf8::decode(p + i, byteLength_ - i, value);
        storeUnits(out, u, value);
    }
}

uint16_t String::decodeUnitAt(uint32_t index) const noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_);
    uint32_t u = 0;
    for (uint32_t i = 0; i < byteLength_;) {
        uint32_t value;
        i += Utf8::decode(p + i, byteLength_ - i, value);
        if (value >= 0x10000) {
            if (u == index) return static_cast<uint16_t>(0xD7C0 + (value >> 10));
            if (u + 1 == index) return static_cast<uint16_t>(0xDC00 + (value & 0x3FF));
            u += 2;
        } else {
            if (u == index) return static_cast<uint16_t>(value);
            u++;
        }
    }
    return 0;
}

const String::UnitIndex* String::buildUnitIndex() const noexcept {
    auto* index = new (std::nothrow) UnitIndex;
    if (!index) return nullptr;
    index->units = new (std::nothrow) uint16_t[unitLength_ ? unitLength_ : 1];
    index->checkpointCount = unitLength_ / checkpointStep + 1;
    index->checkpoints = new (std::nothrow) Checkpoint[index->checkpointCount];
    if (!index->units || !index->checkpoints) {
        delete[] index->units;
        delete[] index->checkpoints;
        delete index;
        return nullptr;
    }
    // One pass: the units, and checkpoint k at the first character that starts at unit 64k
    // or later.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_);
    uint16_t* units = index->units;
    uint32_t u = 0;
    uint32_t i = 0;
    uint32_t next = 0;
    while (i < byteLength_) {
        if (u >= next * checkpointStep && next < index->checkpointCount) index->checkpoints[next++] = {u, i};
        if (p[i] < 0x80) {
            units[u++] = p[i++];
            continue;
        }
        uint32_t value;
        i += Utf8::decode(p + i, byteLength_ - i, value);
        storeUnits(units, u, value);
    }
    while (next < index->checkpointCount) index->checkpoints[next++] = {u, byteLength_};
    const UnitIndex* expected = nullptr;
    if (!index_.compare_exchange_strong(expected, index, std::memory_order_acq_rel)) {
        // Another thread built it first.
        delete[] index->units;
        delete[] index->checkpoints;
        delete index;
        return expected;
    }
    return index;
}

bool String::unitToByte(uint32_t unit, uint32_t& byte) const {
    if (isBytePath()) {
        byte = unit < byteLength_ ? unit : byteLength_;
        return true;
    }
    if (unit >= unitLength_) {
        byte = byteLength_;
        return unit == unitLength_;
    }
    uint32_t u = 0;
    uint32_t i = 0;
    if (const UnitIndex* index = unitIndex()) {
        uint32_t k = unit / checkpointStep;
        if (index->checkpoints[k].unit > unit) k--;
        u = index->checkpoints[k].unit;
        i = index->checkpoints[k].byte;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_);
    while (u < unit && i < byteLength_) {
        uint32_t value;
        i += Utf8::decode(p + i, byteLength_ - i, value);
        u += unitsOf(value);
    }
    byte = i;
    return u == unit;
}

uint32_t String::byteToUnit(uint32_t byte) const {
    if (isBytePath()) return byte < byteLength_ ? byte : byteLength_;
    if (byte >= byteLength_) return unitLength_;
    uint32_t u = 0;
    uint32_t i = 0;
    if (const UnitIndex* index = unitIndex()) {
        // The last checkpoint at or before the byte.
        uint32_t lo = 0;
        uint32_t hi = index->checkpointCount;
        while (hi - lo > 1) {
            uint32_t mid = (lo + hi) / 2;
            if (index->checkpoints[mid].byte <= byte)
                lo = mid;
            else
                hi = mid;
        }
        u = index->checkpoints[lo].unit;
        i = index->checkpoints[lo].byte;
    }
    // A character that begins before the byte counts whole, even when the byte lies inside it.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_);
    while (i < byte) {
        uint32_t value;
        i += Utf8::decode(p + i, byteLength_ - i, value);
        u += unitsOf(value);
    }
    return u;
}

void String::raiseIndexOutOfBounds(uint32_t index) const {
    VX_RAISE(make<IndexOutOfBoundsException>(static_cast<int32_t>(index), unitLength_));
}

uint16_t String::characterAtNative(uint32_t index) const {
    if (index >= unitLength_) raiseNative("Index out of bounds", "in Vx_Lang_String_characterAt_0");
    return unitAt(index);
}

Ref<Array<uint16_t>> String::getChars() const {
    Ref<Array<uint16_t>> result;
    try {
        result = make<Array<uint16_t>>(unitLength_);
    } catch (RaisedBase&) {
        raiseNative("Out of memory", "in Vx_Lang_String_getChars_0");
    }
    uint16_t* out = result->data();
    if (isBytePath()) {
        for (uint32_t i = 0; i < unitLength_; i++) out[i] = static_cast<uint8_t>(bytes_[i]);
    } else if (const UnitIndex* index = unitIndex()) {
        std::memcpy(out, index->units, unitLength_ * sizeof(uint16_t));
    } else {
        decodeUnits(out);
    }
    return result;
}

int32_t String::indexOf(const Ref<String>& needle) const {
    VX_FRAME();
    if (!needle) VX_FAIL("Null reference: needle");
    if (needle->textLength_ == 0) return 0;
    // memmem keeps the search linear however much of the needle matches along the way.
    const void* at = memmem(bytes_, textLength_, needle->bytes_, needle->textLength_);
    if (!at) return -1;
    return static_cast<int32_t>(byteToUnit(static_cast<uint32_t>(static_cast<const char*>(at) - bytes_)));
}

int32_t String::lastIndexOf(const Ref<String>& needle) const {
    VX_FRAME();
    if (!needle) VX_FAIL("Null reference: needle");
    if (byteLength_ == 0) return -1;
    std::string_view hay = view();
    std::string_view n = needle->view();
    size_t at;
    if (n.empty()) {
        at = byteLength_ - 1;
    } else {
        at = RollingHash::lastPlace(hay, n);
        if (at == std::string_view::npos) return -1;
    }
    return static_cast<int32_t>(byteToUnit(static_cast<uint32_t>(at)));
}

int32_t String::indexOfAfter(const Ref<String>& needle, int32_t from) const {
    VX_FRAME();
    if (!needle) VX_FAIL("Null reference: needle");
    int32_t n = length();
    int32_t m = needle->length();
    if (from < 0 || from >= n || m == 0 || n - m < from) return -1;
    if (isBytePath() && needle->isBytePath()) {
        // Unit and byte positions coincide: search the bytes (all of them, NULs included), as
        // indexOf does, in time linear in the text. The windows double from `from` on, so that
        // a search ends near its match also where a checker of memory reads reads all of the
        // window it is given (a split calls this once for every piece).
        size_t n = byteLength_, m = needle->byteLength_;
        size_t start = static_cast<size_t>(from);
        for (size_t span = std::max<size_t>(m, 4096);; span *= 2) {
            size_t end = std::min(n, start + span);
            if (const void* at = memmem(bytes_ + start, end - start, needle->bytes_, m))
                return static_cast<int32_t>(static_cast<const char*>(at) - bytes_);
            if (end == n) return -1;
            // The places up to end - m are tried; the next window begins at the first one left.
            start = end - m + 1;
        }
    }
    // Unit by unit with a rolling hash (see RollingHash): a window's hash is
    // sum unit[i + k] * base^(m - 1 - k), so that stepping on one place is one multiplication.
    using namespace RollingHash;
    uint64_t b = base();
    uint64_t target = 0, window = 0, top = 1;
    for (int32_t k = 0; k < m; k++) {
        target = add(multiply(target, b), needle->unitAt(static_cast<uint32_t>(k)));
        window = add(multiply(window, b), unitAt(static_cast<uint32_t>(from + k)));
        if (k > 0) top = multiply(top, b);
    }
    for (int32_t i = from;; i++) {
        if (window == target) {
            int32_t j = 0;
            while (j < m && unitAt(static_cast<uint32_t>(i + j)) == needle->unitAt(static_cast<uint32_t>(j))) j++;
            if (j == m) return i;
        }
        if (i == n - m) return -1;
        window = add(multiply(subtract(window, multiply(unitAt(static_cast<uint32_t>(i)), top)), b),
                     unitAt(static_cast<uint32_t>(i + m)));
    }
}

bool String::startsWith(const Ref<String>& prefix) const {
    VX_FRAME();
    if (!prefix) VX_FAIL("Null reference: prefix");
    int32_t m = prefix->length();
    if (m == 0) return true;
    if (m > length()) return false;
    if (isBytePath() && prefix->isBytePath())
        return std::memcmp(bytes_, prefix->bytes_, static_cast<size_t>(m)) == 0;
    for (int32_t i = 0; i < m; i++)
        if (unitAt(i) != prefix->unitAt(i)) return false;
    return true;
}

bool String::endsWith(const Ref<String>& suffix) const {
    VX_FRAME();
    if (!suffix) VX_FAIL("Null reference: suffix");
    if (suffix->isEmpty()) return true;
    if (suffix->length() > length()) return false;
    return lastIndexOf(suffix) == length() - suffix->length();
}

Ref<String> String::substring(uint32_t start, uint32_t count) const {
    uint32_t end = start + count;
    if (end < start || end > unitLength_)
        raiseNative("End index can't be higher than string length", "in Vx_Lang_String_substring_0");
    uint32_t from;
    uint32_t to;
    if (isBytePath() && textLength_ == byteLength_) {
        // Every byte one unit and no NUL: the piece needs no measuring, only its hash.
        void* memory;
        try {
            memory = allocateRecord(sizeof(String) + count + 1);
        } catch (RaisedBase&) {
            raiseNative("Out of memory", "in Vx_Lang_String_substring_0");
        }
        char* inline_ = static_cast<char*>(memory) + sizeof(String);
        std::memcpy(inline_, bytes_ + start, count);
        inline_[count] = 0;
        return Ref<String>(new (memory) String(inline_, count, count, count));
    }
    if (!unitToByte(start, from) || !unitToByte(end, to))
        raiseNative("Substring boundary falls inside a character", "in Vx_Lang_String_substring_0");
    try {
        return fromUtf8(bytes_ + from, to - from);
    } catch (RaisedBase&) {
        raiseNative("Out of memory", "in Vx_Lang_String_substring_0");
    }
}

Ref<String> String::substringToEnd(uint32_t start) const {
    VX_FRAME();
    if (start >= unitLength_) return empty();
    return substring(start, unitLength_ - start);
}

Ref<String> String::trim() const {
    VX_FRAME();
    if (unitLength_ == 0) return toString();
    auto blank = [](uint16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    uint32_t first = 0;
    while (first < unitLength_ && blank(unitAt(first))) first++;
    if (first == unitLength_) return empty();
    uint32_t last = unitLength_ - 1;
    while (blank(unitAt(last))) last--;
    return substring(first, last - first + 1);
}

Ref<String> String::toUpperCase() const {
    VX_FRAME();
    auto builder = make<StringBuilder>();
    for (uint32_t i = 0; i < unitLength_; i++) {
        uint16_t c = unitAt(i);
        builder->addChar(c >= 'a' && c <= 'z' ? uint16_t(c - 32) : c);
    }
    return builder->toString();
}

Ref<String> String::toLowerCase() const {
    VX_FRAME();
    auto builder = make<StringBuilder>();
    for (uint32_t i = 0; i < unitLength_; i++) {
        uint16_t c = unitAt(i);
        builder->addChar(c >= 'A' && c <= 'Z' ? uint16_t(c | 0x20) : c);
    }
    return builder->toString();
}

Ref<Array<Ref<String>>> String::split(uint16_t separator) const {
    VX_FRAME();
    auto pieces = make<Collections::List<Ref<String>>>();
    if (separator < 0x80 && separator != 0 && textLength_ == byteLength_) {
        // An ASCII separator is one byte that no other character's bytes hold: each piece is a
        // range of this text's bytes, copied whole rather than built unit by unit.
        const auto* data = reinterpret_cast<const uint8_t*>(bytes_);
        uint32_t start = 0;
        for (uint32_t i = 0; i < byteLength_; i++) {
            if (data[i] != separator) continue;
            pieces->add(i == start ? empty() : fromByteRange(data + start, i - start));
            start = i + 1;
        }
        if (start < byteLength_) pieces->add(fromByteRange(data + start, byteLength_ - start));
        return pieces->toArray();
    }
    auto builder = make<StringBuilder>();
    for (uint32_t i = 0; i < unitLength_; i++) {
        uint16_t c = unitAt(i);
        if (c == separator) {
            pieces->add(builder->toString());
            builder->clear();
        } else {
            builder->addChar(c);
        }
    }
    if (builder->getLength() > 0) pieces->add(builder->toString());
    return pieces->toArray();
}

Ref<Array<Ref<String>>> String::splitByString(const Ref<String>& separator) const {
    VX_FRAME();
    if (!separator) VX_FAIL("Null reference: separator");
    auto pieces = make<Collections::List<Ref<String>>>();
    if (separator->isEmpty()) {
        pieces->add(toString());
        return pieces->toArray();
    }
    int32_t b = 0;
    int32_t c = indexOf(separator);
    while (c >= 0) {
        pieces->add(c == b ? empty() : substring(b, c - b));
        b = c + separator->length();
        c = indexOfAfter(separator, b);
    }
    pieces->add(b < length() ? substringToEnd(b) : empty());
    return pieces->toArray();
}

Ref<String> String::join(const Array<Ref<String>>& parts, const Ref<String>& separator) {
    VX_FRAME();
    if (parts.length() == 0) return empty();
    if (parts.length() == 1) return parts.data()[0];
    auto builder = make<StringBuilder>();
    for (uint32_t i = 0; i < parts.length(); i++) {
        const Ref<String>& part = parts.data()[i];
        if (!part) VX_FAIL("NullArgumentError: value at line 533 is null during non-null conversion");
        builder->add(part);
        if (i + 1 < parts.length()) builder->add(separator);
    }
    return builder->toString();
}

Ref<Array<uint8_t>> String::toBytes(const Ref<String>& encoding) const {
    VX_FRAME();
    if (encodingNamed(encoding) == TextEncoding::Utf8) {
        auto result = make<Array<uint8_t>>(byteLength_);
        if (byteLength_) std::memcpy(result->data(), bytes_, byteLength_);
        return result;
    }
    auto result = make<Array<uint8_t>>(unitLength_);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes_);
    uint32_t n = 0;
    for (uint32_t i = 0; i < byteLength_;) {
        uint32_t value;
        uint32_t used = Utf8::decode(p + i, byteLength_ - i, value);
        if (value > 0xFF) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", value);
            VX_RAISE(make<Exception>(String::concat(
                {VX_STR("Character ").get(), fromUtf8(code).get(), VX_STR(" cannot be encoded in ISO-8859-1").get()})));
        }
        result->data()[n++] = static_cast<uint8_t>(value);
        i += used;
    }
    return result;
}

void String::print() const {
    std::lock_guard<std::mutex> lock(printLock());
    std::fwrite(bytes_, 1, textLength_, stdout);
    std::fflush(stdout);
}

void String::println() const {
    std::lock_guard<std::mutex> lock(printLock());
    std::fwrite(bytes_, 1, textLength_, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace Vx::Lang
