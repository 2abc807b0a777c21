// VxTest::Jit::MemoryHost: a native host over plain memory that says it can execute, so that a
// translation keeps its code and the tests can read the bytes. It never enters code (a call
// answers 0 and is counted) and frees what is left when it goes. Its data memory (withData) is
// kept apart from the code, so a test can tell where an address lies. Installed for its scope.
#pragma once

#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/jit/JitNative.h"
#include "javascript/jit/JitVm.h"
#include "tests/support/JsJitListed.h"

namespace VxTest::Jit {

class MemoryHost final : public Vx::Js::Jit::JitNativeHost {
public:
    MemoryHost() { Vx::Js::Jit::JitNative::setHost(this); }
    ~MemoryHost() override {
        Vx::Js::Jit::JitNative::setHost(nullptr);
        // What the translations recorded here points into this host's memory.
        listed_.takeOut([](Vx::Js::JsCompiledFunction& f) {
            Vx::Js::Jit::JitVm::forgetNativeCode(f.nativeCode);
            f.nativeCode = 0;
            f.nativeSize = 0;
        });
        for (int64_t h : live) std::free(reinterpret_cast<void*>(static_cast<intptr_t>(h)));
        for (const auto& [h, size] : data) std::free(reinterpret_cast<void*>(static_cast<intptr_t>(h)));
    }
    int64_t allocExec(int64_t size) override {
        if (failAllocation) throw std::bad_alloc();
        if (noBuffers) return 0;
        auto h = static_cast<int64_t>(reinterpret_cast<intptr_t>(std::malloc(static_cast<size_t>(size))));
        live.insert(h);
        return h;
    }
    void writeByte(int64_t h, int64_t offset, int32_t value) override {
        reinterpret_cast<uint8_t*>(static_cast<intptr_t>(h))[offset] = static_cast<uint8_t>(value);
    }
    int32_t readByte(int64_t h, int64_t offset) override { return reinterpret_cast<uint8_t*>(static_cast<intptr_t>(h))[offset]; }
    void flushCaches(int64_t, int64_t) override { flushes++; }
    void freeExec(int64_t h, int64_t) override {
        live.erase(h);
        std::free(reinterpret_cast<void*>(static_cast<intptr_t>(h)));
    }
    int64_t allocData(int64_t size) override {
        if (!withData) return 0;
        auto h = static_cast<int64_t>(reinterpret_cast<intptr_t>(std::malloc(static_cast<size_t>(size))));
        data[h] = size;
        return h;
    }
    void freeData(int64_t h, int64_t) override {
        data.erase(h);
        std::free(reinterpret_cast<void*>(static_cast<intptr_t>(h)));
    }
    int64_t call(int64_t, const int32_t*, int32_t) override {
        calls++;
        return 0;
    }

    std::vector<uint8_t> code(const Vx::Js::JsCompiledFunction& f, size_t length) const {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < length; i++) bytes.push_back(reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(f.nativeCode))[i]);
        return bytes;
    }

    std::set<int64_t> live;
    std::map<int64_t, int64_t> data;  // handle -> size
    bool withData = true;
    int32_t flushes = 0;
    int32_t calls = 0;
    bool failAllocation = false;
    bool noBuffers = false;  // allocExec answers 0, as a layer without code memory does

private:
    VxTest::JsJitListed listed_;
};

}  // namespace VxTest::Jit
