// VxTest::Jit::Long64Scope: a scratch working folder for 64-bit translations, which write their
// record to "jit-dump.txt" in the working folder. Within it the dump starts as in a new process
// (emptied at its first record); afterwards the functions it recorded are dropped from the list
// of translated functions and the kept code is released.
#pragma once

#include <cstddef>

#include "javascript/jit/JitVm.h"
#include "tests/support/JsJitListed.h"
#include "tests/support/ScratchFolder.h"

namespace VxTest::Jit {

class Long64Scope {
public:
    Long64Scope() { Vx::Js::Jit::JitVm::dumpStarted = false; }
    ~Long64Scope() {
        listed_.takeOut();
        Vx::Js::Jit::JitVm::freePrevLastEmit();
        Vx::Js::Jit::JitVm::dumpStarted = false;
    }
    Long64Scope(const Long64Scope&) = delete;
    Long64Scope& operator=(const Long64Scope&) = delete;

    const std::string& path() const { return folder_.path(); }

private:
    VxTest::ScratchFolder folder_;
    VxTest::JsJitListed listed_;
};

}  // namespace VxTest::Jit
