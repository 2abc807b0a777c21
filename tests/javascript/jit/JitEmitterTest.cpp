// The 68020 emitter: every operation over the registers and boundary operands byte for byte
// against GNU as (goldens/make-goldens remakes m68k.golden), the worked examples with their
// listing lines, the listing's offsets on instruction boundaries (a Capstone walk), the
// capacity check and the short-branch patch.
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/m68k/JitEmitter.h"

#ifdef VX_HAVE_CAPSTONE
#include <capstone/capstone.h>
#endif

namespace {

using Vx::Js::Jit::JitEmitter;
using Vx::Js::Jit::JitNative;
using Vx::Js::Jit::JitVm;

// Calls the emitter's operations on fresh buffers and compares the machine code as hex text, which
// this helper builds from offset 0 up to the write position. corpus builds one closure per
// operation and operand set, goldens loads the expected bytes, and both use the keys that name
// makes, so the first test can join the two maps. The later tests work by hand through listings,
// variable marks, the capacity limit and branch patching. The last one, built only with Capstone,
// decodes a sequence again to check the listing's offsets.
std::string bytesOf(const JitEmitter& e) {
    std::string text;
    char pair[3];
    for (int64_t i = 0; i < e.position; i++) {
        // Two hex digits and the terminating NUL fill the three chars of pair.
        std::snprintf(pair, sizeof pair, "%02x", JitNative::readByte(e.codeBase, i));
        text += pair;
    }
    return text;
}

// Makes the key shared with the golden file: the operation, then its arguments in call order, with
// m for a minus sign. cmpiLongImm with -129 and 2 becomes cmpiLongImm_m129_2.
std::string name(const std::string& op, std::initializer_list<int32_t> args) {
    std::string text = op;
    // Widened before the negation because -INT32_MIN does not fit in 32 bits; it comes out as
    // _m2147483648.
    for (int32_t a : args) text += a < 0 ? "_m" + std::to_string(-static_cast<int64_t>(a)) : "_" + std::to_string(a);
    return text;
}

using Emit = std::function<void(JitEmitter&)>;

// The same tables as make-goldens.
std::map<std::string, Emit> corpus() {
    // Values on both sides of the signed 8-bit and 16-bit limits, plus the 32-bit extremes, so
    // that an operand cut short or extended with the wrong sign shows up in the bytes.
    const std::vector<int32_t> imms = {INT32_MIN, -32769, -32768, -129, -128, -1, 0, 1, 8, 127, 128, 32767, 32768, INT32_MAX};
    // Displacements are 16-bit signed fields, so both ends of that range are included.
    const std::vector<int32_t> disps = {-32768, -4, 2, 28, 32767};
    const std::vector<int32_t> quick = {1, 2, 7, 8};
    // Keys must be unique: a repeated one would silently replace an earlier case and make the map
    // smaller than the golden table.
    std::map<std::string, Emit> c;
    using Two = void (JitEmitter::*)(int32_t, int32_t);
    const std::vector<std::pair<const char*, Two>> pairs = {
        {"addLongDD", &JitEmitter::addLongDD},     {"subLongDD", &JitEmitter::subLongDD},
        {"cmpLongDD", &JitEmitter::cmpLongDD},     {"andLongDD", &JitEmitter::andLongDD},
        {"orLongDD", &JitEmitter::orLongDD},       {"eorLongDD", &JitEmitter::eorLongDD},
        {"addxLongDD", &JitEmitter::addxLongDD},   {"subxLongDD", &JitEmitter::subxLongDD},
        {"mulsLongDD", &JitEmitter::mulsLongDD},   {"aslLongDDynamic", &JitEmitter::aslLongDDynamic},
        {"asrLongDDynamic", &JitEmitter::asrLongDDynamic}, {"lsrLongDDynamic", &JitEmitter::lsrLongDDynamic},
        {"moveLongDtoA", &JitEmitter::moveLongDtoA}, {"moveLongAtoD", &JitEmitter::moveLongAtoD},
        {"cmpaLongDtoA", &JitEmitter::cmpaLongDtoA}, {"cmpaLongAtoA", &JitEmitter::cmpaLongAtoA}};
    // The closures run long after these loops end, so they hold copies. fn needs the form fn = fn
    // because C++17 does not let a lambda capture a structured binding by its plain name. Sixteen
    // operations over 8 by 8 registers give 1024 cases.
    for (const auto& [op, fn] : pairs) {
        for (int32_t s = 0; s < 8; s++) {
            for (int32_t t = 0; t < 8; t++) c[name(op, {s, t})] = [fn = fn, s, t](JitEmitter& e) { (e.*fn)(s, t); };
        }
    }
    using One = void (JitEmitter::*)(int32_t);
    const std::vector<std::pair<const char*, One>> ones = {
        {"moveqZero", &JitEmitter::moveqZero},         {"moveqMinusOne", &JitEmitter::moveqMinusOne},
        {"clrLongD", &JitEmitter::clrLongD},           {"notLongD", &JitEmitter::notLongD},
        {"tstLong", &JitEmitter::tstLong},             {"moveLongAtoSp", &JitEmitter::moveLongAtoSp},
        {"moveLongSpToA", &JitEmitter::moveLongSpToA}, {"clearLongA", &JitEmitter::clearLongA},
        {"moveLongDtoSpDec", &JitEmitter::moveLongDtoSpDec}, {"moveLongAtoSpDec", &JitEmitter::moveLongAtoSpDec},
        {"moveLongSpIncToD", &JitEmitter::moveLongSpIncToD}, {"jsrIndirectA", &JitEmitter::jsrIndirectA}};
    for (const auto& [op, fn] : ones) {
        for (int32_t r = 0; r < 8; r++) c[name(op, {r})] = [fn = fn, r](JitEmitter& e) { (e.*fn)(r); };
    }
    for (int32_t r = 0; r < 8; r++) {
        // The field for these counts has three bits, and 8 is stored as 0: addq.l #8, d0 is 5080
        // while addq.l #1, d2 is 5282. Running through 1 to 8 covers that wrap.
        for (int32_t q = 1; q <= 8; q++) {
            c[name("asrLong", {q, r})] = [q, r](JitEmitter& e) { e.asrLong(q, r); };
            c[name("addqLong", {q, r})] = [q, r](JitEmitter& e) { e.addqLong(q, r); };
        }
        for (int32_t v : imms) {
            c[name("mulsLongImmToD", {v, r})] = [v, r](JitEmitter& e) { e.mulsLongImmToD(v, r); };
            c[name("cmpiLongImm", {v, r})] = [v, r](JitEmitter& e) { e.cmpiLongImm(v, r); };
            c[name("addiLongImm", {v, r})] = [v, r](JitEmitter& e) { e.addiLongImm(v, r); };
            c[name("subiLongImm", {v, r})] = [v, r](JitEmitter& e) { e.subiLongImm(v, r); };
            c[name("cmpaLongImmToA", {v, r})] = [v, r](JitEmitter& e) { e.cmpaLongImmToA(v, r); };
            c[name("moveaLongImmToA", {v, r})] = [v, r](JitEmitter& e) { e.moveaLongImmToA(v, r); };
        }
        for (int32_t q : quick) {
            c[name("addqLongA", {q, r})] = [q, r](JitEmitter& e) { e.addqLongA(q, r); };
            c[name("subqLongA", {q, r})] = [q, r](JitEmitter& e) { e.subqLongA(q, r); };
        }
        using RegDisp = void (JitEmitter::*)(int32_t, int32_t);
        const std::vector<std::pair<const char*, RegDisp>> regDisps = {
            {"moveLongSpDispToD", &JitEmitter::moveLongSpDispToD}, {"moveLongSpDispToA", &JitEmitter::moveLongSpDispToA},
            {"moveLongFpDispToD", &JitEmitter::moveLongFpDispToD}, {"moveLongDtoFpDisp", &JitEmitter::moveLongDtoFpDisp},
            {"moveLongFpDispToA", &JitEmitter::moveLongFpDispToA}, {"moveLongAtoFpDisp", &JitEmitter::moveLongAtoFpDisp},
            {"addLongDtoFpDisp", &JitEmitter::addLongDtoFpDisp},   {"subLongDtoFpDisp", &JitEmitter::subLongDtoFpDisp},
            {"cmpLongFpDispToD", &JitEmitter::cmpLongFpDispToD}};
        // The register comes before the displacement here, both in the key and in the call,
        // whereas the immediate operations above take the value first.
        for (const auto& [op, fn] : regDisps) {
            for (int32_t d : disps) c[name(op, {r, d})] = [fn = fn, r, d](JitEmitter& e) { (e.*fn)(r, d); };
        }
        // -128 and 127 are the last values that fit the two-byte moveq; -129 and 128 need the
        // six-byte move.l. The row therefore covers both encodings and the switch between them.
        for (int32_t v : {INT32_MIN, -129, -128, 0, 127, 128, INT32_MAX}) {
            c[name("emitMoveImmToD", {r, v})] = [v, r](JitEmitter& e) { JitVm::emitMoveImmToD(e, r, v); };
        }
        c[name("emitSubqOne", {r})] = [r](JitEmitter& e) { JitVm::emitSubqOne(e, r); };
        // When s equals r nothing is emitted, so the golden entry for such a key has no bytes.
        for (int32_t s = 0; s < 8; s++) c[name("emitDtoD", {s, r})] = [s, r](JitEmitter& e) { JitVm::emitDtoD(e, s, r); };
    }
    for (int32_t s = 0; s < 8; s++) {
        for (int32_t lo = 0; lo < 8; lo++) {
            for (int32_t hi = 0; hi < 8; hi++) {
                // The pair receives two separate 32-bit results, high and low halves for the
                // multiply, remainder and quotient for the divide, so it needs two different
                // registers.
                if (lo == hi) continue;
                c[name("mulsLong64DDToDPair", {s, lo, hi})] = [=](JitEmitter& e) { e.mulsLong64DDToDPair(s, lo, hi); };
                c[name("divslLongDD", {s, lo, hi})] = [=](JitEmitter& e) { e.divslLongDD(s, lo, hi); };
            }
        }
    }
    for (int32_t v : imms) {
        // Pairs in rising and falling order reveal an encoding that swaps lo and hi.
        for (auto [lo, hi] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 0}, {2, 4}, {7, 6}}) {
            c[name("mulsLong64ImmToDPair", {v, lo, hi})] = [=](JitEmitter& e) { e.mulsLong64ImmToDPair(v, lo, hi); };
            c[name("divslLongImm", {v, lo, hi})] = [=](JitEmitter& e) { e.divslLongImm(v, lo, hi); };
        }
        c[name("moveLongImmToSpDec", {v})] = [v](JitEmitter& e) { e.moveLongImmToSpDec(v); };
    }
    for (int32_t d : disps) {
        c[name("moveLongFpDispToSpDec", {d})] = [d](JitEmitter& e) { e.moveLongFpDispToSpDec(d); };
        c[name("leaSpDispToSp", {d})] = [d](JitEmitter& e) { e.leaSpDispToSp(d); };
        c[name("clrLongFpDisp", {d})] = [d](JitEmitter& e) { e.clrLongFpDisp(d); };
        for (int32_t q : quick) {
            c[name("addqLongFpDisp", {q, d})] = [q, d](JitEmitter& e) { e.addqLongFpDisp(q, d); };
            c[name("subqLongFpDisp", {q, d})] = [q, d](JitEmitter& e) { e.subqLongFpDisp(q, d); };
        }
    }
    c["rts"] = [](JitEmitter& e) { e.rts(); };
    c["movemSaveD2D7"] = [](JitEmitter& e) { e.movemSaveD2D7(); };
    c["movemRestoreD2D7"] = [](JitEmitter& e) { e.movemRestoreD2D7(); };
    c["movemSaveD2D3"] = [](JitEmitter& e) { e.movemSaveD2D3(); };
    c["movemRestoreD2D3"] = [](JitEmitter& e) { e.movemRestoreD2D3(); };
    c["movemSaveD2D7A2A6"] = [](JitEmitter& e) { e.movemSaveD2D7A2A6(); };
    c["movemRestoreD2D7A2A6"] = [](JitEmitter& e) { e.movemRestoreD2D7A2A6(); };
    const std::vector<std::pair<const char*, One>> branches = {
        {"braShort", &JitEmitter::braShort}, {"bhiShort", &JitEmitter::bhiShort}, {"blsShort", &JitEmitter::blsShort},
        {"bhsShort", &JitEmitter::bhsShort}, {"bloShort", &JitEmitter::bloShort}, {"bneShort", &JitEmitter::bneShort},
        {"beqShort", &JitEmitter::beqShort}, {"bgeShort", &JitEmitter::bgeShort}, {"bltShort", &JitEmitter::bltShort},
        {"bgtShort", &JitEmitter::bgtShort}, {"bleShort", &JitEmitter::bleShort}};
    for (const auto& [op, fn] : branches) {
        // Both ends of the signed byte and small steps each way. 0 and -1 are left out because
        // those byte values do not encode a short branch.
        for (int32_t d : {-128, -2, 2, 8, 127}) c[name(op, {d})] = [fn = fn, d](JitEmitter& e) { (e.*fn)(d); };
    }
    return c;
}

// Reads lines of the form key: hex into a map. If the file cannot be opened the map stays empty,
// and the size check in the test below reports it.
std::map<std::string, std::string> goldens() {
    std::map<std::string, std::string> table;
    std::ifstream in(std::string(VX_SOURCE_DIR) + "/tests/javascript/jit/goldens/m68k.golden");
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        // Lines without a colon carry no case and are skipped.
        if (colon == std::string::npos) continue;
        std::string bytes = line.substr(colon + 1);
        // Drops the one space after the colon. The empty check matters for operations that emit
        // nothing, whose line may end at the colon.
        if (!bytes.empty() && bytes[0] == ' ') bytes.erase(0, 1);
        table[line.substr(0, colon)] = bytes;
    }
    return table;
}

}  // namespace

TEST(JitEmitterGolden, EveryOperationMatchesGnuAs) {
    std::map<std::string, std::string> expected = goldens();
    std::map<std::string, Emit> cases = corpus();
    // Equal sizes, together with the lookup of each case below, mean that both tables hold the
    // same keys. Without this, a golden line with no matching case would go unnoticed.
    ASSERT_EQ(expected.size(), cases.size()) << "the tables of make-goldens and this test differ";
    for (const auto& [caseName, emit] : cases) {
        SCOPED_TRACE(caseName);
        // Each case gets its own buffer, so its bytes start at offset 0 and a spoilt flag cannot
        // carry over.
        auto e = JitEmitter::create(64);
        emit(*e);
        EXPECT_FALSE(e->spoilt());
        // Must come before the index below: operator[] would insert an empty string for a missing
        // key, and a case that emits nothing would then match it.
        ASSERT_TRUE(expected.count(caseName)) << "no golden line";
        EXPECT_EQ(bytesOf(*e), expected[caseName]);
    }
}

// Checks bytes and listing text together. An empty listing with non-empty bytes is intended for
// the raw writers and for some operations, such as moveqMinusOne and cmpiLongImm, which note no
// line.
TEST(JitEmitterGolden, WorkedExamplesWithTheirListings) {
    struct Case {
        Emit emit;
        std::string bytes;
        std::vector<std::string> listing;
    };
    // Single shifts clamp their count to 1 through 8: 0 is emitted as 1 and 12 as 8. asrLongMulti
    // splits larger counts instead, so 20 becomes 8 + 8 + 4 and 31 becomes 8 + 8 + 8 + 7, while 0
    // emits nothing. moveaLongImmToA accepts a 64-bit value and keeps its low 32 bits, so 2^32 +
    // 64 is written as 0x40.
    const std::vector<Case> cases = {
        {[](JitEmitter& e) { e.emitWordPublic(0x4E75); }, "4e75", {}},
        {[](JitEmitter& e) { e.emitByte(0x1FF); }, "ff", {}},
        {[](JitEmitter& e) { e.cmpLongDD(1, 0); }, "b081", {"cmp.l d1, d0"}},
        {[](JitEmitter& e) { e.eorLongDD(2, 5); }, "b585", {"eor.l d2, d5"}},
        {[](JitEmitter& e) { e.addLongDD(1, 3); }, "d681", {"add.l d1, d3"}},
        {[](JitEmitter& e) { e.aslLongDDynamic(1, 0); }, "e3a0", {"asl.l d1, d0"}},
        {[](JitEmitter& e) { e.lsrLongDDynamic(1, 0); }, "e2a8", {"lsr.l d1, d0"}},
        {[](JitEmitter& e) { e.addqLong(8, 0); }, "5080", {"addq.l #8, d0"}},
        {[](JitEmitter& e) { e.addqLong(1, 2); }, "5282", {"addq.l #1, d2"}},
        {[](JitEmitter& e) { e.asrLong(0, 1); }, "e281", {"asr.l #1, d1"}},
        {[](JitEmitter& e) { e.asrLong(12, 1); }, "e081", {"asr.l #8, d1"}},
        {[](JitEmitter& e) { e.asrLongMulti(0, 2); }, "", {}},
        {[](JitEmitter& e) { e.asrLongMulti(20, 3); }, "e083e083e883", {"asr.l #8, d3", "asr.l #8, d3", "asr.l #4, d3"}},
        {[](JitEmitter& e) { e.asrLongMulti(31, 0); }, "e080e080e080ee80",
         {"asr.l #8, d0", "asr.l #8, d0", "asr.l #8, d0", "asr.l #7, d0"}},
        {[](JitEmitter& e) { e.mulsLongImmToD(10, 2); }, "4c3c28000000000a", {"muls.l #10, d2"}},
        {[](JitEmitter& e) { e.mulsLong64DDToDPair(4, 2, 3); }, "4c042c03", {"muls.l d4, d3:d2 (64-bit)"}},
        {[](JitEmitter& e) { e.divslLongImm(-3, 2, 4); }, "4c7c2804fffffffd", {"divsl.l #-3, d4:d2"}},
        {[](JitEmitter& e) { e.moveqMinusOne(3); }, "76ff", {}},
        {[](JitEmitter& e) { e.moveqZero(3); }, "7600", {"moveq #0, d3"}},
        {[](JitEmitter& e) { e.cmpiLongImm(100, 2); }, "0c8200000064", {}},
        {[](JitEmitter& e) { e.moveLongFpDispToD(2, -8); }, "242efff8", {"move.l -8(a6), d2"}},
        {[](JitEmitter& e) { e.moveLongDtoFpDisp(3, -12); }, "2d43fff4", {"move.l d3, -12(a6)"}},
        {[](JitEmitter& e) { e.moveLongSpDispToD(0, 4); }, "202f0004", {"move.l 4(sp), d0"}},
        {[](JitEmitter& e) { e.leaSpDispToSp(16); }, "4fef0010", {"lea 16(sp), sp"}},
        {[](JitEmitter& e) { e.moveaLongImmToA((int64_t{1} << 32) + 64, 1); }, "227c00000040", {"movea.l #0x00000040, a1"}},
        {[](JitEmitter& e) { e.clearLongA(2); }, "95ca", {"suba.l a2, a2"}},
        {[](JitEmitter& e) { e.jsrIndirectA(0); }, "4e90", {"jsr (a0)"}},
        {[](JitEmitter& e) { e.rts(); }, "4e75", {"rts"}},
        {[](JitEmitter& e) { e.subqLongA(4, 7); }, "598f", {"subq.l #4, a7"}},
        {[](JitEmitter& e) { e.cmpaLongImmToA(-1, 3); }, "b7fcffffffff", {"cmpa.l #-1, a3"}},
        {[](JitEmitter& e) {
             // The two register masks are mirror images. Storing with predecrement numbers the
             // registers from the other end of the word, so 3f3e in the save and 7cfc in the
             // restore name the same set, d2-d7/a2-a6.
             e.movemSaveD2D7A2A6();
             e.movemRestoreD2D7A2A6();
         },
         "48e73f3e4cdf7cfc", {"movem.l d2-d7/a2-a6, -(sp)", "movem.l (sp)+, d2-d7/a2-a6"}},
        {[](JitEmitter& e) { JitVm::emitMoveImmToD(e, 1, 127); }, "727f", {"moveq #127, d1"}},
        {[](JitEmitter& e) { JitVm::emitMoveImmToD(e, 1, 128); }, "223c00000080", {"move.l #128, d1"}},
        {[](JitEmitter& e) { JitVm::emitMoveImmToD(e, 1, -128); }, "7280", {"moveq #-128, d1"}},
        {[](JitEmitter& e) { JitVm::emitMoveImmToD(e, 1, -129); }, "223cffffff7f", {"move.l #-129, d1"}},
        {[](JitEmitter& e) { JitVm::emitDtoD(e, 3, 3); }, "", {}},
        {[](JitEmitter& e) { JitVm::emitDtoD(e, 1, 0); }, "2001", {"move.l d1, d0"}},
        {[](JitEmitter& e) { JitVm::emitSubqOne(e, 5); }, "5385", {"subq.l #1, d5"}},
        {[](JitEmitter& e) { e.beqShort(0); }, "6700", {"beq.s <pending>"}},
        // Numbers are listed as passed, the fields keep their low bits.
        {[](JitEmitter& e) { e.addLongDD(9, 10); }, "d481", {"add.l d9, d10"}},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        auto e = JitEmitter::create(64);
        cases[i].emit(*e);
        EXPECT_EQ(bytesOf(*e), cases[i].bytes);
        EXPECT_EQ(e->asmTexts, cases[i].listing);
        // Texts and offsets are parallel lists, one offset for each line.
        ASSERT_EQ(e->asmOffsets.size(), e->asmTexts.size());
        // rfind with position 0 tests for a prefix. In this table only the movea.l immediate,
        // opcode 227c, may leave a variable mark.
        EXPECT_TRUE(e->variableMarks.empty() || cases[i].bytes.rfind("227c", 0) == 0);
    }
}

TEST(JitEmitterCore, MarksHexAndTheBufferLife) {
    // Eight upper-case digits with leading zeros; negative values appear in two's complement.
    EXPECT_EQ(JitEmitter::hex32(0), "00000000");
    EXPECT_EQ(JitEmitter::hex32(42), "0000002A");
    EXPECT_EQ(JitEmitter::hex32(-1), "FFFFFFFF");
    EXPECT_EQ(JitEmitter::hex32(INT32_MIN), "80000000");

    auto e = JitEmitter::create(64);
    // Ten words move the position to 20 without adding listing lines, so the next note must carry
    // offset 20.
    for (int i = 0; i < 10; i++) e->emitWordPublic(0x4E71);
    e->markVariable(12, 4);
    e->noteAsm("rts");
    EXPECT_EQ(e->asmOffsets, std::vector<int64_t>{20});
    // The opcode takes bytes 20 and 21 and the immediate follows, so the operation itself marks
    // offset 22 with length 4, after the pair 12, 4 set by hand.
    e->moveLongImmToSpDec(42);
    EXPECT_EQ(e->asmTexts.back(), "move.l #0x0000002A, -(sp)");
    EXPECT_EQ(e->variableMarks, (std::vector<int32_t>{12, 4, 22, 4}));
    // Skips the 20 filler bytes, which are 40 hex digits.
    EXPECT_EQ(bytesOf(*e).substr(40), "2f3c0000002a");
    // reset moves only the position back to 0. The two listing lines and the four mark values
    // stay, so a caller that reuses the emitter still sees the old ones.
    e->reset();
    EXPECT_EQ(e->mark(), 0);
    EXPECT_EQ(e->asmTexts.size(), 2u);
    EXPECT_EQ(e->variableMarks.size(), 4u);
    e->free();
    EXPECT_EQ(e->codeBase, 0);
    // A second free, with codeBase already 0, has to pass without a crash.
    e->free();
}

TEST(JitEmitterCore, NothingIsWrittenAtOrPastTheCapacity) {
    auto e = JitEmitter::create(6);
    // Two opcode bytes and a four-byte immediate fill the six bytes exactly, which does not yet
    // count as an overflow. The rts after it no longer fits: it sets the flag and leaves the
    // position alone.
    e->moveLongImmToSpDec(1);
    EXPECT_FALSE(e->spoilt());
    EXPECT_EQ(e->mark(), 6);
    e->rts();
    EXPECT_TRUE(e->spoilt());
    EXPECT_EQ(e->mark(), 6);
    auto odd = JitEmitter::create(3);
    // The instruction needs eight bytes. Writing stops after three, in the middle of a word, so a
    // spoilt buffer can end in a partial instruction and spoilt has to be checked before the code
    // is used.
    odd->mulsLongImmToD(5, 0);
    EXPECT_TRUE(odd->spoilt());
    EXPECT_EQ(odd->mark(), 3);
}

// The displacement counts from the word after the branch: target - (branch + 2). From 10 to 139
// that is 127, the farthest forward, and 140 gives 128, which is refused. From 100 to -26 it is
// -128, stored as 0x80, and from 100 to 0 it is -102, stored as 0x9A.
TEST(JitEmitterCore, PatchedBranchesReachOnlyWhatTheShortFormCan) {
    struct Case {
        int64_t branch, target;
        bool ok;
        int32_t byte;
    };
    const std::vector<Case> cases = {
        {10, 20, true, 8},    {10, 139, true, 127}, {10, 140, false, 0}, {100, 0, true, 0x9A},
        {100, -26, true, 0x80}, {100, -27, false, 0},
        // 0 and -1 select the word and long forms: a wild jump, refused.
        {10, 12, false, 0},   {10, 11, false, 0},   {10, 13, true, 1},   {10, 10, true, 0xFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.branch) + " -> " + std::to_string(c.target));
        auto e = JitEmitter::create(256);
        for (int i = 0; i < 60; i++) e->emitWordPublic(0x4E71);
        // The position is moved back to write the branch over the filler, then set to 120 so that
        // the branch lies inside the code already written.
        e->position = c.branch;
        e->beqShort(0);
        e->position = 120;
        EXPECT_EQ(e->patchBranchByte(c.branch, c.target), c.ok);
        // The displacement is the second byte of the branch word. A refused patch leaves it at the
        // 0 that beqShort(0) wrote.
        EXPECT_EQ(JitNative::readByte(e->codeBase, c.branch + 1), c.byte);
        // Patching changes the code byte only; the listing keeps its pending text.
        EXPECT_EQ(e->asmTexts.back(), "beq.s <pending>");
    }
    // A branch word that was never written is not patched.
    auto e = JitEmitter::create(64);
    EXPECT_FALSE(e->patchBranchByte(0, 8));
}

// A back jump past the short form's reach takes the word form: opcode byte, displacement byte 0,
// then the 16-bit displacement from the word after the opcode.
TEST(JitEmitterCore, BackJumpsPastTheShortReachTakeTheWordForm) {
    auto e = JitEmitter::create(256);
    for (int i = 0; i < 100; i++) e->emitWordPublic(0x4E71);
    e->bneShort(0);
    EXPECT_FALSE(JitEmitter::shortReaches(200, 0));
    // The filler ends at 200, so displacements count from 202: target 74 gives -128, which just
    // fits, while target 0 gives -202.
    EXPECT_TRUE(JitEmitter::shortReaches(200, 74));
    ASSERT_TRUE(e->widenBackwardBranch(200, 0));
    // The word form adds two bytes after the branch, so the position grows from 202 to 204.
    // Widening has to happen before anything else is emitted, since following code would be in the
    // way.
    EXPECT_EQ(e->mark(), 204);
    const int32_t expected[] = {0x66, 0x00, 0xFF, 0x36};  // bne.w to -202 from offset 202
    for (int b = 0; b < 4; b++) EXPECT_EQ(JitNative::readByte(e->codeBase, 200 + b), expected[b]) << b;
    EXPECT_EQ(e->asmTexts.back(), "bne.w <pending>");
    // Only the branch just written, only backward past the short reach.
    e->braShort(0);
    // The new bra.s sits at 204, so the branch at 200 is no longer the last one. From 204 to 100
    // the displacement is -106, which the short form reaches. Both calls are refused and the
    // position stays at 206.
    EXPECT_FALSE(e->widenBackwardBranch(200, 0));
    EXPECT_FALSE(e->widenBackwardBranch(204, 100));
    EXPECT_EQ(e->mark(), 206);
}

#ifdef VX_HAVE_CAPSTONE
// Emits a mixed sequence, decodes it from offset 0 and requires each listing offset to be the
// start of a decoded instruction. The reverse is not required, because some operations add no
// listing line.
TEST(JitEmitterCore, ListingOffsetsFallOnInstructionBoundaries) {
    auto e = JitEmitter::create(1024);
    e->movemSaveD2D7();
    e->moveLongSpDispToD(2, 28);
    JitVm::emitMoveImmToD(*e, 0, 1000);
    e->addiLongImm(5, 0);
    e->cmpiLongImm(-7, 3);
    e->bgeShort(4);
    e->divslLongImm(-3, 1, 0);
    e->mulsLongDD(3, 0);
    e->moveLongImmToSpDec(0x12345678);
    e->moveaLongImmToA(0x40000013, 0);
    e->jsrIndirectA(0);
    e->leaSpDispToSp(4);
    e->subiLongImm(100000, 4);
    e->moveqMinusOne(2);
    e->clrLongD(1);
    e->tstLong(0);
    e->movemRestoreD2D7();
    e->rts();
    std::vector<uint8_t> code;
    for (int64_t i = 0; i < e->position; i++) code.push_back(static_cast<uint8_t>(JitNative::readByte(e->codeBase, i)));
    csh cs;
    // The 68020 mode is needed for the long multiply and divide, which the plain 68000 lacks.
    ASSERT_EQ(cs_open(CS_ARCH_M68K, static_cast<cs_mode>(CS_MODE_BIG_ENDIAN | CS_MODE_M68K_020), &cs), CS_ERR_OK);
    cs_insn* insns = nullptr;
    // A count of 0 asks Capstone to decode until the end or until the first bytes it cannot read.
    size_t count = cs_disasm(cs, code.data(), code.size(), 0, 0, &insns);
    std::vector<int64_t> boundaries;
    size_t end = 0;
    for (size_t i = 0; i < count; i++) {
        boundaries.push_back(static_cast<int64_t>(insns[i].address));
        end = insns[i].address + insns[i].size;
    }
    cs_free(insns, count);
    cs_close(&cs);
    // Capstone gives no error when it stops at undecodable bytes, so reaching the full length is
    // what proves that the whole sequence was decoded.
    EXPECT_EQ(end, code.size()) << "Capstone stopped early";
    for (int64_t offset : e->asmOffsets) {
        EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), offset), boundaries.end()) << offset;
    }
}
#endif
