/*
 * Forwards the requests of the code generators to the installed machine, or gives the host's
 * answer when there is none. Generated code calls back through the C shims, which cast the context
 * pointer and hand the work to ScriptExecContext. Loop limits run through one budget word:
 * giveBudget fills it, the code counts it down, and checkBranches or takeBudget charges the used
 * part to the runtime. The machine pointer and the budget pair are shared by the whole process,
 * while the direct run in progress is kept per thread.
 */
#include "script/jit/ScriptJitNative.h"

#include "foundation/lang/Exception.h"
#include "script/vm/ScriptExecContext.h"
#include "script/vm/ScriptRuntime.h"

// The C shims. Each takes the raw address of the context as generated code passes it, then
// 32-bit arguments. Only the execop shim reports failure (1, the exception kept in the
// context); the others drop a failure of the operation they forward to and answer 0.
extern "C" {

// The status goes back unchanged, so the generated code sees the 1 and can leave;
// ScriptNativeMethod::runTemplate then raises the exception kept in the context.
int32_t vxscript_jit_execop(void* context, int32_t op, int32_t a, int32_t b, int32_t c) {
    return static_cast<Vx::Script::ScriptExecContext*>(context)->execOp(op, a, b, c);
}

// Generated frames carry no unwind information for C++, so an exception has to end inside the
// shim. A BODY that returns leaves the shim at once, and the return 0 after the macro is reached
// only when something was caught.
#define VX_SHIM_GUARD(BODY)        \
    try {                          \
        BODY;                      \
    } catch (Vx::RaisedBase&) {    \
    } catch (std::exception&) {    \
    }

int32_t vxscript_jit_popbool(void* context) {
    VX_SHIM_GUARD(return static_cast<Vx::Script::ScriptExecContext*>(context)->popBoolInt())
    return 0;
}

void vxscript_jit_storeret(void* context) {
    VX_SHIM_GUARD(static_cast<Vx::Script::ScriptExecContext*>(context)->storeReturn())
}

void vxscript_jit_pushint(void* context, int32_t value) {
    VX_SHIM_GUARD(static_cast<Vx::Script::ScriptExecContext*>(context)->pushIntValue(value))
}

int32_t vxscript_jit_loadlocal_int(void* context, int32_t slot) {
    VX_SHIM_GUARD(return static_cast<Vx::Script::ScriptExecContext*>(context)->localIntValue(slot))
    return 0;
}

void vxscript_jit_storelocal_int(void* context, int32_t slot, int32_t value) {
    VX_SHIM_GUARD(static_cast<Vx::Script::ScriptExecContext*>(context)->setLocalIntValue(slot, value))
}

int32_t vxscript_jit_popint(void* context) {
    VX_SHIM_GUARD(return static_cast<Vx::Script::ScriptExecContext*>(context)->popIntValue())
    return 0;
}

int32_t vxscript_jit_getfield_int(void* context, int32_t field) {
    VX_SHIM_GUARD(return static_cast<Vx::Script::ScriptExecContext*>(context)->fieldIntValue(field))
    return 0;
}

void vxscript_jit_setfield_int(void* context, int32_t field, int32_t value) {
    VX_SHIM_GUARD(static_cast<Vx::Script::ScriptExecContext*>(context)->setFieldIntValue(field, value))
}

int32_t vxscript_jit_thisfield_int(void* context, int32_t field) {
    VX_SHIM_GUARD(return static_cast<Vx::Script::ScriptExecContext*>(context)->thisFieldIntValue(field))
    return 0;
}

void vxscript_jit_setthisfield_int(void* context, int32_t field, int32_t value) {
    VX_SHIM_GUARD(static_cast<Vx::Script::ScriptExecContext*>(context)->setThisFieldIntValue(field, value))
}

// Unlike the other shims this one accepts a null context, which is what direct code passes. It
// needs no guard because checkBranches catches a raised limit itself.
int32_t vxscript_jit_checkbranches(void* context) {
    return Vx::Script::Jit::ScriptJitNative::checkBranches(static_cast<Vx::Script::ScriptExecContext*>(context));
}

#undef VX_SHIM_GUARD
}

namespace Vx::Script::Jit {

namespace {

// Null selects the host. The pointer is not owned, and addresses obtained through one machine mean
// nothing to another, so it must not change while code made for it is still in use.
ScriptJitMachine* installed = nullptr;

// The budget word of a processor that runs the code itself (its address is in the code), and
// the count the word was last given (by a check or a handover), which the next check charges:
// one pair for the process, as the word is. On each thread, the direct run in progress.
int32_t hostBudget = 0;
int32_t budgetGiven = 0;
thread_local ScriptJitNative::DirectRun* directRun = nullptr;

// The machine's word lies in its own memory and is assembled byte by byte in that processor's
// order. The bytes 0, 0, 1, 0 read as 256 on the big-endian 68020 and PowerPC, but as 65536 on
// arm64.
int32_t readBudget() {
    if (!installed) return hostBudget;
    bool littleEndian = installed->arch() == ScriptJitNative::ARCH_ARM64;
    uint32_t word = 0;
    for (int32_t i = 0; i < 4; i++)
        word |= static_cast<uint32_t>(installed->readByte(installed->budgetAddress(), i) & 0xFF) << (8 * (littleEndian ? i : 3 - i));
    return static_cast<int32_t>(word);
}

// Sets the word and budgetGiven together, because takeBudget finds the used branches as the
// difference between them. A count of 300 is stored as 0, 0, 1, 44 on a big-endian machine and in
// reverse on arm64.
void writeBudget(int32_t count) {
    budgetGiven = count;
    if (!installed) {
        hostBudget = count;
        return;
    }
    bool littleEndian = installed->arch() == ScriptJitNative::ARCH_ARM64;
    auto word = static_cast<uint32_t>(count);
    for (int32_t i = 0; i < 4; i++)
        installed->writeByte(installed->budgetAddress(), i, static_cast<int32_t>((word >> (8 * (littleEndian ? i : 3 - i))) & 0xFF));
}

}  // namespace

int64_t ScriptJitNative::budgetAddr() {
    if (installed) return installed->budgetAddress();
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(&hostBudget));
}

// Overwrites both the word and the count given before, so branches not yet charged would be lost.
// takeBudget has to come first when code has run since the last handover.
void ScriptJitNative::giveBudget(ScriptRuntime& runtime) noexcept {
    // A build that runs no generated code has no word to set.
    if (arch() == ARCH_NONE) return;
    writeBudget(runtime.nativeBranchGrant());
}

void ScriptJitNative::takeBudget(ScriptRuntime& runtime) noexcept {
    if (arch() == ARCH_NONE) return;
    // What the code counted down since the word was given; a word the check stopped at holds
    // nothing more to charge.
    int32_t left = readBudget();
    // With 100 given and 40 left, 60 are charged. A word at zero or below charges the full count
    // given, not more.
    int32_t counted = budgetGiven - (left > 0 ? left : 0);
    // Keeping the remainder makes a second take without a new grant charge nothing: 40 given less
    // 40 left is 0.
    budgetGiven = left;
    if (counted > 0) runtime.takeNativeBranches(counted);
}

int32_t ScriptJitNative::checkBranches(ScriptExecContext* context) noexcept {
    // A context names its runtime directly. Direct code has none, so its runtime comes from the
    // innermost DirectRun of this thread, if there is one.
    ScriptRuntime* runtime = context ? &context->runtime : directRun ? &directRun->runtime : nullptr;
    int32_t counted = budgetGiven;
    // Cleared before the runtime counts: if that raises, the takeBudget on the way out finds
    // nothing given and does not charge the same branches twice.
    budgetGiven = 0;
    // budgetGiven must equal the answer, since the code stores the answer in the word and later
    // charges are measured from it.
    if (!runtime) return budgetGiven = unlimitedBranches;
    try {
        budgetGiven = runtime->countNativeBranches(counted);
        return budgetGiven;
    } catch (RaisedBase& raised) {
        // The function is noexcept and returns into generated code, so the failure is stored for
        // the caller to find once the code has left. Without a context, directRun cannot be null
        // here, as the runtime came from it.
        if (context)
            context->pendingException = raised.exception();
        else
            directRun->failure = raised.exception();
    }
    return 0;
}

// Runs nest as a chain through outer, and the destructor puts the previous one back. They must
// therefore end in reverse order on the thread that began them, as local objects do.
ScriptJitNative::DirectRun::DirectRun(ScriptRuntime& runtime) : runtime(runtime), outer(directRun) { directRun = this; }

ScriptJitNative::DirectRun::~DirectRun() { directRun = outer; }

// Only the pointer changes. Memory from the previous machine should be released beforehand,
// because freeExec goes to whichever machine is installed at that time.
void ScriptJitNative::useMachine(ScriptJitMachine* machine) noexcept { installed = machine; }

ScriptJitMachine* ScriptJitNative::machine() noexcept { return installed; }

// ARCH_NONE also switches off giveBudget and takeBudget and makes ScriptNativeMethod::load refuse
// its files.
int32_t ScriptJitNative::arch() { return installed ? installed->arch() : ARCH_NONE; }

bool ScriptJitNative::isExecutable() { return installed != nullptr; }

// The host never gets executable memory: no code generator makes x86-64 code, and bytes made
// for another processor must not run here.
int64_t ScriptJitNative::allocExec(int64_t size) { return installed && size > 0 ? installed->allocExec(size) : 0; }

// Address 0 is the answer of an allocExec that got no memory, so it is ignored here and in the
// calls below.
void ScriptJitNative::writeByte(int64_t address, int64_t offset, int32_t value) {
    if (installed && address != 0) installed->writeByte(address, offset, value);
}

int32_t ScriptJitNative::readByte(int64_t address, int64_t offset) {
    return installed && address != 0 ? installed->readByte(address, offset) : 0;
}

void ScriptJitNative::flushCaches(int64_t address, int64_t size) {
    if (installed && address != 0) installed->flushCaches(address, size);
}

void ScriptJitNative::freeExec(int64_t address, int64_t size) {
    if (installed && address != 0) installed->freeExec(address, size);
}

namespace {

// A 0 can mean that nothing was entered or that the code itself answered 0; a caller that must
// tell them apart checks isExecutable and the address first.
int64_t enter(int64_t fn, const int64_t* args, int32_t count) {
    if (!installed || fn == 0) return 0;
    return installed->callLong(fn, args, count);
}

}  // namespace

int64_t ScriptJitNative::callLong0(int64_t fn) { return enter(fn, nullptr, 0); }

int64_t ScriptJitNative::callLong1(int64_t fn, int64_t a0) {
    int64_t args[] = {a0};
    return enter(fn, args, 1);
}

int64_t ScriptJitNative::callLong2(int64_t fn, int64_t a0, int64_t a1) {
    int64_t args[] = {a0, a1};
    return enter(fn, args, 2);
}

int64_t ScriptJitNative::callLong3(int64_t fn, int64_t a0, int64_t a1, int64_t a2) {
    int64_t args[] = {a0, a1, a2};
    return enter(fn, args, 3);
}

int64_t ScriptJitNative::callLong4(int64_t fn, int64_t a0, int64_t a1, int64_t a2, int64_t a3) {
    int64_t args[] = {a0, a1, a2, a3};
    return enter(fn, args, 4);
}

// The host answer is the bare pointer and holds no reference, so the object must outlive the
// code's use of it.
int64_t ScriptJitNative::objectAddress(const Lang::Object* object) {
    if (installed) return installed->objectAddress(object);
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(object));
}

bool ScriptJitNative::canEnter() { return !installed || installed->canEnter(); }

int64_t ScriptJitNative::shimAddress(ScriptJitShim shim) {
    if (installed) return installed->shimAddress(shim);
    // The shims differ in signature, so a generic lambda takes each pointer type.
    auto address = [](auto* function) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(function)); };
    switch (shim) {
    case ScriptJitShim::ExecOp: return address(&vxscript_jit_execop);
    case ScriptJitShim::PopBool: return address(&vxscript_jit_popbool);
    case ScriptJitShim::StoreRet: return address(&vxscript_jit_storeret);
    case ScriptJitShim::PushInt: return address(&vxscript_jit_pushint);
    case ScriptJitShim::LoadLocalInt: return address(&vxscript_jit_loadlocal_int);
    case ScriptJitShim::StoreLocalInt: return address(&vxscript_jit_storelocal_int);
    case ScriptJitShim::PopInt: return address(&vxscript_jit_popint);
    case ScriptJitShim::GetFieldInt: return address(&vxscript_jit_getfield_int);
    case ScriptJitShim::SetFieldInt: return address(&vxscript_jit_setfield_int);
    case ScriptJitShim::ThisFieldInt: return address(&vxscript_jit_thisfield_int);
    case ScriptJitShim::SetThisFieldInt: return address(&vxscript_jit_setthisfield_int);
    case ScriptJitShim::CheckBranches: return address(&vxscript_jit_checkbranches);
    }
    return 0;
}

// These counts must match the shim signatures and the entries callShim reads: StoreLocalInt takes
// a slot and a value, hence 2. ExecOp has 4, the opcode and its three operands.
int32_t ScriptJitNative::shimArgumentCount(ScriptJitShim shim) noexcept {
    switch (shim) {
    case ScriptJitShim::ExecOp: return 4;
    case ScriptJitShim::PopBool:
    case ScriptJitShim::StoreRet:
    case ScriptJitShim::PopInt:
    case ScriptJitShim::CheckBranches: return 0;
    case ScriptJitShim::PushInt:
    case ScriptJitShim::LoadLocalInt:
    case ScriptJitShim::GetFieldInt:
    case ScriptJitShim::ThisFieldInt: return 1;
    case ScriptJitShim::StoreLocalInt:
    case ScriptJitShim::SetFieldInt:
    case ScriptJitShim::SetThisFieldInt: return 2;
    }
    return 0;
}

bool ScriptJitNative::shimHasResult(ScriptJitShim shim) noexcept {
    switch (shim) {
    case ScriptJitShim::ExecOp:
    case ScriptJitShim::PopBool:
    case ScriptJitShim::LoadLocalInt:
    case ScriptJitShim::PopInt:
    case ScriptJitShim::GetFieldInt:
    case ScriptJitShim::ThisFieldInt:
    case ScriptJitShim::CheckBranches: return true;
    default: return false;
    }
}

// The array needs at least shimArgumentCount entries and is not read for shims that take none.
// Shims without a result answer 0, so shimHasResult tells whether the value means anything.
int32_t ScriptJitNative::callShim(ScriptJitShim shim, ScriptExecContext* context, const int32_t* a) noexcept {
    switch (shim) {
    case ScriptJitShim::ExecOp: return vxscript_jit_execop(context, a[0], a[1], a[2], a[3]);
    case ScriptJitShim::PopBool: return vxscript_jit_popbool(context);
    case ScriptJitShim::StoreRet: vxscript_jit_storeret(context); return 0;
    case ScriptJitShim::PushInt: vxscript_jit_pushint(context, a[0]); return 0;
    case ScriptJitShim::LoadLocalInt: return vxscript_jit_loadlocal_int(context, a[0]);
    case ScriptJitShim::StoreLocalInt: vxscript_jit_storelocal_int(context, a[0], a[1]); return 0;
    case ScriptJitShim::PopInt: return vxscript_jit_popint(context);
    case ScriptJitShim::GetFieldInt: return vxscript_jit_getfield_int(context, a[0]);
    case ScriptJitShim::SetFieldInt: vxscript_jit_setfield_int(context, a[0], a[1]); return 0;
    case ScriptJitShim::ThisFieldInt: return vxscript_jit_thisfield_int(context, a[0]);
    case ScriptJitShim::SetThisFieldInt: vxscript_jit_setthisfield_int(context, a[0], a[1]); return 0;
    case ScriptJitShim::CheckBranches: return vxscript_jit_checkbranches(context);
    }
    return 0;
}

}  // namespace Vx::Script::Jit
