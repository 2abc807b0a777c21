// The slot access sequences of the PowerPC back end, as listings, for every kind and place of
// slot: loads and stores of TOS, in-place updates, reference stores and value sources.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "javascript/jit/JitNative.h"
#include "javascript/jit/ppc/JitEmitterPpc32.h"
#include "javascript/jit/ppc/JitVmPpc32.h"
#include "tests/javascript/jit_ppc/PpcFunction.h"

namespace {

using Vx::Js::Jit::JitEmitterPpc32;
using Vx::Js::Jit::JitNative;
using Vx::Js::Jit::JitVmPpc32;
using Vx::Js::Jit::SlotInfo;
using Vx::Js::Jit::SlotList;
using VxTest::JitPpc::function;
using Lines = std::vector<std::string>;

// The expected listings spell this slot as r14, so the register and the texts must change
// together.
SlotInfo narrowReg() {
    SlotInfo s;
    s.reg = 14;
    return s;
}
// A wide slot keeps its high word in regHigh and its low word in reg, here r22 and r23, in the
// same high-then-low order as TOS in r3 and r4.
SlotInfo wideReg() {
    SlotInfo s;
    s.isWide = true;
    s.regHigh = 22;
    s.reg = 23;
    return s;
}
// The offset counts from r28, so the slot's word appears in the listings as 4(r28).
SlotInfo narrowSpilled() {
    SlotInfo s;
    s.isSpilled = true;
    s.spillOffset = 4;
    return s;
}
// The high word lies at the offset itself and the low word four bytes on: 8(r28) and 12(r28).
SlotInfo wideSpilled() {
    SlotInfo s;
    s.isWide = true;
    s.isSpilled = true;
    s.spillOffset = 8;
    return s;
}

// Runs one emit step on a fresh emitter and returns the texts it recorded, so no case sees the
// output of another. The code is compared as text and is not executed.
Lines listing(const std::function<void(JitEmitterPpc32&)>& emit) {
    auto e = JitEmitterPpc32::create(512);
    emit(*e);
    return e->asmTexts;
}

using SlotOp = void (*)(JitEmitterPpc32&, const SlotInfo&);

// The order inside the wide sequences matters. The low words are handled first by addic, addc or
// subfc, which set the carry, and adde or subfe then takes it into the high words; the li of r31
// in between leaves the carry alone. Subtraction has its operands reversed: subf r14, r4, r14
// computes r14 - r4. A spilled slot is updated in r30, or in r29 and r30 when wide, and stored
// back, so TOS in r3 and r4 is still intact afterwards.
TEST(SlotsPpc32, MovesAndUpdatesByKindAndPlace) {
    struct Case {
        const char* what;
        SlotOp op;
        SlotInfo slot;
        Lines lines;
    };
    // An increment or decrement of a wide slot needs a high word for its step as well: r31 is 0
    // for +1 and -1 for -1, the sign extension of the step. With the low word at 0, adding -1
    // gives no carry, so the high word drops by one; with the low word at 5 there is a carry, and
    // -1 plus the carry leaves the high word as it was.
    const std::vector<Case> cases = {
        // A one-word number is sign-extended into TOS.
        {"load narrow register", JitVmPpc32::loadSlotIntoTos, narrowReg(), {"mr r4, r14", "srawi r3, r4, 31"}},
        {"load wide register", JitVmPpc32::loadSlotIntoTos, wideReg(), {"mr r3, r22", "mr r4, r23"}},
        {"load narrow spilled", JitVmPpc32::loadSlotIntoTos, narrowSpilled(), {"lwz r4, 4(r28)", "srawi r3, r4, 31"}},
        {"load wide spilled", JitVmPpc32::loadSlotIntoTos, wideSpilled(), {"lwz r3, 8(r28)", "lwz r4, 12(r28)"}},
        {"store narrow register", JitVmPpc32::storeTosToSlot, narrowReg(), {"mr r14, r4"}},
        {"store wide register", JitVmPpc32::storeTosToSlot, wideReg(), {"mr r22, r3", "mr r23, r4"}},
        {"store narrow spilled", JitVmPpc32::storeTosToSlot, narrowSpilled(), {"stw r4, 4(r28)"}},
        {"store wide spilled", JitVmPpc32::storeTosToSlot, wideSpilled(), {"stw r3, 8(r28)", "stw r4, 12(r28)"}},
        {"inc narrow register", JitVmPpc32::incSlot, narrowReg(), {"addi r14, r14, 1"}},
        {"dec wide register", JitVmPpc32::decSlot, wideReg(), {"addic r23, r23, -1", "li r31, -1", "adde r22, r22, r31"}},
        {"inc narrow spilled", JitVmPpc32::incSlot, narrowSpilled(), {"lwz r30, 4(r28)", "addi r30, r30, 1", "stw r30, 4(r28)"}},
        {"inc wide spilled",
         JitVmPpc32::incSlot,
         wideSpilled(),
         {"lwz r29, 8(r28)", "lwz r30, 12(r28)", "addic r30, r30, 1", "li r31, 0", "adde r29, r29, r31", "stw r29, 8(r28)",
          "stw r30, 12(r28)"}},
        {"add narrow register", JitVmPpc32::addTosToSlot, narrowReg(), {"add r14, r14, r4"}},
        {"sub narrow register", JitVmPpc32::subTosFromSlot, narrowReg(), {"subf r14, r4, r14"}},
        {"add wide register", JitVmPpc32::addTosToSlot, wideReg(), {"addc r23, r23, r4", "adde r22, r22, r3"}},
        {"sub wide register", JitVmPpc32::subTosFromSlot, wideReg(), {"subfc r23, r4, r23", "subfe r22, r3, r22"}},
        {"sub narrow spilled", JitVmPpc32::subTosFromSlot, narrowSpilled(), {"lwz r30, 4(r28)", "subf r30, r4, r30", "stw r30, 4(r28)"}},
        {"add wide spilled",
         JitVmPpc32::addTosToSlot,
         wideSpilled(),
         {"lwz r29, 8(r28)", "lwz r30, 12(r28)", "addc r30, r30, r4", "adde r29, r29, r3", "stw r29, 8(r28)", "stw r30, 12(r28)"}},
    };
    // The whole listing is compared, so an additional or reordered instruction fails the case as
    // well as a wrong one.
    for (const Case& c : cases) EXPECT_EQ(listing([&](JitEmitterPpc32& e) { c.op(e, c.slot); }), c.lines) << c.what;
}

// The call target is built from two halves, 0x4000 shifted left by 16 and then 0x0003, which makes
// 0x40000003. The call goes through r12 and the count register, so both are overwritten.
const Lines releaseCall = {"lis r12, 0x00004000", "ori r12, r12, 0x00000003", "mtctr r12", "bctrl"};
const Lines retainCall = {"lis r12, 0x00004000", "ori r12, r12, 0x00000010", "mtctr r12", "bctrl"};

// Puts the parts one after another in the order given, so that a call sequence can stand between
// the moves around it.
Lines join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The helper takes its argument in r3, and a call may change r3 and r4. The new reference is
// therefore put into r31 or r29, which a called function must preserve, before the old one is
// loaded into r3. It reaches the slot after the release.
TEST(SlotsPpc32, ReferenceStores) {
    const int64_t release = JitNative::jitArcDecAddr();
    const int64_t retain = JitNative::jitArcIncAddr();
    // The owning forms take over the reference the new value already carries, so there is a
    // release of the old value but no retain. An object arrives in r3, a string in r4.
    EXPECT_EQ(listing([&](JitEmitterPpc32& e) { JitVmPpc32::storeLocalObjectOwning(e, narrowSpilled(), release); }),
              join({{"mr r31, r3", "lwz r3, 4(r28)"}, releaseCall, {"stw r31, 4(r28)"}}));
    EXPECT_EQ(listing([&](JitEmitterPpc32& e) { JitVmPpc32::storeLocalStringSlotOwning(e, narrowReg(), release); }),
              join({{"mr r29, r4", "mr r3, r14"}, releaseCall, {"mr r14, r29"}}));
    // The new string is retained before the old one is released: a string stored into the slot
    // that already holds it stays alive.
    EXPECT_EQ(listing([&](JitEmitterPpc32& e) { JitVmPpc32::storeLocalStringSlot(e, narrowReg(), release, retain); }),
              join({{"mr r29, r4", "mr r3, r29"}, retainCall, {"mr r3, r14"}, releaseCall, {"mr r14, r29"}}));
}

TEST(SlotsPpc32, ValueSources) {
    // The constants cover the edges of a 32-bit integer source: a negative number, one too large
    // for a 16-bit immediate, a fraction, a string, and the first value above the range beside the
    // lowest value within it.
    auto f = function({}, {-1.0, 70000.0, 2.9, "s", 2147483648.0, -2147483648.0}, 0, 3);
    SlotList slots(3);
    slots[0] = wideReg();
    slots[1] = narrowSpilled();
    slots[2] = narrowReg();
    slots[2].isObject = true;
    // The last two arguments are an op and its operand, as they stand in the code: 2 reads a
    // local, 1 a constant. Any number slot will do, wide or narrow, in a register or spilled.
    EXPECT_TRUE(JitVmPpc32::numValueSourceOk(slots, *f, 2, 0));
    EXPECT_TRUE(JitVmPpc32::numValueSourceOk(slots, *f, 2, 1));
    // Slot 2 is refused because it is marked as an object, and index 3 in the next check because
    // there are three slots.
    EXPECT_FALSE(JitVmPpc32::numValueSourceOk(slots, *f, 2, 2));
    EXPECT_FALSE(JitVmPpc32::numValueSourceOk(slots, *f, 2, 3));
    EXPECT_FALSE(JitVmPpc32::numValueSourceOk(slots, *f, 1, 3));
    // 2147483648 is one more than a 32-bit integer can hold, while -2147483648 in the next check
    // is the lowest that fits.
    EXPECT_FALSE(JitVmPpc32::numValueSourceOk(slots, *f, 1, 4));
    EXPECT_TRUE(JitVmPpc32::numValueSourceOk(slots, *f, 1, 5));
    // Op 3 stores into a local, so it is no source of a value even though slot 0 holds a number.
    EXPECT_FALSE(JitVmPpc32::numValueSourceOk(slots, *f, 3, 0));
    EXPECT_EQ(listing([&](JitEmitterPpc32& e) { JitVmPpc32::loadValueSourceIntoTos(e, slots, *f, 1, 0); }),
              (Lines{"li r4, -1", "li r3, -1"}));
    // 70000 is 1 * 65536 + 4464, and 4464 is 0x1170. It is outside the signed 16 bits of li, so it
    // takes lis and ori, and the high word is 0 because the number is positive.
    EXPECT_EQ(listing([&](JitEmitterPpc32& e) { JitVmPpc32::loadValueSourceIntoTos(e, slots, *f, 1, 1); }),
              (Lines{"lis r4, 0x00000001", "ori r4, r4, 0x00001170", "li r3, 0"}));
    // The fraction is cut off, not rounded: 2.9 loads as 2.
    EXPECT_EQ(listing([&](JitEmitterPpc32& e) { JitVmPpc32::loadValueSourceIntoTos(e, slots, *f, 1, 2); }),
              (Lines{"li r4, 2", "li r3, 0"}));
    // The two registers are given high word first: 7 receives the sign of the word loaded into 8.
    EXPECT_EQ(listing([&](JitEmitterPpc32& e) { JitVmPpc32::loadNumSourceIntoPair(e, slots, *f, 2, 1, 7, 8); }),
              (Lines{"lwz r8, 4(r28)", "srawi r7, r8, 31"}));
    EXPECT_EQ(listing([&](JitEmitterPpc32& e) { JitVmPpc32::loadNumSourceIntoPair(e, slots, *f, 2, 0, 5, 6); }),
              (Lines{"mr r5, r22", "mr r6, r23"}));

    // Neither slot is marked as a string: the loader goes by the slot's place alone.
    SlotList strings(2);
    strings[0] = narrowReg();
    strings[1] = narrowSpilled();
    strings[1].spillOffset = 8;
    EXPECT_EQ(listing([&](JitEmitterPpc32& e) { JitVmPpc32::loadStrSourceIntoReg(e, strings, *f, 2, 0, 4); }), (Lines{"mr r4, r14"}));
    // The string is already in the wanted register, so nothing is emitted.
    EXPECT_EQ(listing([&](JitEmitterPpc32& e) { JitVmPpc32::loadStrSourceIntoReg(e, strings, *f, 2, 0, 14); }), Lines{});
    EXPECT_EQ(listing([&](JitEmitterPpc32& e) { JitVmPpc32::loadStrSourceIntoReg(e, strings, *f, 2, 1, 4); }),
              (Lines{"lwz r4, 8(r28)"}));
    // The address of the constant's string differs from run to run, so the test looks at the last
    // instruction alone, which sets r31 to the sign extension of the address's low 32 bits. A low
    // word of 0x80000000 or more gives -1, a smaller one 0.
    Lines constant = listing([&](JitEmitterPpc32& e) { JitVmPpc32::loadStrSourceIntoReg(e, strings, *f, 1, 3, 5); });
    auto w = static_cast<uint32_t>(JitNative::rawRef(f->constants[3].stringValue.get()));
    // This has to end the test on failure, because back() on an empty list is undefined.
    ASSERT_FALSE(constant.empty());
    EXPECT_EQ(constant.back(), w & 0x80000000u ? "li r31, -1" : "li r31, 0");
}

}  // namespace
