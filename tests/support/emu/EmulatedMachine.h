// VxTest::Emu::EmulatedMachine: an arm64, 68020 or big-endian 32-bit PowerPC processor in the
// Unicorn emulator, put in the native layer's place so that generated code runs in tests (and
// in the test build of the vxs driver).
//
// One engine per machine and a 32-bit memory map: a trampoline page whose slots stand for the
// eleven C shims (a code hook on a slot reads the arguments as the calling convention passes
// them, runs the real shim on the ScriptExecContext behind the handle, and puts its result
// where the convention wants it; the slot's own return instruction then goes back), code pages
// mapped read+write while the code is written and read+execute afterwards, and one stack.
// Generated code calls back into scripts through the execop shim, so runs nest: each run saves
// the engine's state and goes on below the stack pointer of the run it is nested in, and past
// maxNesting the runtime is told to run the call in the interpreter (the engine cannot nest
// much deeper). Every run checks that the callee-saved registers and the stack pointer come
// back as they went in; an engine error ends the run with a "script: emulator: ..." failure.
//
// On the 68020 a 32-bit signed division of -2147483648 by -1 kills the emulator's process, so
// each such instruction in installed code gets a hook that gives the processor's own answer
// (V set, registers unchanged) for those operands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/jit/ScriptJitMachine.h"

struct uc_struct;
struct uc_context;

namespace VxTest::Emu {

enum class Arch { Arm64, M68k, Ppc32 };

class EmulatedMachine final : public Vx::Script::Jit::ScriptJitMachine {
public:
    static constexpr int32_t maxNesting = 60;

    explicit EmulatedMachine(Arch arch);
    ~EmulatedMachine() override;
    EmulatedMachine(const EmulatedMachine&) = delete;
    EmulatedMachine& operator=(const EmulatedMachine&) = delete;

    int32_t arch() override;
    int64_t allocExec(int64_t size) override;
    void writeByte(int64_t address, int64_t offset, int32_t value) override;
    int32_t readByte(int64_t address, int64_t offset) override;
    void flushCaches(int64_t address, int64_t size) override;
    void freeExec(int64_t address, int64_t size) override;
    int64_t callLong(int64_t fn, const int64_t* args, int32_t count) override;
    int64_t objectAddress(const Vx::Lang::Object* object) override;
    int64_t shimAddress(Vx::Script::Jit::ScriptJitShim shim) override;
    int64_t budgetAddress() override { return budgetBase; }
    bool canEnter() override { return nesting_ < maxNesting; }

    // What the tests look at.
    int32_t conventionFaults() const noexcept { return conventionFaults_; }
    int32_t deepestNesting() const noexcept { return deepest_; }
    int64_t shimCalls(Vx::Script::Jit::ScriptJitShim shim) const noexcept;
    int64_t runs() const noexcept { return runs_; }
    int32_t liveMappings() const noexcept { return static_cast<int32_t>(mappings_.size()); }
    // Counts the instructions run in installed code while on (a hook on every one of them, so
    // only for the tests that measure). The engine keeps the code it has translated, which a
    // hook added later does not see: turn it on before any code runs.
    void countInstructions(bool on);
    int64_t instructionsRun() const noexcept { return instructions_; }
    // Turns the shim slots off: code that calls a shim then fails its run (direct code must
    // not), all but the branch check, which direct code calls with no context.
    void forbidShims(bool on) noexcept { shimsForbidden_ = on; }
    // Answers 0 for the shim's address, as a native layer without that shim would.
    void withholdShim(Vx::Script::Jit::ScriptJitShim shim) noexcept { withheld_ |= 1u << static_cast<int32_t>(shim); }
    // Enters code with 32-bit arguments (the JavaScript JIT's convention): on the 68020 4 bytes
    // each on the stack, the first lowest, the result d0 (high) and d1 (low) as for callLong; on
    // the PowerPC in r3 to r8, the result r3 (high) and r4 (low).
    int64_t callLongWords(int64_t fn, const int32_t* args, int32_t count);
    // Runs raw code: maps it, enters it with the arguments and frees it.
    int64_t runCode(const std::vector<uint8_t>& code, const std::vector<int64_t>& args = {});
    // Register access for smoke tests (Unicorn register ids).
    uint64_t reg(int id);
    void setReg(int id, uint64_t value);
    // The PowerPC's floating-point registers, as the bits of their doubles; and f1 as the run
    // that ended last left it (where code answers a double).
    uint64_t fpr(int n);
    void setFpr(int n, uint64_t bits);
    uint64_t lastF1() const noexcept { return lastF1_; }
    uint32_t peek32(uint64_t address) { return read32(address); }

    // Calls into [base, base + size) land in the handler with the address called, which stands
    // for the code there (it reads the arguments and sets the result registers); the machine
    // then returns to the caller as the convention does (the 68020 through the return address
    // on the stack, arm64 through x30, PowerPC through the link register). The range is mapped
    // executable with nothing in it. A handler that answers false (or throws) ends the run
    // where it is, and the run fails. On the PowerPC each such call also walks the back chain
    // from r1: every frame's first word must lead to a frame above it, up to the run's own
    // entry; a chain that does not counts as a convention fault.
    using Trap = std::function<bool(uint64_t address)>;
    void trap(uint32_t base, uint32_t size, Trap handler);

    static constexpr uint32_t trampolineBase = 0x00010000;
    static constexpr uint32_t stopAddress = trampolineBase + 0x800;
    static constexpr uint32_t codeBase = 0x00100000;
    static constexpr uint32_t codeLimit = 0x08000000;
    static constexpr uint32_t stackBase = 0x0F000000;
    static constexpr uint32_t stackSize = 0x01000000;
    static constexpr uint32_t handleBase = 0x70000000;
    static constexpr uint32_t overflowStubBase = 0x00020000;
    static constexpr uint32_t overflowStubSize = 0x00040000;
    // The page of the budget word that generated code counts its backward branches down in.
    static constexpr uint32_t budgetBase = 0x00060000;

private:
    struct Mapping {
        uint32_t size;
        std::vector<size_t> hooks;
    };
    void check(int error, const char* what);
    [[noreturn]] void fail(const std::string& message);
    void onShim(uint64_t address);
    void onDivision(uint64_t address);
    std::vector<uint64_t> calleeSaved();
    uint32_t read32(uint64_t address);
    void write32(uint64_t address, uint32_t value);
    static void shimHook(uc_struct* uc, uint64_t address, uint32_t size, void* self);
    static void divisionHook(uc_struct* uc, uint64_t address, uint32_t size, void* self);
    static void countHook(uc_struct* uc, uint64_t address, uint32_t size, void* self);
    struct TrapRange {
        EmulatedMachine* machine;
        Trap handler;
    };
    static void trapHook(uc_struct* uc, uint64_t address, uint32_t size, void* range);
    void returnFromTrap();
    bool backChainIntact();

    Arch arch_;
    uc_struct* uc_ = nullptr;
    uint32_t pageSize_ = 4096;
    uint32_t nextCode_ = codeBase;
    std::map<uint32_t, Mapping> mappings_;
    std::vector<uc_context*> saved_;
    std::map<uint64_t, uint32_t> overflowStubs_;
    uint32_t nextStub_ = overflowStubBase;
    std::unordered_map<const void*, uint32_t> handles_;
    std::vector<const void*> objects_;
    int64_t shimCounts_[Vx::Script::Jit::scriptJitShimCount] = {};
    int32_t nesting_ = 0;
    int32_t deepest_ = 0;
    int32_t conventionFaults_ = 0;
    // The stack pointer the current run entered with (PowerPC: the back chain ends there).
    uint64_t runEntry_ = 0;
    uint64_t lastF1_ = 0;
    int64_t runs_ = 0;
    int64_t instructions_ = 0;
    size_t countHook_ = 0;
    bool shimsForbidden_ = false;
    bool shimFailed_ = false;
    bool ready_ = false;
    bool wordArguments_ = false;
    uint32_t withheld_ = 0;
    std::vector<std::unique_ptr<TrapRange>> traps_;
};

// Puts a machine in the native layer's place for a scope.
class UseMachine {
public:
    explicit UseMachine(EmulatedMachine& machine);
    ~UseMachine();
    UseMachine(const UseMachine&) = delete;
    UseMachine& operator=(const UseMachine&) = delete;
};

}  // namespace VxTest::Emu
