// VxTest::Emu::JsJitOnMachine: an emulated 68020 (or, asked for, a 32-bit PowerPC) in the
// JavaScript JIT's native layer, for tests only. Code buffers are the machine's code pages
// (32-bit emulator addresses, read+write while written and read+execute once flushed),
// isExecutable answers true, and the call thunks enter the code in Unicorn with the JIT's
// convention (32-bit arguments: on the 68020 on the stack, first lowest; on the PowerPC in r3 to
// r8). The helper ids are trapped and run the routines of JitHelpers (JsJitHelperCalls.h), with
// references as handles that live until the outermost call into native code returns, and an
// exception of a routine comes out of that call; on the PowerPC, whose bctrl drops the id's two
// low bits from the address it jumps to, the id is read from CTR. A test may answer ids itself
// first (answerFirst) and see what the routines answered (answerAfter). On the PowerPC a double
// answer is taken from f1, and an object answer (a handle of the table) becomes its value for
// the machine. The strings of the constants of what was translated here read as strings where
// the code passes their raw references. Data areas are pages of their own that stay read+write
// and are never made executable. Translated functions call each other at their code in the
// machine. Installed for its scope; when it goes, the code it held is forgotten and the
// product's layer is the non-executing one again.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "foundation/lang/Exception.h"
#include "javascript/interpreter/JsInterpreter.h"
#include "javascript/jit/JitHelpers.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "tests/support/JsJitListed.h"
#include "tests/support/emu/EmulatedMachine.h"
#include "tests/support/emu/JsJitHelperCalls.h"

namespace VxTest::Emu {

class JsJitOnMachine final : public Vx::Js::Jit::JitNativeHost {
public:
    explicit JsJitOnMachine(Arch arch = Arch::M68k)
        : machine_(arch), arch_(arch) {
        Vx::Js::Jit::JitNative::setHost(this);
        machine_.trap(static_cast<uint32_t>(Vx::Js::Jit::JitNative::helperIdBase),
                      static_cast<uint32_t>(Vx::Js::Jit::JitNative::helperCount + 1), [this](uint64_t address) {
                          helperCalls_++;
                          if (arch_ == Arch::Ppc32) {
                              auto id = static_cast<uint32_t>(machine_.reg(UC_PPC_REG_CTR));
                              if (first_ && first_(machine_, id)) return true;
                              if (!callJitHelperOnPpc32(machine_, handles_, id, raised_, missing_)) return false;
                              if (after_) after_(machine_, id);
                              return true;
                          }
                          if (first_ && first_(machine_, static_cast<uint32_t>(address))) return true;
                          if (!callJitHelperOnM68k(machine_, handles_, address, raised_, missing_)) return false;
                          if (after_) after_(machine_, static_cast<uint32_t>(address));
                          return true;
                      });
    }
    ~JsJitOnMachine() override {
        Vx::Js::Jit::JitNative::setHost(nullptr);
        // The code of what was translated here lives in this machine, which goes now.
        listed_.takeOut([](Vx::Js::JsCompiledFunction& f) {
            Vx::Js::Jit::JitVm::forgetNativeCode(f.nativeCode);
            f.nativeCode = 0;
            f.nativeSize = 0;
        });
    }
    JsJitOnMachine(const JsJitOnMachine&) = delete;
    JsJitOnMachine& operator=(const JsJitOnMachine&) = delete;

    int64_t allocExec(int64_t size) override { return machine_.allocExec(size); }
    void writeByte(int64_t h, int64_t offset, int32_t value) override { machine_.writeByte(h, offset, value); }
    int32_t readByte(int64_t h, int64_t offset) override { return machine_.readByte(h, offset); }
    void flushCaches(int64_t h, int64_t size) override { machine_.flushCaches(h, size); }
    void freeExec(int64_t h, int64_t size) override { machine_.freeExec(h, size); }
    // Pages the machine maps read+write; only flushCaches would make them executable.
    int64_t allocData(int64_t size) override { return machine_.allocExec(size); }
    void freeData(int64_t h, int64_t size) override { machine_.freeExec(h, size); }
    int64_t call(int64_t h, const int32_t* args, int32_t count) override {
        calls_++;
        // The outermost call shows the table to the collector of the runtime that entered.
        Vx::Js::JsHeap* heap = nullptr;
        if (depth_ == 0 && Vx::Js::Jit::JitHelpers::interp()) {
            heap = &Vx::Js::Jit::JitHelpers::interp()->heap();
            heap->addRootSource(&handles_);
        }
        struct Leave {
            JsJitOnMachine& host;
            Vx::Js::JsHeap* heap;
            ~Leave() {
                if (--host.depth_ > 0) return;
                if (heap) heap->removeRootSource(&host.handles_);
                host.handles_.clear();
            }
        } leave{*this, heap};
        depth_++;
        noteConstants();
        try {
            int64_t result = machine_.callLongWords(h, args, count);
            // An object answer is a handle of the table, which goes with the outermost call:
            // its value is kept for wrapObject, which the machine asks next.
            answeredHandle_ = static_cast<uint32_t>(static_cast<uint64_t>(result) >> 32);
            const Vx::Js::JsValue* value = handles_.value(answeredHandle_);
            answered_ = value ? *value : Vx::Js::JsValue::fromNull();
            return result;
        } catch (...) {
            // A routine's own exception (or the want of a routine) rather than the failed run.
            if (raised_) std::rethrow_exception(std::exchange(raised_, nullptr));
            if (!missing_.empty()) VX_FAIL(Vx::Lang::String::fromUtf8(std::exchange(missing_, std::string())));
            throw;
        }
    }

    // A double answer: on the PowerPC in f1.
    int64_t callDouble(int64_t h, const int32_t* args, int32_t count) override {
        int64_t result = call(h, args, count);
        return arch_ == Arch::Ppc32 ? static_cast<int64_t>(machine_.lastF1()) : result;
    }
    Vx::Js::JsValue wrapObject(int64_t raw) override {
        Vx::Js::JsValue value = std::exchange(answered_, Vx::Js::JsValue::fromNull());
        return static_cast<uint32_t>(raw) == answeredHandle_ ? value : Vx::Js::JsValue::fromNull();
    }

    EmulatedMachine& machine() noexcept { return machine_; }
    Arch arch() const noexcept { return arch_; }
    // A test may answer some helper ids itself (a ledger of retained and released references, say):
    // `first` sees every helper call before the routines do and answers whether it took the call.
    using HelperFirst = std::function<bool(EmulatedMachine&, uint32_t address)>;
    void answerFirst(HelperFirst first) { first_ = std::move(first); }
    // `after` sees every call the routines answered once they ran (their result in d0 and d1, or
    // r3 and r4).
    using HelperAfter = std::function<void(EmulatedMachine&, uint32_t address)>;
    void answerAfter(HelperAfter after) { after_ = std::move(after); }
    int64_t calls() const noexcept { return calls_; }
    int64_t helperCalls() const noexcept { return helperCalls_; }
    // The handles generated code is given (arguments of a call, immediates of the code).
    JsJitHandles& handles() noexcept { return handles_; }

private:
    // The string constants of the functions translated here since the last call: their code
    // passes them to the routines (method names, string arguments) by raw reference.
    void noteConstants() {
        // A record joins the list only from a translation attempt, so an unchanged count of
        // attempts means nothing new to note. The list's size and last record would not do: a
        // runtime that goes drops its records, and a new one may take a freed one's address.
        const int64_t attempts = Vx::Js::Jit::JitVm::attemptCount();
        if (attempts == seenAttempts_) return;
        seenAttempts_ = attempts;
        for (const auto& f : Vx::Js::Jit::JitVm::compiledFunctions) {
            if (!listed_.isNew(f.get())) continue;
            for (const Vx::Js::JsValue& c : f->constants) {
                if (c.isString()) handles_.knowRaw(c.stringValue);
            }
        }
    }

    EmulatedMachine machine_;
    Arch arch_;
    HelperFirst first_;
    HelperAfter after_;
    VxTest::JsJitListed listed_;
    int64_t seenAttempts_ = -1;
    int64_t calls_ = 0;
    int64_t helperCalls_ = 0;
    int32_t depth_ = 0;
    JsJitHandles handles_;
    Vx::Js::JsValue answered_ = Vx::Js::JsValue::fromNull();
    uint32_t answeredHandle_ = 0;
    std::exception_ptr raised_;
    std::string missing_;
};

}  // namespace VxTest::Emu
