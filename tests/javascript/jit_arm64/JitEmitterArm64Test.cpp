// The arm64 emitter: every operation over a spread of registers and the boundary operands byte
// for byte against GNU as (goldens/make-goldens remakes arm64.golden), the worked examples with
// their listing lines, the capacity check and the conditional-branch patch with its reach. The
// constant loads run in the emulator (jit_emu).
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "javascript/jit/JitNative.h"
#include "javascript/jit/arm64/JitEmitterArm64.h"

namespace {

using Vx::Js::Jit::JitEmitterArm64;
using Vx::Js::Jit::JitNative;
using E = JitEmitterArm64;

// Renders the code from byte offset from up to e.position as lower-case hex in memory order, two
// digits a byte. arm64 words are stored lowest byte first, so the word 0xD65F03C0 reads
// "c0035fd6". The golden lines are compared with this form.
std::string bytesOf(const E& e, int64_t from = 0) {
    std::string text;
    char pair[3];
    for (int64_t i = from; i < e.position; i++) {
        std::snprintf(pair, sizeof pair, "%02x", JitNative::readByte(e.codeBase, i));
        text += pair;
    }
    return text;
}

// Reads one instruction back as a number by walking from the highest address down, which undoes
// the little-endian storage. It does not compare at with e.position, so the caller must name a
// word already written.
uint32_t wordAt(const E& e, int64_t at) {
    uint32_t w = 0;
    for (int i = 3; i >= 0; i--) w = w << 8 | static_cast<uint32_t>(JitNative::readByte(e.codeBase, at + i));
    return w;
}

// Joins each listing text with the byte offset at the same index, one line per entry. It relies on
// asmOffsets and asmTexts growing in step.
std::string listingOf(const E& e) {
    std::string text;
    for (size_t i = 0; i < e.asmTexts.size(); i++) text += std::to_string(e.asmOffsets[i]) + " " + e.asmTexts[i] + "\n";
    return text;
}

// Builds the key that ties a case to its golden line. A minus sign becomes "_m", so b with -1 is
// "b_m1". Widening to 64 bits before negating keeps the smallest int32_t defined.
std::string name(const std::string& op, std::initializer_list<int32_t> args) {
    std::string text = op;
    for (int32_t a : args) text += a < 0 ? "_m" + std::to_string(-static_cast<int64_t>(a)) : "_" + std::to_string(a);
    return text;
}

using Emit = std::function<void(E&)>;

// The same tables as make-goldens.
std::map<std::string, Emit> corpus() {
    // Register 31 is the special one: depending on the instruction, arm64 takes it as the stack
    // pointer or as the zero register.
    const std::vector<int32_t> regs = {0, 1, 7, 19, 29, 30, 31};
    // Keys must be unique. A second case with the same name would replace the first silently and
    // show up only in the size comparison with the goldens.
    std::map<std::string, Emit> c;
    for (int32_t r : regs) {
        for (int32_t v : {0, 1, 0x1234, 0xFFFF}) {
            // s is the index of a 16-bit piece and not a bit count: 1 is listed as lsl #16, 3 as
            // lsl #48.
            for (int32_t s = 0; s < 4; s++) {
                c[name("movz", {r, v, s})] = [=](E& e) { e.movz(r, v, s); };
                c[name("movk", {r, v, s})] = [=](E& e) { e.movk(r, v, s); };
            }
        }
    }
    using Three = void (E::*)(int32_t, int32_t, int32_t);
    for (int32_t a : regs) {
        for (int32_t b : regs) {
            c[name("mov", {a, b})] = [=](E& e) { e.mov(a, b); };
            c[name("cmpReg", {a, b})] = [=](E& e) { e.cmpReg(a, b); };
            // 4095 is the largest value the 12-bit immediate field holds.
            for (int32_t v : {0, 1, 4095}) {
                c[name("addImm", {a, b, v})] = [=](E& e) { e.addImm(a, b, v); };
                c[name("subImm", {a, b, v})] = [=](E& e) { e.subImm(a, b, v); };
            }
            for (int32_t m : {0, 5, 31}) {
                for (const auto& [op, fn] : std::vector<std::pair<const char*, Three>>{
                         {"addReg", &E::addReg}, {"subReg", &E::subReg}, {"mul", &E::mul}}) {
                    // The lambdas run long after these loops have ended, so they hold copies of
                    // the operands and of the member pointer. A capture by reference would dangle.
                    c[name(op, {a, b, m})] = [fn = fn, a, b, m](E& e) { (e.*fn)(a, b, m); };
                }
            }
        }
        for (int32_t v : {0, 1, 4095}) c[name("cmpImm", {a, v})] = [=](E& e) { e.cmpImm(a, v); };
        c[name("blr", {a})] = [=](E& e) { e.blr(a); };
    }
    for (int32_t cond : {E::COND_EQ, E::COND_NE, E::COND_LT, E::COND_LE, E::COND_GT, E::COND_GE}) {
        // Offsets count instructions, not bytes. The outer two are the ends of the signed 19-bit
        // field, 2^18 back and 2^18 - 1 forward.
        for (int32_t off : {-262144, -1, 0, 1, 262143}) c[name("bCond", {cond, off})] = [=](E& e) { e.bCond(cond, off); };
    }
    // The unconditional branches have a signed 26-bit field, hence 2^25 back and 2^25 - 1 forward.
    for (int32_t off : {-33554432, -1, 0, 1, 33554431}) {
        c[name("b", {off})] = [=](E& e) { e.b(off); };
        c[name("bl", {off})] = [=](E& e) { e.bl(off); };
    }
    for (auto [rt1, rt2, rn] : std::vector<std::tuple<int32_t, int32_t, int32_t>>{{29, 30, 31}, {0, 1, 2}, {19, 7, 29}, {31, 30, 1}}) {
        // Pair offsets are bytes, stored divided by 8 in a signed 7-bit field: -512 is stored as
        // -64 and 504 as 63.
        for (int32_t off : {-512, -16, 0, 8, 504}) {
            c[name("stpPreIndex", {rt1, rt2, rn, off})] = [=](E& e) { e.stpPreIndex(rt1, rt2, rn, off); };
            // Loads into register 31 are left out, so the row {31, 30, 1} gives store cases only.
            // Register 31 as the base stays in.
            if (rt1 != 31 && rt2 != 31) c[name("ldpPostIndex", {rt1, rt2, rn, off})] = [=](E& e) { e.ldpPostIndex(rt1, rt2, rn, off); };
        }
    }
    for (auto [rt, rn] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {19, 31}, {31, 29}, {7, 7}}) {
        // A single load or store has an unsigned 12-bit field in units of 8 bytes, so 32760 is
        // 4095 * 8, the farthest offset.
        for (int32_t off : {0, 8, 32760}) {
            c[name("strOff", {rt, rn, off})] = [=](E& e) { e.strOff(rt, rn, off); };
            c[name("ldrOff", {rt, rn, off})] = [=](E& e) { e.ldrOff(rt, rn, off); };
        }
    }
    c["ret"] = [](E& e) { e.ret(); };
    c["nop"] = [](E& e) { e.nop(); };
    return c;
}

// Reads lines of the form "name: hex", dropping one space after the colon and skipping lines
// without a colon. A file that cannot be opened yields an empty table, which the size check of the
// golden test then reports.
std::map<std::string, std::string> goldens() {
    std::map<std::string, std::string> table;
    std::ifstream in(std::string(VX_SOURCE_DIR) + "/tests/javascript/jit_arm64/goldens/arm64.golden");
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string bytes = line.substr(colon + 1);
        if (!bytes.empty() && bytes[0] == ' ') bytes.erase(0, 1);
        table[line.substr(0, colon)] = bytes;
    }
    return table;
}

TEST(JitEmitterArm64Golden, EveryOperationMatchesGnuAs) {
    std::map<std::string, std::string> expected = goldens();
    std::map<std::string, Emit> cases = corpus();
    // Equal sizes, together with the lookup of each case below, prove that both tables hold the
    // same names. Without this check a golden line that no case uses would go unnoticed.
    ASSERT_EQ(expected.size(), cases.size()) << "the tables of make-goldens and this test differ";
    for (const auto& [caseName, emit] : cases) {
        SCOPED_TRACE(caseName);
        auto e = E::create(16);
        emit(*e);
        EXPECT_FALSE(e->spoilt());
        EXPECT_EQ(e->asmTexts.size(), 1u);
        ASSERT_TRUE(expected.count(caseName)) << "no golden line";
        EXPECT_EQ(bytesOf(*e), expected[caseName]);
    }
}

TEST(JitEmitterArm64Golden, WorkedExamplesWithTheirListings) {
    struct Example {
        const char* what;
        Emit emit;
        std::vector<uint32_t> words;
        const char* listing;
    };
    // Rows worth knowing: mov64 starts with a movz and skips later pieces that are zero, while
    // mov32 emits its second piece even when it is zero. Operands too wide for their field are cut
    // in the word but listed as given: 4100 is encoded as 4, and the store offset 12 as 12 / 8 =
    // 1.
    const std::vector<Example> examples = {
        {"movz", [](E& e) { e.movz(0, 0x1234, 1); }, {0xD2A24680}, "0 movz x0, #0x00001234, lsl #16\n"},
        {"mov64 of 2^32", [](E& e) { e.mov64(1, 4294967296LL); }, {0xD2800001, 0xF2C00021},
         "0 movz x1, #0x00000000, lsl #0\n4 movk x1, #0x00000001, lsl #32\n"},
        {"mov64 of -1", [](E& e) { e.mov64(2, -1); }, {0xD29FFFE2, 0xF2BFFFE2, 0xF2DFFFE2, 0xF2FFFFE2},
         "0 movz x2, #0x0000FFFF, lsl #0\n4 movk x2, #0x0000FFFF, lsl #16\n8 movk x2, #0x0000FFFF, lsl #32\n"
         "12 movk x2, #0x0000FFFF, lsl #48\n"},
        {"mov64 of a small value", [](E& e) { e.mov64(5, 7); }, {0xD28000E5}, "0 movz x5, #0x00000007, lsl #0\n"},
        {"mov32", [](E& e) { e.mov32(3, 5); }, {0xD28000A3, 0xF2A00003},
         "0 movz x3, #0x00000005, lsl #0\n4 movk x3, #0x00000000, lsl #16\n"},
        {"addImm beyond its field", [](E& e) { e.addImm(0, 1, 4100); }, {0x91001020}, "0 add x0, x1, #4100\n"},
        {"stp", [](E& e) { e.stpPreIndex(29, 30, 31, -16); }, {0xA9BF7BFD}, "0 stp x29, x30, [x31, #-16]!\n"},
        {"ldp", [](E& e) { e.ldpPostIndex(29, 30, 31, 16); }, {0xA8C17BFD}, "0 ldp x29, x30, [x31], #16\n"},
        {"str off a multiple of 8", [](E& e) { e.strOff(0, 1, 12); }, {0xF9000420}, "0 str x0, [x1, #12]\n"},
        {"b.cond", [](E& e) { e.bCond(E::COND_NE, 0); }, {0x54000001}, "0 b.cond#1 0\n"},
        {"b back", [](E& e) { e.b(-1); }, {0x17FFFFFF}, "0 b -1\n"},
        {"ret after two", [](E& e) { e.nop(); e.nop(); e.ret(); }, {0xD503201F, 0xD503201F, 0xD65F03C0},
         "0 nop\n4 nop\n8 ret\n"},
    };
    for (const Example& x : examples) {
        SCOPED_TRACE(x.what);
        auto e = E::create(64);
        x.emit(*e);
        // This must stop the example on a mismatch, as the loop below reads as many words as are
        // expected.
        ASSERT_EQ(e->position, static_cast<int64_t>(4 * x.words.size()));
        for (size_t i = 0; i < x.words.size(); i++) EXPECT_EQ(wordAt(*e, static_cast<int64_t>(4 * i)), x.words[i]) << i;
        EXPECT_EQ(listingOf(*e), x.listing);
    }
}

TEST(JitEmitterArm64Core, RawWordsHexAndTheBuffersLife) {
    auto e = E::create(64);
    e->emitWord32Public(static_cast<int32_t>(0xD65F03C0));
    EXPECT_EQ(bytesOf(*e), "c0035fd6");
    EXPECT_EQ(e->position, 4);
    // A raw word goes into the buffer without a listing line, so the listing can be shorter than
    // the code.
    EXPECT_TRUE(e->asmTexts.empty());
    e->markVariable(0, 4);
    EXPECT_EQ(e->variableMarks, (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(E::hex32(-1), "FFFFFFFF");
    EXPECT_EQ(E::hex32(0x1234), "00001234");
    e->reset();
    EXPECT_EQ(e->mark(), 0);
    e->free();
    EXPECT_EQ(e->codeBase, 0);
    // A second free, with codeBase already 0, has to be harmless.
    e->free();
}

TEST(JitEmitterArm64Core, NothingIsWrittenPastTheCapacity) {
    // Six bytes hold one word: the second would end past the buffer and is not started.
    auto e = E::create(6);
    e->nop();
    EXPECT_FALSE(e->spoilt());
    // Position 4 plus 4 bytes would be 8, beyond the capacity of 6. The refused word sets the
    // spoilt flag and leaves the position where it was.
    e->ret();
    EXPECT_TRUE(e->spoilt());
    EXPECT_EQ(e->position, 4);
}

TEST(JitEmitterArm64Core, ConditionalBranchesArePatchedWithinTheirReach) {
    auto e = E::create(64);
    e->nop();
    e->nop();
    e->bCond(E::COND_NE, 0);
    // From byte 8 to byte 0 is -2 instructions. That is 0x7FFFE in 19 bits, shifted left by 5 and
    // joined with condition 1: 0x54FFFFC1, stored lowest byte first.
    ASSERT_TRUE(e->patchCondBranch(8, 0));
    EXPECT_EQ(bytesOf(*e, 8), "c1ffff54");
    // The listing keeps the offset the branch was emitted with.
    EXPECT_EQ(e->asmTexts.back(), "b.cond#1 0");

    auto lt = E::create(64);
    lt->bCond(E::COND_LT, 0);
    ASSERT_TRUE(lt->patchCondBranch(0, 4));
    EXPECT_EQ(wordAt(*lt, 0), 0x5400002Bu);
    // The distance is divided by 4 and the rest dropped, so 7 gives the same word as 4.
    ASSERT_TRUE(lt->patchCondBranch(0, 7));
    EXPECT_EQ(wordAt(*lt, 0), 0x5400002Bu);
    // The farthest targets either way.
    ASSERT_TRUE(lt->patchCondBranch(0, 4 * 262143));
    EXPECT_EQ(wordAt(*lt, 0), 0x547FFFEBu);
    ASSERT_TRUE(lt->patchCondBranch(0, -4 * 262144));
    EXPECT_EQ(wordAt(*lt, 0), 0x5480000Bu);
    // One further would wrap round to the other end; nothing is written.
    EXPECT_FALSE(lt->patchCondBranch(0, 4 * 262144));
    EXPECT_FALSE(lt->patchCondBranch(0, -4 * 262145));
    EXPECT_EQ(wordAt(*lt, 0), 0x5480000Bu);
    // A branch word must lie inside the code written so far.
    EXPECT_FALSE(lt->patchCondBranch(4, 0));
    EXPECT_FALSE(lt->patchCondBranch(-4, 0));
    // Patching overwrites a word in place and never moves the position.
    EXPECT_EQ(lt->position, 4);
}

}  // namespace
