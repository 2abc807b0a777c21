// RiDir::Utf8Carry: output read from a child in pieces may end inside a UTF-8 character. feed
// hands on the whole characters of carry + bytes and keeps the first bytes of a character
// that the next piece completes, so a split character is never turned into U+FFFD.
#pragma once

#include <cstddef>
#include <string>

namespace RiDir::Utf8Carry {

// The length of the tail of bytes[0..count) that starts a character still missing bytes; 0
// when the bytes end on a character boundary (or in bytes that can never complete one).
inline size_t unfinishedTail(const char* bytes, size_t count) noexcept {
    size_t back = 0;
    while (back < count && back < 3 && (static_cast<unsigned char>(bytes[count - 1 - back]) & 0xC0) == 0x80) back++;
    if (back == count) return 0;
    auto lead = static_cast<unsigned char>(bytes[count - 1 - back]);
    size_t need = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 1;
    if (lead >= 0xF8) need = 1;
    return back + 1 < need ? back + 1 : 0;
}

template <typename Sink>
void feed(std::string& carry, const char* bytes, size_t count, Sink&& sink) {
    if (carry.empty()) {
        size_t tail = unfinishedTail(bytes, count);
        if (count > tail) sink(bytes, count - tail);
        carry.assign(bytes + count - tail, tail);
        return;
    }
    carry.append(bytes, count);
    size_t tail = unfinishedTail(carry.data(), carry.size());
    std::string rest = carry.substr(carry.size() - tail);
    if (carry.size() > tail) sink(carry.data(), carry.size() - tail);
    carry.swap(rest);
}

}  // namespace RiDir::Utf8Carry
