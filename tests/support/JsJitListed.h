// VxTest::JsJitListed: the functions the JIT lists as translated from the moment it is made on.
// A test host or scope that goes takes its own translations out of the list (and may first end
// what each points into) whatever else joined or left the list meanwhile: a runtime that goes
// drops the records of its functions, so positions in the list do not stay put. The functions
// listed before are held meanwhile, so no new record can take the place of one of them.
#pragma once

#include <algorithm>
#include <vector>

#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/jit/JitVm.h"

namespace VxTest {

class JsJitListed {
public:
    JsJitListed() {
        for (const auto& f : Vx::Js::Jit::JitVm::compiledFunctions) before_.push_back(f);
    }
    bool isNew(const Vx::Js::JsCompiledFunction* f) const {
        return std::none_of(before_.begin(), before_.end(), [&](const auto& b) { return b.get() == f; });
    }
    // Calls `end` with each function listed since, then takes them out of the list.
    template <typename End>
    void takeOut(End end) const {
        auto& list = Vx::Js::Jit::JitVm::compiledFunctions;
        for (const auto& f : list) {
            if (isNew(f.get())) end(*f);
        }
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& f) { return isNew(f.get()); }), list.end());
    }
    void takeOut() const {
        takeOut([](Vx::Js::JsCompiledFunction&) {});
    }

private:
    std::vector<Vx::Ref<Vx::Js::JsCompiledFunction>> before_;
};

}  // namespace VxTest
