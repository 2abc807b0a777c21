// libFuzzer target: the JIT's INT32 translation over mutated bytecode. The input is a header
// (parameter count, local count, parameter slots) and a code list of 32-bit integers folded
// mostly into the range of real op numbers and operands, with a small constant pool of numbers
// and a name; every mode goes through tryCompile. A refusal or a translation is an ordinary
// outcome; a crash, a sanitizer report, a leak or a non-zero code handle on this build is a fault.
// The 64-bit mode writes its record to the working folder: it runs in a private one.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/lang/String.h"
#include "javascript/bytecode/JsCompiledFunction.h"
#include "javascript/jit/JitMode.h"
#include "javascript/jit/JitVm.h"

namespace {
int privateFolder = -1;
int runFolder = -1;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/vx-jit-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    privateFolder = open(pattern.c_str(), O_RDONLY | O_DIRECTORY);
    runFolder = open(".", O_RDONLY | O_DIRECTORY);
    if (privateFolder < 0 || runFolder < 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    auto f = Vx::make<Vx::Js::JsCompiledFunction>();
    f->paramCount = static_cast<int8_t>(data[0]) % 9;
    f->localCount = static_cast<int8_t>(data[1]) % 9;
    for (int32_t p = 0; p < 8; p++) f->paramSlots.push_back(static_cast<int32_t>(data[2] >> (p % 8) & 7) - 1);
    const int32_t mode = static_cast<int8_t>(data[3]) % 6;
    const double pool[] = {0, 1, -1, 2, 7, 100, 1000, 2.9, -2.9, 2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0, 1e300};
    for (double x : pool) f->constants.push_back(Vx::Js::JsValue::fromNumber(x));
    f->constants.push_back(Vx::Js::JsValue::fromString(VX_STR("f")));
    std::vector<int32_t> code((size - 4) / 4);
    if (!code.empty()) std::memcpy(code.data(), data + 4, code.size() * 4);
    for (int32_t& value : code) {
        uint32_t raw = static_cast<uint32_t>(value);
        if ((raw >> 24) != 0x7f && (raw >> 24) != 0x80) value = static_cast<int32_t>(raw % 240) - 2;
    }
    f->code = std::move(code);
    f->jitTried = true;
    // Each record starts a fresh file, and the list of translated functions does not keep every input.
    Vx::Js::Jit::JitVm::dumpStarted = false;
    if (fchdir(privateFolder) != 0) std::abort();
    Vx::Js::Jit::JitVm::tryCompile(*f, mode, nullptr);
    if (fchdir(runFolder) != 0) std::abort();
    Vx::Js::Jit::JitVm::compiledFunctions.clear();
    // The native layer of this build never runs code: no handle survives a translation (a
    // 64-bit translation records its size beside the code it keeps).
    if (f->nativeCode != 0 || (f->nativeSize != 0 && mode != Vx::Js::Jit::JitMode::LONG64)) std::abort();
    return 0;
}
