// Vx::Js::Jit::JitCodeBuffer: the core every instruction emitter of the JIT stands on: a
// fixed-size code buffer from the native layer, the write position, the listing (an offset and
// a text per instruction) and the variable marks (offset and length of each immediate that
// differs from run to run, such as a host address).
//
// The buffer never grows: a byte that would reach the capacity is not written and spoils the
// buffer, and the translator then refuses the function. finalize makes the bytes visible to
// instruction fetch; free gives the buffer back (once; a handle of 0 is ignored).
//
// Beside the code lies a data area, reserved at its first use: cells that helper routines read
// and write while the code runs. It is never executable, so the code never has to be writable
// once it runs. Whoever takes the code over takes the data area with it (both handles then go
// to 0 here); otherwise free gives it back with the code.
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
    // The address of `bytes` fresh bytes of the data area, which is made `areaSize` bytes long at
    // the first ask; 0 when the native layer has no data memory or the area is full.
    int64_t takeData(int64_t bytes, int64_t areaSize);

    int64_t codeBase = 0;
    int64_t capacity = 0;
    int64_t position = 0;
    std::vector<int64_t> asmOffsets;
    std::vector<std::string> asmTexts;
    std::vector<int32_t> variableMarks;
    int64_t dataBase = 0;
    int64_t dataCapacity = 0;
    int64_t dataPosition = 0;
    // The branches to the translation's stop exit written before it was placed (each after a
    // direct call of code that can stop, JitLoopBudget): the translator patches them to it.
    std::vector<int64_t> stopBranches;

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
