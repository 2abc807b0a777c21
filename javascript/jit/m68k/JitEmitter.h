// Vx::Js::Jit::JitEmitter: the 68020 instruction emitter of one translation.
//
// It owns a fixed-size code buffer from the native layer and writes instruction words into it
// most significant byte first; beside the bytes it keeps a listing (one line per listed
// instruction with the offset of its first byte; the bytes of an unlisted instruction belong to
// the line before) and the variable marks (offset, length pairs of code holding run-time
// values). Short branches take an 8-bit displacement, patched once the target is known.
//
// The buffer never grows: an emit that would reach the capacity writes nothing and spoils the
// emitter, and a spoilt emitter's code is never used (its translation fails). A patched
// displacement of 0 or -1 would select the 68020's word or long branch form and is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/lang/Object.h"
#include "javascript/jit/JitCodeBuffer.h"

namespace Vx::Js::Jit {

class JitEmitter : public Lang::Object, public JitCodeBuffer {
    VX_OBJECT(JitEmitter, "Vx.Js.Jit.JitEmitter", Lang::Object)
public:
    // Makes an emitter holding a buffer of `capacity` bytes (its handle may be 0 when the
    // allocation failed: the owner tests codeBase).
    static Ref<JitEmitter> create(int64_t capacity);


    void emitWord(int32_t value);
    void emitWordPublic(int32_t value) { emitWord(value); }

    // Short branches: the opcode byte and the low 8 bits of the displacement, listed as the
    // mnemonic and " <pending>".
    void braShort(int32_t d) { shortBranch(0x60, "bra.s", d); }
    void bhiShort(int32_t d) { shortBranch(0x62, "bhi.s", d); }
    void blsShort(int32_t d) { shortBranch(0x63, "bls.s", d); }
    void bhsShort(int32_t d) { shortBranch(0x64, "bhs.s", d); }
    void bloShort(int32_t d) { shortBranch(0x65, "blo.s", d); }
    void bneShort(int32_t d) { shortBranch(0x66, "bne.s", d); }
    void beqShort(int32_t d) { shortBranch(0x67, "beq.s", d); }
    void bgeShort(int32_t d) { shortBranch(0x6C, "bge.s", d); }
    void bltShort(int32_t d) { shortBranch(0x6D, "blt.s", d); }
    void bgtShort(int32_t d) { shortBranch(0x6E, "bgt.s", d); }
    void bleShort(int32_t d) { shortBranch(0x6F, "ble.s", d); }
    // Fills in the displacement of the short branch at branchOffset so that it reaches
    // targetOffset; false (nothing written) when it lies outside -128..127, is 0 or -1, or the
    // branch word is not inside the code written so far.
    bool patchBranchByte(int64_t branchOffset, int64_t targetOffset);
    // Gives the short branch just written at branchOffset, which goes back to targetOffset
    // further than an 8-bit displacement reaches, the word form instead: displacement byte 0
    // and a 16-bit displacement from the word after the opcode (listed with ".w"). False
    // (nothing written) when the branch is not the last thing written or the word does not reach.
    bool widenBackwardBranch(int64_t branchOffset, int64_t targetOffset);
    // Whether a short branch at branchOffset reaches targetOffset.
    static bool shortReaches(int64_t branchOffset, int64_t targetOffset) noexcept;

    // Data registers.
    void addLongDD(int32_t src, int32_t dst);
    void subLongDD(int32_t src, int32_t dst);
    void cmpLongDD(int32_t src, int32_t dst);
    void andLongDD(int32_t src, int32_t dst);
    void orLongDD(int32_t src, int32_t dst);
    void eorLongDD(int32_t src, int32_t dst);
    void addxLongDD(int32_t src, int32_t dst);
    void subxLongDD(int32_t src, int32_t dst);
    void mulsLongDD(int32_t src, int32_t dst);
    void aslLongDDynamic(int32_t cnt, int32_t dst);
    void asrLongDDynamic(int32_t cnt, int32_t dst);
    void lsrLongDDynamic(int32_t cnt, int32_t dst);
    void asrLong(int32_t count, int32_t reg);
    void asrLongMulti(int32_t count, int32_t reg);
    void mulsLongImmToD(int32_t imm, int32_t dst);
    void mulsLong64DDToDPair(int32_t src, int32_t dl, int32_t dh);
    void mulsLong64ImmToDPair(int32_t imm, int32_t dl, int32_t dh);
    void divslLongDD(int32_t src, int32_t dq, int32_t dr);
    void divslLongImm(int32_t imm, int32_t dq, int32_t dr);
    void cmpiLongImm(int32_t imm, int32_t reg);
    void addiLongImm(int32_t imm, int32_t reg);
    void subiLongImm(int32_t imm, int32_t reg);
    void moveqZero(int32_t reg);
    void moveqMinusOne(int32_t reg);
    void clrLongD(int32_t reg);
    void notLongD(int32_t reg);
    void tstLong(int32_t reg);
    void addqLong(int32_t q, int32_t reg);

    // Moves, stack, frame and calls.
    void moveLongDtoA(int32_t src, int32_t dst);
    void moveLongAtoD(int32_t src, int32_t dst);
    void moveLongAtoSp(int32_t reg);
    void moveLongSpToA(int32_t reg);
    void clearLongA(int32_t reg);
    void addqLongA(int32_t q, int32_t reg);
    void subqLongA(int32_t q, int32_t reg);
    void cmpaLongDtoA(int32_t src, int32_t dst);
    void cmpaLongAtoA(int32_t src, int32_t dst);
    void cmpaLongImmToA(int32_t imm, int32_t reg);
    void moveLongDtoSpDec(int32_t reg);
    void moveLongAtoSpDec(int32_t reg);
    void moveLongFpDispToSpDec(int32_t disp);
    void moveLongImmToSpDec(int32_t imm);
    void moveLongSpIncToD(int32_t reg);
    void moveLongSpDispToD(int32_t reg, int32_t disp);
    void moveLongSpDispToA(int32_t reg, int32_t disp);
    void leaSpDispToSp(int32_t disp);
    void moveLongFpDispToD(int32_t reg, int32_t disp);
    void moveLongDtoFpDisp(int32_t reg, int32_t disp);
    void moveLongFpDispToA(int32_t reg, int32_t disp);
    void moveLongAtoFpDisp(int32_t reg, int32_t disp);
    void clrLongFpDisp(int32_t disp);
    void addqLongFpDisp(int32_t q, int32_t disp);
    void subqLongFpDisp(int32_t q, int32_t disp);
    void addLongDtoFpDisp(int32_t reg, int32_t disp);
    void subLongDtoFpDisp(int32_t reg, int32_t disp);
    void cmpLongFpDispToD(int32_t reg, int32_t disp);
    void moveaLongImmToA(int64_t imm, int32_t reg);
    void jsrIndirectA(int32_t reg);
    void rts();
    void movemSaveD2D7();
    void movemRestoreD2D7();
    void movemSaveD2D3();
    void movemRestoreD2D3();
    void movemSaveD2D7A2A6();
    void movemRestoreD2D7A2A6();

private:
    void shortBranch(int32_t opcode, const char* mnemonic, int32_t displacement);
    void emitLong(int32_t value);
    void line(std::string text, int32_t word);
};

}  // namespace Vx::Js::Jit
