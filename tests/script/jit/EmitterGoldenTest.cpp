// Every emitter operation of the three back ends, with boundary operands, byte for byte against
// what GNU as makes of the same instructions (goldens/make-goldens remakes the .golden files),
// and the code sizes the template compilers promise.
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "script/jit/ScriptJitNative.h"
#include "script/jit/arm64/Arm64Emitter.h"
#include "script/jit/arm64/Arm64TemplateCompiler.h"
#include "script/jit/m68k/M68kEmitter.h"
#include "script/jit/m68k/M68kTemplateCompiler.h"
#include "script/jit/ppc/Ppc32Emitter.h"
#include "script/jit/ppc/Ppc32TemplateCompiler.h"
#include "script/program/ScriptOp.h"

namespace {

using namespace Vx::Script;
using namespace Vx::Script::Jit;

// Reads one back end's golden file into a map from case name to hex text, splitting each line at
// its first ": ". Lines without that separator are skipped, and a repeated name keeps its last
// value. A file that cannot be opened gives an empty map, not an error, so compareAll has to check
// for that itself.
std::map<std::string, std::string> goldens(const std::string& arch) {
    std::map<std::string, std::string> table;
    // The path starts at the source directory given by the build, so the test finds its files
    // whatever directory it is run from.
    std::ifstream in(std::string(VX_SOURCE_DIR) + "/tests/script/jit/goldens/" + arch + ".golden");
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(": ");
        // The + 2 steps over the colon and the blank: "ret: 4e75" becomes the key "ret" and the
        // value "4e75". A blank left in the value would make the text comparison fail.
        if (colon != std::string::npos) table[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return table;
}

// Writes each byte as two lowercase digits with nothing between them, so {0x0A, 0xFF} becomes
// "0aff". The golden files have to use this same spelling, because the comparison is on text and
// not on numbers.
std::string hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    // Two digits and the terminating zero. A uint8_t never needs more than two hex digits, so
    // snprintf does not cut anything off.
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

// Runs each case on an emitter of its own and compares the bytes it leaves with the golden line of
// the same name. The check goes both ways: a case without a golden line fails, and so does a
// golden line without a case, so adding or renaming an operation means changing the test and the
// file together.
template <class Emitter>
void compareAll(const std::string& arch, const std::map<std::string, std::function<void(Emitter&)>>& cases) {
    std::map<std::string, std::string> expected = goldens(arch);
    // Without this stop a missing file would show up as a missing golden line for the first case,
    // which hides the real cause.
    ASSERT_FALSE(expected.empty()) << "no goldens for " << arch;
    for (const auto& [name, emit] : cases) {
        // The expectations inside the case lambdas know nothing of their key. The trace adds back
        // end and case name to their failure messages too.
        SCOPED_TRACE(arch + " " + name);
        // A new emitter for each case makes its code start at offset 0. The offsets and branch
        // targets written into the cases count on that.
        auto e = Vx::make<Emitter>();
        emit(*e);
        // Checked apart from the bytes, since an emitter that gave up on a branch may still hold
        // bytes to compare.
        EXPECT_FALSE(e->spoilt());
        // An ASSERT, because operator[] below would insert an empty string for an unknown name. It
        // also leaves compareAll, so the cases that sort after a missing one are not compared in
        // that run.
        ASSERT_TRUE(expected.count(name)) << "no golden line";
        EXPECT_EQ(hex(e->bytes), expected[name]);
    }
    // Every golden has its operation.
    for (const auto& [name, bytes] : expected) EXPECT_TRUE(cases.count(name)) << arch << " " << name;
}

// Builds a bare method that has a name and a code list and nothing else set here, which is all the
// size tests need to call a template compiler.
Vx::Ref<ScriptMethodInfo> methodWith(std::vector<int32_t> code) {
    auto method = Vx::make<ScriptMethodInfo>(Vx::Lang::String::fromUtf8("m"), 0);
    method->code = std::move(code);
    return method;
}

}  // namespace

// Fills the map from case name to emitting lambda; nothing is emitted until compareAll calls them.
// A name is the operation plus its operands, with m for minus, and must match the golden file
// letter for letter. Using a key twice would silently drop the earlier case, because the later
// assignment replaces it.
TEST(EmitterGoldens, M68k) {
    using E = M68kEmitter;
    std::map<std::string, std::function<void(E&)>> c;
    c["emitWord"] = [](E& e) { e.emitWord(0x1234); };
    // The value has its top bit set and does not fit a positive int32_t, hence the detour over an
    // unsigned literal. Both ends of the long are nonzero, so swapped halves would show.
    c["emitLong"] = [](E& e) { e.emitLong(static_cast<int32_t>(0x80000001u)); };
    c["emitPrologue_0_0"] = [](E& e) { e.emitPrologue(0, 0); };
    c["emitPrologue_4_6"] = [](E& e) { e.emitPrologue(4, 6); };
    c["emitPrologue_5_0"] = [](E& e) { e.emitPrologue(5, 0); };
    c["emitPrologue_0_8190"] = [](E& e) { e.emitPrologue(0, 8190); };
    c["emitReturn"] = [](E& e) { e.emitReturn(); };
    c["emitEpilogue"] = [](E& e) { e.emitEpilogue(); };
    c["emitReturnVoid"] = [](E& e) { e.emitReturnVoid(); };
    c["pushInt_0"] = [](E& e) { e.pushInt(0); };
    c["pushInt_m1"] = [](E& e) { e.pushInt(-1); };
    c["pushInt_min"] = [](E& e) { e.pushInt(INT32_MIN); };
    c["pushInt_max"] = [](E& e) { e.pushInt(INT32_MAX); };
    c["pushImm_wide"] = [](E& e) { e.pushImm(0x123456789ABCDEF0ll); };
    c["loadLocal_0"] = [](E& e) { e.loadLocal(0); };
    c["loadLocal_8190"] = [](E& e) { e.loadLocal(8190); };
    c["storeLocal_0"] = [](E& e) { e.storeLocal(0); };
    c["storeLocal_8190"] = [](E& e) { e.storeLocal(8190); };
    c["popDiscard"] = [](E& e) { e.popDiscard(); };
    // The kind is captured by value. The lambda runs in compareAll, when the loop variable no
    // longer exists.
    for (int32_t kind = 0; kind <= 4; kind++) c["binOp_" + std::to_string(kind)] = [kind](E& e) { e.binOp(kind); };
    c["negate"] = [](E& e) { e.negate(); };
    // The short names become the ends of the keys, such as compare_eq, so they are tied to the
    // golden file just like the spelled-out ones.
    const std::pair<const char*, int32_t> conds[] = {{"eq", E::COND_EQ}, {"ne", E::COND_NE}, {"ge", E::COND_GE},
                                                     {"lt", E::COND_LT}, {"gt", E::COND_GT}, {"le", E::COND_LE}};
    for (auto [name, cond] : conds) c[std::string("compare_") + name] = [cond](E& e) { e.compare(cond); };
    c["logicalNot"] = [](E& e) { e.logicalNot(); };
    c["emitJump"] = [](E& e) { EXPECT_EQ(e.emitJump(), 0); };
    // The number returned is the place of the branch and not of the whole sequence. Four bytes
    // come before it here, while the plain jump above starts with its branch at 0.
    c["emitJumpIfFalse"] = [](E& e) { EXPECT_EQ(e.emitJumpIfFalse(), 4); };
    c["emitJumpIfTrue"] = [](E& e) { EXPECT_EQ(e.emitJumpIfTrue(), 4); };
    // A 68000-family branch counts from the address after its opcode word. With the branch at 0
    // and the target at 100 the displacement is 100 - 2 = 98.
    c["patchBranch_forward"] = [](E& e) { e.patchBranch(e.emitBra(), 100); };
    // Two filler words put the branch at offset 4, so there is something to jump back over. The
    // displacement to 0 is then 0 - (4 + 2) = -6, which checks the sign as well.
    c["patchBranch_back"] = [](E& e) {
        e.emitWord(0x4E71);
        e.emitWord(0x4E71);
        e.patchBranch(e.emitBra(), 0);
    };
    c["emitTemplatePrologue_0"] = [](E& e) { e.emitTemplatePrologue(0); };
    // 32764 is the largest multiple of four that fits a signed 16-bit field, whose upper limit is
    // 32767. The same number returns for emitCleanStack and pushFromSp.
    c["emitTemplatePrologue_32764"] = [](E& e) { e.emitTemplatePrologue(32764); };
    c["emitTemplateEpilogue"] = [](E& e) { e.emitTemplateEpilogue(); };
    c["storeD0Local_0"] = [](E& e) { e.storeD0Local(0); };
    c["storeD0Local_8190"] = [](E& e) { e.storeD0Local(8190); };
    c["emitPushImm32"] = [](E& e) { e.emitPushImm32(INT32_MIN); };
    c["emitPushCtx"] = [](E& e) { e.emitPushCtx(); };
    c["emitJsrAbs"] = [](E& e) { e.emitJsrAbs(0x12345678); };
    // An address in the upper half of the 32-bit space is negative as an int32_t. The case shows
    // that it still comes out as the same 32 bits.
    c["emitJsrAbs_high"] = [](E& e) { e.emitJsrAbs(static_cast<int32_t>(0xFFFFFFFEu)); };
    c["emitCleanStack_4"] = [](E& e) { e.emitCleanStack(4); };
    c["emitCleanStack_32764"] = [](E& e) { e.emitCleanStack(32764); };
    c["emitTstD0"] = [](E& e) { e.emitTstD0(); };
    c["pushD0"] = [](E& e) { e.pushD0(); };
    c["pushFromSp_0"] = [](E& e) { e.pushFromSp(0); };
    c["pushFromSp_32764"] = [](E& e) { e.pushFromSp(32764); };
    c["emitBra"] = [](E& e) { EXPECT_EQ(e.emitBra(), 0); };
    c["emitBeq"] = [](E& e) { EXPECT_EQ(e.emitBeq(), 0); };
    c["emitBne"] = [](E& e) { EXPECT_EQ(e.emitBne(), 0); };
    // The lowest value a signed 16-bit displacement can hold.
    c["emitStackFromFrame"] = [](E& e) { e.emitStackFromFrame(-32768); };
    // This call and the next differ in the context argument, yet both expect 22, so that choice
    // must not move the returned offset.
    c["emitCountdown_context"] = [](E& e) { EXPECT_EQ(e.emitCountdown(0x60000, 0x100B0, E::CheckContext::InA2), 22); };
    c["emitCountdown_none"] = [](E& e) { EXPECT_EQ(e.emitCountdown(-4, 0x100B0, E::CheckContext::None), 22); };
    // With a backward target given, the offset is 28. Less the one filler word of 2 bytes that is
    // 26, four more than the 22 without a target, so on this back end the two forms differ in
    // length before that point.
    c["emitCountdown_back"] = [](E& e) {
        e.emitWord(0x4E71);
        EXPECT_EQ(e.emitCountdown(0x60000, 0x100B0, E::CheckContext::InA2, 0), 28);
    };
    compareAll<E>("m68k", c);
}

TEST(EmitterGoldens, Arm64) {
    using E = Arm64Emitter;
    std::map<std::string, std::function<void(E&)>> c;
    c["emitWord"] = [](E& e) { e.emitWord(0xD503201F); };
    c["emitMovImm_0"] = [](E& e) { e.emitMovImm(0, 0); };
    // The call goes to emitLoadImm although the key says emitMovImm, so removing this case also
    // removes the check of that second entry point.
    c["emitMovImm_m1"] = [](E& e) { e.emitLoadImm(10, -1); };
    // The four 16-bit pieces, 1234, 5678, 9ABC and DEF0, all differ, so a piece put in the wrong
    // position changes the bytes.
    c["emitMovImm_mixed"] = [](E& e) { e.emitMovImm(22, 0x123456789ABCDEF0ll); };
    c["emitMovReg"] = [](E& e) { e.emitMovReg(0, 19); };
    c["emitBlr"] = [](E& e) { e.emitBlr(20); };
    c["emitStpPre_m16"] = [](E& e) { e.emitStpPre(29, 30, 31, -16); };
    // A pair of 64-bit registers has a signed 7-bit offset counted in steps of 8, which gives -64
    // * 8 = -512 as the lowest and 63 * 8 = 504 as the highest. The load case below takes the
    // other end.
    c["emitStpPre_m512"] = [](E& e) { e.emitStpPre(19, 20, 31, -512); };
    c["emitLdpPost_16"] = [](E& e) { e.emitLdpPost(21, 22, 31, 16); };
    c["emitLdpPost_504"] = [](E& e) { e.emitLdpPost(19, 20, 31, 504); };
    // The unscaled and the pre- and post-indexed forms hold a signed 9-bit byte offset, -256 to
    // 255. The cases up to emitStrPost_255 touch both ends.
    c["emitStur_m256"] = [](E& e) { e.emitStur(10, 29, -256); };
    c["emitStur_255"] = [](E& e) { e.emitStur(3, 29, 255); };
    c["emitLdur_m8"] = [](E& e) { e.emitLdur(10, 29, -8); };
    c["emitLdrPre_m8"] = [](E& e) { e.emitLdrPre(11, 9, -8); };
    c["emitLdrPre_m256"] = [](E& e) { e.emitLdrPre(11, 9, -256); };
    c["emitStrPost_8"] = [](E& e) { e.emitStrPost(10, 9, 8); };
    c["emitStrPost_255"] = [](E& e) { e.emitStrPost(10, 9, 255); };
    c["emitAdd"] = [](E& e) { e.emitAdd(10, 10, 11); };
    c["emitSub"] = [](E& e) { e.emitSub(10, 10, 11); };
    c["emitMul"] = [](E& e) { e.emitMul(10, 10, 11); };
    c["emitSdiv"] = [](E& e) { e.emitSdiv(12, 10, 11); };
    // Together with the division above this makes a remainder: register 12 holds the quotient, and
    // 10 - 12 * 11 goes back to 10. For 17 and 5 the quotient is 3 and the result 17 - 15 = 2.
    c["emitMsub"] = [](E& e) { e.emitMsub(10, 12, 11, 10); };
    c["emitCmp"] = [](E& e) { e.emitCmp(10, 11); };
    c["emitCmpImm0"] = [](E& e) { e.emitCmpImm0(10); };
    const std::pair<const char*, int32_t> conds[] = {{"eq", E::COND_EQ}, {"ne", E::COND_NE}, {"ge", E::COND_GE},
                                                     {"lt", E::COND_LT}, {"gt", E::COND_GT}, {"le", E::COND_LE}};
    for (auto [name, cond] : conds) {
        // CSET is an alias that stores the opposite condition in the instruction. A condition
        // written unchanged would produce the reverse answer, so each of the six has its own
        // golden line.
        c[std::string("emitCset_") + name] = [cond](E& e) { e.emitCset(10, cond); };
        c[std::string("compare_") + name] = [cond](E& e) { e.compare(cond); };
    }
    // The address-sized operands are small, while the last one has all its upper 32 bits set. It
    // is written as unsigned and cast because the literal does not fit a signed 64-bit number.
    c["emitTemplatePrologue"] = [](E& e) { e.emitTemplatePrologue(0x10000, 0x10010, static_cast<int64_t>(0xFFFFFFFF12345678ull)); };
    c["emitTemplateEpilogue"] = [](E& e) { e.emitTemplateEpilogue(); };
    // -1 and INT32_MIN are among the operands because negative 32-bit values are where widening to
    // a 64-bit register can go wrong.
    c["emitCallShim"] = [](E& e) { e.emitCallShim(E::EXECOP, 71, -1, INT32_MIN, 0); };
    c["emitCallShim0"] = [](E& e) { e.emitCallShim0(E::POPBOOL); };
    c["emitBr"] = [](E& e) { EXPECT_EQ(e.emitBr(), 0); };
    c["emitCbzW0"] = [](E& e) { e.emitCbzW0(); };
    c["emitCbnzW0"] = [](E& e) { e.emitCbnzW0(); };
    // An unconditional branch has a signed 26-bit word offset, so its furthest forward target is
    // (2^25 - 1) * 4 = 0x7FFFFFC. One word more is what BranchesOutOfReachSpoilTheCode tries.
    c["patchBr_forward"] = [](E& e) { e.patchBr(e.emitBr(), 0x7FFFFFC); };
    c["patchBr_back"] = [](E& e) {
        e.emitWord(0xD503201F);
        e.patchB(e.emitBr(), 0);
    };
    // The compare-and-branch forms have only 19 bits of word offset: (2^18 - 1) * 4 = 0xFFFFC.
    // patchCbW0 is not told which test is meant, so the instruction already at the site has to
    // carry it through the patch.
    c["patchCbW0_cbz"] = [](E& e) { e.patchCbW0(e.emitCbzW0(), 0xFFFFC); };
    c["patchCbW0_cbnz_back"] = [](E& e) {
        e.emitWord(0xD503201F);
        e.patchCbW0(e.emitCbnzW0(), 0);
    };
    // Here the site comes from a plain emitBr, so the last argument has to say which test is
    // wanted: false for zero, true for nonzero.
    c["patchCb_zero"] = [](E& e) { e.patchCb(e.emitBr(), 8, false); };
    c["patchCb_nonzero_back"] = [](E& e) {
        e.emitWord(0xD503201F);
        int32_t site = e.emitBr();
        // -0x100000 is the lowest offset of the 19-bit field, -2^18 words. It is taken from the
        // site, which the filler word has moved to 4.
        e.patchCb(site, site - 0x100000, true);
        // The target lies before the code: only the word matters here.
    };
    c["emitPrologue_0"] = [](E& e) { e.emitPrologue(0); };
    c["emitPrologue_4"] = [](E& e) { e.emitPrologue(4); };
    c["emitPrologue_5"] = [](E& e) { e.emitPrologue(5); };
    c["emitEpilogue"] = [](E& e) { e.emitEpilogue(); };
    c["emitReturn"] = [](E& e) { e.emitReturn(); };
    c["emitReturnVoid"] = [](E& e) { e.emitReturnVoid(); };
    c["pushInt_min"] = [](E& e) { e.pushInt(INT32_MIN); };
    c["pushInt_max"] = [](E& e) { e.pushInt(INT32_MAX); };
    c["pushImm_1"] = [](E& e) { e.pushImm(1); };
    c["loadLocal_0"] = [](E& e) { e.loadLocal(0); };
    c["loadLocal_31"] = [](E& e) { e.loadLocal(31); };
    c["storeLocal_31"] = [](E& e) { e.storeLocal(31); };
    c["popDiscard"] = [](E& e) { e.popDiscard(); };
    for (int32_t kind = 0; kind <= 4; kind++) c["binOp_" + std::to_string(kind)] = [kind](E& e) { e.binOp(kind); };
    c["negate"] = [](E& e) { e.negate(); };
    c["logicalNot"] = [](E& e) { e.logicalNot(); };
    c["emitJump"] = [](E& e) { e.emitJump(); };
    // Instructions are four bytes long here, so 4 means that one instruction comes before the
    // branch to patch.
    c["emitJumpIfFalse"] = [](E& e) { EXPECT_EQ(e.emitJumpIfFalse(), 4); };
    c["emitJumpIfTrue"] = [](E& e) { EXPECT_EQ(e.emitJumpIfTrue(), 4); };
    c["emitBudgetRegisters"] = [](E& e) { e.emitBudgetRegisters(0x60000, 0xFFFFFFFF100B0ll); };
    c["emitBudgetRestore"] = [](E& e) { e.emitBudgetRestore(); };
    c["emitTemplateCountdown"] = [](E& e) { EXPECT_EQ(e.emitTemplateCountdown(), 24); };
    c["emitDirectBudget"] = [](E& e) { e.emitDirectBudget(0x60000); };
    c["emitDirectCountdown"] = [](E& e) { EXPECT_EQ(e.emitDirectCountdown(0x100B0), 48); };
    // The filler word shifts everything by 4, and 28 - 4 = 24 equals the offset without a target.
    // Unlike on the M68k, knowing the target does not move this offset; the direct form below
    // behaves the same with 52 and 48.
    c["emitTemplateCountdown_back"] = [](E& e) {
        e.emitWord(0xD503201F);
        EXPECT_EQ(e.emitTemplateCountdown(0), 28);
    };
    c["emitDirectCountdown_back"] = [](E& e) {
        e.emitWord(0xD503201F);
        EXPECT_EQ(e.emitDirectCountdown(0x100B0, 0), 52);
    };
    compareAll<E>("arm64", c);
}

TEST(EmitterGoldens, Ppc32) {
    using E = Ppc32Emitter;
    std::map<std::string, std::function<void(E&)>> c;
    c["emitWord"] = [](E& e) { e.emitWord(0x60000000); };
    c["lis_m1"] = [](E& e) { e.lis(3, -1); };
    c["lis_max"] = [](E& e) { e.lis(31, 32767); };
    // ori takes an unsigned 16-bit immediate, so 65535 is its upper limit, while lis and addi take
    // signed ones and are tried at 32767 and -32768.
    c["ori_65535"] = [](E& e) { e.ori(3, 3, 65535); };
    // 70000 is 65536 + 4464 and so too large for one signed 16-bit immediate. Both halves have to
    // be loaded.
    c["li32_70000"] = [](E& e) { e.li32(4, 70000); };
    c["li32_m1"] = [](E& e) { e.li32(5, -1); };
    c["li32_min"] = [](E& e) { e.li32(6, INT32_MIN); };
    c["addi_32"] = [](E& e) { e.addi(1, 1, 32); };
    c["addi_m32768"] = [](E& e) { e.addi(3, 4, -32768); };
    c["mr"] = [](E& e) { e.mr(31, 3); };
    c["cmpwi_0"] = [](E& e) { e.cmpwi(3, 0); };
    c["cmpwi_m1"] = [](E& e) { e.cmpwi(31, -1); };
    c["lwz"] = [](E& e) { e.lwz(0, 4, 1); };
    c["stw"] = [](E& e) { e.stw(0, 4, 1); };
    c["stwu"] = [](E& e) { e.stwu(1, -32, 1); };
    // stmw stores from the named register up to r31, so 28 means four registers, 16 bytes from
    // offset 8 on. lmw below has to name the same first register and offset to restore them.
    c["stmw"] = [](E& e) { e.stmw(28, 8, 1); };
    c["lmw"] = [](E& e) { e.lmw(28, 8, 1); };
    c["lwz_m32768"] = [](E& e) { e.lwz(3, -32768, 31); };
    c["mflr"] = [](E& e) { e.mflr(0); };
    c["mtlr"] = [](E& e) { e.mtlr(0); };
    c["mtctr"] = [](E& e) { e.mtctr(30); };
    c["bctrl"] = [](E& e) { e.bctrl(); };
    c["blr"] = [](E& e) { e.blr(); };
    // The first two operands are the raw fields of bc: 12 branches if the bit is set, 4 if it is
    // clear, and bit 2 is "equal" in the first condition field. The distance counts from the
    // branch itself, so 8 skips one instruction.
    c["bc_beq_8"] = [](E& e) { e.bc(12, 2, 8); };
    c["bc_bne_back"] = [](E& e) {
        e.emitWord(0x60000000);
        e.bc(4, 2, -4);
    };
    c["emitTemplatePrologue"] = [](E& e) { e.emitTemplatePrologue(0x10000, 0x10010, 0x1289ABCDEFll); };
    c["emitTemplateEpilogue"] = [](E& e) { e.emitTemplateEpilogue(); };
    c["emitExecCall"] = [](E& e) { e.emitExecCall(71, 70000, -1, INT32_MIN); };
    c["emitPopCall"] = [](E& e) { e.emitPopCall(); };
    c["emitRetCall"] = [](E& e) { e.emitRetCall(); };
    c["emitB"] = [](E& e) { EXPECT_EQ(e.emitB(), 0); };
    // Two instructions of four bytes come before the branch whose offset is returned. The two
    // conditional branches below have the same layout.
    c["emitExceptionBail"] = [](E& e) { EXPECT_EQ(e.emitExceptionBail(), 8); };
    c["emitBranchFalse"] = [](E& e) { EXPECT_EQ(e.emitBranchFalse(), 8); };
    c["emitBranchTrue"] = [](E& e) { EXPECT_EQ(e.emitBranchTrue(), 8); };
    // The 24-bit word field reaches forward to (2^23 - 1) * 4 = 0x1FFFFFC.
    c["patchB_forward"] = [](E& e) { e.patchB(e.emitB(), 0x1FFFFFC); };
    c["patchB_back"] = [](E& e) {
        e.emitWord(0x60000000);
        int32_t site = e.emitB();
        // One word short of the lowest reach, which is 0x2000000 bytes back. The target is
        // negative, but only the difference from the site goes into the instruction.
        e.patchB(site, site - 0x2000000 + 4);
    };
    // addic. reads r0 as a register, where addi would take a 0 in that place as the number zero.
    // The dot form also sets the condition bits, so a branch can follow without a compare.
    c["addicDot"] = [](E& e) { e.addicDot(0, 0, -1); };
    c["emitBudgetRegister"] = [](E& e) { e.emitBudgetRegister(0x60000); };
    c["emitBudgetRestore"] = [](E& e) { e.emitBudgetRestore(); };
    c["emitCountdown"] = [](E& e) { EXPECT_EQ(e.emitCountdown(0x100B0), 44); };
    // 48 less the 4 bytes of filler is the 44 of the case above, so a known target leaves this
    // offset alone.
    c["emitCountdown_back"] = [](E& e) {
        e.emitWord(0x60000000);
        EXPECT_EQ(e.emitCountdown(0x100B0, 0), 48);
    };
    compareAll<E>("ppc", c);
}

// A backward jump's countdown whose conditional branch cannot reach the target goes past the
// check to an unconditional branch instead (PowerPC's bc reaches 32 KiB, arm64's B.GT 1 MiB).
TEST(EmitterGoldens, CountdownsOutOfReachEndInALongBranch) {
    auto ppc = Vx::make<Ppc32Emitter>();
    // 8192 words are 32768 bytes, as far as bc can reach back. The countdown starts there and its
    // branch lies further on, so offset 0 is just out of range.
    for (int32_t k = 0; k < 8192; k++) ppc->emitWord(0x60000000);
    int32_t start = ppc->size();
    EXPECT_EQ(ppc->emitCountdown(0x100B0, 0), start + 44);
    // Without its last word the block has to equal the countdown emitted with no target. The long
    // branch is added behind it and changes nothing inside.
    std::vector<uint8_t> countdown(ppc->bytes.begin() + start, ppc->bytes.end() - 4);
    EXPECT_EQ(hex(countdown), goldens("ppc")["emitCountdown"]);
    // The countdown is 52 bytes long, so the branch sits at start + 52 and the distance is -(32768
    // + 52) = -32820. The mask keeps the 26-bit distance and leaves the two low flag bits clear,
    // which gives 0x4BFF7FCC.
    uint32_t b = 0x48000000 | (static_cast<uint32_t>(-(start + 52)) & 0x03FFFFFC);
    EXPECT_EQ(hex(std::vector<uint8_t>(ppc->bytes.end() - 4, ppc->bytes.end())),
              hex({static_cast<uint8_t>(b >> 24), static_cast<uint8_t>(b >> 16), static_cast<uint8_t>(b >> 8),
                   static_cast<uint8_t>(b)}));
    auto arm = Vx::make<Arm64Emitter>();
    // 2^18 words of four bytes are exactly 1 MiB, so the conditional branch inside the countdown
    // lies beyond its reach.
    for (int32_t k = 0; k < (1 << 18); k++) arm->emitWord(0xD503201F);
    start = arm->size();
    arm->emitTemplateCountdown(0);
    std::vector<uint8_t> block(arm->bytes.begin() + start, arm->bytes.end() - 4);
    EXPECT_EQ(hex(block), goldens("arm64")["emitTemplateCountdown"]);
    // Code is stored low byte first, so the last byte holds the top eight bits of the last
    // instruction. The upper six of them are the opcode; the other two belong to the distance and
    // are masked away.
    uint32_t last = static_cast<uint32_t>(arm->bytes[arm->bytes.size() - 1]) << 24;
    EXPECT_EQ(last & 0xFC000000u, 0x14000000u) << "a B";
    EXPECT_FALSE(arm->spoilt());
    EXPECT_FALSE(ppc->spoilt());
}

// A branch beyond its field's reach spoils the emitter rather than wrapping.
TEST(EmitterGoldens, BranchesOutOfReachSpoilTheCode) {
    auto arm = Vx::make<Arm64Emitter>();
    // One word beyond the furthest target of patchBr_forward. The two cases below do the same with
    // the limits of patchCbW0_cbz and patchB_forward, so each limit is tested from both sides.
    arm->patchBr(arm->emitBr(), 0x8000000);
    EXPECT_TRUE(arm->spoilt());
    auto cb = Vx::make<Arm64Emitter>();
    cb->patchCbW0(cb->emitCbzW0(), 0x100000);
    EXPECT_TRUE(cb->spoilt());
    auto ppc = Vx::make<Ppc32Emitter>();
    ppc->patchB(ppc->emitB(), 0x2000000);
    EXPECT_TRUE(ppc->spoilt());
}

// The layout never depends on operand values: the sizes of the empty method and of one generic
// instruction on each back end, and of the M68k jumps and returns.
TEST(TemplateSizes, AsTheBackEndsPromise) {
    // Returns -1 when the compiler refuses the list, so a refusal cannot be mistaken for the size
    // of an empty result.
    auto sizeOf = [](auto compile, std::vector<int32_t> code) -> int64_t {
        auto method = methodWith(std::move(code));
        auto bytes = compile(*method);
        return bytes ? static_cast<int64_t>(bytes->size()) : -1;
    };
    auto arm = [](const ScriptMethodInfo& m) { return Arm64TemplateCompiler::compile(m); };
    auto ppc = [](const ScriptMethodInfo& m) { return Ppc32TemplateCompiler::compile(m); };
    auto m68k = [](const ScriptMethodInfo& m) { return M68kTemplateCompiler::compile(m); };
    EXPECT_EQ(sizeOf(arm, {}), 84);
    EXPECT_EQ(sizeOf(arm, {ScriptOp::PUSH_NULL}), 84 + 76);
    // Three operands cost the same 76 bytes as none, which is what lets a size be known from the
    // instruction alone.
    EXPECT_EQ(sizeOf(arm, {ScriptOp::CALL_STATIC, 1, 2, 3}), 84 + 76);
    EXPECT_EQ(sizeOf(ppc, {}), 64);
    EXPECT_EQ(sizeOf(ppc, {ScriptOp::PUSH_CONST, 70000}), 64 + 56);
    // The M68k sums all begin with 10 and end with 6, the parts that even an empty method has.
    // What stands between them belongs to the instructions.
    EXPECT_EQ(sizeOf(m68k, {}), 10 + 6);
    EXPECT_EQ(sizeOf(m68k, {ScriptOp::PUSH_NULL}), 10 + 44 + 6);
    // Targets are positions in the code list, not byte offsets. 2 is the position just behind this
    // two-entry jump, and the end of the code is a valid target.
    EXPECT_EQ(sizeOf(m68k, {ScriptOp::JUMP, 2}), 10 + 6 + 6);
    EXPECT_EQ(sizeOf(m68k, {ScriptOp::PUSH_NULL, ScriptOp::JUMP_IF_FALSE, 3}), 10 + 44 + 20 + 6);
    EXPECT_EQ(sizeOf(m68k, {ScriptOp::PUSH_NULL, ScriptOp::RETURN}), 10 + 44 + 18 + 6);
    EXPECT_EQ(sizeOf(m68k, {ScriptOp::RETURN_VOID}), 10 + 6 + 6);
}

// A loop adds only the budget's instructions: on arm64 and PowerPC the saved register and its
// address, and on every back end the countdown in front of each backward branch.
TEST(TemplateSizes, ALoopAddsTheCountdownOnly) {
    auto sizeOf = [](auto compile, std::vector<int32_t> code) -> int64_t {
        auto method = methodWith(std::move(code));
        auto bytes = compile(*method);
        return bytes ? static_cast<int64_t>(bytes->size()) : -1;
    };
    auto arm = [](const ScriptMethodInfo& m) { return Arm64TemplateCompiler::compile(m); };
    auto ppc = [](const ScriptMethodInfo& m) { return Ppc32TemplateCompiler::compile(m); };
    auto m68k = [](const ScriptMethodInfo& m) { return M68kTemplateCompiler::compile(m); };
    // The two lists differ only in the target, so subtracting their sizes leaves just what a
    // backward jump adds. The loop would never end, but it is only compiled here.
    const std::vector<int32_t> forward = {ScriptOp::JUMP, 2};
    const std::vector<int32_t> loop = {ScriptOp::JUMP, 0};
    EXPECT_EQ(sizeOf(arm, loop), sizeOf(arm, forward) + 36 + 4 + 32);
    // 52 is the length of the whole countdown, the same number that places the long branch in
    // CountdownsOutOfReachEndInALongBranch. A change to the countdown has to be followed in both
    // tests and in the golden file.
    EXPECT_EQ(sizeOf(ppc, loop), sizeOf(ppc, forward) + 12 + 4 + 52);
    EXPECT_EQ(sizeOf(m68k, loop), sizeOf(m68k, forward) + 38);
}

// A list the generators cannot trust (an instruction cut off, a jump into the middle of an
// instruction or out of the code) is refused before anything is emitted.
TEST(TemplateSizes, InvalidCodeListsAreRefused) {
    // In order: an operand missing, two operands where three are needed, a jump to position 1,
    // which is the operand of PUSH_INT, a target one past the permitted end 2, and a negative
    // target.
    const std::vector<std::vector<int32_t>> lists = {
        {ScriptOp::PUSH_INT},
        {ScriptOp::CALL_STATIC, 0, 0},
        {ScriptOp::PUSH_INT, 1, ScriptOp::JUMP, 1},
        {ScriptOp::JUMP, 3},
        {ScriptOp::JUMP, -2},
    };
    for (const auto& code : lists) {
        auto method = methodWith(code);
        EXPECT_FALSE(Arm64TemplateCompiler::compile(*method));
        EXPECT_FALSE(Ppc32TemplateCompiler::compile(*method));
        EXPECT_FALSE(M68kTemplateCompiler::compile(*method));
    }
}
