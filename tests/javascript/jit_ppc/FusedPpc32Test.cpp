// The fused forms that begin with a local load, on slots the back end's own classification and
// allocation give: each shape's listing (or that it does not apply and emits nothing), the index
// after it, the words of chosen sequences against GNU as (goldens/make-goldens writes them under
// "fused_" names, with the embedded string addresses as 0), and whole translations the forms
// make or refuse.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/jit/ppc/JitEmitterPpc32.h"
#include "javascript/jit/ppc/JitVmPpc32.h"
#include "javascript/jit/ppc/JitVmPpc32Fused.h"
#include "tests/javascript/jit/MemoryHost.h"
#include "tests/javascript/jit_ppc/PpcFunction.h"
#include "tests/javascript/jit_ppc/PpcGoldens.h"

namespace fusedppc {

using Vx::Js::Jit::JitEmitterPpc32;
using Vx::Js::Jit::JitHelper;
using Vx::Js::Jit::JitMode;
using Vx::Js::Jit::JitNative;
using Vx::Js::Jit::JitPpc32Fused;
using Vx::Js::Jit::JitVm;
using Vx::Js::Jit::JitVmPpc32;
using Vx::Js::Jit::SlotList;
using VxTest::JitPpc::Constant;
using VxTest::JitPpc::function;
using Lines = std::vector<std::string>;

// The four words of a helper call.
Lines call(JitHelper helper) {
    // A scratch emitter writes the same call, so expected listings take the helper's address text
    // from helperAddr and hold no copy of it that could go stale.
    auto e = JitEmitterPpc32::create(64);
    e->callIndirect(JitNative::helperAddr(helper));
    // Only the listing is returned. The emitter goes away with its code, which is never run.
    return e->asmTexts;
}

// An embedded string address into reg, its halves shown as "@".
Lines address(int32_t reg) {
    std::string r = "r" + std::to_string(reg);
    // The "@" stands where emit() puts one, after the last space of the line, so "lis r4, "
    // followed by the real high half compares equal to "lis r4, @" wherever the string happens to
    // live.
    return {"lis " + r + ", @", "ori " + r + ", " + r + ", @"};
}

// Joins listing pieces in emission order. The first operand is taken by value and grown, so shared
// pieces such as signExtend stay unchanged. A bare braced list cannot be an operand of +, which is
// why the tables spell out Lines{...}.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Widens the 32-bit result in r4 to the pair r3:r4, high word first: r3 becomes 0 for a result of
// 5 and -1 for a result of -5. Forms that compute all 64 bits themselves must not end with it.
const Lines signExtend = {"srawi r3, r4, 31"};

// What one tryEmit call gave, in a shape that can be compared: the index it returned, the text,
// and the machine code as lower-case hex.
struct Emitted {
    int32_t next;
    Lines listing;
    std::string bytes;  // embedded string addresses as 0
};

// The fused form at pc of a function of `locals` locals, on the slots the back end gives them.
Emitted emit(const std::vector<int32_t>& code, const std::vector<Constant>& constants, int32_t locals, int32_t pc) {
    // The function has no parameters, so every slot is a plain local. Code before pc is never
    // emitted here, but it still counts: the slots are classified from the whole function.
    auto f = function(code, constants, 0, locals);
    SlotList slots(static_cast<size_t>(locals));
    // The three passes share one slot list, and the form reads what they leave in it. Expected
    // registers therefore depend on the number and kinds of locals: with nine plain ones, slot 0
    // is in r14 and slot 8 is spilled at 0(r28).
    JitVmPpc32::classifySlots(*f, slots);
    JitVmPpc32::allocateRegs(slots);
    JitVmPpc32::classifyStringSlots(*f, slots);
    auto e = JitEmitterPpc32::create(1024);
    Emitted out;
    // The emitter is fresh, so the form starts at byte 0 and listing line n describes the
    // instruction at byte 4n. The blanking below relies on that.
    out.next = JitPpc32Fused(*e, slots, *f).tryEmit(pc);
    out.listing = e->asmTexts;
    std::vector<uint8_t> bytes;
    // Only the bytes up to position are copied, so a refused form gives an empty string.
    for (int64_t i = 0; i < e->position; i++) bytes.push_back(static_cast<uint8_t>(JitNative::readByte(e->codeBase, i)));
    // The marked halves of an address: blanked unless they load r12 (a helper's fixed id).
    for (size_t m = 0; m + 1 < e->variableMarks.size(); m += 2) {
        // A mark is the offset of a 16-bit immediate, two bytes into its instruction. Marks are
        // stored as pairs, and only the first value of each is used here.
        auto at = static_cast<size_t>(e->variableMarks[m]);
        // The two bytes before the immediate hold the opcode and register fields, and bits 5 to 9
        // of that half name the register. For "lis r12" the half is 0x3D80: shifted right by 5 and
        // masked with 31 it gives 12. In the matching ori the same bits are the source register,
        // also r12.
        bool helperId = ((bytes[at - 2] << 8 | bytes[at - 1]) >> 5 & 31) == 12;
        if (helperId) continue;
        // String addresses differ from run to run, so both bytes are cleared to match goldens that
        // were assembled with address 0.
        bytes[at] = bytes[at + 1] = 0;
        size_t line = at / 4;
        // Everything up to and including the last space is kept, so the mnemonic and registers are
        // still compared and only the address half is hidden.
        out.listing[line] = out.listing[line].substr(0, out.listing[line].rfind(' ') + 1) + "@";
    }
    // Two hex digits and the terminating zero.
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        out.bytes += pair;
    }
    return out;
}

// One table row: a bytecode function, the place in it where the form is tried, and what must come
// out. Rows are filled by position, so a new field belongs at the end or every table has to
// change.
struct Form {
    const char* what;
    std::vector<int32_t> code;
    std::vector<Constant> constants;
    int32_t locals;
    // Must be the index of an instruction's first element, counted over any setup code. After
    // wide6to9 (16 elements) and afterArray's own 4, the form begins at 20.
    int32_t pc;
    int32_t next;  // -1: the form does not apply and emits nothing
    // Stays empty for a refused form, which makes the comparison also prove that nothing was
    // emitted before the refusal.
    Lines listing;
    // The name of a golden line. Left null, the row checks the index and listing only, not the
    // encoded words.
    const char* golden = nullptr;
};

// The same joining for bytecode, so setup code can be put in front of a form. Indexes in the row
// must then count the setup elements too.
std::vector<int32_t> operator+(std::vector<int32_t> a, const std::vector<int32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An owned array made in slot 0 first; the form follows at 4 (or later).
std::vector<int32_t> afterArray(const std::vector<int32_t>& rest) { return std::vector<int32_t>{52, 0, 3, 0} + rest; }

// Four wide slots (6 to 9: the fourth is spilled at 0) before the form.
const std::vector<int32_t> wide6to9 = {1, 0, 120, 6, 1, 0, 120, 7, 1, 0, 120, 8, 1, 0, 120, 9};

void check(const std::vector<Form>& forms) {
    const auto goldens = VxTest::JitPpc::goldenLines(VxTest::JitPpc::Goldens::Fused);
    for (const Form& f : forms) {
        SCOPED_TRACE(f.what);
        // Each row gets its own emitter and slots, so rows cannot affect one another.
        Emitted e = emit(f.code, f.constants, f.locals, f.pc);
        EXPECT_EQ(e.next, f.next);
        EXPECT_EQ(e.listing, f.listing);
        if (f.golden) {
            // An ASSERT, unlike the EXPECTs, leaves check() at once. That keeps at() from throwing
            // on a missing name, but the rows after it are not tried.
            ASSERT_TRUE(goldens.count(f.golden)) << "no golden line " << f.golden;
            EXPECT_EQ(e.bytes, goldens.at(f.golden));
        }
    }
}

// Subtracting a constant adds its negation when that fits addi's signed 16 bits: 32768 becomes
// -32768 and fits, while -32768 would become +32768 and does not, so it goes through r30. subf
// takes its first source from its second, hence r30 before r14 for x minus the constant. Constants
// beyond 16 bits need lis and ori: 100000 is 0x186A0, so 1 and 0x86A0.
TEST(FusedPpc32, ArithmeticAndBitwiseForms) {
    // In the wide forms both srawi come before addc or subfc, because srawi changes the carry that
    // adde or subfe reads. Shift counts are cut to five bits, 33 to 1, since slw by itself gives 0
    // for counts of 32 to 63. A line marker adds two elements: two of them move the next index
    // from 5 to 9.
    check({
        {"x - 100 is addi -100", {2, 0, 1, 0, 21}, {100.0}, 1, 0, 5, Lines{"addi r4, r14, -100"} + signExtend,
         "fused_sub_immediate"},
        {"x - -32768 takes the register form", {2, 0, 1, 0, 21}, {-32768.0}, 1, 0, 5,
         Lines{"li r30, -32768", "subf r4, r30, r14"} + signExtend, "fused_sub_register"},
        {"x - 32768 is addi -32768", {2, 0, 1, 0, 21}, {32768.0}, 1, 0, 5, Lines{"addi r4, r14, -32768"} + signExtend},
        {"x + 100000 with x spilled keeps x in r29 and the constant in r30", {2, 8, 1, 0, 20}, {100000.0}, 9, 0, 5,
         Lines{"lwz r29, 0(r28)", "lis r30, 0x00000001", "ori r30, r30, 0x000086A0", "add r4, r29, r30"} + signExtend,
         "fused_add_spilled_wide_constant"},
        {"x * 7 is mulli", {2, 0, 1, 0, 22}, {7.0}, 1, 0, 5, Lines{"mulli r4, r14, 7"} + signExtend, "fused_mul_immediate"},
        {"x * y", {2, 0, 2, 1, 22}, {}, 2, 0, 5, Lines{"mullw r4, r14, r15"} + signExtend},
        // What goes into a wide local's += or -= is the whole result, in 64 bits.
        {"x * y into a wide local", {2, 0, 2, 1, 22, 120, 2}, {}, 3, 0, 5, Lines{"mulhw r3, r14, r15", "mullw r4, r14, r15"},
         "fused_mul_into_wide"},
        {"x + y into a wide local", {2, 0, 2, 1, 20, 121, 2}, {}, 3, 0, 5,
         Lines{"srawi r3, r14, 31", "srawi r31, r15, 31", "addc r4, r14, r15", "adde r3, r3, r31"}},
        {"x - 100 into a wide local takes the register form", {2, 0, 1, 0, 21, 121, 2}, {100.0}, 3, 0, 5,
         Lines{"li r30, 100", "srawi r3, r14, 31", "srawi r31, r30, 31", "subfc r4, r30, r14", "subfe r3, r31, r3"},
         "fused_sub_into_wide"},
        {"x - y with y spilled", {2, 0, 2, 8, 21}, {}, 9, 0, 5, Lines{"lwz r30, 0(r28)", "subf r4, r30, r14"} + signExtend},
        {"x ^ 1 has no immediate form", {2, 0, 1, 0, 222}, {1.0}, 1, 0, 5, Lines{"li r30, 1", "xor r4, r14, r30"} + signExtend,
         "fused_xor_constant"},
        {"x & 70000", {2, 0, 1, 0, 220}, {70000.0}, 1, 0, 5,
         Lines{"lis r30, 0x00000001", "ori r30, r30, 0x00001170", "and r4, r14, r30"} + signExtend},
        {"x << y counts modulo 32", {2, 0, 2, 1, 223}, {}, 2, 0, 5,
         Lines{"rlwinm r30, r15, 0, 27, 31", "slw r4, r14, r30"} + signExtend, "fused_shift_left_local"},
        {"x >> 33 shifts by 1", {2, 0, 1, 0, 224}, {33.0}, 1, 0, 5, Lines{"li r30, 1", "sraw r4, r14, r30"} + signExtend},
        {"a line marker inside the run", {2, 0, 90, 3, 2, 1, 90, 4, 221}, {}, 2, 0, 9, Lines{"or r4, r14, r15"} + signExtend},
        {"x + a string", {2, 0, 1, 0, 20}, {"s"}, 1, 0, -1, {}},
        {"x + 2^31", {2, 0, 1, 0, 20}, {2147483648.0}, 1, 0, -1, {}},
        {"x + 1.5 (the fraction would be lost)", {2, 0, 1, 0, 20}, {1.5}, 1, 0, -1, {}},
        {"x & 1.5 is x & 1", {2, 0, 1, 0, 220}, {1.5}, 1, 0, 5, Lines{"li r30, 1", "and r4, r14, r30"} + signExtend},
        {"a wide x", {2, 0, 1, 0, 20, 3, 1, 1, 0, 120, 0}, {1.0}, 2, 0, -1, {}},
        {"y an owned array", {52, 0, 3, 1, 2, 0, 2, 1, 20}, {}, 2, 4, -1, {}},
        {">>> has no form", {2, 0, 2, 1, 225}, {}, 2, 0, -1, {}},
    });
}

// A number is built in r3:r4 and moved to r5:r6 before r4 takes a name's address and r3 the array;
// in another order the argument would be overwritten. The 64-bit value skips r4 because the 32-bit
// PowerPC calling convention starts such pairs at an odd register.
TEST(FusedPpc32, ArrayForms) {
    // Refusals often rest on the rest of the function: the read at 12 is turned down because the
    // push at 4 put a string in that array. The index shows what a form absorbed: a dropped push
    // starts at 4 and spans eight elements, so it ends at 12, while a kept one also takes the
    // store and ends at 13.
    check({
        {"a push with its result dropped absorbs the pop", afterArray({2, 0, 1, 0, 71, 1, 1, 10}), {5.0, "push"}, 1,
         4, 12, Lines{"li r4, 5", "li r3, 0", "mr r6, r4", "mr r5, r3", "mr r3, r14"} + call(JitHelper::ArrayPushNum),
         "fused_push"},
        {"a line marker inside a push", afterArray({2, 0, 1, 0, 90, 7, 71, 1, 1, 10}), {5.0, "push"}, 1, 4, 14,
         Lines{"li r4, 5", "li r3, 0", "mr r6, r4", "mr r5, r3", "mr r3, r14"} + call(JitHelper::ArrayPushNum)},
        // The new length is kept: the member call that answers it takes the push.
        {"a push with its result kept", afterArray({2, 0, 1, 0, 71, 1, 1, 3, 1}), {5.0, "push"}, 2, 4, 13,
         Lines{"li r4, 5", "li r3, 0", "mr r6, r4", "mr r5, r3"} + address(4) + Lines{"mr r3, r14"} +
             call(JitHelper::InvokeMember1NumNumReturn) + Lines{"mr r15, r4"}},
        // A string is pushed as a string, not as its address taken for a number.
        {"a push of a string local", afterArray({1, 0, 3, 1, 2, 0, 2, 1, 71, 1, 1, 10}), {"s", "push"}, 2, 8, 16,
         Lines{"mr r5, r15"} + address(4) + Lines{"mr r3, r14"} + call(JitHelper::InvokeMember1StrVoid), "fused_call1_string"},
        {"a push of an array", afterArray({52, 0, 3, 1, 2, 0, 2, 1, 71, 0, 1, 10}), {"push"}, 2, 8, 16,
         Lines{"mr r5, r15"} + address(4) + Lines{"mr r3, r14"} + call(JitHelper::InvokeMember1ObjVoid)},
        // The array is loaded first, as the machine's stack has it.
        {"an element read", afterArray({2, 0, 2, 1, 62}), {}, 2, 4, 9,
         Lines{"mr r6, r15", "srawi r5, r6, 31", "mr r3, r14"} + call(JitHelper::ArrayGetLong), "fused_array_read"},
        {"an element read with the index loaded first", afterArray({2, 1, 2, 0, 62}), {}, 2, 4, -1, {}},
        {"an element read of an array that holds a string", afterArray({2, 0, 1, 0, 71, 1, 1, 10, 2, 0, 2, 1, 62}),
         {"s", "push"}, 2, 12, -1, {}},
        {"an element write with a spilled wide index", wide6to9 + afterArray({2, 0, 2, 9, 1, 1, 63, 10}), {0.0, 3.0},
         10, 20, 28,
         Lines{"lwz r5, 0(r28)", "lwz r6, 4(r28)", "li r8, 3", "li r7, 0", "mr r3, r14"} + call(JitHelper::ArraySetLong),
         "fused_array_write"},
        {"an element write of a fraction", afterArray({2, 0, 1, 0, 1, 1, 63, 10}), {0.0, 2.5}, 1, 4, -1, {}},
        {"an element write into an object", {50, 3, 0, 2, 0, 1, 0, 1, 0, 63, 10}, {1.0}, 1, 3, -1, {}},
        {"a pop into a local", afterArray({2, 0, 71, 0, 0, 3, 1}), {"pop"}, 2, 4, 9,
         Lines{"mr r3, r14"} + call(JitHelper::ArrayPopLong), "fused_pop"},
        {"a pop with its result dropped is a member call", afterArray({2, 0, 71, 0, 0, 10}), {"pop"}, 1, 4, 10,
         Lines{"mr r3, r14"} + address(4) + call(JitHelper::InvokeMember0Void), "fused_call0"},
        {"the length", afterArray({2, 0, 60, 0}), {"length"}, 1, 4, 8,
         Lines{"mr r3, r14"} + call(JitHelper::ArrayLengthLong), "fused_length"},
        {"the length of an object", {50, 3, 0, 2, 0, 60, 0}, {"length"}, 1, 3, -1, {}},
        {"a pop of a local that holds an array and an object", afterArray({50, 3, 0, 2, 0, 71, 0, 0, 3, 1}),
         {"pop"}, 2, 7, -1, {}},
    });
}

// A result kept in a local comes back in r3:r4, and only the low word, r4, goes to the local's
// register. Classification also looks past the form: a read by name after a store refuses that
// string store, though the store's own elements are unchanged.
TEST(FusedPpc32, MemberCallAndPropertyForms) {
    // With two or three arguments each number is built in r3:r4, so it must be parked on the stack
    // before the next one is built. The slots start at 8(r1), above the back chain and the word
    // after it; three of eight bytes end exactly at 32, the size of the frame. They are then
    // loaded into r5 to r10, and r1 is restored after the call.
    check({
        {"a member call on a number local", {2, 0, 71, 0, 0, 10}, {"m"}, 1, 0, -1, {}},
        {"a string constant stored as a property", {50, 3, 0, 2, 0, 1, 0, 61, 1, 10}, {"s", "p"}, 1, 3, 10,
         address(5) + address(4) + Lines{"mr r3, r14"} + call(JitHelper::SetPropStr), "fused_store_string_constant"},
        {"a number local stored as a property", {50, 3, 0, 2, 0, 2, 1, 61, 0, 10}, {"p"}, 2, 3, 10,
         Lines{"mr r4, r15", "srawi r3, r4, 31", "mr r6, r4", "mr r5, r3"} + address(4) + Lines{"mr r3, r14"} +
             call(JitHelper::SetPropNum),
         "fused_store_number"},
        {"a spilled number local stored as a property", {50, 3, 0, 2, 0, 2, 9, 61, 0, 10}, {"p"}, 10, 3, -1, {}},
        {"a property stored into an array", afterArray({2, 0, 1, 0, 61, 1, 10}), {5.0, "p"}, 1, 4, -1, {}},
        // A read by name gives an Int: only numbers go where one reads.
        {"a string stored where a read by name looks", {50, 3, 0, 2, 0, 1, 0, 61, 1, 10, 160, 0, 1}, {"s", "p"}, 1, 3, -1, {}},
        {"one argument into a local from a spilled number", afterArray({2, 0, 2, 9, 71, 0, 1, 3, 1}), {"indexOf"},
         10, 4, 13,
         Lines{"lwz r4, 4(r28)", "srawi r3, r4, 31", "mr r6, r4", "mr r5, r3"} + address(4) + Lines{"mr r3, r14"} +
             call(JitHelper::InvokeMember1NumNumReturn) + Lines{"mr r15, r4"},
         "fused_call1_stored"},
        {"one argument into a local from an array", afterArray({52, 0, 3, 2, 2, 0, 2, 2, 71, 0, 1, 3, 1}),
         {"indexOf"}, 3, 8, -1, {}},
        {"a method that may answer other than an integer", afterArray({2, 0, 1, 0, 71, 1, 1, 3, 1}),
         {5.0, "includes"}, 2, 4, -1, {}},
        {"a result stored into a string local", afterArray({1, 0, 3, 1, 2, 0, 71, 1, 0, 3, 1}), {"s", "push"}, 2, 8,
         -1, {}},
        {"a wide argument to a dropped call", std::vector<int32_t>{1, 0, 120, 1} + afterArray({2, 0, 2, 1, 71, 1, 1, 10}),
         {0.0, "fill"}, 2, 8, -1, {}},
        {"two arguments, one a string constant", afterArray({2, 0, 1, 0, 1, 1, 71, 2, 2, 10}),
         {"s", 1.0, "splice"}, 1, 4, -1, {}},
        {"two arguments, one a fraction", afterArray({2, 0, 1, 0, 1, 0, 71, 1, 2, 10}), {1.5, "splice"}, 1, 4, -1,
         {}},
        // Below the frame, with the back chain that stwu writes left in place.
        {"two number arguments", afterArray({2, 0, 1, 0, 2, 1, 71, 1, 2, 10}), {1.0, "splice"}, 2, 4, 14,
         Lines{"stwu r1, -32(r1)", "li r4, 1", "li r3, 0", "stw r3, 8(r1)", "stw r4, 12(r1)", "mr r4, r15", "srawi r3, r4, 31",
               "stw r3, 16(r1)", "stw r4, 20(r1)", "lwz r5, 8(r1)", "lwz r6, 12(r1)", "lwz r7, 16(r1)", "lwz r8, 20(r1)"} +
             address(4) + Lines{"mr r3, r14"} + call(JitHelper::InvokeMember2NumVoid) + Lines{"addi r1, r1, 32"},
         "fused_call2"},
        {"three number arguments", afterArray({2, 0, 1, 0, 2, 1, 1, 1, 71, 2, 3, 10}), {1.0, 9.0, "splice"}, 2, 4, 16,
         Lines{"stwu r1, -32(r1)", "li r4, 1", "li r3, 0", "stw r3, 8(r1)", "stw r4, 12(r1)", "mr r4, r15", "srawi r3, r4, 31",
               "stw r3, 16(r1)", "stw r4, 20(r1)", "li r4, 9", "li r3, 0", "stw r3, 24(r1)", "stw r4, 28(r1)", "lwz r5, 8(r1)",
               "lwz r6, 12(r1)", "lwz r7, 16(r1)", "lwz r8, 20(r1)", "lwz r9, 24(r1)", "lwz r10, 28(r1)"} +
             address(4) + Lines{"mr r3, r14"} + call(JitHelper::InvokeMember3NumVoid) + Lines{"addi r1, r1, 32"},
         "fused_call3"},
    });
}

// Whole functions: what the forms let through and what stays in the bytecode machine.
TEST(FusedPpc32, Translations) {
    // Declared before the loop so that it is in place for every translation and can be counted
    // after the last one.
    VxTest::Jit::MemoryHost host;
    struct Case {
        const char* what;
        std::vector<int32_t> code;
        std::vector<Constant> constants;
        int32_t params;
        // Counts the parameters as well: with one parameter and one local, slot 0 is the parameter
        // itself.
        int32_t locals;
        bool ok;
    };
    // One unsupported operation is enough to refuse the whole function, so most rows differ from
    // an accepted one in a single point, such as 1.5 in place of 1.
    const std::vector<Case> cases = {
        {"a push and a pop of an array", {52, 0, 3, 0, 2, 0, 1, 0, 71, 1, 1, 10, 2, 0, 71, 2, 0, 3, 1, 2, 1, 80},
         {5.0, "push", "pop"}, 0, 2, true},
        // A caller lends its references: a parameter's slot must not release one.
        {"a parameter that owns an array", {52, 0, 3, 0, 81}, {}, 1, 1, false},
        {"a parameter that owns a string", {1, 0, 3, 0, 81}, {"s"}, 1, 1, false},
        {"a push of 1.5", {52, 0, 3, 0, 2, 0, 1, 0, 71, 1, 1, 10, 81}, {1.5, "push"}, 0, 1, false},
        {"the new length of a push returned", {52, 0, 3, 0, 2, 0, 1, 0, 71, 1, 1, 80}, {5.0, "push"}, 0, 1, false},
        {"an element read of an array that holds a string", {52, 0, 3, 0, 2, 0, 1, 0, 71, 1, 1, 10, 2, 0, 2, 1, 62, 80},
         {"s", "push"}, 0, 2, false},
        {"a stored result that may not be a number", {52, 0, 3, 0, 2, 0, 1, 0, 71, 1, 1, 3, 1, 81}, {5.0, "includes"}, 0, 2,
         false},
        {"x + 1.5", {2, 0, 1, 0, 20, 80}, {1.5}, 1, 1, false},
        {"x + 1", {2, 0, 1, 0, 20, 80}, {1.0}, 1, 1, true},
    };
    size_t accepted = 0;
    for (const Case& c : cases) {
        auto f = function(c.code, c.constants, c.params, c.locals);
        // An EXPECT, so one wrong answer is reported by name and the other cases still run.
        EXPECT_EQ(JitVm::tryCompile(*f, JitMode::PPC32, nullptr), c.ok) << c.what;
        accepted += c.ok ? 1 : 0;
    }
    // One live block for each accepted function: a refused translation must leave no code memory
    // behind, even if it had begun to emit.
    EXPECT_EQ(host.live.size(), accepted);
}

}  // namespace fusedppc
