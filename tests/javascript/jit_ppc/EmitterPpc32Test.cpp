// The PowerPC emitter: every operation over chosen registers and boundary operands byte for
// byte against GNU as (goldens/make-goldens remakes ppc32.golden), the worked examples with
// their listing lines, the reach of branches and patches, and the capacity check.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "javascript/jit/JitNative.h"
#include "javascript/jit/ppc/JitEmitterPpc32.h"
#include "javascript/jit/ppc/JitVmPpc32.h"
#include "tests/javascript/jit_ppc/PpcGoldens.h"

namespace {

using Vx::Js::Jit::JitEmitterPpc32;
using Vx::Js::Jit::JitNative;
using Vx::Js::Jit::JitVmPpc32;

// Dumps the code from `from` up to the write position as lowercase hex, two digits a byte, which
// is the form the expected strings below are written in. It reads through codeBase, so it has to
// run before free() sets that to 0.
std::string bytesOf(const JitEmitterPpc32& e, int64_t from = 0) {
    std::string text;
    char pair[3];
    for (int64_t i = from; i < e.position; i++) {
        std::snprintf(pair, sizeof pair, "%02x", JitNative::readByte(e.codeBase, i));
        text += pair;
    }
    return text;
}

// Builds the key a case shares with its golden line, so the format must stay in step with the
// goldens. Numbers are decimal and a minus becomes "_m": li with 3 and -1 gives "li_3_m1". The
// arguments are 64 bits wide, so negating INT32_MIN does not overflow.
std::string name(const std::string& op, std::initializer_list<int64_t> args) {
    std::string text = op;
    for (int64_t a : args) text += a < 0 ? "_m" + std::to_string(-a) : "_" + std::to_string(a);
    return text;
}

using Emit = std::function<void(JitEmitterPpc32&)>;
using E = JitEmitterPpc32;

// The same tables as make-goldens.
std::map<std::string, Emit> corpus() {
    const std::vector<int32_t> regs = {0, 1, 3, 4, 12, 14, 21, 22, 28, 29, 31};
    // Shorter than regs because these multiply: the 17 three-register operations alone give 5 * 5
    // * 5 * 17 = 2125 cases.
    const std::vector<int32_t> triple = {0, 3, 4, 14, 31};
    const std::vector<int32_t> simms = {-32768, -32767, -1, 0, 1, 100, 32767};
    // 0x7FFF and 0x8000 stand on both sides of the sign bit; the logical immediates are unsigned,
    // so 0x8000 must not turn negative.
    const std::vector<int32_t> uimms = {0, 1, 0x7FFF, 0x8000, 0xFFFF};
    const std::vector<int32_t> shifts = {0, 1, 16, 31};
    const std::vector<int32_t> disps = {-32768, -96, -8, 0, 4, 8, 80, 32764, 32767};
    // Width and first bit for extrwi, which rotates left by their sum. Pairs such as {8, 24} and
    // {16, 16} add up to 32, which must wrap to 0 in the five-bit shift field.
    const std::vector<std::pair<int32_t, int32_t>> fields = {{1, 0}, {1, 31}, {8, 16}, {8, 24}, {16, 0}, {16, 16}, {31, 1}, {31, 0}};
    // The ends are the furthest word-aligned distances a conditional branch's signed 16-bit
    // displacement holds; the next list does the same for the 26-bit displacement of b and bl.
    const std::vector<int64_t> cond = {-32768, -16, 0, 4, 32764};
    const std::vector<int64_t> longs = {-0x2000000, -16, 0, 4, 0x1FFFFFC};
    // Clusters around -32768 and 32767, where a value stops fitting the single li that loadLongImm
    // prefers and needs lis and ori.
    const std::vector<int32_t> values = {INT32_MIN, -40000, -32769, -32768, -5, -1, 0, 1, 32767, 32768, 40000, 0x12345678, INT32_MAX};
    const std::vector<int64_t> addresses = {0, 0x12345678, 0x40000003, 0xDEADBEEF, 0xFFFFFFFF};
    // Keyed by name, so a case added twice under one name counts once in the size compared with
    // the goldens.
    std::map<std::string, Emit> c;
    using Two = void (E::*)(int32_t, int32_t);
    using Three = void (E::*)(int32_t, int32_t, int32_t);
    using One = void (E::*)(int32_t);
    for (int32_t r : regs) {
        for (int32_t v : simms) {
            // The operations go in as member pointers beside their names. The captures are written
            // fn = fn because a structured binding cannot be captured by its plain name in C++17,
            // and by value because the lambdas outlive the loop.
            for (auto [op, fn] : std::vector<std::pair<const char*, Two>>{{"li", &E::li}, {"lis", &E::lis}, {"cmpwi", &E::cmpwi}})
                c[name(op, {r, v})] = [fn = fn, r, v](E& e) { (e.*fn)(r, v); };
        }
        for (auto [op, fn] : std::vector<std::pair<const char*, One>>{{"mfcr", &E::mfcr}, {"mflr", &E::mflr}, {"mtlr", &E::mtlr}, {"mtctr", &E::mtctr}})
            c[name(op, {r})] = [fn = fn, r](E& e) { (e.*fn)(r); };
        for (int32_t v : values) c[name("li32", {r, v})] = [r, v](E& e) { e.li32(r, v); };
    }
    const std::vector<std::pair<const char*, Three>> immediates = {
        {"addi", &E::addi}, {"addic", &E::addic}, {"subfic", &E::subfic}, {"mulli", &E::mulli}, {"addis", &E::addis}};
    const std::vector<std::pair<const char*, Three>> logicalImmediates = {{"ori", &E::ori}, {"xori", &E::xori}, {"andiDot", &E::andiDot}};
    const std::vector<std::pair<const char*, Two>> twos = {
        {"mr", &E::mr}, {"subfze", &E::subfze}, {"neg", &E::neg}, {"cmpw", &E::cmpw}, {"cmplw", &E::cmplw}};
    const std::vector<std::pair<const char*, Three>> threes = {
        {"add", &E::add},     {"addc", &E::addc},   {"adde", &E::adde}, {"subf", &E::subf}, {"subfc", &E::subfc},
        {"subfe", &E::subfe}, {"mullw", &E::mullw}, {"mulhw", &E::mulhw}, {"divw", &E::divw}, {"divwu", &E::divwu}, {"andOp", &E::andOp},
        {"orOp", &E::orOp},   {"xorOp", &E::xorOp}, {"nor", &E::nor},   {"slw", &E::slw},   {"srw", &E::srw},
        {"sraw", &E::sraw}};
    for (int32_t a : triple) {
        for (int32_t s : triple) {
            for (int32_t v : simms) {
                for (auto [op, fn] : immediates) {
                    // In addi and addis a source field of 0 means the number zero, not r0, so
                    // these cases are left out. addic, subfic and mulli do read r0 and keep
                    // theirs.
                    if (s == 0 && (std::string(op) == "addi" || std::string(op) == "addis")) continue;
                    c[name(op, {a, s, v})] = [fn = fn, a, s, v](E& e) { (e.*fn)(a, s, v); };
                }
            }
            for (int32_t u : uimms) {
                for (auto [op, fn] : logicalImmediates) c[name(op, {a, s, u})] = [fn = fn, a, s, u](E& e) { (e.*fn)(a, s, u); };
            }
            for (auto [op, fn] : twos) c[name(op, {a, s})] = [fn = fn, a, s](E& e) { (e.*fn)(a, s); };
            for (int32_t sh : shifts) {
                c[name("srawi", {a, s, sh})] = [a, s, sh](E& e) { e.srawi(a, s, sh); };
                for (int32_t mb : shifts) {
                    // Every pairing of mask ends is taken, including mb greater than me, where the
                    // mask wraps around: mb 31 with me 0 keeps just the two outermost bits.
                    for (int32_t me : shifts) c[name("rlwinm", {a, s, sh, mb, me})] = [=](E& e) { e.rlwinm(a, s, sh, mb, me); };
                }
            }
            for (auto [n, b] : fields) c[name("extrwi", {a, s, n, b})] = [a, s, n = n, b = b](E& e) { e.extrwi(a, s, n, b); };
            for (int32_t b : triple) {
                for (auto [op, fn] : threes) c[name(op, {a, s, b})] = [fn = fn, a, s, b](E& e) { (e.*fn)(a, s, b); };
            }
        }
    }
    for (int32_t r : regs) {
        // Base 0 is missing because a base field of 0 in these instructions means no base register
        // at all.
        for (int32_t base : {1, 28, 31}) {
            for (int32_t d : disps) {
                for (auto [op, fn] : std::vector<std::pair<const char*, Three>>{{"lwz", &E::lwz}, {"stw", &E::stw}, {"stwu", &E::stwu}})
                    c[name(op, {r, d, base})] = [fn = fn, r, d, base](E& e) { (e.*fn)(r, d, base); };
                if (r == 0) continue;
                c[name("stmw", {r, d, base})] = [r, d, base](E& e) { e.stmw(r, d, base); };
                // lmw loads r up to r31, so a base inside that range would be overwritten by its
                // own load, a form the architecture calls invalid. Base 28 therefore goes with r29
                // and r31, and base 31 gets no lmw case.
                if (base < r) c[name("lmw", {r, d, base})] = [r, d, base](E& e) { e.lmw(r, d, base); };
            }
        }
    }
    c["blr"] = [](E& e) { e.blr(); };
    c["bctr"] = [](E& e) { e.bctr(); };
    c["bctrl"] = [](E& e) { e.bctrl(); };
    // Known targets relative to the branch word, which the harness emits at offset 64.
    for (int64_t d : longs) {
        // The branch methods take an offset in the buffer, not a distance. mark() is read when the
        // lambda runs, after the padding, so the difference is d wherever the branch lands; the
        // target itself may be negative.
        c[name("b", {d})] = [d](E& e) { e.b(e.mark() + d); };
        c[name("bl", {d})] = [d](E& e) { e.bl(e.mark() + d); };
    }
    using Cond = void (E::*)(int64_t);
    const std::vector<std::pair<const char*, Cond>> conds = {{"beq", &E::beq}, {"bne", &E::bne}, {"blt", &E::blt},
                                                             {"bge", &E::bge}, {"bgt", &E::bgt}, {"ble", &E::ble}};
    for (int64_t d : cond) {
        for (auto [op, fn] : conds) c[name(op, {d})] = [fn = fn, d](E& e) { (e.*fn)(e.mark() + d); };
        // Raw BO and BI fields: {12, 2} is the encoding of beq and {4, 0} that of bge, while {20,
        // 0} branches whatever the condition and {12, 1} is bgt.
        for (auto [bo, bi] : std::vector<std::pair<int32_t, int32_t>>{{12, 2}, {4, 0}, {20, 0}, {12, 1}})
            c[name("bc", {bo, bi, d})] = [bo = bo, bi = bi, d](E& e) { e.bc(bo, bi, e.mark() + d, "bc"); };
    }
    // The pending forms are compared unpatched, with a displacement of zero, so the offset they
    // return is dropped.
    c["bPending"] = [](E& e) { e.bPending(); };
    using Pending = int64_t (E::*)();
    const std::vector<std::pair<const char*, Pending>> pendings = {
        {"beqPending", &E::beqPending}, {"bnePending", &E::bnePending}, {"bltPending", &E::bltPending},
        {"bgePending", &E::bgePending}, {"bgtPending", &E::bgtPending}, {"blePending", &E::blePending}};
    for (auto [op, fn] : pendings) c[op] = [fn = fn](E& e) { (e.*fn)(); };
    for (int64_t a : addresses) c[name("callIndirect", {a})] = [a](E& e) { e.callIndirect(a); };
    // The first register takes the high word and the second the low one. {31, 4} checks that the
    // two need not be neighbours.
    for (auto [hi, lo] : std::vector<std::pair<int32_t, int32_t>>{{3, 4}, {29, 30}, {5, 6}, {31, 4}}) {
        for (int32_t v : values)
            c[name("loadLongImm", {hi, lo, v})] = [hi = hi, lo = lo, v](E& e) { JitVmPpc32::loadLongImm(e, hi, lo, v); };
    }
    return c;
}

// Emits at offset 64 so that backward branches stay inside the buffer's words.
std::string emitted(const Emit& emit) {
    auto e = JitEmitterPpc32::create(256);
    // Sixteen no-op words (ori r0, r0, 0) of four bytes make the 64 that bytesOf skips below;
    // change one and the other must follow.
    for (int i = 0; i < 16; i++) e->emitWord32Public(0x60000000);
    emit(*e);
    // A spoilt emitter drops words, so without this check a short result would show up merely as
    // differing bytes.
    EXPECT_FALSE(e->spoilt());
    return bytesOf(*e, 64);
}

// Equal sizes together with every case found in the goldens prove the two sets of names identical,
// so neither side can hold a case the other lacks. The count check comes before the lookup because
// operator[] would insert an empty line for a missing name.
TEST(EmitterPpc32, EveryOperationMatchesTheAssembler) {
    std::map<std::string, std::string> expected = VxTest::JitPpc::goldenLines(VxTest::JitPpc::Goldens::Operations);
    std::map<std::string, Emit> cases = corpus();
    ASSERT_EQ(expected.size(), cases.size()) << "the tables of make-goldens and this test differ";
    for (const auto& [caseName, emit] : cases) {
        SCOPED_TRACE(caseName);
        ASSERT_TRUE(expected.count(caseName)) << "no golden line";
        EXPECT_EQ(emitted(emit), expected[caseName]);
    }
}

// One sequence with its expected listing, a line per instruction word, and the hex of all its
// words run together.
struct Example {
    Emit emit;
    std::vector<std::string> listing;
    std::string bytes;
};

TEST(EmitterPpc32, WorkedExamplesListAndEncode) {
    // ori does not sign-extend, so the two halves of a value are used unadjusted: -40000 is
    // 0xFFFF63C0, giving lis 0xFFFF and ori 0x63C0, with -1 as the high word. For 40000 the high
    // word is 0.
    const std::vector<Example> examples = {
        {[](E& e) { e.li(3, -1); }, {"li r3, -1"}, "3860ffff"},
        {[](E& e) { e.lwz(5, -8, 28); }, {"lwz r5, -8(r28)"}, "80bcfff8"},
        {[](E& e) { e.lis(5, 0x1234); }, {"lis r5, 0x00001234"}, "3ca01234"},
        {[](E& e) { e.cmpwi(3, 10); }, {"cmpwi cr0, r3, 10"}, "2c03000a"},
        {[](E& e) { e.extrwi(3, 4, 8, 16); }, {"extrwi r3, r4, 8, 16"}, "5483c63e"},
        // Fields take the low bits; the listing shows the operand as passed.
        {[](E& e) { e.li(32, 1); }, {"li r32, 1"}, "38000001"},
        {[](E& e) { e.li(3, 70000); }, {"li r3, 70000"}, "38601170"},
        {[](E& e) { e.li32(3, 1); }, {"lis r3, 0x00000000", "ori r3, r3, 0x00000001"}, "3c60000060630001"},
        {[](E& e) { e.callIndirect(0x12345678); },
         {"lis r12, 0x00001234", "ori r12, r12, 0x00005678", "mtctr r12", "bctrl"},
         "3d801234618c56787d8903a64e800421"},
        {[](E& e) { e.b(e.mark()); }, {"b 0x00000000"}, "48000000"},
        {[](E& e) { e.bgePending(); }, {"bge <pending>"}, "40800000"},
        {[](E& e) { e.andiDot(3, 4, 0xFF); }, {"andi. r3, r4, 0x000000FF"}, "708300ff"},
        {[](E& e) { e.subf(3, 4, 5); }, {"subf r3, r4, r5"}, "7c642850"},
        {[](E& e) { e.stwu(1, -80, 1); }, {"stwu r1, -80(r1)"}, "9421ffb0"},
        {[](E& e) { JitVmPpc32::loadLongImm(e, 3, 4, -5); }, {"li r4, -5", "li r3, -1"}, "3880fffb3860ffff"},
        {[](E& e) { JitVmPpc32::loadLongImm(e, 3, 4, 40000); },
         {"lis r4, 0x00000000", "ori r4, r4, 0x00009C40", "li r3, 0"}, "3c80000060849c4038600000"},
        {[](E& e) { JitVmPpc32::loadLongImm(e, 3, 4, -40000); },
         {"lis r4, 0x0000FFFF", "ori r4, r4, 0x000063C0", "li r3, -1"}, "3c80ffff608463c03860ffff"},
    };
    for (const Example& x : examples) {
        auto e = JitEmitterPpc32::create(64);
        x.emit(*e);
        SCOPED_TRACE(x.listing.front());
        EXPECT_EQ(e->asmTexts, x.listing);
        EXPECT_EQ(bytesOf(*e), x.bytes);
        // Each listing line stands for one four-byte word, and the emitter starts empty, so line i
        // sits at offset 4 * i.
        for (size_t i = 0; i < e->asmOffsets.size(); i++) EXPECT_EQ(e->asmOffsets[i], static_cast<int64_t>(4 * i));
    }
    EXPECT_EQ(JitEmitterPpc32::hex32(0), "00000000");
    // Negative values print as their 32-bit two's complement, which is how backward displacements
    // appear in listings.
    EXPECT_EQ(JitEmitterPpc32::hex32(-16), "FFFFFFF0");
    EXPECT_EQ(JitEmitterPpc32::hex32(0x12345678), "12345678");
}

TEST(EmitterPpc32, CallsMarkBothHalvesOfTheAddress) {
    auto e = JitEmitterPpc32::create(64);
    e->li(3, 0);
    e->callIndirect(0x12345678);
    // Marks are flat pairs of byte offset and length. The li fills bytes 0 to 3, lis starts at 4
    // and ori at 8; in a big-endian word the immediate is the last two bytes, hence 6 and 10.
    EXPECT_EQ(e->variableMarks, (std::vector<int32_t>{6, 2, 10, 2}));
}

TEST(EmitterPpc32, BackwardBranchesListTheirDisplacement) {
    auto e = JitEmitterPpc32::create(64);
    for (int i = 0; i < 8; i++) e->emitWord32Public(0x60000000);
    // Eight words put the branch at 32, so target 16 is a distance of -16: 0xFFFFFFF0 in the
    // listing and fff0 in the word's low half.
    e->beq(16);
    EXPECT_EQ(e->asmTexts.back(), "beq 0xFFFFFFF0");
    EXPECT_EQ(bytesOf(*e, 32), "4182fff0");
}

// Each field is tried at its last reachable word and one word beyond, in both directions. A patch
// that does not fit must answer false and leave the word as it was.
TEST(EmitterPpc32, PatchesKeepToTheirFieldsReach) {
    struct Patch {
        bool conditional;
        int64_t distance;
        bool fits;
    };
    const std::vector<Patch> patches = {
        {true, -32768, true}, {true, 32764, true}, {true, 32768, false}, {true, -32772, false},
        {false, -0x2000000, true}, {false, 0x1FFFFFC, true}, {false, 0x2000000, false}, {false, -0x2000004, false},
    };
    for (const Patch& p : patches) {
        SCOPED_TRACE(p.distance);
        auto e = JitEmitterPpc32::create(16);
        int64_t at = p.conditional ? e->bgePending() : e->bPending();
        std::string before = bytesOf(*e);
        // The targets lie far outside this 16-byte buffer: the patch judges the distance alone and
        // does not ask whether the target is inside the code.
        bool ok = p.conditional ? e->patchBcc14(at, at + p.distance) : e->patchB24(at, at + p.distance);
        EXPECT_EQ(ok, p.fits);
        if (!p.fits) { EXPECT_EQ(bytesOf(*e), before); }
    }
    // bge at 100 patched to 140; the link bits of an unconditional word survive, a conditional
    // word's are cleared.
    auto e = JitEmitterPpc32::create(256);
    // 25 words put the branch at 100; the distance to 140 is 40, the 0x28 in the patched word.
    for (int i = 0; i < 25; i++) e->emitWord32Public(0x60000000);
    int64_t at = e->bgePending();
    ASSERT_EQ(at, 100);
    EXPECT_TRUE(e->patchBcc14(at, 140));
    EXPECT_EQ(bytesOf(*e, 100), "40800028");
    auto f = JitEmitterPpc32::create(16);
    // Both lowest bits are set here, and the distance 8 is merged with them: 8 | 3 is 0xb.
    f->emitWord32Public(0x48000003);
    EXPECT_TRUE(f->patchB24(0, 8));
    EXPECT_EQ(bytesOf(*f), "4800000b");
    auto g = JitEmitterPpc32::create(16);
    g->emitWord32Public(0x40800003);
    EXPECT_TRUE(g->patchBcc14(0, 8));
    EXPECT_EQ(bytesOf(*g), "40800008");
}

// A branch to a known target has no result to refuse with, so a distance out of reach shows in
// spoilt() instead. The branch is the first word, at offset 0, which makes the target passed equal
// to the distance.
TEST(EmitterPpc32, KnownBranchesOutOfReachSpoilTheCode) {
    struct Reach {
        std::function<void(E&, int64_t)> branch;
        int64_t distance;
        bool spoils;
    };
    const std::vector<Reach> reaches = {
        {[](E& e, int64_t t) { e.beq(t); }, -32768, false}, {[](E& e, int64_t t) { e.beq(t); }, -32772, true},
        {[](E& e, int64_t t) { e.ble(t); }, 32764, false},  {[](E& e, int64_t t) { e.ble(t); }, 32768, true},
        {[](E& e, int64_t t) { e.b(t); }, -0x2000000, false}, {[](E& e, int64_t t) { e.b(t); }, -0x2000004, true},
        {[](E& e, int64_t t) { e.bl(t); }, 0x2000000, true},
    };
    for (const Reach& r : reaches) {
        SCOPED_TRACE(r.distance);
        auto e = JitEmitterPpc32::create(16);
        r.branch(*e, r.distance);
        EXPECT_EQ(e->spoilt(), r.spoils);
    }
}

TEST(EmitterPpc32, AWordPastTheCapacityIsNotWritten) {
    // Ten bytes hold two words and a remainder of two. The third word would end at 12, so it is
    // dropped whole: the position stays at 8 and the earlier words are kept.
    auto e = JitEmitterPpc32::create(10);
    e->li(3, 1);
    e->li(4, 2);
    EXPECT_FALSE(e->spoilt());
    e->li(5, 3);
    EXPECT_TRUE(e->spoilt());
    EXPECT_EQ(e->position, 8);
    EXPECT_EQ(bytesOf(*e), "3860000138800002");
}

TEST(EmitterPpc32, ResetAndFree) {
    auto e = JitEmitterPpc32::create(32);
    e->li(3, 1);
    e->li(4, 2);
    // reset() rewinds the write position but keeps the listing, so blr overwrites the first word
    // while its offset 0 is appended after the earlier 0 and 4.
    e->reset();
    EXPECT_EQ(e->mark(), 0);
    e->blr();
    EXPECT_EQ(e->asmOffsets, (std::vector<int64_t>{0, 4, 0}));
    EXPECT_EQ(bytesOf(*e), "4e800020");
    e->free();
    EXPECT_EQ(e->codeBase, 0);
    // Freeing twice must be harmless. Capacity and position keep their values after it, so neither
    // tells whether the buffer still exists; codeBase does.
    e->free();
    EXPECT_EQ(e->capacity, 32);
    EXPECT_EQ(e->position, 4);
}

TEST(EmitterPpc32, ConditionalBranchesOfTheFusedCompares) {
    std::vector<int32_t> labelPcs = {0, 4, 8};
    // Runs parallel to labelPcs: bytecode index 4 starts at byte 8. With the branch at byte 24
    // after six words, target 8 gives 16 - 24 = -8 and target 0 gives -24, the 0xFFFFFFE8 listed.
    std::vector<int64_t> labelOffsets = {0, 8, 16};
    struct Cond {
        int32_t op;
        int32_t target;
        std::string text;
    };
    const std::vector<Cond> conds = {
        {110, 20, "bge <pending>"}, {113, 20, "bgt <pending>"}, {114, 20, "ble <pending>"}, {117, 20, "blt <pending>"},
        // At or before the current index the label table decides.
        {110, 8, "bge 0xFFFFFFF8"}, {116, 0, "blt 0xFFFFFFE8"},
    };
    for (const Cond& c : conds) {
        SCOPED_TRACE(c.text);
        auto e = JitEmitterPpc32::create(64);
        for (int i = 0; i < 6; i++) e->emitWord32Public(0x60000000);
        std::vector<int64_t> at;
        std::vector<int32_t> targets, kinds;
        EXPECT_TRUE(JitVmPpc32::emitCondBranch(*e, c.op, c.target, 8, labelPcs, labelOffsets, at, targets, kinds));
        EXPECT_EQ(e->asmTexts.back(), c.text);
        // A forward target has no offset yet, so the branch's place, its target index and the kind
        // 14 are recorded for later patching. A target equal to the current index, 8, already has
        // a label and records nothing.
        if (c.target > 8) {
            EXPECT_EQ(at, (std::vector<int64_t>{24}));
            EXPECT_EQ(targets, (std::vector<int32_t>{c.target}));
            EXPECT_EQ(kinds, (std::vector<int32_t>{14}));
        } else {
            EXPECT_TRUE(at.empty());
        }
    }
    // A branch back to an index without a label emits nothing and fails the translation.
    auto e = JitEmitterPpc32::create(64);
    std::vector<int64_t> at;
    std::vector<int32_t> targets, kinds;
    // Index 6 falls between the labels 4 and 8, so the lookup has to be exact rather than settle
    // for a neighbour.
    EXPECT_FALSE(JitVmPpc32::emitCondBranch(*e, 110, 6, 8, labelPcs, labelOffsets, at, targets, kinds));
    EXPECT_EQ(e->position, 0);
}

}  // namespace
