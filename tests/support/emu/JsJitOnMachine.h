// VxTest::Emu::JsJitOnMachine: an emulated 68020 (or, asked for, a 32-bit PowerPC) in the
// JavaScript JIT's native layer, for tests only. Code buffers are the machine's code pages
// (32-bit emulator addresses, read+write while written and read+execute once flushed),
// isExecutable answers true, and the call thunks enter the code in Unicorn with the JIT's
// convention (32-bit arguments: on the 68020 on the stack, first lowest; on the PowerPC in r3 to
// r8). Installed for its scope; the product's layer stays the non-executing one.
#pragma once

#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "tests/support/emu/EmulatedMachine.h"

namespace VxTest::Emu {

class JsJitOnMachine final : public Vx::Js::Jit::JitNativeHost {
public:
    explicit JsJitOnMachine(Arch arch = Arch::M68k) : machine_(arch), before_(Vx::Js::Jit::JitVm::compiledFunctions.size()) {
        Vx::Js::Jit::JitNative::setHost(this);
    }
    ~JsJitOnMachine() override {
        Vx::Js::Jit::JitNative::setHost(nullptr);
        // The code of what was translated here lives in this machine, which goes now.
        auto& list = Vx::Js::Jit::JitVm::compiledFunctions;
        for (size_t i = before_; i < list.size(); i++) {
            list[i]->nativeCode = 0;
            list[i]->nativeSize = 0;
        }
        list.resize(before_);
    }
    JsJitOnMachine(const JsJitOnMachine&) = delete;
    JsJitOnMachine& operator=(const JsJitOnMachine&) = delete;

    int64_t allocExec(int64_t size) override { return machine_.allocExec(size); }
    void writeByte(int64_t h, int64_t offset, int32_t value) override { machine_.writeByte(h, offset, value); }
    int32_t readByte(int64_t h, int64_t offset) override { return machine_.readByte(h, offset); }
    void flushCaches(int64_t h, int64_t size) override { machine_.flushCaches(h, size); }
    void freeExec(int64_t h, int64_t size) override { machine_.freeExec(h, size); }
    int64_t call(int64_t h, const int32_t* args, int32_t count) override {
        calls_++;
        return machine_.callLongWords(h, args, count);
    }

    EmulatedMachine& machine() noexcept { return machine_; }
    int64_t calls() const noexcept { return calls_; }

private:
    EmulatedMachine machine_;
    size_t before_;
    int64_t calls_ = 0;
};

}  // namespace VxTest::Emu
