// Vx::Js::Jit::JitEmitterPpc32: the 32-bit PowerPC instruction emitter of one translation.
//
// Each operation appends one listing line (the word's byte offset and its assembler text) and
// writes one big-endian instruction word into a fixed-size code buffer from the native layer.
// Fields are placed with their low bits and the listing shows operands as passed; forms are
// fixed: no record bit except andi., compares on cr0, no prediction hints. Branches go to a
// known buffer offset or are written with displacement 0 and patched once the target is known.
//
// The buffer never grows: a word that would not fit is not written and spoils the emitter, and
// so does a known-target branch whose displacement is out of the field's reach. A spoilt
// emitter's code is never used: its translation fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/lang/Object.h"
#include "javascript/jit/JitCodeBuffer.h"

namespace Vx::Js::Jit {

class JitEmitterPpc32 : public Lang::Object, public JitCodeBuffer {
    VX_OBJECT(JitEmitterPpc32, "Vx.Js.Jit.JitEmitterPpc32", Lang::Object)
public:
    // Reach of the displacement fields, in bytes.
    static constexpr int64_t condReachLow = -32768;
    static constexpr int64_t condReachHigh = 32767;
    static constexpr int64_t longReachLow = -0x2000000;
    static constexpr int64_t longReachHigh = 0x1FFFFFF;

    // An emitter holding a buffer of `size` bytes; its buffer is 0 when the native layer had none.
    static Ref<JitEmitterPpc32> create(int64_t size);


    void emitWord32(int32_t word);
    void emitWord32Public(int32_t word) { emitWord32(word); }

    // Immediate forms.
    void li(int32_t rD, int32_t simm);
    void lis(int32_t rD, int32_t simm);
    void addi(int32_t rD, int32_t rA, int32_t simm);
    void addic(int32_t rD, int32_t rA, int32_t simm);
    void addis(int32_t rD, int32_t rA, int32_t simm);
    void subfic(int32_t rD, int32_t rA, int32_t simm);
    void mulli(int32_t rD, int32_t rA, int32_t simm);
    void ori(int32_t rA, int32_t rS, int32_t uimm);
    void xori(int32_t rA, int32_t rS, int32_t uimm);
    void andiDot(int32_t rA, int32_t rS, int32_t uimm);
    // Register forms.
    void mr(int32_t rA, int32_t rS);
    void add(int32_t rD, int32_t rA, int32_t rB);
    void addc(int32_t rD, int32_t rA, int32_t rB);
    void adde(int32_t rD, int32_t rA, int32_t rB);
    void subf(int32_t rD, int32_t rA, int32_t rB);
    void subfc(int32_t rD, int32_t rA, int32_t rB);
    void subfe(int32_t rD, int32_t rA, int32_t rB);
    void mullw(int32_t rD, int32_t rA, int32_t rB);
    // The high word of the signed 64-bit product.
    void mulhw(int32_t rD, int32_t rA, int32_t rB);
    void divw(int32_t rD, int32_t rA, int32_t rB);
    void divwu(int32_t rD, int32_t rA, int32_t rB);
    void subfze(int32_t rD, int32_t rA);
    void neg(int32_t rD, int32_t rA);
    void andOp(int32_t rA, int32_t rS, int32_t rB);
    void orOp(int32_t rA, int32_t rS, int32_t rB);
    void xorOp(int32_t rA, int32_t rS, int32_t rB);
    void nor(int32_t rA, int32_t rS, int32_t rB);
    void slw(int32_t rA, int32_t rS, int32_t rB);
    void srw(int32_t rA, int32_t rS, int32_t rB);
    void sraw(int32_t rA, int32_t rS, int32_t rB);
    void srawi(int32_t rA, int32_t rS, int32_t sh);
    void rlwinm(int32_t rA, int32_t rS, int32_t sh, int32_t mb, int32_t me);
    void extrwi(int32_t rA, int32_t rS, int32_t n, int32_t b);
    void cmpw(int32_t rA, int32_t rB);
    void cmpwi(int32_t rA, int32_t simm);
    void cmplw(int32_t rA, int32_t rB);
    void mfcr(int32_t rD);
    void mflr(int32_t rD);
    void mtlr(int32_t rS);
    void mtctr(int32_t rS);
    void blr();
    void bctr();
    void bctrl();
    // Memory.
    void lwz(int32_t rD, int32_t d, int32_t rA);
    void stw(int32_t rS, int32_t d, int32_t rA);
    void stwu(int32_t rS, int32_t d, int32_t rA);
    void stmw(int32_t rS, int32_t d, int32_t rA);
    void lmw(int32_t rD, int32_t d, int32_t rA);

    // lis then ori: always two words.
    void li32(int32_t rD, int32_t value);
    // lis/ori r12 with the address (both halves marked), mtctr r12, bctrl.
    void callIndirect(int64_t address);

    // Branches to a known offset in the buffer.
    void b(int64_t target);
    void bl(int64_t target);
    void bc(int32_t bo, int32_t bi, int64_t target, const std::string& mnemonic);
    void beq(int64_t target) { bc(12, 2, target, "beq"); }
    void bne(int64_t target) { bc(4, 2, target, "bne"); }
    void blt(int64_t target) { bc(12, 0, target, "blt"); }
    void bge(int64_t target) { bc(4, 0, target, "bge"); }
    void bgt(int64_t target) { bc(12, 1, target, "bgt"); }
    void ble(int64_t target) { bc(4, 1, target, "ble"); }

    // Pending branches: each answers the offset of its word, for a patch later.
    int64_t bPending();
    int64_t bccPending(int32_t bo, int32_t bi, const std::string& mnemonic);
    int64_t beqPending() { return bccPending(12, 2, "beq"); }
    int64_t bnePending() { return bccPending(4, 2, "bne"); }
    int64_t bltPending() { return bccPending(12, 0, "blt"); }
    int64_t bgePending() { return bccPending(4, 0, "bge"); }
    int64_t bgtPending() { return bccPending(12, 1, "bgt"); }
    int64_t blePending() { return bccPending(4, 1, "ble"); }
    // False (nothing written) when the displacement does not fit the field.
    bool patchBcc14(int64_t at, int64_t target);
    bool patchB24(int64_t at, int64_t target);

private:
    void line(std::string text, int32_t word);
    void dForm(const char* mnemonic, int32_t base, int32_t rD, int32_t rA, int32_t imm, bool hexImm);
    void xForm(const char* mnemonic, int32_t base, int32_t rD, int32_t rA, int32_t rB);
    void memForm(const char* mnemonic, int32_t base, int32_t rD, int32_t d, int32_t rA);
};

}  // namespace Vx::Js::Jit
