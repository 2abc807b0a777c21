/*
 * Runs ARM64, 68020 and 32-bit PowerPC machine code in the Unicorn engine, and serves
 * ScriptJitNative as the machine that holds and calls such code. Code takes its place through
 * allocExec and writeByte, becomes executable in flushCaches and runs through callLong, which lays
 * out stack and registers and compares the callee-saved ones afterwards. Calls out of the code
 * land on a trampoline page, where a hook does the shim's work on the host before the return
 * instruction there runs. Host objects go to the code as 32-bit handles, good until the outermost
 * run ends. Hooks only set flags or stop the engine; callLong turns that into exceptions once the
 * outer state is back.
 */
#include "tests/support/emu/EmulatedMachine.h"

#include <capstone/capstone.h>
#include <unicorn/unicorn.h>

#include <cstring>

#include "foundation/lang/Exception.h"
#include "script/jit/ScriptJitNative.h"
#include "script/vm/ScriptExecContext.h"

namespace VxTest::Emu {

using Vx::Script::Jit::ScriptJitNative;
using Vx::Script::Jit::ScriptJitShim;

namespace {

// Bytes from one trampoline to the next; shimAddress and onShim must reckon with the same
// distance. Shim 3 sits at trampolineBase + 48.
constexpr uint32_t shimSlot = 16;

// The engine's ids for X29 and X30 do not follow on from X28, so adding n to X0's id is right only
// up to 28. n runs from 0 to 30.
int armX(int n) { return n < 29 ? UC_ARM64_REG_X0 + n : n == 29 ? UC_ARM64_REG_X29 : UC_ARM64_REG_X30; }

}  // namespace

// The 68020 model has to be chosen before the engine is first used, hence ahead of the mappings.
// Until ready_ is set at the end, a step that fails makes check close the engine.
EmulatedMachine::EmulatedMachine(Arch arch) : arch_(arch) {
    uc_err error = UC_ERR_OK;
    switch (arch) {
    case Arch::Arm64: error = uc_open(UC_ARCH_ARM64, UC_MODE_ARM, &uc_); break;
    case Arch::M68k: error = uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc_); break;
    case Arch::Ppc32: error = uc_open(UC_ARCH_PPC, static_cast<uc_mode>(UC_MODE_PPC32 | UC_MODE_BIG_ENDIAN), &uc_); break;
    }
    if (error != UC_ERR_OK) fail(std::string("cannot open the engine: ") + uc_strerror(error));
    // The engine's default 68k is a ColdFire, which lacks the 68020's long forms.
    if (arch == Arch::M68k) check(uc_ctl_set_cpu_model(uc_, UC_CPU_M68K_M68020), "set the 68020 model");
    // When the query fails, pageSize_ keeps the value it had.
    size_t page = 0;
    if (uc_query(uc_, UC_QUERY_PAGE_SIZE, &page) == UC_ERR_OK && page) pageSize_ = static_cast<uint32_t>(page);

    // The trampoline page: each slot is the convention's return instruction, which runs after
    // the hook has done the shim's work; the stop address is where outermost runs return to.
    uint32_t trampolineSize = pageSize_ > 4096 ? pageSize_ : 4096;
    // Mapped writable first and made executable only once the loop has filled it.
    check(uc_mem_map(uc_, trampolineBase, trampolineSize, UC_PROT_READ | UC_PROT_WRITE), "map the trampoline page");
    // One turn more than there are shims: the last one writes the return instruction at
    // stopAddress.
    for (int32_t i = 0; i <= Vx::Script::Jit::scriptJitShimCount; i++) {
        uint32_t at = i < Vx::Script::Jit::scriptJitShimCount ? trampolineBase + shimSlot * i : stopAddress;
        switch (arch) {
        case Arch::Arm64: {
            // Spelled out low byte first, the order in which ARM64 fetches instructions; write32
            // puts the high byte first and would turn the word round.
            uint8_t ret[] = {0xC0, 0x03, 0x5F, 0xD6};
            check(uc_mem_write(uc_, at, ret, 4), "write the trampolines");
            break;
        }
        case Arch::M68k: {
            uint8_t rts[] = {0x4E, 0x75};
            check(uc_mem_write(uc_, at, rts, 2), "write the trampolines");
            break;
        }
        case Arch::Ppc32: write32(at, 0x4E800020); break;
        }
    }
    check(uc_mem_protect(uc_, trampolineBase, trampolineSize, UC_PROT_READ | UC_PROT_EXEC), "protect the trampolines");
    uc_hook hook = 0;
    // The end of a hook's range is inclusive, hence the - 1.
    check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&EmulatedMachine::shimHook), this,
                      trampolineBase, trampolineBase + shimSlot * Vx::Script::Jit::scriptJitShimCount - 1),
          "hook the trampolines");
    check(uc_mem_map(uc_, stackBase, stackSize, UC_PROT_READ | UC_PROT_WRITE), "map the stack");
    // The engine maps whole pages only, so a single word takes one too.
    check(uc_mem_map(uc_, budgetBase, trampolineSize, UC_PROT_READ | UC_PROT_WRITE), "map the budget word");
    // Read and execute is enough although flushCaches fills the stubs later: uc_mem_write is not
    // bound by the protection the emulated code sees.
    if (arch == Arch::M68k)
        check(uc_mem_map(uc_, overflowStubBase, overflowStubSize, UC_PROT_READ | UC_PROT_EXEC), "map the stubs");
    // From here on the destructor closes the engine and check leaves it open.
    ready_ = true;
}

// ScriptJitNative lets go of this machine first, if it still has it, so it is not left with a dead
// pointer. The contexts are freed while their engine is still open.
EmulatedMachine::~EmulatedMachine() {
    if (ScriptJitNative::machine() == this) ScriptJitNative::useMachine(nullptr);
    for (uc_context* context : saved_) uc_context_free(context);
    if (uc_) uc_close(uc_);
}

void EmulatedMachine::check(int error, const char* what) {
    if (error == UC_ERR_OK) return;
    // An engine that could not be set up is closed here: its destructor will not run.
    if (runs_ == 0 && mappings_.empty() && saved_.empty() && uc_ && !ready_) {
        uc_close(uc_);
        uc_ = nullptr;
    }
    // uc_strerror needs only the code, so the message can be made after the engine has been
    // closed.
    if (error != UC_ERR_OK) fail(std::string(what) + ": " + uc_strerror(static_cast<uc_err>(error)));
}

// Callers count on control not coming back from here: after a failed allocExec, for one, runCode
// would go on to write at address 0.
void EmulatedMachine::fail(const std::string& message) {
    VX_FAIL(Vx::Lang::String::fromUtf8("script: emulator: " + message));
}

int32_t EmulatedMachine::arch() {
    switch (arch_) {
    case Arch::Arm64: return ScriptJitNative::ARCH_ARM64;
    case Arch::M68k: return ScriptJitNative::ARCH_M68K;
    case Arch::Ppc32: return ScriptJitNative::ARCH_PPC32;
    }
    return ScriptJitNative::ARCH_NONE;
}

// Hands out pages that are writable but not yet executable; flushCaches changes that. With pages
// of 4096 bytes a size of 5000 is rounded up to 8192, and nextCode_ moves on by 12288 because of
// the guard page. A result of 0 means failure, which runCode turns into an exception.
int64_t EmulatedMachine::allocExec(int64_t size) {
    if (size <= 0) return 0;
    uint64_t rounded = (static_cast<uint64_t>(size) + pageSize_ - 1) / pageSize_ * pageSize_;
    if (rounded > codeLimit - nextCode_) return 0;
    uint32_t at = nextCode_;
    if (uc_mem_map(uc_, at, rounded, UC_PROT_READ | UC_PROT_WRITE) != UC_ERR_OK) return 0;
    // A guard page stays unmapped after each piece of code.
    nextCode_ += static_cast<uint32_t>(rounded) + pageSize_;
    // The key is the start of the piece, and flushCaches and freeExec look up exactly that; an
    // address further inside finds nothing.
    mappings_[at] = Mapping{static_cast<uint32_t>(rounded), {}};
    return at;
}

// Only the low 8 bits of value are kept: -1 is stored as 0xFF, and readByte gives it back as 255.
void EmulatedMachine::writeByte(int64_t address, int64_t offset, int32_t value) {
    auto byte = static_cast<uint8_t>(value);
    uc_mem_write(uc_, static_cast<uint64_t>(address + offset), &byte, 1);
}

int32_t EmulatedMachine::readByte(int64_t address, int64_t offset) {
    uint8_t byte = 0;
    uc_mem_read(uc_, static_cast<uint64_t>(address + offset), &byte, 1);
    return byte;
}

// To be called once for a piece of code, after its last byte is written. For the 68020 it also
// finds the signed divisions and hooks them for onDivision; a second call would hook them again
// and use up more stubs. An address that allocExec did not give out is passed over.
void EmulatedMachine::flushCaches(int64_t address, int64_t size) {
    auto found = mappings_.find(static_cast<uint32_t>(address));
    if (found == mappings_.end()) return;
    // Written, now executable and no longer writable.
    check(uc_mem_protect(uc_, found->first, found->second.size, UC_PROT_READ | UC_PROT_EXEC), "protect code");
    if (arch_ != Arch::M68k) return;
    std::vector<uint8_t> code(static_cast<size_t>(size));
    check(uc_mem_read(uc_, found->first, code.data(), code.size()), "read code");
    csh handle = 0;
    if (cs_open(CS_ARCH_M68K, static_cast<cs_mode>(CS_MODE_BIG_ENDIAN | CS_MODE_M68K_020), &handle) != CS_ERR_OK)
        fail("cannot open the disassembler");
    // Code may hold data its branches jump over (a cache cell's words): past a word that does
    // not decode the walk goes on at the next word.
    std::vector<std::pair<uint64_t, uint64_t>> divisions;  // address, size
    // cs_disasm stops at the first word it cannot decode, and end is then just behind the last
    // instruction it could. If nothing decodes at offset 10, end stays 10 and the next try starts
    // at 12. When all is decoded, end is the code's size and the loop is over.
    for (size_t from = 0; from < code.size();) {
        cs_insn* insns = nullptr;
        size_t count = cs_disasm(handle, code.data() + from, code.size() - from, found->first + from, 0, &insns);
        size_t end = from;
        for (size_t k = 0; k < count; k++) {
            // This may gather more than onDivision handles, as that looks at the opcode again. A
            // hook fires only when its address is executed, so data that happens to decode as a
            // division costs a stub and a hook, no more.
            if (insns[k].id == M68K_INS_DIVS || insns[k].id == M68K_INS_DIVSL) divisions.emplace_back(insns[k].address, insns[k].size);
            end = static_cast<size_t>(insns[k].address + insns[k].size - found->first);
        }
        if (count) cs_free(insns, count);
        from = end + 2;
    }
    for (auto [at, length] : divisions) {
        // The way round an overflowing division: MOVE #2, CCR (V set); JMP to the next instruction.
        if (nextStub_ + 16 > overflowStubBase + overflowStubSize) fail("too many divisions");
        uint64_t after = at + length;
        // The jump's 32-bit target straddles two words: for after = 0x00123456 they are 0x4EF90012
        // and 0x34560000. Ten of the stub's 16 bytes are used.
        write32(nextStub_, 0x44FC0002);
        write32(nextStub_ + 4, 0x4EF90000 | static_cast<uint32_t>(after >> 16));
        write32(nextStub_ + 8, static_cast<uint32_t>(after << 16));
        overflowStubs_[at] = nextStub_;
        nextStub_ += 16;
        uc_hook hook = 0;
        check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&EmulatedMachine::divisionHook), this,
                          at, at),
              "hook a division");
        // Kept with the mapping so that freeExec can remove the hook along with the code.
        found->second.hooks.push_back(hook);
    }
    cs_close(&handle);
}

// The size argument is not needed: what was mapped is the rounded size, which the mapping
// remembers. Neither addresses nor stubs are given out again, as nextCode_ and nextStub_ only move
// up.
void EmulatedMachine::freeExec(int64_t address, int64_t) {
    auto found = mappings_.find(static_cast<uint32_t>(address));
    if (found == mappings_.end()) return;
    for (size_t hook : found->second.hooks) uc_hook_del(uc_, hook);
    uc_mem_unmap(uc_, found->first, found->second.size);
    mappings_.erase(found);
}

int64_t EmulatedMachine::objectAddress(const Vx::Lang::Object* object) {
    auto [at, added] = handles_.try_emplace(object, static_cast<uint32_t>(handleBase + 16 * objects_.size()));
    if (added) objects_.push_back(object);
    return at->second;
}

// A withheld shim answers 0 instead of an address. Shim 3 is withheld by bit 3 of withheld_, the
// value 8.
int64_t EmulatedMachine::shimAddress(ScriptJitShim shim) {
    if (withheld_ & (1u << static_cast<int32_t>(shim))) return 0;
    return trampolineBase + shimSlot * static_cast<uint32_t>(shim);
}

int64_t EmulatedMachine::shimCalls(ScriptJitShim shim) const noexcept {
    return shimCounts_[static_cast<int32_t>(shim)];
}

// On the 32-bit machines the engine fills only 4 bytes, so the value goes through a 32-bit
// variable; which half of a 64-bit one it would fill depends on the host's byte order. The upper
// half comes back as zero.
uint64_t EmulatedMachine::reg(int id) {
    uint64_t value = 0;
    if (arch_ == Arch::Arm64) {
        uc_reg_read(uc_, id, &value);
    } else {
        uint32_t narrow = 0;
        uc_reg_read(uc_, id, &narrow);
        value = narrow;
    }
    return value;
}

void EmulatedMachine::setReg(int id, uint64_t value) {
    if (arch_ == Arch::Arm64) {
        uc_reg_write(uc_, id, &value);
    } else {
        auto narrow = static_cast<uint32_t>(value);
        uc_reg_write(uc_, id, &narrow);
    }
}

// The raw 64 bits of a PowerPC floating-point register, not converted to a number.
uint64_t EmulatedMachine::fpr(int n) {
    uint64_t bits = 0;
    uc_reg_read(uc_, UC_PPC_REG_FPR0 + n, &bits);
    return bits;
}

void EmulatedMachine::setFpr(int n, uint64_t bits) { uc_reg_write(uc_, UC_PPC_REG_FPR0 + n, &bits); }

// Puts the word together high byte first, as the 68020 and PowerPC store it, whatever the host's
// own order. A word that cannot be read comes out as 0, which backChainIntact takes for a broken
// chain.
uint32_t EmulatedMachine::read32(uint64_t address) {
    uint8_t b[4] = {};
    uc_mem_read(uc_, address, b, 4);
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

void EmulatedMachine::write32(uint64_t address, uint32_t value) {
    uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                    static_cast<uint8_t>(value)};
    check(uc_mem_write(uc_, address, b, 4), "write memory");
}

// callLong takes this list just before and just after a run and compares the two whole, so a
// register added here must be one the code has to hand back unchanged.
std::vector<uint64_t> EmulatedMachine::calleeSaved() {
    std::vector<uint64_t> values;
    switch (arch_) {
    case Arch::Arm64:
        for (int n = 19; n <= 29; n++) values.push_back(reg(armX(n)));
        values.push_back(reg(UC_ARM64_REG_SP));
        break;
    // A7 is left out: RTS moves it up past the return address, so the two lists could not match.
    case Arch::M68k:
        for (int n = 2; n <= 7; n++) values.push_back(reg(UC_M68K_REG_D0 + n));
        for (int n = 2; n <= 6; n++) values.push_back(reg(UC_M68K_REG_A0 + n));
        break;
    case Arch::Ppc32:
        values.push_back(reg(UC_PPC_REG_1));
        for (int n = 13; n <= 31; n++) values.push_back(reg(UC_PPC_REG_0 + n));
        // The return went through the link register: it must hold the return address again.
        values.push_back(reg(UC_PPC_REG_LR));
        break;
    }
    return values;
}

// Calls code at fn and returns its result. A hook may call this again while an outer run is under
// way, so the engine's state is saved first and restored before any failure of the run is raised;
// the outer run then goes on as if nothing had touched its registers.
int64_t EmulatedMachine::callLong(int64_t fn, const int64_t* args, int32_t count) {
    if (nesting_ >= maxNesting) fail("runs nested deeper than " + std::to_string(maxNesting));
    // The state of the run this one is nested in (if any) comes back afterwards.
    if (saved_.size() <= static_cast<size_t>(nesting_)) {
        // One context for each depth, made when that depth is first reached and used again later.
        // The destructor frees them.
        uc_context* context = nullptr;
        check(uc_context_alloc(uc_, &context), "allocate a context");
        saved_.push_back(context);
    }
    uc_context* saved = saved_[static_cast<size_t>(nesting_)];
    check(uc_context_save(uc_, saved), "save the state");
    // Puts the outer run's entry frame back on the way out, by exception too. backChainIntact
    // needs it for the next trap of the outer run.
    struct Entry {
        uint64_t& current;
        uint64_t outer;
        ~Entry() { current = outer; }
    } entry{runEntry_, runEntry_};
    uint64_t top = stackBase + stackSize - 64;
    if (nesting_ > 0) {
        int spReg = arch_ == Arch::Arm64 ? int{UC_ARM64_REG_SP} : arch_ == Arch::M68k ? int{UC_M68K_REG_A7} : int{UC_PPC_REG_1};
        // A nested run starts 256 bytes below the stack pointer of the code it interrupts, so that
        // code's stack contents stay whole. Only registers have been read so far, which is why
        // running out of stack may throw without a restore.
        top = reg(spReg) - 256;
        if (top < stackBase + 4096) fail("out of stack");
    }
    // Known values in the callee-saved registers show whether the code keeps them.
    switch (arch_) {
    case Arch::Arm64: {
        // ARM64 wants the stack pointer on a 16-byte boundary.
        uint64_t sp = top & ~uint64_t{15};
        setReg(UC_ARM64_REG_SP, sp);
        // Each value carries its register's number, so two registers that were swapped show up as
        // well: x19 gets 0x5A5A000000000013.
        for (int n = 19; n <= 29; n++) setReg(armX(n), 0x5A5A000000000000ull + static_cast<uint64_t>(n));
        // Arguments go in registers alone, and the convention has eight for them, x0 to x7, so
        // count may not be larger.
        for (int32_t i = 0; i < count; i++) setReg(armX(i), static_cast<uint64_t>(args[i]));
        setReg(UC_ARM64_REG_X30, stopAddress);
        break;
    }
    case Arch::M68k: {
        // With two 64-bit arguments and an aligned top T, the second lies at T - 8, the first at T
        // - 16 and the return address at T - 20, where A7 points at entry. As word arguments they
        // lie at T - 4 and T - 8, with the return address at T - 12.
        uint64_t sp = top & ~uint64_t{3};
        // 64-bit arguments, 8 bytes each, high word first, the first on top; then the return.
        // Word arguments take 4 bytes each.
        for (int32_t i = count - 1; i >= 0 && wordArguments_; i--) {
            sp -= 4;
            write32(sp, static_cast<uint32_t>(args[i]));
        }
        for (int32_t i = count - 1; i >= 0 && !wordArguments_; i--) {
            sp -= 8;
            write32(sp, static_cast<uint32_t>(static_cast<uint64_t>(args[i]) >> 32));
            write32(sp + 4, static_cast<uint32_t>(args[i]));
        }
        sp -= 4;
        write32(sp, stopAddress);
        setReg(UC_M68K_REG_A7, sp);
        for (int n = 2; n <= 7; n++) setReg(UC_M68K_REG_D0 + n, 0x5A5A0000u + static_cast<uint32_t>(n));
        for (int n = 2; n <= 6; n++) setReg(UC_M68K_REG_A0 + n, 0x6B6B0000u + static_cast<uint32_t>(n));
        break;
    }
    case Arch::Ppc32: {
        // The 16 bytes above sp leave room for the back chain and for the word at sp + 4, where
        // the called code may store its link register.
        uint64_t sp = (top & ~uint64_t{15}) - 16;
        write32(sp, 0);  // the back chain
        setReg(UC_PPC_REG_1, sp);
        // The frame at which backChainIntact must arrive when it walks up from a trap.
        runEntry_ = sp;
        for (int n = 13; n <= 31; n++) setReg(UC_PPC_REG_0 + n, 0x5A5A0000u + static_cast<uint32_t>(n));
        // 32-bit values in r3 onward: the context's address and Int arguments fit 32 bits.
        for (int32_t i = 0; i < count; i++) setReg(UC_PPC_REG_3 + i, static_cast<uint32_t>(args[i]));
        setReg(UC_PPC_REG_LR, stopAddress);
        break;
    }
    }
    // Taken after the set-up, so it holds the known values and, where listed, the stack pointer
    // and return address.
    std::vector<uint64_t> before = calleeSaved();
    nesting_++;
    if (nesting_ > deepest_) deepest_ = nesting_;
    runs_++;
    // Runs until the program counter reaches stopAddress. The two zeros mean no time limit and no
    // instruction limit, so code that loops for ever is not ended here.
    uc_err error = uc_emu_start(uc_, static_cast<uint64_t>(fn), stopAddress, 0, 0);
    // Lowered before anything below can throw, so the depth is right after a failed run too.
    nesting_--;
    // Once the outermost run is over no code holds a handle: the table starts again, so it does
    // not grow with every context a long script makes.
    if (nesting_ == 0) {
        handles_.clear();
        objects_.clear();
    }
    int pcReg = arch_ == Arch::Arm64 ? int{UC_ARM64_REG_PC} : arch_ == Arch::M68k ? int{UC_M68K_REG_PC} : int{UC_PPC_REG_PC};
    // The program counter and the result must be read now, as the restore below overwrites them.
    uint64_t pc = reg(pcReg);
    int64_t result = 0;
    switch (arch_) {
    case Arch::Arm64: result = static_cast<int64_t>(reg(UC_ARM64_REG_X0)); break;
    // D0 holds the high word: D0 = 1 and D1 = 2 give 0x100000002.
    case Arch::M68k: result = static_cast<int64_t>(reg(UC_M68K_REG_D0) << 32 | reg(UC_M68K_REG_D1)); break;
    case Arch::Ppc32:
        // Under the word convention the result is 64 bits wide, with the high word in r3.
        // Otherwise r3 alone is a signed Int, so 0xFFFFFFFF becomes -1.
        result = wordArguments_ ? static_cast<int64_t>(reg(UC_PPC_REG_3) << 32 | reg(UC_PPC_REG_4))
                                : static_cast<int32_t>(reg(UC_PPC_REG_3));
        lastF1_ = fpr(1);
        break;
    }
    std::vector<uint64_t> after = calleeSaved();
    if (arch_ == Arch::M68k) {
        // RTS took the return address: A7 is one word above where it was at entry.
        before.push_back(reg(UC_M68K_REG_A7) - 4);
        after.push_back(before.back());
    }
    bool kept = before == after;
    if (!kept) conventionFaults_++;
    // Read and cleared before the first throw, so the next run does not inherit the mark.
    bool shimFailed = shimFailed_;
    shimFailed_ = false;
    check(uc_context_restore(uc_, saved), "restore the state");
    // The engine's own error comes first, since a run broken off by one may well fail the checks
    // after it too.
    if (error != UC_ERR_OK) fail(std::string(uc_strerror(error)) + " at 0x" + std::to_string(pc));
    // A run that a hook ended with uc_emu_stop reports no error; only the program counter gives it
    // away. A trap handler that answers false ends up here.
    if (pc != stopAddress) fail("the code did not return (pc " + std::to_string(pc) + ")");
    if (shimFailed) fail("a shim was called where none may be");
    if (!kept) fail("the code did not keep the callee-saved registers");
    return result;
}

// The same run as callLong with 32-bit arguments: on the 68020 they take 4 bytes each on the
// stack, and on PowerPC the result is read from r3 and r4 together.
int64_t EmulatedMachine::callLongWords(int64_t fn, const int32_t* args, int32_t count) {
    if (arch_ == Arch::Arm64) fail("word arguments are a 68020 and PowerPC convention");
    std::vector<int64_t> wide(args, args + count);
    // Sets the flag back to what it was even when callLong throws.
    struct Restore {
        bool& flag;
        bool was;
        ~Restore() { flag = was; }
    } restore{wordArguments_, wordArguments_};
    wordArguments_ = true;
    return callLong(fn, wide.data(), count);
}

int64_t EmulatedMachine::runCode(const std::vector<uint8_t>& code, const std::vector<int64_t>& args) {
    int64_t at = allocExec(static_cast<int64_t>(code.size()));
    if (at == 0) fail("no room for code");
    for (size_t i = 0; i < code.size(); i++) writeByte(at, static_cast<int64_t>(i), code[i]);
    flushCaches(at, static_cast<int64_t>(code.size()));
    // Frees the code after the run, also when callLong throws.
    struct Free {
        EmulatedMachine& machine;
        int64_t at;
        int64_t size;
        ~Free() { machine.freeExec(at, size); }
    } release{*this, at, static_cast<int64_t>(code.size())};
    return callLong(at, args.data(), static_cast<int32_t>(args.size()));
}

// countHook_ doubles as the switch, so asking twice for the same state adds no second hook that
// would count double. The count is not reset here; to measure one run, take the difference.
void EmulatedMachine::countInstructions(bool on) {
    if (on == (countHook_ != 0)) return;
    if (!on) {
        uc_hook_del(uc_, countHook_);
        countHook_ = 0;
        return;
    }
    uc_hook hook = 0;
    check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&EmulatedMachine::countHook), this, codeBase,
                      codeLimit - 1),
          "hook the installed code");
    // Stored only after the check, so a hook that could not be added leaves counting off.
    countHook_ = hook;
}

void EmulatedMachine::countHook(uc_struct*, uint64_t, uint32_t, void* self) { static_cast<EmulatedMachine*>(self)->instructions_++; }

// The engine calls plain functions, so the machine travels as the hook's user data, here and in
// the other hooks.
void EmulatedMachine::shimHook(uc_struct*, uint64_t address, uint32_t, void* self) {
    static_cast<EmulatedMachine*>(self)->onShim(address);
}

void EmulatedMachine::divisionHook(uc_struct*, uint64_t address, uint32_t, void* self) {
    static_cast<EmulatedMachine*>(self)->onDivision(address);
}

// Nothing may leave a hook by an exception: the engine's own frames lie between the hook and
// the run that started it. The shims catch what the context's operations raise; anything else
// marks the run failed.
void EmulatedMachine::onShim(uint64_t address) {
    try {
        // Only a slot's first address is a call: trampolineBase + 48 is shim 3, while
        // trampolineBase + 52 is passed over.
        if ((address - trampolineBase) % shimSlot != 0) return;
        auto index = static_cast<int32_t>((address - trampolineBase) / shimSlot);
        auto shim = static_cast<ScriptJitShim>(index);
        int32_t argc = ScriptJitNative::shimArgumentCount(shim);
        uint32_t handle = 0;
        // Room for four Int arguments beside the context; a shim that takes more needs a larger
        // array.
        int32_t a[4] = {};
        switch (arch_) {
        case Arch::Arm64:
            handle = static_cast<uint32_t>(reg(UC_ARM64_REG_X0));
            for (int32_t i = 0; i < argc; i++) a[i] = static_cast<int32_t>(reg(UC_ARM64_REG_X1 + i));
            break;
        case Arch::M68k: {
            uint64_t sp = reg(UC_M68K_REG_A7);
            // At entry the return address is on top of the stack, the context's handle above it
            // and then the arguments, 4 bytes each.
            handle = read32(sp + 4);
            for (int32_t i = 0; i < argc; i++) a[i] = static_cast<int32_t>(read32(sp + 8 + 4 * static_cast<uint64_t>(i)));
            break;
        }
        case Arch::Ppc32:
            handle = static_cast<uint32_t>(reg(UC_PPC_REG_3));
            for (int32_t i = 0; i < argc; i++) a[i] = static_cast<int32_t>(reg(UC_PPC_REG_4 + i));
            break;
        }
        // Counted before the handle is looked at, so refused calls count as well.
        shimCounts_[index]++;
        int32_t result = 0;
        // The handle handleBase + 32 gives slot 2. A handle below handleBase wraps round to a
        // meaningless slot, which the test of the handle itself turns away before the slot is
        // used.
        uint32_t slot = (handle - handleBase) / 16;
        // This shim may be called without a context, and even while shims are forbidden.
        if (shim == ScriptJitShim::CheckBranches && handle == 0) {
            result = ScriptJitNative::callShim(shim, nullptr, a);
        } else if (shimsForbidden_ || handle < handleBase || (handle - handleBase) % 16 != 0 || slot >= objects_.size()) {
            // The code runs on with a result of 0; callLong raises the failure once the run is
            // over.
            shimFailed_ = true;
        } else {
            // The cast is not checked, so an object whose handle reaches a shim must be a
            // ScriptExecContext.
            auto* context = static_cast<Vx::Script::ScriptExecContext*>(
                const_cast<Vx::Lang::Object*>(static_cast<const Vx::Lang::Object*>(objects_[slot])));
            result = ScriptJitNative::callShim(shim, context, a);
        }
        // Without a result the return register keeps what it held.
        if (!ScriptJitNative::shimHasResult(shim)) return;
        switch (arch_) {
        case Arch::Arm64: setReg(UC_ARM64_REG_X0, static_cast<uint32_t>(result)); break;
        case Arch::M68k: setReg(UC_M68K_REG_D0, static_cast<uint32_t>(result)); break;
        case Arch::Ppc32: setReg(UC_PPC_REG_3, static_cast<uint32_t>(result)); break;
        }
    } catch (...) {
        shimFailed_ = true;
        uc_emu_stop(uc_);
    }
}

// Called before each hooked division executes. It steps in for a single pair of operands and
// leaves the rest to the engine.
void EmulatedMachine::onDivision(uint64_t address) {
    uint8_t b[4] = {};
    if (uc_mem_read(uc_, address, b, 4) != UC_ERR_OK) return;
    // DIVS.L D1,D2 is 0x4C41 0x2802: the opcode's low bits name D1 as the divisor, bit 11 of the
    // extension says signed, a clear bit 10 says a 32-bit dividend, and bits 12 to 14 name D2 as
    // that dividend.
    uint32_t opcode = static_cast<uint32_t>(b[0]) << 8 | b[1];
    uint32_t extension = static_cast<uint32_t>(b[2]) << 8 | b[3];
    // DIVS.L or DIVSL.L with a 32-bit dividend and a data register or an immediate divisor.
    if ((opcode & 0xFFC0) != 0x4C40 || !(extension & 0x0800) || (extension & 0x0400)) return;
    // An immediate divisor stands right behind the two words just read. Divisors in memory are
    // left to the engine.
    int32_t divisor = 0;
    if ((opcode & 0x38) == 0)
        divisor = static_cast<int32_t>(reg(UC_M68K_REG_D0 + static_cast<int>(opcode & 7)));
    else if ((opcode & 0x3F) == 0x3C)
        divisor = static_cast<int32_t>(read32(address + 4));
    else
        return;
    auto dividend = static_cast<int32_t>(reg(UC_M68K_REG_D0 + static_cast<int>((extension >> 12) & 7)));
    // -2147483648 / -1 would be 2147483648, one more than an Int can hold.
    if (divisor != -1 || dividend != INT32_MIN) return;
    // The quotient does not fit: V set, C clear, both registers unchanged. The engine keeps the
    // condition codes apart from SR, so the stub of this site sets them and goes on after it.
    auto stub = overflowStubs_.find(address);
    if (stub != overflowStubs_.end()) setReg(UC_M68K_REG_PC, stub->second);
}

// Calls to addresses from base to base + size - 1 go to handler. Whole pages are mapped: with
// 4096-byte pages, base 0x10010 and size 0x20 map 0x10000 to 0x10FFF, while the hook covers the
// 0x20 bytes alone. The size must be at least 1, and two ranges may not share a page, since a page
// can be mapped only once.
void EmulatedMachine::trap(uint32_t base, uint32_t size, Trap handler) {
    uint32_t start = base / pageSize_ * pageSize_;
    uint64_t end = (static_cast<uint64_t>(base) + size + pageSize_ - 1) / pageSize_ * pageSize_;
    check(uc_mem_map(uc_, start, end - start, UC_PROT_READ | UC_PROT_EXEC), "map a trap range");
    // The hook keeps a bare pointer to this entry, so it is allocated by itself and stays put when
    // the vector grows.
    traps_.push_back(std::make_unique<TrapRange>(TrapRange{this, std::move(handler)}));
    uc_hook hook = 0;
    check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&EmulatedMachine::trapHook), traps_.back().get(), base,
                      static_cast<uint64_t>(base) + size - 1),
          "hook a trap range");
}

void EmulatedMachine::trapHook(uc_struct*, uint64_t address, uint32_t, void* range) {
    auto* r = static_cast<TrapRange*>(range);
    // A broken chain is only counted; the handler is still called.
    if (r->machine->arch_ == Arch::Ppc32 && !r->machine->backChainIntact()) r->machine->conventionFaults_++;
    bool back = false;
    // An exception may not pass through the engine's frames, so it counts as the answer false and
    // stops the run.
    try {
        back = r->handler(address);
    } catch (...) {
    }
    if (back)
        r->machine->returnFromTrap();
    else
        uc_emu_stop(r->machine->uc_);
}

// With an entry at 0x9000 and r1 at 0x8F00, the words 0x8FA0 and then 0x9000 make an intact chain.
// A link that does not lead upwards, or leads past the entry, breaks it, and so does a chain of
// more than 4096 links.
bool EmulatedMachine::backChainIntact() {
    uint64_t frame = reg(UC_PPC_REG_1);
    // Each frame's first word leads to the frame of its caller, higher up; the run's entry ends it.
    for (int32_t depth = 0; depth < 4096 && frame != runEntry_; depth++) {
        uint64_t above = read32(frame);
        if (above <= frame || above > runEntry_) return false;
        frame = above;
    }
    return frame == runEntry_;
}

// Does the work of the return instruction, since the trap range holds no code. A result must
// already have been put in its register by the handler.
void EmulatedMachine::returnFromTrap() {
    switch (arch_) {
    case Arch::M68k: {
        uint64_t sp = reg(UC_M68K_REG_A7);
        uint32_t back = read32(sp);
        setReg(UC_M68K_REG_A7, sp + 4);
        setReg(UC_M68K_REG_PC, back);
        break;
    }
    case Arch::Arm64: setReg(UC_ARM64_REG_PC, reg(UC_ARM64_REG_X30)); break;
    case Arch::Ppc32: setReg(UC_PPC_REG_PC, reg(UC_PPC_REG_LR)); break;
    }
}

// For as long as the object lives, ScriptJitNative works on this machine.
UseMachine::UseMachine(EmulatedMachine& machine) { ScriptJitNative::useMachine(&machine); }

// Sets no machine rather than the one before, so these objects are not to be nested.
UseMachine::~UseMachine() { ScriptJitNative::useMachine(nullptr); }

}  // namespace VxTest::Emu
