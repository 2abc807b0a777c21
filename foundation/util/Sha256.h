// Vx::Util::Sha256: the SHA-256 digest (FIPS 180-4) of bytes, in one call or fed in pieces.
//
// It needs no library and no set-up, so a program that only checks its own files' digests
// starts without loading a cryptography library. Where the processor has the SHA extensions it
// compresses with them, otherwise with the portable rounds; both give the same digest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vx::Util {

class Sha256 {
public:
    static constexpr size_t digestSize = 32;

    Sha256() noexcept;
    void update(const uint8_t* bytes, size_t count) noexcept;
    // The digest of everything fed so far; the object is spent afterwards.
    void finish(uint8_t (&digest)[digestSize]) noexcept;

    static void of(const uint8_t* bytes, size_t count, uint8_t (&digest)[digestSize]) noexcept;
    // The portable rounds alone, whatever the processor has (for tests that compare the two).
    static void portableOf(const uint8_t* bytes, size_t count, uint8_t (&digest)[digestSize]) noexcept;

    // Compresses `count` 64-byte blocks into the state.
    using Compress = void (*)(uint32_t* state, const uint8_t* blocks, size_t count) noexcept;

private:
    explicit Sha256(Compress compress) noexcept;

    Compress compress_;
    uint32_t state_[8];
    uint8_t pending_[64];
    size_t pendingCount_ = 0;
    uint64_t total_ = 0;
};

}  // namespace Vx::Util
