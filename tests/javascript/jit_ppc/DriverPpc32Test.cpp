// The PowerPC driver and translation pass: the gate, the frame, the parameters and locals at
// entry, the exits with their releases, the branches and their reach, what is recorded on a
// native layer that cannot run the code, and the refusals (wide owned slots, references used as
// numbers, truth values read as numbers, divisors that may be 0 or -1, fractional constants).
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/ppc/JitEmitterPpc32.h"
#include "javascript/jit/ppc/JitPpc32LoopBudget.h"
#include "javascript/jit/ppc/JitVmPpc32.h"
#include "tests/javascript/jit/MemoryHost.h"
#include "tests/javascript/jit_ppc/PpcFunction.h"
#include "tests/javascript/jit_ppc/PpcGoldens.h"
#include "tests/support/ScratchFolder.h"

namespace {

using Vx::Js::JsCompiledFunction;
using Vx::Js::Jit::JitEmitterPpc32;
using Vx::Js::Jit::JitMode;
using Vx::Js::Jit::JitNative;
using Vx::Js::Jit::JitVm;
using Vx::Js::Jit::JitVmPpc32;
using VxTest::JitPpc::function;

// The bytes a list of emitter calls makes.
std::vector<uint8_t> words(const std::function<void(JitEmitterPpc32&)>& emit) {
    auto e = JitEmitterPpc32::create(4096);
    emit(*e);
    std::vector<uint8_t> bytes;
    for (int64_t i = 0; i < e->position; i++) bytes.push_back(static_cast<uint8_t>(JitNative::readByte(e->codeBase, i)));
    return bytes;
}

std::string hexOf(const std::vector<uint8_t>& bytes) {
    std::string text;
    char pair[4];
    for (size_t i = 0; i < bytes.size(); i++) {
        std::snprintf(pair, sizeof pair, i % 4 == 3 ? "%02x " : "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

void prologue(JitEmitterPpc32& e, int32_t frame, bool spill) {
    e.mflr(0);
    e.stw(0, 4, 1);
    e.stwu(1, -frame, 1);
    e.stmw(14, 8, 1);
    if (spill) e.addi(28, 1, 80);
}

void epilogue(JitEmitterPpc32& e, int32_t frame) {
    e.lmw(14, 8, 1);
    e.addi(1, 1, frame);
    e.lwz(0, 4, 1);
    e.mtlr(0);
    e.blr();
}

void release(JitEmitterPpc32& e) { e.callIndirect(JitNative::jitArcDecAddr()); }

// Translates on a host that keeps the code and answers its bytes (empty when refused).
std::vector<uint8_t> translated(VxTest::Jit::MemoryHost& host, JsCompiledFunction& f, size_t length) {
    if (!JitVm::tryCompile(f, JitMode::PPC32, nullptr) || f.nativeCode == 0) return {};
    return host.code(f, length);
}

TEST(DriverPpc32, TheGate) {
    auto f = function({131, 0, 1, 80}, {}, 2, 2);
    EXPECT_FALSE(JitVmPpc32::tryCompile(nullptr, JitMode::PPC32, nullptr));
    for (int32_t mode : {JitMode::NONE, JitMode::INT32, JitMode::LONG64, JitMode::ARM64})
        EXPECT_FALSE(JitVmPpc32::tryCompile(f.get(), mode, nullptr)) << mode;
    EXPECT_FALSE(f->long64);
    EXPECT_EQ(f->nativeSize, 0);
}

TEST(DriverPpc32, FramesParametersAndLocals) {
    VxTest::Jit::MemoryHost host;
    // return a - b: the parameters move to r14 and r15, the difference is sign-extended.
    auto d = function({131, 0, 1, 90, 1, 80, 81}, {}, 2, 2);
    auto expected = words([](JitEmitterPpc32& e) {
        prologue(e, 80, false);
        e.mr(14, 3);
        e.mr(15, 4);
        e.subf(4, 15, 14);
        e.srawi(3, 4, 31);
        epilogue(e, 80);
    });
    EXPECT_EQ(translated(host, *d, expected.size()), expected);
    EXPECT_TRUE(d->long64);
    EXPECT_EQ(d->paramIsObject, (std::vector<bool>{false, false}));
    EXPECT_EQ(d->paramIsString, (std::vector<bool>{false, false}));

    // Nine one-word locals: the ninth is spilled at 0(r28), the frame is 88 bytes, and locals
    // that are no parameter start at zero.
    auto nine = function({2, 8, 80}, {}, 1, 9);
    nine->paramSlots = {8};
    expected = words([](JitEmitterPpc32& e) {
        prologue(e, 88, true);
        e.stw(3, 0, 28);
        for (int32_t r = 14; r <= 21; r++) e.li(r, 0);
        e.lwz(4, 0, 28);
        e.srawi(3, 4, 31);
        epilogue(e, 88);
    });
    EXPECT_EQ(translated(host, *nine, expected.size()), expected);

    // A wide local that is spilled starts at zero in both words.
    auto wide = function({1, 0, 120, 3, 1, 0, 120, 2, 1, 0, 120, 1, 1, 0, 120, 0, 81}, {1.0}, 0, 4);
    expected = words([](JitEmitterPpc32& e) {
        prologue(e, 88, true);
        e.li(23, 0);
        e.li(22, 0);
        e.li(25, 0);
        e.li(24, 0);
        e.li(27, 0);
        e.li(26, 0);
        e.li(31, 0);
        e.stw(31, 0, 28);
        e.stw(31, 4, 28);
    });
    EXPECT_EQ(translated(host, *wide, expected.size()), expected);
}

TEST(DriverPpc32, ExitsReleaseOwnedSlotsAroundTheResult) {
    VxTest::Jit::MemoryHost host;
    // let a = []; return x;
    auto f = function({52, 0, 3, 1, 2, 0, 80}, {}, 1, 2);
    auto expected = words([](JitEmitterPpc32& e) {
        prologue(e, 80, false);
        e.mr(14, 3);
        e.li(15, 0);
        e.callIndirect(JitNative::jitNewArrayEmptyAddr());
        e.mr(31, 3);
        e.mr(3, 15);
        release(e);
        e.mr(15, 31);
        e.mr(4, 14);
        e.srawi(3, 4, 31);
        e.mr(29, 3);
        e.mr(30, 4);
        e.mr(3, 15);
        release(e);
        e.mr(3, 29);
        e.mr(4, 30);
        epilogue(e, 80);
    });
    EXPECT_EQ(translated(host, *f, expected.size()), expected);
    EXPECT_TRUE(f->long64);

    // return {}: the new object is the result.
    auto g = function({50, 80}, {}, 0, 0);
    expected = words([](JitEmitterPpc32& e) {
        prologue(e, 80, false);
        e.callIndirect(JitNative::jitNewObjectEmptyAddr());
        epilogue(e, 80);
    });
    EXPECT_EQ(translated(host, *g, expected.size()), expected);
    EXPECT_TRUE(g->returnsObject);
    EXPECT_FALSE(g->long64);
}

TEST(DriverPpc32, BranchesResolveOrFailTheTranslation) {
    VxTest::Jit::MemoryHost host;
    // while (n > 0) n--; return n: a forward exit patched, a backward jump resolved at once.
    // The count comes from the budget word (the code's data area) into the frame's last 8 bytes
    // and goes back at the exit; the loop head counts it down first, four instructions, and
    // branches to its check after the code at zero; the check fills the count again, calls the
    // host's routine with the value on top kept in r29:r30 and goes back, or past the time limit
    // to the stop exit.
    auto loop = function({115, 0, 0, 8, 101, 0, 40, 0, 2, 0, 80}, {0.0}, 1, 1);
    std::vector<uint8_t> code = translated(host, *loop, 256);
    ASSERT_EQ(host.data.size(), 1u);
    const auto cell = static_cast<uint32_t>(host.data.begin()->first);
    auto expected = words([cell](JitEmitterPpc32& e) {
        prologue(e, 88, false);
        e.lis(31, static_cast<int32_t>(cell >> 16));
        e.ori(31, 31, static_cast<int32_t>(cell & 0xFFFF));
        e.lwz(30, 0, 31);
        e.stw(30, 80, 1);
        e.mr(14, 3);
        const int64_t head = e.mark();
        e.lwz(30, 80, 1);
        e.emitWord32Public(0x37DEFFFF);  // addic. r30, r30, -1
        e.stw(30, 80, 1);
        e.bne(e.mark() + 8);
        const int64_t toCheck = e.bPending();
        e.cmpwi(14, 0);
        e.emitWord32Public(0x4081000C);  // ble to the load, 12 bytes on
        e.addi(14, 14, -1);
        e.b(head);
        e.mr(4, 14);
        e.srawi(3, 4, 31);
        auto exit = [&] {
            e.lwz(30, 80, 1);
            e.lis(31, static_cast<int32_t>(cell >> 16));
            e.ori(31, 31, static_cast<int32_t>(cell & 0xFFFF));
            e.stw(30, 0, 31);
            epilogue(e, 88);
        };
        exit();
        // The stop exit: the stop word after the budget word marked, then the exit of a return,
        // once, before the checks.
        const int64_t stopExit = e.mark();
        const uint32_t stop = cell + 4;
        const auto low = static_cast<int32_t>(static_cast<int16_t>(stop & 0xFFFF));
        e.lis(12, static_cast<int32_t>((stop - static_cast<uint32_t>(low)) >> 16));
        e.li(0, 1);
        e.stw(0, low, 12);
        exit();
        EXPECT_TRUE(e.patchB24(toCheck, e.mark()));
        e.li32(30, 65536);
        e.stw(30, 80, 1);
        e.mr(29, 3);
        e.mr(30, 4);
        e.callIndirect(JitNative::jitLoopCheckAddr());
        e.cmpwi(4, 0);
        e.mr(3, 29);
        e.mr(4, 30);
        e.bne(stopExit);
        e.b(toCheck + 4);
    });
    code.resize(expected.size());
    EXPECT_EQ(hexOf(code), hexOf(expected));

    struct Refusal {
        const char* what;
        std::vector<int32_t> code;
    };
    std::vector<Refusal> refusals = {
        {"forward branch past the first return", {2, 0, 41, 5, 81, 81}},
        {"backward branch into a fused form", {2, 0, 40, 1, 81}},
    };
    // 1000 new arrays make about 44 KB of code: beyond the reach of a conditional branch.
    std::vector<int32_t> far = {2, 0, 41, 4002};
    for (int i = 0; i < 1000; i++) far.insert(far.end(), {52, 0, 3, 1});
    far.push_back(81);
    refusals.push_back({"forward conditional branch out of reach", far});
    std::vector<int32_t> back;
    for (int i = 0; i < 1000; i++) back.insert(back.end(), {52, 0, 3, 1});
    back.insert(back.end(), {2, 0, 42, 0, 81});
    refusals.push_back({"backward conditional jump out of reach", back});
    back.resize(4000);
    back.insert(back.end(), {110, 0, 0, 0, 81});
    refusals.push_back({"backward compare-and-jump out of reach", back});
    const size_t kept = host.live.size();
    for (const Refusal& r : refusals) {
        auto f = function(r.code, {}, 1, 2);
        EXPECT_FALSE(JitVm::tryCompile(*f, JitMode::PPC32, nullptr)) << r.what;
        EXPECT_EQ(host.live.size(), kept) << r.what;
        EXPECT_FALSE(f->long64) << r.what;
    }
    // The same long bodies within reach compile.
    back.resize(4000);
    back.insert(back.end(), {40, 0, 81});
    auto within = function(back, {}, 1, 2);
    EXPECT_TRUE(JitVm::tryCompile(*within, JitMode::PPC32, nullptr));
}

TEST(DriverPpc32, Refusals) {
    VxTest::Jit::MemoryHost host;
    struct Case {
        const char* what;
        std::vector<int32_t> code;
        std::vector<VxTest::JitPpc::Constant> constants;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"a wide parameter", {1, 0, 120, 0, 81}, {1.0}, false},
        {"a wide slot that owns an array", {52, 0, 3, 1, 1, 0, 120, 1, 81}, {1.0}, false},
        {"returning an owned array", {52, 0, 3, 1, 2, 1, 80}, {}, false},
        {"returning an owned string", {1, 0, 3, 1, 2, 1, 80}, {"s"}, false},
        {"a string copied into an owned string slot", {1, 0, 3, 1, 2, 1, 3, 1, 81}, {"s"}, true},
        {"a string constant into a wide slot", {1, 0, 3, 1, 1, 1, 120, 1, 81}, {"s", 1.0}, false},
        {"a number into an owned array slot", {52, 0, 3, 1, 1, 0, 3, 1, 81}, {5.0}, false},
        {"a number into an owned string slot", {1, 0, 3, 1, 1, 1, 3, 1, 81}, {"s", 5.0}, false},
        {"a string store reached by a branch", {1, 0, 2, 0, 41, 7, 1, 0, 3, 1, 81}, {"s"}, false},
        {"incrementing an owned slot", {52, 0, 3, 1, 100, 1, 81}, {}, false},
        {"dividing by a local", {133, 0, 0, 80}, {}, false},
        {"a remainder of a local", {134, 0, 0, 80}, {}, false},
        {"a remainder test by a local", {170, 0, 0, 5, 81, 81}, {}, false},
        {"dividing by 0", {143, 0, 0, 80}, {0.0}, false},
        {"dividing by -1", {143, 0, 0, 80}, {-1.0}, false},
        {"a remainder of -1", {144, 0, 0, 80}, {-1.0}, false},
        {"a remainder test by 0", {172, 0, 0, 4, 81}, {0.0}, false},
        {"dividing by 2", {143, 0, 0, 80}, {2.0}, true},
        {"adding 1.5", {140, 0, 0, 80}, {1.5}, false},
        {"comparing with 2.5", {111, 0, 0, 4, 81}, {2.5}, false},
        {"a property of a parameter", {160, 0, 0, 80}, {"x"}, false},
        {"a property of an owned object", {50, 3, 1, 160, 1, 0, 80}, {"x"}, true},
        {"Date.now()", {4, 0, 71, 1, 0, 80}, {"Date", "now"}, true},
        {"Date.now(1)", {4, 0, 71, 1, 1, 80}, {"Date", "now"}, false},
        // TOS holds true and false as 1 and 0: right only where a jump tests them.
        {"returning true", {7, 80}, {}, false},
        {"a truth value kept, then returned", {7, 3, 1, 2, 1, 80}, {}, false},
        {"a truth value kept, then counted on", {7, 3, 1, 100, 1, 81}, {}, false},
        {"a truth value kept, then tested", {7, 3, 1, 2, 1, 41, 7, 81}, {}, true},
        {"a truth value tested at once", {7, 41, 3, 81}, {}, true},
        {"a truth value dropped", {8, 10, 81}, {}, true},
    };
    size_t accepted = 0;
    for (const Case& c : cases) {
        auto f = function(c.code, c.constants, 1, 2);
        EXPECT_EQ(JitVm::tryCompile(*f, JitMode::PPC32, nullptr), c.ok) << c.what;
        accepted += c.ok ? 1 : 0;
    }
    // Refused translations gave their buffers back.
    EXPECT_EQ(host.live.size(), accepted);
}

TEST(DriverPpc32, OnALayerThatCannotRunTheCode) {
    size_t before = JitVm::compiledFunctions.size();
    auto f = function({131, 0, 1, 80}, {}, 2, 2);
    ASSERT_TRUE(JitVm::tryCompile(*f, JitMode::PPC32, nullptr));
    EXPECT_EQ(f->nativeCode, 0);
    // Prologue 4, two parameter moves, subf and srawi, epilogue 5.
    EXPECT_EQ(f->nativeSize, 13 * 4);
    EXPECT_TRUE(f->long64);
    ASSERT_EQ(JitVm::compiledFunctions.size(), before + 1);
    EXPECT_EQ(JitVm::compiledFunctions.back().get(), f.get());
    JitVm::compiledFunctions.resize(before);
}

// As a user runs it: the function is translated and listed with the size of its code, and no
// dump file is written (the run's folder stays as it was).
TEST(DriverPpc32, VxjsListsTheFunctionAndWritesNoDump) {
    VxTest::ScratchFolder scratch;
    std::ofstream(scratch.path() + "/sub.js") << "function sub(a, b) { return a - b; }\n"
                                                 "let s = 0;\n"
                                                 "for (var i = 0; i < 12; i++) s = s + sub(i, 2 * i);\n"
                                                 "emit('sum ' + s + ' ' + sub(1, 2));\n";
    std::string command = "cd '" + scratch.path() + "' && " + VX_BINARY_DIR + "/tools/vxjs --jit-mode 3 --jit-stats sub.js >out.txt 2>&1";
    int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    std::ifstream in(scratch.path() + "/out.txt");
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(out, "sum -66 -1\n=== JIT stats: 1 function(s) compiled ===\n  sub  mode=LONG64  runs=14  size=52b\n");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"out.txt", "sub.js"}));
}

// Every exit of a function with a loop puts the count back into the budget word before the
// epilogue: a return, a return without a value, the exits the object-literal and Math folds
// emit themselves, and the stop exit that a loop stopped by the time limit leaves by. The loop
// counts a parameter down (slot 0) to 0 first.
TEST(DriverPpc32, EveryExitOfALoopPutsTheCountBack) {
    VxTest::Jit::MemoryHost host;
    const std::vector<int32_t> loop = {115, 0, 0, 8, 101, 0, 40, 0};
    const std::vector<std::pair<const char*, std::vector<int32_t>>> exits = {
        {"return", {2, 0, 80}},
        {"return without a value", {81}},
        {"an object literal returned", {50, 2, 0, 51, 1, 80}},
        {"return Math.sqrt(n)", {4, 2, 2, 0, 71, 3, 1, 80}},
    };
    for (const auto& [what, tail] : exits) {
        SCOPED_TRACE(what);
        std::vector<int32_t> code = loop;
        code.insert(code.end(), tail.begin(), tail.end());
        auto f = function(code, {0.0, "x", "Math", "sqrt"}, 1, 1);
        ASSERT_TRUE(JitVm::tryCompile(*f, JitMode::PPC32, nullptr) && f->nativeCode != 0) << "not translated";
        std::vector<uint8_t> bytes = host.code(*f, static_cast<size_t>(f->nativeSize));
        auto word = [&](size_t at) {
            return static_cast<uint32_t>(bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
        };
        // lwz r30, count(r1); lis r31, cell@h; ori r31, r31, cell@l; stw r30, 0(r31); lmw r14, 8(r1)
        int epilogues = 0;
        for (size_t at = 16; at + 4 <= bytes.size(); at += 4) {
            if (word(at) != 0xB9C10008u) continue;
            epilogues++;
            EXPECT_EQ(word(at - 16) & 0xFFFF0000u, 0x83C10000u);
            EXPECT_EQ(word(at - 12) & 0xFFFF0000u, 0x3FE00000u);
            EXPECT_EQ(word(at - 8) & 0xFFFF0000u, 0x63FF0000u);
            EXPECT_EQ(word(at - 4), 0x93DF0000u);
        }
        EXPECT_EQ(epilogues, 2);  // the function's own exit and the stop exit
    }
}

// The loops' count into the frame, a countdown, the count put back at an exit and the check,
// byte for byte against GNU as (the "budget_" line of ppc32.golden), with the budget word's
// address (the marked halves loaded into r31) read as 0. A turn costs four instructions.
TEST(DriverPpc32, TheLoopBudgetMatchesGnuAs) {
    VxTest::Jit::MemoryHost host;
    const auto goldens = VxTest::JitPpc::goldenLines(VxTest::JitPpc::Goldens::Budget);
    ASSERT_EQ(goldens.size(), 2u);
    auto f = function({40, 0}, {}, 0, 0);
    auto e = JitEmitterPpc32::create(256);
    Vx::Js::Jit::JitPpc32LoopBudget budget(*f);
    ASSERT_TRUE(budget.takeWord(*e));
    ASSERT_TRUE(budget.isHead(0));
    EXPECT_EQ(budget.frameBytes(), 8);
    budget.placeInFrame(88);
    budget.enter(*e);
    const int64_t head = e->position;
    budget.countdown(*e);
    // The branch to the check is taken once in 65,536 turns.
    EXPECT_EQ(e->position - head - 4, 16);
    const int64_t stopExit = e->mark();
    e->blr();
    budget.leave(*e);
    ASSERT_TRUE(budget.emitChecks(*e, stopExit));
    std::vector<uint8_t> bytes;
    for (int64_t i = 0; i < e->position; i++) bytes.push_back(static_cast<uint8_t>(JitNative::readByte(e->codeBase, i)));
    ASSERT_EQ(e->variableMarks.size(), 8u + 4u);
    for (size_t m = 0; m < 8; m += 2) {
        auto at = static_cast<size_t>(e->variableMarks[m]);
        bytes[at] = bytes[at + 1] = 0;
    }
    std::string text;
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    EXPECT_EQ(text, goldens.at("budget_entry_countdown_step_exit_check"));

    // A function without loops that calls code which may stop: the callee's stop word cleared
    // and tested around the call, the test's branch patched to the stop exit, which marks the
    // function's own stop word (taken from the data area there).
    auto caller = function({4, 0, 70, 0, 80}, {}, 0, 0);
    auto c = JitEmitterPpc32::create(256);
    Vx::Js::Jit::JitPpc32LoopBudget calls(*caller);
    ASSERT_TRUE(calls.takeWord(*c));
    EXPECT_FALSE(calls.canStop(*c));
    const int64_t calleeStop = 0x00068004;
    Vx::Js::Jit::JitPpc32LoopBudget::clearStop(*c, calleeStop);
    c->callIndirect(0x00012340);
    Vx::Js::Jit::JitPpc32LoopBudget::leaveIfStopped(*c, calleeStop);
    EXPECT_TRUE(calls.canStop(*c));
    c->blr();
    const int64_t callerStop = c->mark();
    ASSERT_TRUE(calls.markStopped(*c));
    EXPECT_EQ(calls.stopWord(), c->dataBase + 4);
    ASSERT_TRUE(calls.emitChecks(*c, callerStop));
    bytes.clear();
    for (int64_t i = 0; i < c->position; i++) bytes.push_back(static_cast<uint8_t>(JitNative::readByte(c->codeBase, i)));
    // The halves of 0x00068004 as a load or store takes them: 7 and -32764.
    EXPECT_EQ(bytes[2] << 8 | bytes[3], 7);
    EXPECT_EQ(static_cast<int16_t>(bytes[10] << 8 | bytes[11]), -32764);
    for (size_t m = 0; m + 1 < c->variableMarks.size(); m += 2) {
        auto at = static_cast<size_t>(c->variableMarks[m]);
        bytes[at] = bytes[at + 1] = 0;
    }
    text.clear();
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    EXPECT_EQ(text, goldens.at("budget_call_stop_test_stop_exit"));
}

}  // namespace
