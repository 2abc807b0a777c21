// Vx::Js::Jit::JitNative: the only place where the JIT touches the machine.
//
// Code buffers, byte access, the instruction-cache flush, the call thunks that enter generated
// code, raw references, double bit patterns and the helper ids that generated code calls
// through. This build cannot run 68020 code: buffers are plain memory from the C allocator,
// isExecutable answers false, every call thunk answers 0 without calling anything, and each
// helper id is 0x40000000 plus the helper's number. A test build may put another host (an
// emulated 68020) in the layer's place through JitNativeHost; the product never does.
#pragma once

#include <cstdint>

#include "javascript/runtime/JsValue.h"

namespace Vx::Js::Jit {

// A host that can run what the emitter writes. Installed by tests only; while one is in place
// the buffers, the flush, the thunks and the helper ids go to it.
class JitNativeHost {
public:
    virtual ~JitNativeHost() = default;
    virtual int64_t allocExec(int64_t size) = 0;
    virtual void writeByte(int64_t handle, int64_t offset, int32_t value) = 0;
    virtual int32_t readByte(int64_t handle, int64_t offset) = 0;
    virtual void flushCaches(int64_t handle, int64_t size) = 0;
    virtual void freeExec(int64_t handle, int64_t size) = 0;
    // Enters the code at the handle with up to six 32-bit arguments, first argument lowest on
    // the machine stack; the result is d0 (high) and d1 (low).
    virtual int64_t call(int64_t handle, const int32_t* args, int32_t count) = 0;
    // The same for code that answers a double: its bits, which are d0:d1 unless the host's
    // processor keeps a double result elsewhere.
    virtual int64_t callDouble(int64_t handle, const int32_t* args, int32_t count) { return call(handle, args, count); }
    // The object value of a reference that code entered through this host has just answered;
    // null for one the host does not know.
    virtual JsValue wrapObject(int64_t raw) {
        (void)raw;
        return JsValue::fromNull();
    }
    // Memory beside the code that generated code hands to helper routines to read and write at
    // run time (the cells of the property caches). It is never made executable, so code memory
    // can stay W^X; its bytes go through writeByte and readByte. A host without such memory
    // answers 0, and a translation that would need it is refused.
    virtual int64_t allocData(int64_t size) {
        (void)size;
        return 0;
    }
    virtual void freeData(int64_t handle, int64_t size) {
        (void)handle;
        (void)size;
    }
};

// The helper numbers of the table generated code calls through (1 to 63).
enum class JitHelper : int32_t {
    GetPropInt = 1, NewObjectEmpty = 2, ArcDec = 3, NewObject1Num = 4, NewObject2Num = 5, NewObject3Num = 6,
    DateNow = 7, NewArrayEmpty = 8, ArrayPushNum = 9, ArrayGetLong = 10, ArraySetLong = 11, ArrayLengthLong = 12,
    ArrayPushObj = 13, ArrayGetObjPropLong = 14, GetPropShape = 15, ArcInc = 16, StrLength = 17, StrEq = 18,
    StrConcat = 19, LogEntry = 20, StrCharCodeAt = 21, StrIndexOf = 22, StrSubstring = 23, DoubleAdd = 24,
    DoubleSub = 25, DoubleMul = 26, DoubleDiv = 27, IntToDouble = 28, NewObject4Num = 29, DoubleSqrt = 30,
    DoublePow = 31, DoubleSin = 32, DoubleCos = 33, DoubleTan = 34, DoubleAsin = 35, DoubleAcos = 36,
    DoubleAtan = 37, DoubleAtan2 = 38, MathRandom = 39, NewObject5Num = 40, StrLastIndexOf = 41,
    ArrayPopLong = 42, InvokeMember0Void = 43, InvokeMember1NumVoid = 44, InvokeMember1ObjVoid = 45,
    InvokeMember0NumReturn = 46, InvokeMember1NumNumReturn = 47, InvokeMember2NumVoid = 48,
    InvokeMember3NumVoid = 49, InvokeMember4NumVoid = 50, InvokeMember2NumNumReturn = 51,
    InvokeMember1StrVoid = 52, InvokeMember1StrNumReturn = 53, ArgsAlloc = 54, ArgsAddNum = 55, ArgsAddStr = 56,
    ArgsAddObj = 57, InvokeGenericVoid = 58, InvokeGenericNumReturn = 59, SetPropNum = 60, SetPropStr = 61,
    SetPropObj = 62, LoopCheck = 63,
};

class JitNative {
public:
    static constexpr int64_t helperIdBase = 0x40000000;
    static constexpr int32_t helperCount = 63;

    static bool isExecutable() noexcept;
    static int64_t allocExec(int64_t size);
    static void writeByte(int64_t handle, int64_t offset, int32_t value);
    static int32_t readByte(int64_t handle, int64_t offset);
    static void flushCaches(int64_t handle, int64_t size);
    static void freeExec(int64_t handle, int64_t size);
    // Writable memory that is never executed (see JitNativeHost::allocData); 0 when there is none.
    static int64_t allocData(int64_t size);
    static void freeData(int64_t handle, int64_t size);

    static int32_t callNoArgs(int64_t address);
    static int32_t callInt1(int64_t address, int32_t a);
    static int32_t callInt2(int64_t address, int32_t a, int32_t b);
    static int32_t callInt3(int64_t address, int32_t a, int32_t b, int32_t c);
    static int32_t callInt4(int64_t address, int32_t a, int32_t b, int32_t c, int32_t d);
    static int32_t callInt5(int64_t address, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
    static int32_t callInt6(int64_t address, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
    static int64_t callLong0(int64_t address);
    static int64_t callLong1(int64_t address, int32_t a);
    static int64_t callLong2(int64_t address, int32_t a, int32_t b);
    static int64_t callLong3(int64_t address, int32_t a, int32_t b, int32_t c);
    static int64_t callLong4(int64_t address, int32_t a, int32_t b, int32_t c, int32_t d);
    static int64_t callLong5(int64_t address, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
    static int64_t callLong6(int64_t address, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
    static double callDouble0(int64_t address);
    static double callDouble1(int64_t address, int32_t a);
    static double callDouble2(int64_t address, int32_t a, int32_t b);
    static double callDouble3(int64_t address, int32_t a, int32_t b, int32_t c);
    static int64_t callPtr0(int64_t address);
    static int64_t callPtr1(int64_t address, int32_t a);
    static int64_t callPtr2(int64_t address, int32_t a, int32_t b);
    static int64_t callPtr3(int64_t address, int32_t a, int32_t b, int32_t c);
    static int64_t callPtr4(int64_t address, int32_t a, int32_t b, int32_t c, int32_t d);
    static int64_t callPtr5(int64_t address, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
    static int64_t callPtr6(int64_t address, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);

    static int64_t rawRef(const void* object) noexcept { return static_cast<int64_t>(reinterpret_cast<intptr_t>(object)); }
    // A raw reference returned by callPtr<N> as a script value: the host's (no code runs
    // without one, so the plain layer answers null).
    static JsValue wrapJitObject(int64_t raw);
    static int64_t doubleBits(double x) noexcept;
    static int32_t doubleBitsHi(double x) noexcept { return static_cast<int32_t>(static_cast<uint64_t>(doubleBits(x)) >> 32); }
    static int32_t doubleBitsLo(double x) noexcept { return static_cast<int32_t>(static_cast<uint64_t>(doubleBits(x))); }

    // The id (or, on a host that runs the code, the entry address) of a helper routine.
    static int64_t helperAddr(JitHelper helper) noexcept { return helperIdBase + static_cast<int32_t>(helper); }
#define VX_JIT_HELPER_ADDR(Name) \
    static int64_t jit##Name##Addr() noexcept { return helperAddr(JitHelper::Name); }
    VX_JIT_HELPER_ADDR(GetPropInt) VX_JIT_HELPER_ADDR(NewObjectEmpty) VX_JIT_HELPER_ADDR(ArcDec)
    VX_JIT_HELPER_ADDR(NewObject1Num) VX_JIT_HELPER_ADDR(NewObject2Num) VX_JIT_HELPER_ADDR(NewObject3Num)
    VX_JIT_HELPER_ADDR(DateNow) VX_JIT_HELPER_ADDR(NewArrayEmpty) VX_JIT_HELPER_ADDR(ArrayPushNum)
    VX_JIT_HELPER_ADDR(ArrayGetLong) VX_JIT_HELPER_ADDR(ArraySetLong) VX_JIT_HELPER_ADDR(ArrayLengthLong)
    VX_JIT_HELPER_ADDR(ArrayPushObj) VX_JIT_HELPER_ADDR(ArrayGetObjPropLong) VX_JIT_HELPER_ADDR(GetPropShape)
    VX_JIT_HELPER_ADDR(ArcInc) VX_JIT_HELPER_ADDR(StrLength) VX_JIT_HELPER_ADDR(StrEq)
    VX_JIT_HELPER_ADDR(StrConcat) VX_JIT_HELPER_ADDR(LogEntry) VX_JIT_HELPER_ADDR(StrCharCodeAt)
    VX_JIT_HELPER_ADDR(StrIndexOf) VX_JIT_HELPER_ADDR(StrSubstring) VX_JIT_HELPER_ADDR(DoubleAdd)
    VX_JIT_HELPER_ADDR(DoubleSub) VX_JIT_HELPER_ADDR(DoubleMul) VX_JIT_HELPER_ADDR(DoubleDiv)
    VX_JIT_HELPER_ADDR(IntToDouble) VX_JIT_HELPER_ADDR(NewObject4Num) VX_JIT_HELPER_ADDR(DoubleSqrt)
    VX_JIT_HELPER_ADDR(DoublePow) VX_JIT_HELPER_ADDR(DoubleSin) VX_JIT_HELPER_ADDR(DoubleCos)
    VX_JIT_HELPER_ADDR(DoubleTan) VX_JIT_HELPER_ADDR(DoubleAsin) VX_JIT_HELPER_ADDR(DoubleAcos)
    VX_JIT_HELPER_ADDR(DoubleAtan) VX_JIT_HELPER_ADDR(DoubleAtan2) VX_JIT_HELPER_ADDR(MathRandom)
    VX_JIT_HELPER_ADDR(NewObject5Num) VX_JIT_HELPER_ADDR(StrLastIndexOf) VX_JIT_HELPER_ADDR(ArrayPopLong)
    VX_JIT_HELPER_ADDR(InvokeMember0Void) VX_JIT_HELPER_ADDR(InvokeMember1NumVoid)
    VX_JIT_HELPER_ADDR(InvokeMember1ObjVoid) VX_JIT_HELPER_ADDR(InvokeMember0NumReturn)
    VX_JIT_HELPER_ADDR(InvokeMember1NumNumReturn) VX_JIT_HELPER_ADDR(InvokeMember2NumVoid)
    VX_JIT_HELPER_ADDR(InvokeMember3NumVoid) VX_JIT_HELPER_ADDR(InvokeMember4NumVoid)
    VX_JIT_HELPER_ADDR(InvokeMember2NumNumReturn) VX_JIT_HELPER_ADDR(InvokeMember1StrVoid)
    VX_JIT_HELPER_ADDR(InvokeMember1StrNumReturn) VX_JIT_HELPER_ADDR(ArgsAlloc) VX_JIT_HELPER_ADDR(ArgsAddNum)
    VX_JIT_HELPER_ADDR(ArgsAddStr) VX_JIT_HELPER_ADDR(ArgsAddObj) VX_JIT_HELPER_ADDR(InvokeGenericVoid)
    VX_JIT_HELPER_ADDR(InvokeGenericNumReturn) VX_JIT_HELPER_ADDR(SetPropNum) VX_JIT_HELPER_ADDR(SetPropStr)
    VX_JIT_HELPER_ADDR(SetPropObj) VX_JIT_HELPER_ADDR(LoopCheck)
#undef VX_JIT_HELPER_ADDR

    // Puts a host in the layer's place (null puts the plain layer back). For tests only.
    static void setHost(JitNativeHost* host) noexcept;
    static JitNativeHost* host() noexcept;

    JitNative() = delete;
};

}  // namespace Vx::Js::Jit
