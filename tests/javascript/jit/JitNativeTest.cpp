// The native layer of a build that cannot run 68020 code: plain buffers, byte access through
// handle 0 ignored, thunks answering 0, double bit patterns and the helper ids by the table.
#include <gtest/gtest.h>

#include <vector>

#include "javascript/jit/JitNative.h"

using Vx::Js::Jit::JitNative;

// Calls the static functions of JitNative directly and compares their answers with fixed values.
// The first test takes one buffer through allocation, write, read, flush and release, then tries
// handle 0 and several call targets. The others need no buffer: one checks how a double splits
// into integer words, the other that a helper's address is 0x40000000 plus its id. The first test
// installs no host and needs isExecutable() to be false, so a host set elsewhere through
// JitNative::setHost has to be taken out again first, as MemoryHost does in its destructor.
TEST(JitNative, BuffersBytesAndThunksOfAHostThatCannotExecute) {
    EXPECT_FALSE(JitNative::isExecutable());
    int64_t h = JitNative::allocExec(16);
    // Stops the test at once on 0, because the steps below need a real buffer and 0 is the handle
    // whose bytes are ignored.
    ASSERT_NE(h, 0);
    // 0x1FF needs nine bits: only the low eight, 0xFF, are stored, and readByte widens them
    // unsigned, giving 255 and not -1.
    JitNative::writeByte(h, 5, 0x1FF);
    EXPECT_EQ(JitNative::readByte(h, 5), 255);
    JitNative::flushCaches(h, 16);
    JitNative::freeExec(h, 16);
    JitNative::writeByte(0, 5, 1);
    EXPECT_EQ(JitNative::readByte(0, 5), 0);
    JitNative::freeExec(0, 8);

    // A null target, one equal to the address of helper 1, and one with all bits set: each thunk
    // must answer zero without jumping there.
    for (int64_t a : {int64_t{0}, int64_t{0x40000001}, int64_t{-1}}) {
        EXPECT_EQ(JitNative::callNoArgs(a), 0);
        EXPECT_EQ(JitNative::callInt2(a, 1, 2), 0);
        EXPECT_EQ(JitNative::callInt6(a, 1, 2, 3, 4, 5, 6), 0);
        EXPECT_EQ(JitNative::callLong0(a), 0);
        EXPECT_EQ(JitNative::callLong6(a, 1, 2, 3, 4, 5, 6), 0);
        EXPECT_EQ(JitNative::callDouble1(a, 7), 0.0);
        EXPECT_EQ(JitNative::callDouble3(a, 1, 2, 3), 0.0);
        EXPECT_EQ(JitNative::callPtr0(a), 0);
        EXPECT_EQ(JitNative::callPtr6(a, 1, 2, 3, 4, 5, 6), 0);
    }
    EXPECT_TRUE(JitNative::wrapJitObject(0).isNull());
    int probe = 0;
    // The cast goes through intptr_t, so where pointers have 32 bits the address is sign-extended
    // to 64.
    EXPECT_EQ(JitNative::rawRef(&probe), static_cast<int64_t>(reinterpret_cast<intptr_t>(&probe)));
    EXPECT_EQ(JitNative::rawRef(nullptr), 0);
}

TEST(JitNative, DoubleBitPatterns) {
    EXPECT_EQ(JitNative::doubleBitsHi(1.0), 0x3FF00000);
    EXPECT_EQ(JitNative::doubleBitsLo(1.0), 0);
    // Negative zero has only the sign bit set, which is INT64_MIN; compared as doubles, it would
    // equal 0.0.
    EXPECT_EQ(JitNative::doubleBits(-0.0), INT64_MIN);
    // -2.5 is -1.25 * 2^1: sign and biased exponent 1024 give 0xC00, the fraction .25 gives
    // 0x40000. The cast is needed because the literal exceeds int32_t.
    EXPECT_EQ(JitNative::doubleBitsHi(-2.5), static_cast<int32_t>(0xC0040000));
    EXPECT_EQ(JitNative::doubleBitsLo(0.1), static_cast<int32_t>(0x9999999A));
}

TEST(JitNative, HelperIdsByTheTablesNumbers) {
    struct Id {
        int64_t (*addr)();
        int32_t number;
    };
    // The ones that stand out of declaration order, and both ends.
    const std::vector<Id> ids = {
        {&JitNative::jitGetPropIntAddr, 1},          {&JitNative::jitNewObjectEmptyAddr, 2},
        {&JitNative::jitArrayPushObjAddr, 13},       {&JitNative::jitArrayGetObjPropLongAddr, 14},
        {&JitNative::jitGetPropShapeAddr, 15},       {&JitNative::jitStrConcatAddr, 19},
        {&JitNative::jitLogEntryAddr, 20},           {&JitNative::jitNewObject4NumAddr, 29},
        {&JitNative::jitNewObject5NumAddr, 40},      {&JitNative::jitStrLastIndexOfAddr, 41},
        {&JitNative::jitArrayPopLongAddr, 42},       {&JitNative::jitInvokeGenericNumReturnAddr, 59},
        {&JitNative::jitSetPropObjAddr, 62},         {&JitNative::jitLoopCheckAddr, 63},
    };
    for (const Id& id : ids) EXPECT_EQ(id.addr(), 0x40000000 + id.number) << id.number;
    // Written out in hex as a check apart from the table: 19 is 0x13 and 62 is 0x3E.
    EXPECT_EQ(JitNative::jitStrConcatAddr(), 0x40000013);
    EXPECT_EQ(JitNative::jitSetPropObjAddr(), 0x4000003E);
    // Every number of 1 to 63 once.
    std::vector<int64_t (*)()> all = {
        JitNative::jitGetPropIntAddr, JitNative::jitNewObjectEmptyAddr, JitNative::jitArcDecAddr,
        JitNative::jitNewObject1NumAddr, JitNative::jitNewObject2NumAddr, JitNative::jitNewObject3NumAddr,
        JitNative::jitDateNowAddr, JitNative::jitNewArrayEmptyAddr, JitNative::jitArrayPushNumAddr,
        JitNative::jitArrayGetLongAddr, JitNative::jitArraySetLongAddr, JitNative::jitArrayLengthLongAddr,
        JitNative::jitArrayPushObjAddr, JitNative::jitArrayGetObjPropLongAddr, JitNative::jitGetPropShapeAddr,
        JitNative::jitArcIncAddr, JitNative::jitStrLengthAddr, JitNative::jitStrEqAddr, JitNative::jitStrConcatAddr,
        JitNative::jitLogEntryAddr, JitNative::jitStrCharCodeAtAddr, JitNative::jitStrIndexOfAddr,
        JitNative::jitStrSubstringAddr, JitNative::jitDoubleAddAddr, JitNative::jitDoubleSubAddr,
        JitNative::jitDoubleMulAddr, JitNative::jitDoubleDivAddr, JitNative::jitIntToDoubleAddr,
        JitNative::jitNewObject4NumAddr, JitNative::jitDoubleSqrtAddr, JitNative::jitDoublePowAddr,
        JitNative::jitDoubleSinAddr, JitNative::jitDoubleCosAddr, JitNative::jitDoubleTanAddr,
        JitNative::jitDoubleAsinAddr, JitNative::jitDoubleAcosAddr, JitNative::jitDoubleAtanAddr,
        JitNative::jitDoubleAtan2Addr, JitNative::jitMathRandomAddr, JitNative::jitNewObject5NumAddr,
        JitNative::jitStrLastIndexOfAddr, JitNative::jitArrayPopLongAddr, JitNative::jitInvokeMember0VoidAddr,
        JitNative::jitInvokeMember1NumVoidAddr, JitNative::jitInvokeMember1ObjVoidAddr,
        JitNative::jitInvokeMember0NumReturnAddr, JitNative::jitInvokeMember1NumNumReturnAddr,
        JitNative::jitInvokeMember2NumVoidAddr, JitNative::jitInvokeMember3NumVoidAddr,
        JitNative::jitInvokeMember4NumVoidAddr, JitNative::jitInvokeMember2NumNumReturnAddr,
        JitNative::jitInvokeMember1StrVoidAddr, JitNative::jitInvokeMember1StrNumReturnAddr,
        JitNative::jitArgsAllocAddr, JitNative::jitArgsAddNumAddr, JitNative::jitArgsAddStrAddr,
        JitNative::jitArgsAddObjAddr, JitNative::jitInvokeGenericVoidAddr, JitNative::jitInvokeGenericNumReturnAddr,
        JitNative::jitSetPropNumAddr, JitNative::jitSetPropStrAddr, JitNative::jitSetPropObjAddr,
        JitNative::jitLoopCheckAddr};
    // The loop takes its bound from the list, so without this check a list cut short at its end
    // would still pass.
    ASSERT_EQ(all.size(), 63u);
    // Position decides the expected id: index 18, jitStrConcatAddr, must give 0x40000013. The list
    // therefore has to stay in id order, and a repeated entry fails.
    for (size_t i = 0; i < all.size(); i++) EXPECT_EQ(all[i](), 0x40000001 + static_cast<int64_t>(i)) << i;
}
