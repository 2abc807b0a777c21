// Vx::Js::Jit::JitCodeBuffer: the core every instruction emitter of the JIT stands on: a
// fixed-size code buffer from the native layer, the write position, the listing (an offset and
// a text per instruction) and the variable marks (offset and length of each immediate that
// differs from run to run, such as a host address).
//
// The buffer never grows: a byte that would reach the capacity is not written and spoils the
// buffer, and the translator then refuses the function. finalize makes the bytes visible to
// instruction fetch; free gives the buffer back (once; a handle of 0 is ignored).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vx::Js::Jit {

class JitCodeBuffer {
public:
    int64_t mark() const noexcept { return position; }
    void reset() noexcept { position = 0; }
    bool spoilt() const noexcept { return spoilt_; }

    void emitByte(int32_t value);
    void noteAsm(std::string text);
    void markVariable(int64_t offset, int32_t length);
    static std::string hex32(int32_t value);
    void finalize();
    void free();

    int64_t codeBase = 0;
    int64_t capacity = 0;
    int64_t position = 0;
    std::vector<int64_t> asmOffsets;
    std::vector<std::string> asmTexts;
    std::vector<int32_t> variableMarks;

protected:
    JitCodeBuffer() = default;
    ~JitCodeBuffer() { free(); }
    JitCodeBuffer(const JitCodeBuffer&) = delete;
    JitCodeBuffer& operator=(const JitCodeBuffer&) = delete;
    // Reserves `size` bytes from the native layer (codeBase stays 0 when it has none).
    void allocate(int64_t size);
    void spoil() noexcept { spoilt_ = true; }

private:
    bool spoilt_ = false;
};

}  // namespace Vx::Js::Jit
