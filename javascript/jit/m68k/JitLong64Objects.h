// Vx::Js::Jit::long64: the object steps of the 64-bit value translation's op loop, which the loop
// runs itself (the forms of arrays and property stores are JitVm's tryEmitLong64Array... and
// tryEmitLong64SetProp): an object literal with the op that takes its new object (a store into
// an owned local, a return, or a push into an array local), a new empty array stored into an
// owned local, and a named property read of a local.
//
// Objects are 32-bit references. A helper that makes an object gives it with one reference,
// which the code hands to a local (releasing the local's old reference), returns, or releases
// once the array it was pushed into holds its own. A literal's values are integers the code can
// give exactly: integer locals, integral constants in the 32-bit range, a narrow local times
// such a constant, or the time since a wide local (a sum with a constant would wrap at 32 bits,
// and a narrow local cannot hold a time).
#pragma once

#include <cstdint>
#include <vector>

#include "javascript/jit/m68k/JitLong64Run.h"

namespace Vx::Js::Jit {
class JitEmitter;
}

namespace Vx::Js::Jit::long64 {

// What takes the literal's new object.
enum class LiteralEnd : uint8_t { Store, Return, PushInto };

struct ObjectLiteral {
    // Per property, in source order: where its value starts (an op 161 itself) and the constant
    // index of its name.
    std::vector<int32_t> sources;
    std::vector<int32_t> names;
    // The locals the values read, which must hold a value by then.
    std::vector<int32_t> reads;
    bool readsClock = false;
    LiteralEnd end = LiteralEnd::Store;
    // The owned local stored into, or the array local pushed into (loaded just before op 50).
    int32_t target = -1;
    // The index after the run (after the store, the return or the call of push).
    int32_t next = -1;
};

// The literal whose op 50 is at pc, with the op that takes it; false for a shape the
// translation refuses.
bool scanObjectLiteral(const FormRun& r, int32_t pc, ObjectLiteral& out);

// What the function gives an owned local: arrays (op 52), objects of literals, or both.
enum Holds : uint8_t { HoldsNothing = 0, HoldsArrays = 1, HoldsObjects = 2 };
uint8_t ownedLocalHolds(const FormRun& r, int32_t s);

// The literal's object, made by the helper for its number of properties, left in d0; false
// when a helper it needs has id 0.
bool emitObjectLiteral(JitEmitter& e, const FormRun& r, const ObjectLiteral& literal, int64_t emptyId,
                       const int64_t (&numberIds)[5], int64_t dateNowId);
// The new reference in d0 into the owned local s; its old reference is released through a1.
void emitOwnedStore(JitEmitter& e, const SlotInfo& s, int64_t releaseId);
// The new object in d0 pushed into the array local a, then released.
void emitPushIntoArray(JitEmitter& e, const SlotInfo& a, int64_t pushObjId, int64_t releaseId);
// A new empty array into the owned local s.
void emitNewArray(JitEmitter& e, const SlotInfo& s, int64_t newArrayId, int64_t releaseId);
// The property of op 160 at pc into d0:d1 as a 64-bit integer: a string's length, an array's
// length, or a read through a one-entry cache whose cell lies in the data area beside the code.
// False for a read the translation refuses.
bool emitLocalPropertyRead(JitEmitter& e, const FormRun& r, int32_t pc, int64_t strLengthId, int64_t arrayLengthId);

}  // namespace Vx::Js::Jit::long64
