// Vx::Js::Jit::JitEmitterArm64: the A64 instruction emitter of the JavaScript JIT.
//
// The same core as the 68020 emitter (a fixed-size code buffer from the native layer, the
// position, a listing of one line per instruction with its offset, variable marks), with
// 32-bit instruction words written least significant byte first. Field values are reduced to
// the width of their field; callers keep immediates and offsets inside what each form encodes.
//
// The buffer never grows: an emit that would reach the capacity writes nothing and spoils the
// emitter, whose code is then never used. A conditional branch is patched only within its
// reach and only inside the code written so far.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/lang/Object.h"
#include "javascript/jit/JitCodeBuffer.h"

namespace Vx::Js::Jit {

class JitEmitterArm64 : public Lang::Object, public JitCodeBuffer {
    VX_OBJECT(JitEmitterArm64, "Vx.Js.Jit.JitEmitterArm64", Lang::Object)
public:
    static constexpr int32_t COND_EQ = 0;
    static constexpr int32_t COND_NE = 1;
    static constexpr int32_t COND_LT = 11;
    static constexpr int32_t COND_LE = 13;
    static constexpr int32_t COND_GT = 12;
    static constexpr int32_t COND_GE = 10;

    // An emitter holding a buffer of `capacity` bytes (its handle may be 0 when the allocation
    // failed: the owner tests codeBase).
    static Ref<JitEmitterArm64> create(int64_t capacity);


    void emitWord32Public(int32_t value) { emitWord32(value); }

    // Gives the B.cond at branchOffset the displacement (target - branch) / 4, keeping its
    // condition. False, with nothing written, when the word does not lie inside the code
    // written so far or the displacement is outside the 19-bit reach.
    bool patchCondBranch(int64_t branchOffset, int64_t targetOffset);

    void movz(int32_t rd, int32_t imm, int32_t shift);
    void movk(int32_t rd, int32_t imm, int32_t shift);
    // A movz of the low 16 bits, then a movk for each higher 16-bit piece that is not 0.
    void mov64(int32_t rd, int64_t value);
    // Always a movz and a movk: the 32-bit value zero-extended.
    void mov32(int32_t rd, int32_t value);
    void mov(int32_t rd, int32_t rm);
    void addImm(int32_t rd, int32_t rn, int32_t imm);
    void subImm(int32_t rd, int32_t rn, int32_t imm);
    void addReg(int32_t rd, int32_t rn, int32_t rm);
    void subReg(int32_t rd, int32_t rn, int32_t rm);
    void mul(int32_t rd, int32_t rn, int32_t rm);
    void cmpReg(int32_t rn, int32_t rm);
    void cmpImm(int32_t rn, int32_t imm);
    // Branch offsets count instructions from the branch itself.
    void bCond(int32_t cond, int32_t offset);
    void b(int32_t offset);
    void bl(int32_t offset);
    void blr(int32_t rn);
    void ret();
    void stpPreIndex(int32_t rt1, int32_t rt2, int32_t rn, int32_t offset);
    void ldpPostIndex(int32_t rt1, int32_t rt2, int32_t rn, int32_t offset);
    void strOff(int32_t rt, int32_t rn, int32_t offset);
    void ldrOff(int32_t rt, int32_t rn, int32_t offset);
    void nop();

private:
    void emitWord32(int32_t value);
    void line(std::string text, uint32_t word);
};

}  // namespace Vx::Js::Jit
